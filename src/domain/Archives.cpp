// Archives: the list of the archive search, the fresh read with the open-lending count, and
// the writes of one archive (the search's statement is in ArchiveSearch.cpp, the batch of new
// archives in ArchiveBatch.cpp).

#include "Archive.h"
#include "ArchiveChecks.h"
#include "ArchiveGateway.h"

#include "FixityStore.h"
#include "KeyLock.h"
#include "OperationLog.h"
#include "Retention.h"
#include "Schema.h"
#include "StatementText.h"

#include <optional>
#include <tuple>
#include <vector>

using namespace StatementText;

namespace {

// Reads a field as a QVariant of the given kind through CoerceToKind, passing the field's name
// along. LoadArchive uses it for CataId, Arcdate, Filebyte and DestroyId, which RArchive holds as
// variants rather than as plain ints or strings.
QVariant VariantOf(const TField *field, FieldKind kind)
{
    return CoerceToKind(field->Value(), kind, 0, field->FieldName());
}

} // namespace

// Compares a stored value with one read earlier, tolerating differences in representation. Null
// and invalid count as the same, so a null CataId equals an invalid one. Dates are compared only
// down to the second, so 10:05:07.300 equals 10:05:07. Two non-string values that both convert to
// qint64 are compared as numbers, so an int 5 equals a long long 5. Anything else is compared as
// text.
bool SameStoredValue(const QVariant &a, const QVariant &b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return aNull == bNull;
    const auto isDate = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
    };
    // If either side is a date, both sides are converted, so a date stored as QDate and one read
    // as QDateTime at midnight compare equal.
    if (isDate(a) || isDate(b)) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x.date() == y.date() && x.time().hour() == y.time().hour() &&
               x.time().minute() == y.time().minute() && x.time().second() == y.time().second();
    }
    bool aNumber = false;
    bool bNumber = false;
    const qint64 x = a.toLongLong(&aNumber);
    const qint64 y = b.toLongLong(&bNumber);
    // A QString such as "007" also converts to a number. Excluding strings here makes it fall
    // through to the text comparison, so "007" and the number 7 compare as "007" against "7" and
    // differ.
    if (aNumber && bNumber && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return x == y;
    return a.toString() == b.toString();
}

// Cuts after the last backslash, slash or colon, whichever comes latest. "C:\docs\a.pdf" gives
// "a.pdf" and "D:a.pdf" gives "a.pdf". A path with none of these gives cut -1, so the whole string
// is returned.
QString ArchiveFilename(const QString &filepath)
{
    qsizetype cut = -1;
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = qMax(cut, filepath.lastIndexOf(separator));
    return filepath.mid(cut + 1);
}

// ---- TArchiveSet ----

TArchiveSet::TArchiveSet(QObject *owner) : TQuerySet(owner)
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
    m_cataId = AddField(FieldKind::Integer, QStringLiteral("CataId"), -1, false, QString());
    m_cataName =
        AddField(FieldKind::WideString, QStringLiteral("CataName"), 50, true, QStringLiteral("分类"));
    m_code = AddField(FieldKind::String, QStringLiteral("Code"), 30, true, QStringLiteral("档案编号"));
    m_name = AddField(FieldKind::WideString, QStringLiteral("Name"), 50, true, QStringLiteral("档案名称"));
    m_arcdept =
        AddField(FieldKind::WideString, QStringLiteral("Arcdept"), 50, true, QStringLiteral("归档部门"));
    m_arcman = AddField(FieldKind::WideString, QStringLiteral("Arcman"), 50, true, QStringLiteral("归档人"));
    m_arcdate =
        AddField(FieldKind::DateTime, QStringLiteral("Arcdate"), -1, true, QStringLiteral("归档日期"));
    m_security =
        AddField(FieldKind::String, QStringLiteral("Security"), 10, true, QStringLiteral("保密级别"));
    m_copys = AddField(FieldKind::Integer, QStringLiteral("Copys"), -1, true, QStringLiteral("档案份数"));
    m_layplace =
        AddField(FieldKind::WideString, QStringLiteral("Layplace"), 50, true, QStringLiteral("存放地点"));
    m_filepath = AddField(FieldKind::WideString, QStringLiteral("Filepath"), 250, false, QString());

    // The calculated Filename reads the row's stored Filepath by the column index captured by
    // value, so the lambda holds no field pointer.
    const int filepathIndex = m_filepath->Index();
    TField *filename = m_dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("Filename"), [filepathIndex](const TDataSet &dataSet, int row) {
            return QVariant(ArchiveFilename(dataSet.PhysicalValue(row, filepathIndex).toString()));
        });
    filename->SetDisplayLabel(QStringLiteral("电子文档"));
    filename->SetDisplayWidth(75);
    filename->SetSize(0);
    // The list shows the document's name; exports write its whole path.
    filename->SetExportSource(filepathIndex);

    m_filebyte =
        AddField(FieldKind::LargeInt, QStringLiteral("Filebyte"), -1, false, QStringLiteral("文档字节"));
    m_notes = AddField(FieldKind::Memo, QStringLiteral("Notes"), -1, true, QStringLiteral("备注"));
    m_retention = AddField(FieldKind::String, QStringLiteral("Retention"), 10, false, QString());
    // RetentionText shows Retention::Text of the stored retention code in the same way, reading
    // the physical value of the Retention column by its captured index.
    const int retentionIndex = m_retention->Index();
    TField *retentionText = m_dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("RetentionText"),
        [retentionIndex](const TDataSet &dataSet, int row) {
            return QVariant(Retention::Text(dataSet.PhysicalValue(row, retentionIndex).toString()));
        });
    retentionText->SetDisplayLabel(QStringLiteral("保管期限"));
    retentionText->SetDisplayWidth(75);
    retentionText->SetSize(0);

    // DocExcerpt looks up the row's Id in m_excerpts, which Query fills before the rows are
    // opened. Rows with no passage show a null value. The lambda captures this, so the map must
    // outlive the data set's use of the field.
    const int idIndex = m_id->Index();
    m_docExcerpt =
        m_dataSet->AddCalcField(FieldKind::WideString, QStringLiteral("DocExcerpt"),
                                [this, idIndex](const TDataSet &dataSet, int row) {
                                    const auto found =
                                        m_excerpts.constFind(dataSet.PhysicalValue(row, idIndex).toInt());
                                    return found == m_excerpts.constEnd() ? QVariant() : QVariant(*found);
                                });
    m_docExcerpt->SetDisplayLabel(QStringLiteral("文档摘录"));
    m_docExcerpt->SetDisplayWidth(75);
    m_docExcerpt->SetSize(0);
    // Hidden until Query finds that the search includes documents.
    m_docExcerpt->SetVisible(false);
}

void TArchiveSet::Query()
{
    Database->EnsureOpen();
    const ArchiveGateway archives(*Database);
    const QString statement = archives.SelectText(m_where);
    // The passages of the documents that hold the keyword, shown beside the archives found.
    m_excerpts.clear();
    // The same test SelectText uses before it adds document narrowing, so passages are fetched
    // only when the statement can also match archives by their documents.
    const bool withDocuments = m_where.WithDocuments && !m_where.Keyword.isEmpty();
    if (withDocuments) {
        TDataSet passages;
        // Each passage row holds ArcId in column 0 and the excerpt text in column 1, keyed here by
        // the archive Id.
        Database->OpenQuery(archives.ExcerptText(m_where.Keyword), {}, passages, true);
        for (int row = 0; row < passages.RecordCount(); ++row)
            m_excerpts.insert(passages.ValueAt(row, 0).toInt(), passages.ValueAt(row, 1).toString());
    }
    m_docExcerpt->SetVisible(withDocuments);
    if (!m_inPortions) {
        Open(statement);
        return;
    }
    // ExpectedRows is 0 for any search with conditions and the register's size estimate otherwise,
    // to size the portions.
    OpenInPortions(statement, archives.ExpectedRows(m_where));
}

RArchive TArchiveSet::AsData() const
{
    // Falls back to Id 0 when the set is closed or empty, so LoadArchive finds no row and the
    // returned archive stays as it was built. The archive is re-read from the database so that it
    // also carries Lends and DestroyId.
    const int id = m_dataSet->Active() && !m_dataSet->IsEmpty() ? m_id->AsInteger() : 0;
    RArchive archive;
    ArchiveGateway(*Database).LoadArchive(id, archive);
    return archive;
}

// Writes every editable value into the current record. Lends and DestroyId have no field in the
// set, so they are not written.
void TArchiveSet::SetAsData(const RArchive &archive)
{
    m_id->SetValue(archive.Id);
    m_cataId->SetValue(archive.CataId);
    m_cataName->SetValue(archive.CataName);
    m_code->SetValue(archive.Code);
    m_name->SetValue(archive.Name);
    m_arcdept->SetValue(archive.Arcdept);
    m_arcman->SetValue(archive.Arcman);
    m_arcdate->SetValue(archive.Arcdate);
    m_copys->SetValue(archive.Copys);
    m_security->SetValue(archive.Security);
    m_layplace->SetValue(archive.Layplace);
    m_filepath->SetValue(archive.Filepath);
    m_filebyte->SetValue(archive.Filebyte);
    m_notes->SetValue(archive.Notes);
    m_retention->SetValue(archive.Retention);
}

// Loads one archive with its category name and a Lends count of lendings whose ReturnDate is still
// null. When exactly one row does not come back, archive is left untouched; callers detect this by
// comparing archive.Id with the Id they asked for.
void ArchiveGateway::LoadArchive(int id, RArchive &archive) const
{
    QString statement =
        QStringLiteral("select a.*, t.Name as CataName,  (select count(0) from lends where ArcId=a.Id and "
                       "(ReturnDate is null)) as "
                       "Lends  from (archives a left join catas t on a.CataId=t.Id)  where a.Id=%Id");
    // Replaces the three characters of "%Id" with the number as text, so Id 42 gives "where
    // a.Id=42" with no parameter binding.
    statement.replace(statement.indexOf(QLatin1String("%Id")), 3, QString::number(id));
    TDataSet row;
    if (ReadRows(m_db, statement, {}, row) != 1)
        return;
    row.First();
    auto field = [&row](const char *name) { return row.FieldByName(QLatin1String(name)); };
    archive.Id = field("Id")->AsInteger();
    archive.CataId = VariantOf(field("CataId"), FieldKind::Integer);
    archive.CataName = field("CataName")->AsString();
    archive.Code = field("Code")->AsString();
    archive.Name = field("Name")->AsString();
    archive.Arcdept = field("Arcdept")->AsString();
    archive.Arcman = field("Arcman")->AsString();
    archive.Arcdate = VariantOf(field("Arcdate"), FieldKind::DateTime);
    archive.Security = field("Security")->AsString();
    archive.Copys = field("Copys")->AsInteger();
    archive.Lends = field("Lends")->AsInteger();
    archive.Layplace = field("Layplace")->AsString();
    archive.Filepath = field("Filepath")->AsString();
    archive.Filebyte = VariantOf(field("Filebyte"), FieldKind::LargeInt);
    archive.Notes = field("Notes")->AsString();
    archive.Retention = field("Retention")->AsString();
    archive.DestroyId = VariantOf(field("DestroyId"), FieldKind::Integer);
}

// Re-reads the row and reports Gone, Changed or Unchanged against the snapshot taken when the form
// read it. Only the editable columns are compared; CataName, Lends and DestroyId are ignored.
// Variant columns go through SameStoredValue.
RowState ArchiveGateway::StoredState(const RArchive &read) const
{
    RArchive stored;
    LoadArchive(read.Id, stored);
    // An Id of 0 or below is Gone whatever stored holds. A row no longer in the table leaves
    // stored as it was built, so its Id fails to match.
    if (stored.Id != read.Id || read.Id <= 0)
        return RowState::Gone;
    const bool same = SameStoredValue(stored.CataId, read.CataId) && stored.Code == read.Code &&
                      stored.Name == read.Name && stored.Arcdept == read.Arcdept &&
                      stored.Arcman == read.Arcman && SameStoredValue(stored.Arcdate, read.Arcdate) &&
                      stored.Security == read.Security && stored.Copys == read.Copys &&
                      stored.Layplace == read.Layplace && stored.Filepath == read.Filepath &&
                      SameStoredValue(stored.Filebyte, read.Filebyte) && stored.Notes == read.Notes &&
                      stored.Retention == read.Retention;
    return same ? RowState::Unchanged : RowState::Changed;
}

// Throws ETextTooLong for the first text longer than its column's limit, giving the caption, the
// limit and the actual length. For example, a 31-character Code against a limit of 30 gives (档案编号,
// 30, 31). Length is counted in QString UTF-16 units.
void ArchiveChecks::Texts(const RArchive &archive)
{
    struct Limited
    {
        QString RArchive::*text;
        QString caption;
        int limit;
    };
    // Looked up once: an import checks every row.
    static const std::vector<Limited> limited = [] {
        const std::tuple<QString RArchive::*, const char *, QString> columns[] = {
            {&RArchive::Code, "Code", QStringLiteral("档案编号")},
            {&RArchive::Name, "Name", QStringLiteral("档案名称")},
            {&RArchive::Arcdept, "Arcdept", QStringLiteral("归档部门")},
            {&RArchive::Arcman, "Arcman", QStringLiteral("归档人")},
            {&RArchive::Security, "Security", QStringLiteral("保密级别")},
            {&RArchive::Layplace, "Layplace", QStringLiteral("存放地点")},
            {&RArchive::Filepath, "Filepath", QStringLiteral("电子文档")}};
        std::vector<Limited> found;
        for (const auto &[text, column, caption] : columns) {
            // Only columns for which Schema reports a positive limit are checked; the others are
            // left out of the list.
            const int limit = Schema::ColumnLimit(QStringLiteral("archives"), QLatin1String(column));
            if (limit > 0)
                found.push_back({text, caption, limit});
        }
        return found;
    }();
    for (const Limited &column : limited) {
        const qsizetype length = (archive.*column.text).size();
        if (length > column.limit)
            throw ETextTooLong(column.caption, column.limit, int(length));
    }
}

// An absent category, null or invalid, counts as existing, since an archive may have none.
// Otherwise the category row must be read back exactly once.
bool ArchiveChecks::CategoryExists(TDatabase &db, const QVariant &cataId)
{
    if (cataId.isNull() || !cataId.isValid())
        return true;
    QString statement = QStringLiteral("select Id from catas where Id=:Id");
    // On PostgreSQL, "for share" locks the category row until the transaction ends, so it cannot
    // be deleted between this check and the archive's write.
    if (db.Engine() == SqlEngine::PostgreSQL)
        statement += QStringLiteral(" for share");
    TDataSet rows;
    return ReadRows(db, statement, {DBParam(QStringLiteral("Id"), cataId)}, rows) == 1;
}

namespace {

// Under the key lock: a proposed code that another clerk stored since the form proposed it is
// replaced by the rule's next free number, so no two new archives share a proposed code.
void TakeFreeNumber(TDatabase &db, RArchive &archive)
{
    // Only archives carrying a code proposal are renumbered.
    if (!archive.Proposal.IsSet())
        return;
    const CodeRule::Rule rule = CodeRule::Rule::Parse(archive.Proposal.Rule);
    const CodeRule::Values values = CodeRule::ValuesOf(db, archive.Arcdate, archive.Proposal.Retention);
    // The code is kept when it does not fit the rule (NumberOf below 0), such as a hand-typed
    // code, or when no archive uses it (CodeUsedBy with Id 0 excludes none).
    if (rule.NumberOf(values, archive.Code) < 0 || !ArchiveGateway(db).CodeUsedBy(archive.Code, 0))
        return;
    archive.Code = rule.Format(values, CodeRule::NextNumber(db, rule, values));
}

// Builds the operation log's record of an archive's editable values. Id, Lends and DestroyId are
// left out, and the variant columns go through OperationLog::Value.
QJsonObject ArchiveRecord(const RArchive &archive)
{
    using OperationLog::Value;
    return {{QStringLiteral("CataId"), Value(archive.CataId)},
            {QStringLiteral("Code"), archive.Code},
            {QStringLiteral("Name"), archive.Name},
            {QStringLiteral("Arcdept"), archive.Arcdept},
            {QStringLiteral("Arcman"), archive.Arcman},
            {QStringLiteral("Arcdate"), Value(archive.Arcdate)},
            {QStringLiteral("Security"), archive.Security},
            {QStringLiteral("Copys"), archive.Copys},
            {QStringLiteral("Layplace"), archive.Layplace},
            {QStringLiteral("Filepath"), archive.Filepath},
            {QStringLiteral("Filebyte"), Value(archive.Filebyte)},
            {QStringLiteral("Notes"), archive.Notes},
            {QStringLiteral("Retention"), archive.Retention}};
}

// before and after are taken by value, so KeepDifferences trims only these copies for an edit,
// never the caller's records.
void LogArchive(TDatabase &db, const QString &action, const RArchive &archive, QJsonObject before,
                QJsonObject after)
{
    if (action == OperationLog::Edited)
        OperationLog::KeepDifferences(before, after);
    // The entry is written under table "archives", with the Id both as text and as a number, and
    // the archive's code.
    OperationLog::Write(db, {action, QStringLiteral("archives"), QString::number(archive.Id), archive.Id,
                             archive.Code, before, after});
}

} // namespace

// Saves a new archive (Id 0 or below) or updates an existing one, filling a SaveResult. Texts
// throws before any transaction starts. New archives are written under the key lock so that the
// key and the free number are taken one at a time. Updates run under a row lock, and when read is
// given they are refused if the row changed since it was read.
SaveResult ArchiveGateway::SaveArchive(RArchive &archive, const RArchive *read)
{
    ArchiveChecks::Texts(archive);
    const bool isNew = archive.Id <= 0;
    QString statement;
    int id = archive.Id;
    if (!isNew) {
        statement = QStringLiteral(
            "update archives set CataId=:CataId, Code=:Code, Name=:Name, Arcdept=:Arcdept, Arcman=:Arcman, "
            "Arcdate=:Arcdate, Security=:Security, Copys=:Copys, Layplace=:Layplace, Filepath=:Filepath, "
            "Filebyte=:Filebyte, Notes=:Notes, Retention=:Retention where Id=:Id");
    } else {
        statement =
            QStringLiteral("insert into archives(CataId, Code, Name, Arcdept, Arcman, Arcdate, "
                           "Security, Copys, Layplace, Filepath, "
                           "Filebyte, Notes, Retention, Id)values(:CataId,:Code,:Name,:Arcdept, :Arcman, "
                           ":Arcdate,:Security,:Copys,:Layplace,:Filepath,:Filebyte,:Notes,:Retention,:Id)");
    }
    // The document is read outside the transaction, so that no clerk waits for the disk; its
    // digests are written with the archive, or not at all.
    FixityStore fixity(m_db);
    // Digests stored for an existing archive; a new archive has none.
    const RDocFixity stored = isNew ? RDocFixity() : fixity.Load(archive.Id);
    std::optional<DocReading> reading;
    if (FixityStore::NeedsDigest(stored, archive.Filepath)) {
        reading = DigestFile(archive.Filepath);
        if (reading->status != DocReading::Read)
            reading.reset(); // saved without digests; the check reports the document
    }
    // Digests of a document the archive no longer names go with the save.
    const bool staleDigests = isNew || (stored.ArcId != 0 && stored.Filepath != archive.Filepath);
    SaveResult result;
    RArchive before;
    const auto store = [&] {
        // The category is re-checked only for a new archive, when no snapshot was read, or when
        // the category differs from the one read.
        const bool moved = isNew || !read || !SameStoredValue(read->CataId, archive.CataId);
        if (moved && !ArchiveChecks::CategoryExists(m_db, archive.CataId)) {
            result.kind = SaveResult::NoCategory;
            return false;
        }
        if (isNew) {
            // The Id and the free code are taken inside the key lock, so two clerks saving at once
            // do not get the same key or number.
            id = NextKey(m_db, QStringLiteral("select max(Id) from archives"));
            TakeFreeNumber(m_db, archive);
        }
        const int affected =
            m_db.ExecSql(statement, {DBParam(QStringLiteral("CataId"), archive.CataId),
                                     DBParam(QStringLiteral("Code"), Text(archive.Code)),
                                     DBParam(QStringLiteral("Name"), Text(archive.Name)),
                                     DBParam(QStringLiteral("Arcdept"), Text(archive.Arcdept)),
                                     DBParam(QStringLiteral("Arcman"), Text(archive.Arcman)),
                                     DBParam(QStringLiteral("Arcdate"), archive.Arcdate),
                                     DBParam(QStringLiteral("Security"), Text(archive.Security)),
                                     DBParam(QStringLiteral("Copys"), archive.Copys),
                                     DBParam(QStringLiteral("Layplace"), Text(archive.Layplace)),
                                     DBParam(QStringLiteral("Filepath"), Text(archive.Filepath)),
                                     DBParam(QStringLiteral("Filebyte"), archive.Filebyte),
                                     DBParam(QStringLiteral("Notes"), Text(archive.Notes)),
                                     DBParam(QStringLiteral("Retention"), Text(archive.Retention)),
                                     DBParam(QStringLiteral("Id"), id)});
        // An update of an archive deleted meanwhile affects no row.
        result.kind = affected == 1 ? SaveResult::Saved : isNew ? SaveResult::NotSaved : SaveResult::Gone;
        // Returning false here leaves digests and the log unwritten for a failed write.
        if (affected != 1)
            return false;
        // A fresh reading is recorded with the archive; otherwise any stale digests are removed.
        if (reading)
            fixity.Record(id, archive.Filepath, *reading);
        else if (staleDigests)
            fixity.Remove(id);
        // A copy carries the new Id for the digests and log, because archive.Id is set only after
        // the whole save succeeds.
        RArchive written = archive;
        written.Id = id;
        if (isNew)
            LogArchive(m_db, OperationLog::Added, written, {}, ArchiveRecord(written));
        else
            LogArchive(m_db, OperationLog::Edited, written, ArchiveRecord(before), ArchiveRecord(written));
        return true;
    };
    if (isNew) {
        // The new archive is saved atomically while holding the archives key lock.
        Atomically(m_db, [&] { return KeyLock::Locked(m_db, KeyLock::Table::Archives, store); });
    } else {
        // With no read snapshot the stored row is not compared, and the update overwrites whatever
        // is there.
        WithRowLocked(m_db, QStringLiteral("archives"), archive.Id, [&] {
            if (read) {
                const RowState state = StoredState(*read);
                if (state != RowState::Unchanged) {
                    result.kind = state == RowState::Gone ? SaveResult::Gone : SaveResult::Changed;
                    return false;
                }
            }
            // before is loaded under the row lock, so the log's before record is exactly what the
            // update replaces.
            LoadArchive(archive.Id, before);
            return store();
        });
    }
    // A failed insert leaves archive.Id at its old value, so the caller can retry it as new.
    if (result && isNew)
        archive.Id = id;
    return result;
}

// Returns the name of some other archive whose Id differs from exceptId and that has this code,
// taking the first row when several do. Returns nullopt when there is none.
std::optional<QString> ArchiveGateway::CodeUsedBy(const QString &code, int exceptId) const
{
    TDataSet rows;
    if (ReadRows(m_db, QStringLiteral("select Name from archives where Code=:Code and Id<>:Id"),
                 {DBParam(QStringLiteral("Code"), Text(code)), DBParam(QStringLiteral("Id"), exceptId)},
                 rows) == 0)
        return std::nullopt;
    rows.First();
    return rows.Field(0)->AsString();
}

// Proposes the category rule's next number for the date and retention. It returns empty when the
// category has no rule. Nothing is reserved here: TakeFreeNumber replaces the code at save if
// another archive took it meanwhile.
QString ArchiveGateway::ProposeCode(const QVariant &cataId, const QVariant &arcdate,
                                    const QString &retention) const
{
    const CodeRule::Rule rule = CodeRule::Rule::Parse(CategoryGateway(m_db).NumberingRule(cataId));
    if (rule.IsEmpty())
        return {};
    const CodeRule::Values values = CodeRule::ValuesOf(m_db, arcdate, retention);
    return rule.Format(values, CodeRule::NextNumber(m_db, rule, values));
}

// False for an archive that is not found (its Id does not match) before CanLend is asked.
bool ArchiveGateway::CanLendArchive(int archiveId) const
{
    RArchive archive;
    LoadArchive(archiveId, archive);
    return archive.Id == archiveId && CanLend(archive);
}

// Deletes the archive with its digests and document text, and logs it, in one atomic step. Returns
// false when no row was deleted; in that case nothing else is removed.
bool ArchiveGateway::DeleteArchive(int id)
{
    return Atomically(m_db, [&] {
        RArchive before;
        // Loaded before the delete, since the log records the values that were removed.
        LoadArchive(id, before);
        if (m_db.ExecSql(QStringLiteral("delete from archives where Id=:Id"),
                         {DBParam(QStringLiteral("Id"), id)}) != 1)
            return false;
        FixityStore(m_db).Remove(id);
        // The affected count is not checked, since an archive may have no document text.
        m_db.ExecSql(QStringLiteral("delete from doctext where ArcId=:Id"),
                     {DBParam(QStringLiteral("Id"), id)});
        LogArchive(m_db, OperationLog::Deleted, before, ArchiveRecord(before), {});
        return true;
    });
}

// Fills list with the security levels in use, for the search and edit forms, and returns what
// DistinctValues gives.
int ArchiveGateway::GetSecuritys(RSecuritys &list)
{
    return DistinctValues(m_db, QStringLiteral("select distinct Security from archives"), list);
}

// Fills list in the same way with the storage places in use.
int ArchiveGateway::GetLayplaces(RLayplaces &list)
{
    return DistinctValues(m_db, QStringLiteral("select distinct Layplace from archives"), list);
}
