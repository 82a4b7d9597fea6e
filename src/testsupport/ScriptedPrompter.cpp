/*
 * Stands in for the user in tests. The constructor installs the object through SetPrompter and
 * remembers the prompter it replaced. Each message box, input box, file or folder request, URL and
 * program launch is added to the history as a Shown record. Message boxes, input boxes and file
 * requests take their answers from the front of one shared queue, so answers must be queued in the
 * order the prompts appear. Modal dialogs use a separate queue of handlers.
 */
#include "ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDialog>

// ---- scripted prompter ----

ScriptedPrompter::ScriptedPrompter() : m_replaced(SetPrompter(this)) {}

ScriptedPrompter::~ScriptedPrompter()
{
    // The old prompter is restored only if this object is still the one installed, so a prompter
    // installed later is not replaced.
    if (&Prompter() == this)
        SetPrompter(m_replaced);
}

std::optional<QVariant> ScriptedPrompter::TakeAnswer()
{
    if (m_answers.empty())
        return std::nullopt;
    QVariant answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QStringList ScriptedPrompter::Texts() const
{
    QStringList texts;
    for (const Shown &shown : m_history)
        if (shown.kind == QLatin1String("message"))
            texts << shown.text;
    return texts;
}

QString ScriptedPrompter::LastText() const
{
    const QStringList texts = Texts();
    return texts.isEmpty() ? QString() : texts.last();
}

// Example: with buttons Yes and No, a queued "No" returns 1, and a text that is not a button
// returns -1. An int is returned as it is, and a null answer returns -1.
int ScriptedPrompter::MessageBox(MsgIcon icon, const QString &caption, const QString &text,
                                 const QStringList &buttons, int defaultButton)
{
    Shown shown{QStringLiteral("message"), icon, caption, text, buttons};
    m_history << shown;
    // OnShow runs after the box is recorded but before an answer is taken, so it can still queue
    // the answer for this box.
    if (OnShow)
        OnShow(shown);
    const std::optional<QVariant> answer = TakeAnswer();
    if (!answer)
        return defaultButton;
    if (answer->isNull())
        return -1;
    if (answer->typeId() == QMetaType::QString)
        return int(buttons.indexOf(answer->toString()));
    return answer->toInt();
}

bool ScriptedPrompter::InputBox(const QString &caption, const QString &prompt, QString &value, bool)
{
    // The current value is recorded in the buttons field. On cancel, or with no queued answer,
    // value is left unchanged.
    m_history << Shown{QStringLiteral("input"), MsgIcon::None, caption, prompt, {value}};
    const std::optional<QVariant> answer = TakeAnswer();
    if (!answer || answer->isNull())
        return false;
    value = answer->toString();
    return true;
}

// A missing answer and a cancel both return an empty string, which callers see as no file chosen.
QString ScriptedPrompter::FileAnswer(const QString &kind, const QString &caption, const QString &text)
{
    m_history << Shown{kind, MsgIcon::None, caption, text, {}};
    const std::optional<QVariant> answer = TakeAnswer();
    if (!answer || answer->isNull())
        return {};
    return answer->toString();
}

QString ScriptedPrompter::OpenFileName(const QString &caption, const QString &filter, const QString &)
{
    return FileAnswer(QStringLiteral("open"), caption, filter);
}

QString ScriptedPrompter::SaveFileName(const QString &caption, const QString &filter, const QString &,
                                       const QString &)
{
    return FileAnswer(QStringLiteral("save"), caption, filter);
}

QString ScriptedPrompter::DirectoryName(const QString &caption, const QString &)
{
    return FileAnswer(QStringLiteral("dir"), caption, {});
}

bool ScriptedPrompter::OpenUrl(const QUrl &url)
{
    m_history << Shown{QStringLiteral("url"), MsgIcon::None, {}, url.toString(), {}};
    // The URL is recorded whatever is returned.
    return m_openerInstalled;
}

bool ScriptedPrompter::StartProgram(const QString &program, const QStringList &arguments)
{
    m_history << Shown{QStringLiteral("program"), MsgIcon::None, {}, program, arguments};
    return true;
}

int ScriptedPrompter::ExecDialog(QDialog &dialog)
{
    // The class name is recorded even when no handler is queued and the dialog is rejected.
    m_dialogs << QString::fromLatin1(dialog.metaObject()->className());
    if (m_dialogHandlers.empty())
        return QDialog::Rejected;
    auto handler = std::move(m_dialogHandlers.front());
    m_dialogHandlers.pop_front();
    // Shown without a modal loop, so that the handler drives it like a user would.
    dialog.show();
    // Processing events first lets the dialog finish showing before the handler works on it.
    QCoreApplication::processEvents();
    // The handler's return value is the dialog's result; the dialog is hidden afterwards, whatever
    // the handler did.
    const int result = handler(dialog);
    dialog.hide();
    return result;
}
