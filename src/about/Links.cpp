/*
 * Opens files, links and helper programs outside the program through Prompter(), and tells the
 * operator when nothing took them. The desktop's default text editor is found by reading
 * mimeapps.list files in XDG order. The first listed desktop entry that exists, whose Exec line
 * splits into words and whose program is on the search path, wins. Without one, fixed lists of
 * editors and calculators are searched in order, and the read-me is the editor's last resort.
 */
#include "Links.h"

#include "Paths.h"
#include "Prompter.h"
#include "Prompts.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

void Start(const QString &path, const QString &what, const QStringList &arguments = {})
{
    if (!Prompter().StartProgram(path, arguments))
        ShowInfo(QStringLiteral("无法启动%1 %2。").arg(what, QDir::toNativeSeparators(path)));
}

// Hands a file or link to the desktop; says so when nothing took it.
void Open(const QUrl &url, const QString &what)
{
    if (Prompter().OpenUrl(url))
        return;
    // A local file is shown with native separators and any other URL as its text, so the message
    // names what failed.
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    ShowInfo(QStringLiteral("无法打开%1 %2。\n桌面没有打开它的程序, 请安装 xdg-utils 和桌面环境的默认程序。")
                 .arg(what, shown));
}

// The folders where mimeapps.list may be, most important first.
QStringList MimeAppsFiles()
{
    QStringList files;
    QStringList desktops;
    // XDG_CURRENT_DESKTOP may hold several names separated by colons: "ubuntu:GNOME" gives
    // ubuntu-mimeapps.list and gnome-mimeapps.list before the plain mimeapps.list of each folder.
    for (const QString &desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    const auto add = [&](const QString &folder) {
        for (const QString &desktop : std::as_const(desktops))
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    };
    // Config folders are listed before application folders, and within each kind the user's own
    // folder comes first, as QStandardPaths returns them.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        add(folder);
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        add(folder);
    return files;
}

// The value of `key` in `section` of a desktop-style file; empty when it has none.
QString DesktopValue(const QString &file, const QString &section, const QString &key)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        // A header switches the section on only when it matches exactly, so any later header ends
        // the section being searched.
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line == QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Requiring eq > 0 skips lines that start with "=", and the first matching key in the
        // section wins.
        if (inSection && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

QStringList DefaultApplicationCommand(const QString &mimeType)
{
    for (const QString &list : MimeAppsFiles()) {
        const QString named = DesktopValue(list, QStringLiteral("Default Applications"), mimeType);
        // The value lists desktop ids separated by ";" and they are tried in order. An id with no
        // installed entry, or whose program is missing, gives way to the next.
        for (const QString &id : named.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id.trimmed());
            if (entry.isEmpty())
                continue;
            QStringList command;
            for (const QString &word : QProcess::splitCommand(
                     DesktopValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))))
                // %f, %U and the like stand for the files to open; the editor starts empty.
                if (!(word.size() == 2 && word.startsWith(QLatin1Char('%'))))
                    command << word;
            // An entry with no Exec line, or one holding only placeholders, leaves nothing to
            // start.
            if (command.isEmpty())
                continue;
            const QString program = QStandardPaths::findExecutable(command.first());
            if (program.isEmpty())
                continue;
            // The program word becomes its full path, so the command starts without a further
            // search.
            command.first() = program;
            return command;
        }
    }
    return {};
}

QString ProgramDir()
{
    return QDir::cleanPath(Paths::ProgramDir());
}

void OpenFileIn(const QString &dir, const QString &name)
{
    Open(QUrl::fromLocalFile(QDir(dir).filePath(name)), QStringLiteral("文件"));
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
    Open(QUrl(MakerLinks().WebSite), QStringLiteral("网址"));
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
    Open(MailLink(MakerLinks().SalesMail, QStringLiteral("%1 购买咨询").arg(ProgramCaption())),
         QStringLiteral("邮件地址"));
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
    const QStringList chosen = DefaultApplicationCommand(QStringLiteral("text/plain"));
    if (!chosen.isEmpty()) {
        // Words after the program in the desktop entry's command are passed on as arguments.
        Start(chosen.first(), QStringLiteral("文本编辑器"), chosen.mid(1));
        return;
    }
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
