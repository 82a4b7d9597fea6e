/*
 * Ties the archive set's cached rows to the gateway's writes for the archive grid. The constructor
 * turns each change in the rows' loading or count, and each keyword-index progress report, into a
 * fresh status text. NewArchive and OpenArchive hand a record to the archive form together with a
 * save callback bound to SaveToList. SaveToList writes through the gateway and then mirrors the
 * saved archive into the cached row of its Id. OpenArchive captures the record as it was read, so
 * the gateway receives it alongside the edit.
 */
#include "ArchiveList.h"

#include "ArchiveImporter.h"
#include "DataImport.h"

#include "ArchiveEdit.h"
#include "BaseWindow.h"
#include "Prompter.h"
#include "Prompts.h"
#include "StaleRows.h"

#include <QDateTime>
#include <QPointer>

TArchiveList::TArchiveList(QObject *owner, TDatabase *db)
    : QObject(owner), m_rows(new TArchiveSet(this)), m_gateway(*db)
{
    // A register of a million archives shows its first rows at once and the rest as they come.
    m_rows->SetReadInPortions(true);
    // One notifier is shared by every signal that can change the loading state or the count.
    const auto tell = [this] { emit StatusTextChanged(StatusText()); };
    connect(DataSet(), &TDataSet::RowsAppended, this, tell);
    connect(DataSet(), &TDataSet::LoadingChanged, this, tell);
    // The count follows the list: a new search, a filter, an archive added or deleted.
    connect(DataSet(), &TDataSet::DataReset, this, tell);
    connect(DataSet(), &TDataSet::RowInserted, this, tell);
    connect(DataSet(), &TDataSet::RowRemoved, this, tell);
    if (Database)
        connect(Database, &TDatabase::KeywordIndexProgress, this, [this](int percent) {
            m_indexPercent = percent;
            emit StatusTextChanged(StatusText());
        });
}

TArchiveList::~TArchiveList() = default;

QString TArchiveList::StatusText() const
{
    QStringList parts;
    const TDataSet *rows = DataSet();
    // Loading wins. While rows are still arriving, the text gives the loaded and expected counts;
    // otherwise an active set gives its count, and an inactive set adds nothing.
    if (rows->Loading())
        parts << QStringLiteral("正在读取档案: 已读 %1 条, 共约 %2 条")
                     .arg(rows->LoadedCount())
                     .arg(rows->ExpectedCount());
    else if (rows->Active())
        parts << QStringLiteral("共找到 %1 条档案").arg(rows->RecordCount());
    if (m_indexPercent >= 0)
        parts << QStringLiteral("正在建立关键字索引: %1%").arg(m_indexPercent);
    // Parts are joined by four spaces, e.g. an active set of 12 with the index at 40 gives "共找到 12
    // 条档案    正在建立关键字索引: 40%".
    return parts.join(QStringLiteral("    "));
}

RArchive TArchiveList::AsData() const
{
    const TDataSet *rows = DataSet();
    RArchive archive;
    // The archive is reloaded by the current row's Id instead of being copied from the cached row;
    // without a current row the default RArchive is returned.
    if (rows->Active() && !rows->IsEmpty())
        m_gateway.LoadArchive(m_rows->IdFld()->AsInteger(), archive);
    return archive;
}

QWidget *TArchiveList::FormOwner() const
{
    return m_formOwner ? m_formOwner : TaFrm::MainWindow();
}

bool TArchiveList::NewArchive()
{
    RArchive archive;
    archive.Id = 0;
    archive.Arcdate = QDateTime::currentDateTime();
    archive.CataId = QVariant();
    archive.Copys = 1;
    archive.Lends = 0;
    // The lend callback is empty, and SaveToList gets no read record, so no earlier version is
    // handed to the gateway.
    return TArchiveEditFrm::EditArchive(
        archive, {}, [this](RArchive &edited) { return SaveToList(edited); }, FormOwner());
}

bool TArchiveList::OpenArchive(TLendCallback lend)
{
    const RArchive read = AsData();
    // `read` is captured by value, so every OK, however often retried, passes the archive as it
    // was when the form opened.
    return TArchiveEditFrm::EditArchive(
        read, std::move(lend), [this, read](RArchive &edited) { return SaveToList(edited, &read); },
        FormOwner());
}

bool TArchiveList::DeleteCurrent()
{
    TDataSet *rows = DataSet();
    if (!rows->Active() || rows->IsEmpty())
        return false;
    const int id = m_rows->IdFld()->AsInteger();
    // Only answer 0 ("确定") goes on; any other result returns false and leaves everything as it
    // was.
    if (Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("\r\n确定要删除记录吗?\t"),
                              {QStringLiteral("确定"), QStringLiteral("取消")}) != 0)
        return false;
    // The cached row is found by the Id asked about, not by wherever the cursor is now.
    if (!m_gateway.DeleteArchive(id) || !rows->Locate(QStringLiteral("Id"), id))
        return false;
    // Locate has moved the cursor to the row of the deleted Id, so Delete removes that row.
    rows->Delete();
    return true;
}

void TArchiveList::Refresh()
{
    m_rows->Reload();
}

bool TArchiveList::ImportArchives()
{
    TArchiveImporter importer;
    // Refresh runs only after an import, and it does not keep the current row.
    const bool imported = RunArchiveImport(importer, FormOwner());
    if (imported)
        Refresh();
    return imported;
}

bool TArchiveList::SaveToList(RArchive &archive, const RArchive *read)
{
    // A read record with Id 0 (a new archive, or AsData on an empty list) is not passed on.
    const SaveResult result = m_gateway.SaveArchive(archive, read && read->Id > 0 ? read : nullptr);
    // The three texts are, in order, for an archive gone from the database, one changed since it
    // was opened, and a category deleted meanwhile.
    const bool saved = TellSaveResult(
        result, {QStringLiteral("档案没有保存: 数据库中已经没有这份档案, 它可能已被其他操作员删除."),
                 QStringLiteral("档案没有保存: 打开这份档案之后, 其他操作员修改了它.\r\n"
                                "请取消, 刷新列表后再修改."),
                 QStringLiteral("档案没有保存: 所选的分类已被其他操作员删除, 请重新选择分类.")});
    if (saved) {
        // archive.Id is read after SaveArchive, which takes the record by reference.
        m_rows->MirrorRow(QStringLiteral("Id"), archive.Id, [&] { m_rows->SetAsData(archive); });
        emit ArchiveSaved(archive);
    }
    return saved;
}
