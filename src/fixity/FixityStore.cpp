/*
 * Reads and writes table docfixity through the TDatabase the store holds. RowOf turns a result row
 * into an RDocFixity. Record replaces an archive's row by a delete followed by an insert.
 * NeedsDigest decides from a loaded row whether a save must read the document.
 */
#include "FixityStore.h"

#include "DataSet.h"
#include "Database.h"

namespace {

RDocFixity RowOf(const TDataSet &rows, int row)
{
    RDocFixity fixity;
    const auto value = [&](const char *name) {
        // Columns are found by name, so the order of the select list does not matter.
        return rows.ValueAt(row, rows.FieldByName(QLatin1String(name))->Index());
    };
    fixity.ArcId = value("ArcId").toInt();
    fixity.Filepath = value("Filepath").toString();
    fixity.Filebyte = value("Filebyte").toLongLong();
    fixity.Modified = value("Modified").toDateTime();
    // Trimmed and lower-cased so that stored digests compare equal to the lower-case hex that
    // Hasher produces.
    fixity.Sha256 = value("Sha256").toString().trimmed().toLower();
    fixity.Sm3 = value("Sm3").toString().trimmed().toLower();
    fixity.Recorded = value("Recorded").toDateTime();
    return fixity;
}

const QString FixitySelect =
    QStringLiteral("select ArcId, Filepath, Filebyte, Modified, Sha256, Sm3, Recorded from docfixity");

} // namespace

RDocFixity FixityStore::Load(int arcId) const
{
    m_db.EnsureOpen();
    TDataSet rows;
    m_db.OpenQuery(FixitySelect + QStringLiteral(" where ArcId=:ArcId"),
                   {DBParam(QStringLiteral("ArcId"), arcId)}, rows, true);
    // No row, or more than one, gives a default RDocFixity with ArcId 0, which NeedsDigest takes
    // as no stored row.
    if (rows.RecordCount() != 1)
        return {};
    return RowOf(rows, 0);
}

QHash<int, RDocFixity> FixityStore::LoadAll() const
{
    m_db.EnsureOpen();
    TDataSet rows;
    m_db.OpenQuery(FixitySelect, {}, rows, true);
    QHash<int, RDocFixity> all;
    all.reserve(rows.RecordCount());
    for (int row = 0; row < rows.RecordCount(); ++row) {
        RDocFixity fixity = RowOf(rows, row);
        // If ArcId repeats, the later row read replaces the earlier one.
        all.insert(fixity.ArcId, fixity);
    }
    return all;
}

void FixityStore::Record(int arcId, const QString &filepath, const DocReading &reading)
{
    // Any other status leaves the archive's stored row as it is.
    if (reading.status != DocReading::Read)
        return;
    // Deleting first means the insert never meets an existing row for the archive.
    Remove(arcId);
    m_db.ExecSql(
        QStringLiteral("insert into docfixity(ArcId, Filepath, Filebyte, Modified, Sha256, Sm3, "
                       "Recorded)values(:ArcId,:Filepath,:Filebyte,:Modified,:Sha256,:Sm3,:Recorded)"),
        {DBParam(QStringLiteral("ArcId"), arcId), DBParam(QStringLiteral("Filepath"), filepath),
         DBParam(QStringLiteral("Filebyte"), reading.Size),
         DBParam(QStringLiteral("Modified"), reading.Modified),
         DBParam(QStringLiteral("Sha256"), reading.Sha256), DBParam(QStringLiteral("Sm3"), reading.Sm3),
         DBParam(QStringLiteral("Recorded"),
                 QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec()))});
}

void FixityStore::Remove(int arcId)
{
    m_db.ExecSql(QStringLiteral("delete from docfixity where ArcId=:ArcId"),
                 {DBParam(QStringLiteral("ArcId"), arcId)});
}

// A blank or whitespace-only path has no document, so nothing is read. Example: a stored row for
// a/1.pdf and a new path a/2.pdf gives true; the same path gives false even if the file changed.
// The comparison is exact and case-sensitive.
bool FixityStore::NeedsDigest(const RDocFixity &stored, const QString &filepath)
{
    if (filepath.trimmed().isEmpty())
        return false;
    return stored.ArcId == 0 || stored.Filepath != filepath;
}
