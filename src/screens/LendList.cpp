/*
 * Opens the lending form with a save callback bound to SaveToList, and deletes the current lending
 * once the operator confirms. SaveToList writes through LendGateway, reports the outcome with
 * TellSaveResult, and on success mirrors the lending into the cached row of its Id. Forms open
 * over FormOwner, which falls back to the main window.
 */
#include "LendList.h"

#include "ArchiveGateway.h"
#include "BaseWindow.h"
#include "LendEdit.h"
#include "Prompter.h"
#include "Prompts.h"
#include "StaleRows.h"

#include <QDateTime>

TLendList::TLendList(QObject *owner) : TLendSet(owner) {}

QWidget *TLendList::FormOwner() const
{
    return m_formOwner ? m_formOwner : TaFrm::MainWindow();
}

void TLendList::SetFormOwner(QWidget *owner)
{
    m_formOwner = owner;
}

void TLendList::NewLend(const RArchive &archive)
{
    // The counts are those of the record handed in, as loaded when the caller read it.
    if (archive.Lends >= archive.Copys) {
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("\r\n没有可以出借的档案份数.\t"), {QStringLiteral("确定")});
        return;
    }
    RLend lend;
    lend.ArcId = archive.Id;
    lend.ArcCode = archive.Code;
    lend.ArcName = archive.Name;
    lend.Lendate = QDateTime::currentDateTime();
    TLendEditFrm::EditLend(
        lend, [this](RLend &edited) { return SaveToList(edited); }, FormOwner());
}

void TLendList::EditCurrent()
{
    TDataSet *rows = DataSet();
    if (!rows->Active() || rows->IsEmpty())
        return;
    // `read` is captured by value, so the save compares against the row as it stood when the form
    // opened, even if the cursor has moved since.
    const RLend read = AsData();
    TLendEditFrm::EditLend(
        read, [this, read](RLend &edited) { return SaveToList(edited, &read); }, FormOwner());
}

void TLendList::DeleteCurrent()
{
    TDataSet *rows = DataSet();
    if (!rows->Active() || rows->IsEmpty())
        return;
    // The Id is read before the prompt; the delete and the row lookup use it.
    const int id = IdFld()->AsInteger();
    const int answer = Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                                             QStringLiteral("\r\n确定要删除记录吗?\t"),
                                             {QStringLiteral("确定"), QStringLiteral("取消")});
    // Answer 0 is the first button, "确定"; anything else cancels.
    if (answer != 0)
        return;
    // The row removed from the cache is found by the Id asked about, not by the cursor.
    if (LendGateway(*Database).DeleteLend(id) && rows->Locate(QStringLiteral("Id"), id))
        rows->Delete();
}

bool TLendList::SaveToList(RLend &lend, const RLend *read)
{
    // A `read` with Id 0 or less is a new lending, so it is passed as null and nothing is
    // compared.
    const SaveResult result = LendGateway(*Database).SaveLend(lend, read && read->Id > 0 ? read : nullptr);
    const bool saved =
        TellSaveResult(result, {QStringLiteral("借阅记录没有保存: 数据库中已经没有这条记录, 它可能已被删除."),
                                QStringLiteral("借阅记录没有保存: 打开这条记录之后, 其他操作员修改了它.\r\n"
                                               "请取消, 刷新列表后再修改."),
                                {}});
    if (saved)
        MirrorRow(QStringLiteral("Id"), lend.Id, [&] { SetAsData(lend); });
    return saved;
}
