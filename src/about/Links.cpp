#include "Links.h"

#include "Paths.h"
#include "Prompter.h"
#include "Prompts.h"
#include "Settings.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {

// The first of `programs` found on the search path, as a full path; empty when none is.
QString FirstInstalled(const QStringList &programs)
{
    for (const QString &name : programs) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void Start(const QString &path, const QString &what)
{
    if (!Prompter().StartProgram(path, {}))
        ShowInfo(QStringLiteral("无法启动%1 %2。").arg(what, QDir::toNativeSeparators(path)));
}

} // namespace

QString ProgramDir()
{
    return QDir::cleanPath(Paths::ProgramDir());
}

void OpenFileIn(const QString &dir, const QString &name)
{
    Prompter().OpenUrl(QUrl::fromLocalFile(QDir(dir).filePath(name)));
}

void OpenReadme()
{
    OpenFileIn(Paths::ShareDir(), QStringLiteral("readme.txt"));
}

void OpenWhatsNew()
{
    OpenFileIn(Paths::ShareDir(), QStringLiteral("whatsnew.txt"));
}

void OpenWebSite()
{
    Prompter().OpenUrl(QUrl(MakerLinks().WebSite));
}

QUrl MailLink(const QString &address, const QString &subject)
{
    QUrl link;
    link.setScheme(QStringLiteral("mailto"));
    link.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    link.setQuery(query);
    return link;
}

void MailSales()
{
    Prompter().OpenUrl(MailLink(MakerLinks().SalesMail, QStringLiteral("%1 购买咨询").arg(ProgramCaption())));
}

QStringList TextEditorPrograms()
{
    return {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
            QStringLiteral("mousepad"), QStringLiteral("xed")};
}

QStringList CalculatorPrograms()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk")};
}

void RunNotepad()
{
    const QString editor = FirstInstalled(TextEditorPrograms());
    if (editor.isEmpty())
        OpenReadme();
    else
        Start(editor, QStringLiteral("文本编辑器"));
}

void RunCalculator()
{
    const QString calculator = FirstInstalled(CalculatorPrograms());
    if (calculator.isEmpty())
        ShowInfo(QStringLiteral("没有找到计算器程序。\n请先安装其中一个: %1。")
                     .arg(CalculatorPrograms().join(QStringLiteral("、"))));
    else
        Start(calculator, QStringLiteral("计算器"));
}
