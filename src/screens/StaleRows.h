#pragma once
// What the clerk is told when a save is refused: the row was deleted or changed by another
// clerk since the form opened, the chosen category was deleted, or no copy is left to lend.

#include "Archive.h"
#include "Prompter.h"
#include "Prompts.h"

// Texts of the refusals of one kind of record; an empty text is never shown.
struct SaveRefusals
{
    QString gone;
    QString changed;
    QString noCategory;
};

// Tells the clerk why the save was refused; answers whether it was stored.
inline bool TellSaveResult(SaveResult result, const SaveRefusals &texts)
{
    switch (result.kind) {
    case SaveResult::Saved:
        return true;
    case SaveResult::NotSaved:
        break;
    case SaveResult::Gone:
        ShowInfo(texts.gone);
        break;
    case SaveResult::Changed:
        ShowInfo(texts.changed);
        break;
    case SaveResult::NoCategory:
        ShowInfo(texts.noCategory);
        break;
    case SaveResult::NoCopy:
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("\r\n没有可以出借的档案份数.\t"), {QStringLiteral("确定")});
        break;
    case SaveResult::Destroyed:
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("\r\n该档案已经销毁,不能出借.\t"), {QStringLiteral("确定")});
        break;
    }
    return false;
}
