// Categories: the tree order, the provisional codes of new categories, and the all-or-nothing
// delete and renumbering passes.

#include "Archive.h"
#include "ArchiveGateway.h"

#include "KeyLock.h"
#include "OperationLog.h"
#include "StatementText.h"

using namespace StatementText;

// Each field is kept as a member so ReadCata can read the current row without looking columns up
// by name. The three integer keys get no display label, while the text columns carry a width and a
// label.
TCataSet::TCataSet(QObject *owner) : TQuerySet(owner)
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
    m_code = AddField(FieldKind::WideString, QStringLiteral("Code"), 50, true, QStringLiteral("编码"));
    m_name = AddField(FieldKind::WideString, QStringLiteral("Name"), 30, true, QStringLiteral("类别名称"));
    m_note = AddField(FieldKind::WideString, QStringLiteral("Note"), 50, true, QStringLiteral("备注"));
    m_path = AddField(FieldKind::WideString, QStringLiteral("Path"), 250, true, QStringLiteral("类别全称"));
    m_slfId = AddField(FieldKind::Integer, QStringLiteral("SlfId"), -1, false, QString());
    m_prtId = AddField(FieldKind::Integer, QStringLiteral("PrtId"), -1, false, QString());
}

void TCataSet::LoadAll()
{
    // Path is filled with the bare Name, not a full path. Rows come out ordered by SlfId, the key
    // that PrtId values refer to.
    Open(QStringLiteral("select Id, Code, Name, Note, SlfId, PrtId, Name as Path from catas order by SlfId"));
}

RCata TCataSet::ReadCata() const
{
    // Copies whichever row the set is on; the caller positions it first.
    RCata cata;
    cata.Id = m_id->AsInteger();
    cata.Code = m_code->AsString();
    cata.Name = m_name->AsString();
    cata.Note = m_note->AsString();
    cata.SlfId = m_slfId->AsInteger();
    cata.PrtId = m_prtId->AsInteger();
    cata.Path = m_path->AsString();
    return cata;
}

namespace {

void CheckCataTexts(const RCata &cata)
{
    // The limits are checked against the catas columns; Code is listed because InsertCata builds
    // it and only then runs this check again.
    CheckTextLengths(QStringLiteral("catas"),
                     {{QStringLiteral("Name"), QStringLiteral("类别名称"), cata.Name},
                      {QStringLiteral("Note"), QStringLiteral("备注"), cata.Note},
                      {QStringLiteral("Code"), QStringLiteral("编码"), cata.Code}});
}

QJsonObject CataRecord(const RCata &cata)
{
    return {{QStringLiteral("Code"), cata.Code},
            {QStringLiteral("Name"), cata.Name},
            {QStringLiteral("Note"), cata.Note},
            {QStringLiteral("SlfId"), cata.SlfId},
            {QStringLiteral("PrtId"), cata.PrtId}};
}

void LogCata(TDatabase &db, const QString &action, const RCata &cata, QJsonObject before, QJsonObject after)
{
    // KeepDifferences runs only for edits and moves. An add, with no before, or a delete, with no
    // after, logs the whole record.
    if (!before.isEmpty() && !after.isEmpty())
        OperationLog::KeepDifferences(before, after);
    OperationLog::Write(db,
                        {action, QStringLiteral("catas"), QString::number(cata.Id), {}, {}, before, after});
}

bool InsertCata(TDatabase &db, RCata &cata)
{
    // Both keys are taken inside the key lock that AddCata holds, so two adds cannot be handed the
    // same Id or SlfId.
    cata.Id = NextKey(db, QStringLiteral("select max(Id) from catas"));
    cata.SlfId = NextKey(db, QStringLiteral("select max(SlfId) from catas"));

    QString parentCode;
    TDataSet parent;
    // The parent is found by SlfId because PrtId holds the parent's SlfId. With no such row,
    // parentCode stays empty and the code starts with the separator.
    if (ReadRows(db, QStringLiteral("select Code from catas where SlfId=:SlfId"),
                 {DBParam(QStringLiteral("SlfId"), cata.PrtId)}, parent) > 0) {
        parent.First();
        parentCode = parent.Field(0)->AsString();
    }
    // The extra full stop is how new categories have always been coded; the next renumbering
    // pass gives them the canonical form.
    cata.Code = Format(u"%s.%d.", {parentCode, QString::number(cata.SlfId)});
    // Checked again because Code has only now been built, and a deep parent's code can push it
    // past its length limit.
    CheckCataTexts(cata);

    // Any affected-row count other than one returns false before anything is logged.
    if (db.ExecSql(
            QStringLiteral("insert into catas(Code, Name, [Note], SlfId, PrtId, Id)values(:Code, "
                           ":Name, :Note, :SlfId, :PrtId, :Id)"),
            {DBParam(QStringLiteral("Code"), Text(cata.Code)),
             DBParam(QStringLiteral("Name"), Text(cata.Name)),
             DBParam(QStringLiteral("Note"), Text(cata.Note)), DBParam(QStringLiteral("SlfId"), cata.SlfId),
             DBParam(QStringLiteral("PrtId"), cata.PrtId), DBParam(QStringLiteral("Id"), cata.Id)}) != 1)
        return false;
    LogCata(db, OperationLog::Added, cata, {}, CataRecord(cata));
    return true;
}

// Every category's code by its key, as a renumbering changes them.
QJsonObject StoredCodes(TDatabase &db)
{
    TDataSet rows;
    // Keys are the Id as text. An empty table gives an empty object.
    ReadRows(db, QStringLiteral("select Id, Code from catas"), {}, rows);
    QJsonObject codes;
    for (rows.First(); !rows.Eof(); rows.Next())
        codes.insert(rows.Field(0)->AsString(), rows.Field(1)->AsString());
    return codes;
}

bool RewriteCatas(TDatabase &db, const RCatas &catas)
{
    // The codes are taken before any change so the log can show what the pass did.
    QJsonObject before = StoredCodes(db);
    // Clearing every code first means a stored category missing from the list is left
    // without a code rather than with one that may now belong to another branch.
    db.ExecSql(QStringLiteral("update catas set Code=null"));
    for (const RCata &cata : catas) {
        // Each listed category is written by Id. An Id that matches no row stops the pass with
        // false, and the enclosing AllOrNothing decides what is kept.
        if (db.ExecSql(QStringLiteral("update catas set Code=:Code, SlfId=:SlfId, PrtId=:PrtId where Id=:Id"),
                       {DBParam(QStringLiteral("Code"), Text(cata.Code)),
                        DBParam(QStringLiteral("SlfId"), cata.SlfId),
                        DBParam(QStringLiteral("PrtId"), cata.PrtId),
                        DBParam(QStringLiteral("Id"), cata.Id)}) != 1)
            return false;
    }
    // Only when KeepDifferences leaves something in after is a Renumbered entry written, so a pass
    // that changes no code leaves no log entry.
    QJsonObject after = StoredCodes(db);
    OperationLog::KeepDifferences(before, after);
    if (!after.isEmpty())
        OperationLog::Write(db,
                            {OperationLog::Renumbered, QStringLiteral("catas"), {}, {}, {}, before, after});
    return true;
}

// The stored category with the key of `cata`; false when there is none.
bool LoadStoredCata(TDatabase &db, int id, RCata &stored)
{
    TDataSet row;
    // Exactly one row is required; zero rows is how StoredCataState recognises a deleted category.
    if (ReadRows(db, QStringLiteral("select Code, Name, Note, SlfId, PrtId from catas where Id=:Id"),
                 {DBParam(QStringLiteral("Id"), id)}, row) != 1)
        return false;
    row.First();
    // Path is not read, so stored.Path keeps its default value.
    stored.Id = id;
    stored.Code = row.Field(0)->AsString();
    stored.Name = row.Field(1)->AsString();
    stored.Note = row.Field(2)->AsString();
    stored.SlfId = row.Field(3)->AsInteger();
    stored.PrtId = row.Field(4)->AsInteger();
    return true;
}

RowState StoredCataState(TDatabase &db, const RCata &read)
{
    RCata stored;
    if (!LoadStoredCata(db, read.Id, stored))
        return RowState::Gone;
    // The five stored columns are compared; Path and Id are not. A change in any of them, for
    // example a new Note, gives Changed.
    const bool same = stored.Code == read.Code && stored.Name == read.Name && stored.Note == read.Note &&
                      stored.SlfId == read.SlfId && stored.PrtId == read.PrtId;
    return same ? RowState::Unchanged : RowState::Changed;
}

} // namespace

bool CategoryGateway::AddCata(RCata &cata)
{
    // Runs before the transaction and the lock are taken, so over-long text is caught before any
    // statement runs.
    CheckCataTexts(cata);
    // Both keys and the parent's code are read under the lock that a renumbering holds too.
    return Atomically(m_db, [&] {
        return KeyLock::Locked(m_db, KeyLock::Table::Catas, [&] { return InsertCata(m_db, cata); });
    });
}

SaveResult CategoryGateway::UpdateCata(const RCata &cata, const RCata *read)
{
    CheckCataTexts(cata);
    SaveResult result;
    // The row lock holds this Id steady between the comparison with read and the update.
    WithRowLocked(m_db, QStringLiteral("catas"), cata.Id, [&] {
        // A null read skips the comparison and overwrites whatever is stored.
        if (read) {
            const RowState state = StoredCataState(m_db, *read);
            if (state != RowState::Unchanged) {
                result.kind = state == RowState::Gone ? SaveResult::Gone : SaveResult::Changed;
                return false;
            }
        }
        RCata before;
        // If the row is already gone, before stays default-constructed and the update below
        // affects no row.
        LoadStoredCata(m_db, cata.Id, before);
        const int affected = m_db.ExecSql(
            QStringLiteral("update catas set Code=:Code, Name=:Name, [Note]=:Note, SlfId=:SlfId, "
                           "PrtId=:PrtId where Id=:Id"),
            {DBParam(QStringLiteral("Code"), Text(cata.Code)),
             DBParam(QStringLiteral("Name"), Text(cata.Name)),
             DBParam(QStringLiteral("Note"), Text(cata.Note)), DBParam(QStringLiteral("SlfId"), cata.SlfId),
             DBParam(QStringLiteral("PrtId"), cata.PrtId), DBParam(QStringLiteral("Id"), cata.Id)});
        // Zero affected rows reports Gone to the caller.
        result.kind = affected == 1 ? SaveResult::Saved : SaveResult::Gone;
        if (affected != 1)
            return false;
        // A change of PrtId, say from 3 to 5, is logged as Moved; any other change is logged as
        // Edited.
        LogCata(m_db, before.PrtId != cata.PrtId ? OperationLog::Moved : OperationLog::Edited, cata,
                CataRecord(before), CataRecord(cata));
        return true;
    });
    return result;
}

bool CategoryGateway::DeleteCatas(const RCatas &catas)
{
    return AllOrNothing(m_db, [&] {
        // A delete and a renumbering or an added category never interleave.
        return KeyLock::Locked(m_db, KeyLock::Table::Catas, [&] {
            // The categories are deleted in list order. If the second of three is already gone,
            // the lambda returns false after the first has been deleted and logged.
            for (const RCata &cata : catas) {
                RCata before;
                // Loading first both confirms the row exists and gives the log the whole record.
                if (!LoadStoredCata(m_db, cata.Id, before) ||
                    m_db.ExecSql(QStringLiteral("delete from catas where Id=:Id"),
                                 {DBParam(QStringLiteral("Id"), cata.Id)}) != 1)
                    return false;
                LogCata(m_db, OperationLog::Deleted, before, CataRecord(before), {});
            }
            return true;
        });
    });
}

bool CategoryGateway::RenumberCatas(const RCatas &catas)
{
    return AllOrNothing(m_db, [&] {
        // Two renumberings, or a renumbering and an added category, never interleave.
        return KeyLock::Locked(m_db, KeyLock::Table::Catas, [&] { return RewriteCatas(m_db, catas); });
    });
}

// ---- numbering rules ----

QString CategoryGateway::NumberingRule(const QVariant &cataId) const
{
    // A null or invalid id returns an empty rule without a query. A missing row gives the same
    // empty result.
    if (cataId.isNull() || !cataId.isValid())
        return {};
    TDataSet rows;
    if (ReadRows(m_db, QStringLiteral("select CodeRule from catas where Id=:Id"),
                 {DBParam(QStringLiteral("Id"), cataId)}, rows) != 1)
        return {};
    rows.First();
    return rows.Field(0)->AsString();
}

bool CategoryGateway::SetNumberingRule(int cataId, const QString &rule)
{
    const QString text = rule.trimmed();
    // Parse runs on the trimmed text before anything is written; its result is not kept.
    CodeRule::Rule::Parse(text);
    CheckTextLengths(QStringLiteral("catas"),
                     {{QStringLiteral("CodeRule"), QStringLiteral("编号规则"), text}});
    return Atomically(m_db, [&] {
        // The earlier rule is read inside the same Atomically call as the update.
        const QString before = NumberingRule(cataId);
        if (m_db.ExecSql(QStringLiteral("update catas set CodeRule=:CodeRule where Id=:Id"),
                         {DBParam(QStringLiteral("CodeRule"), Text(text)),
                          DBParam(QStringLiteral("Id"), cataId)}) != 1)
            return false;
        // The log is written only when the text changes. The record has only an Id and a CodeRule
        // entry, because the rule is not part of CataRecord.
        if (before != text) {
            RCata cata;
            cata.Id = cataId;
            LogCata(m_db, OperationLog::Edited, cata, {{QStringLiteral("CodeRule"), before}},
                    {{QStringLiteral("CodeRule"), text}});
        }
        return true;
    });
}

// ---- retention periods ----

QString CategoryGateway::DefaultRetention(int cataId, bool inherited) const
{
    // The parents are followed by SlfId; a loop in a damaged tree ends at the depth limit.
    QVariant key = cataId;
    // The first lookup is by Id. Later lookups are by SlfId, because PrtId holds the parent's
    // SlfId.
    QString column = QStringLiteral("Id");
    for (int depth = 0; depth < 64 && !key.isNull(); ++depth) {
        TDataSet row;
        if (ReadRows(m_db, QStringLiteral("select Retention, PrtId from catas where %1=:Key").arg(column),
                     {DBParam(QStringLiteral("Key"), key)}, row) != 1)
            return {};
        row.First();
        const QString code = row.Field(0)->AsString();
        // Without inheritance, the category's own value is returned even when empty. With it, a
        // category whose Retention is empty and whose parent holds X returns X.
        if (!code.isEmpty() || !inherited)
            return code;
        const int parent = row.Field(1)->AsInteger();
        // A PrtId of zero or less ends the walk at the top of the tree.
        key = parent > 0 ? QVariant(parent) : QVariant();
        column = QStringLiteral("SlfId");
    }
    // Reached when the top gives no value or when 64 levels are used up.
    return {};
}

bool CategoryGateway::SetDefaultRetention(int cataId, const QString &code)
{
    return WithRowLocked(m_db, QStringLiteral("catas"), cataId, [&] {
        // The category's own value, not an inherited one, is compared, so setting the same value
        // writes and logs nothing.
        const QString before = DefaultRetention(cataId, false);
        if (before == code)
            return true;
        RCata stored;
        LoadStoredCata(m_db, cataId, stored);
        if (m_db.ExecSql(QStringLiteral("update catas set Retention=:Retention where Id=:Id"),
                         {DBParam(QStringLiteral("Retention"), Text(code)),
                          DBParam(QStringLiteral("Id"), cataId)}) != 1)
            return false;
        // Only the Retention change is logged, under the category's Id.
        OperationLog::Write(m_db, {OperationLog::Edited,
                                   QStringLiteral("catas"),
                                   QString::number(cataId),
                                   {},
                                   {},
                                   {{QStringLiteral("Retention"), before}},
                                   {{QStringLiteral("Retention"), code}}});
        return true;
    });
}
