// Lendings: the lending search, the writes, and the list of borrowers.

#include "Archive.h"
#include "ArchiveGateway.h"

#include "KeyLock.h"
#include "OperationLog.h"
#include "StatementText.h"

using namespace StatementText;

// ---- TLendWhere ----

TLendWhere::TLendWhere(QObject *owner) : TCustomWhere(owner)
{
    // A null or empty field adds no condition (see WhereText). Lendate1 and Lendate2 bound the
    // lending date from each side, and Lendept is matched against the Bordept column.
    m_id = AddFieldDef(FieldKind::Integer, QStringLiteral("Id"), 0, true, QString());
    m_arcId = AddFieldDef(FieldKind::Integer, QStringLiteral("ArcId"), 0, true, QString());
    m_lendate1 = AddFieldDef(FieldKind::DateTime, QStringLiteral("Lendate1"), 0, true, QString());
    m_lendate2 = AddFieldDef(FieldKind::DateTime, QStringLiteral("Lendate2"), 0, true, QString());
    m_lendept = AddFieldDef(FieldKind::WideString, QStringLiteral("Lendept"), 50, true, QString());
    m_borrower = AddFieldDef(FieldKind::WideString, QStringLiteral("Borrower"), 50, true, QString());
    CreateRecord();
}

// ---- TLendSet ----

TLendSet::TLendSet(QObject *owner) : TQuerySet(owner), m_where(new TLendWhere(this))
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
    m_arcId = AddField(FieldKind::Integer, QStringLiteral("ArcId"), -1, false, QString());
    // ArcCode and ArcName are not columns of lends; Query takes them from the joined archive row.
    m_arcCode = AddField(FieldKind::String, QStringLiteral("ArcCode"), 30, true, QStringLiteral("档案编号"));
    m_arcName =
        AddField(FieldKind::WideString, QStringLiteral("ArcName"), 50, true, QStringLiteral("档案名称"));
    m_lendate =
        AddField(FieldKind::DateTime, QStringLiteral("Lendate"), -1, true, QStringLiteral("借出日期"));
    m_borrower =
        AddField(FieldKind::WideString, QStringLiteral("Borrower"), 50, true, QStringLiteral("借阅人"));
    m_bordept =
        AddField(FieldKind::WideString, QStringLiteral("Bordept"), 50, true, QStringLiteral("借阅部门"));
    m_checkman =
        AddField(FieldKind::WideString, QStringLiteral("Checkman"), 50, true, QStringLiteral("审核人"));
    m_headline =
        AddField(FieldKind::DateTime, QStringLiteral("Headline"), -1, true, QStringLiteral("归还期限"));
    m_returndate =
        AddField(FieldKind::DateTime, QStringLiteral("Returndate"), -1, true, QStringLiteral("归还日期"));
    m_notes = AddField(FieldKind::WideString, QStringLiteral("Notes"), 16, true, QStringLiteral("备注"));
}

// Each condition appends " and …" to the text built so far, with Format filling the first %s with
// the text and the second with the value. Numbers are placed via QString::number and texts via
// Quoted, and WhereFromClauses turns the joined text into the clause. Only the date part of each
// date bound is used.
QString TLendSet::WhereText(TLendWhere &where, const SqlDialect &dialect)
{
    QString text;
    auto add = [&text](QStringView pattern, const QString &value) { text = Format(pattern, {text, value}); };

    if (!where.IdFld()->IsNull())
        add(u"%s and l.Id=%d", QString::number(where.IdFld()->AsInteger()));
    if (!where.ArcIdFld()->IsNull())
        add(u"%s and l.ArcId=%d", QString::number(where.ArcIdFld()->AsInteger()));
    if (!where.Lendate1Fld()->IsNull())
        add(u"%s and l.Lendate>=%s", dialect.DateLiteral(where.Lendate1Fld()->AsDateTime().date()));
    if (!where.Lendate2Fld()->IsNull())
        add(u"%s and l.Lendate<=%s", dialect.DateLiteral(where.Lendate2Fld()->AsDateTime().date()));
    if (const QString v = where.LendeptFld()->AsString(); !v.isEmpty())
        add(u"%s and l.Bordept='%s'", Quoted(v));
    if (const QString v = where.BorrowerFld()->AsString(); !v.isEmpty())
        add(u"%s and l.Borrower='%s'", Quoted(v));

    return WhereFromClauses(text);
}

void TLendSet::Query()
{
    // Edits still pending in the where record's fields are flushed first, so they count in this
    // query.
    m_where->FlushEdits();
    // The left join keeps a lending whose archive row no longer exists, with ArcCode and ArcName
    // null.
    Open(Format(u"select l.*, a.Code as ArcCode, a.Name as ArcName  from (lends l left join archives a on "
                u"l.ArcId=a.Id)  %s order by l.Id",
                {WhereText(*m_where, Database->Dialect())}));
}

RLend TLendSet::AsData() const
{
    RLend lend;
    lend.Id = m_id->AsInteger();
    lend.ArcId = m_arcId->AsInteger();
    lend.ArcCode = m_arcCode->AsString();
    lend.ArcName = m_arcName->AsString();
    // Dates are copied as QVariant values, so a date never given stays null and IsOpen can tell an
    // open lending.
    lend.Lendate = m_lendate->Value();
    lend.Borrower = m_borrower->AsString();
    lend.Bordept = m_bordept->AsString();
    lend.Checkman = m_checkman->AsString();
    lend.Headline = m_headline->Value();
    lend.Returndate = m_returndate->Value();
    lend.Notes = m_notes->AsString();
    return lend;
}

void TLendSet::SetAsData(const RLend &lend)
{
    m_id->SetValue(lend.Id);
    m_arcId->SetValue(lend.ArcId);
    m_arcCode->SetValue(lend.ArcCode);
    m_arcName->SetValue(lend.ArcName);
    m_lendate->SetValue(lend.Lendate);
    m_borrower->SetValue(lend.Borrower);
    m_bordept->SetValue(lend.Bordept);
    m_checkman->SetValue(lend.Checkman);
    m_headline->SetValue(lend.Headline);
    m_returndate->SetValue(lend.Returndate);
    m_notes->SetValue(lend.Notes);
}

namespace {

// The stored lending with that key and its archive's code; false when there is none.
bool LoadStoredLend(TDatabase &db, int id, RLend &stored)
{
    TDataSet row;
    // An Id of zero or below is answered as no lending without a query; so is any read that
    // returns other than exactly one row.
    if (id <= 0 ||
        ReadRows(db,
                 QStringLiteral("select l.*, a.Code as ArcCode from lends l left join archives a on "
                                "a.Id=l.ArcId where l.Id=:Id"),
                 {DBParam(QStringLiteral("Id"), id)}, row) != 1)
        return false;
    row.First();
    // ArcName is not loaded, so the stored copy's ArcName stays default; StoredState does not
    // compare it.
    const auto value = [&row](const char *name) { return row.FieldByName(QLatin1String(name))->Value(); };
    const auto text = [&row](const char *name) { return row.FieldByName(QLatin1String(name))->AsString(); };
    stored.Id = id;
    stored.ArcId = value("ArcId");
    // Through the left join, ArcCode is empty when the archive row is gone.
    stored.ArcCode = text("ArcCode");
    stored.Lendate = value("Lendate");
    stored.Borrower = text("Borrower");
    stored.Bordept = text("Bordept");
    stored.Checkman = text("Checkman");
    stored.Headline = value("Headline");
    stored.Returndate = value("Returndate");
    stored.Notes = text("Notes");
    return true;
}

QJsonObject LendRecord(const RLend &lend)
{
    using OperationLog::Value;
    // The keys are the lends fields the log list captions. Id and ArcCode are left out, since the
    // entry's RowKey and ArcCode carry them. Dates go through Value, so an empty date is null and
    // a midnight date shows without a time.
    return {{QStringLiteral("ArcId"), Value(lend.ArcId)},
            {QStringLiteral("Lendate"), Value(lend.Lendate)},
            {QStringLiteral("Borrower"), lend.Borrower},
            {QStringLiteral("Bordept"), lend.Bordept},
            {QStringLiteral("Checkman"), lend.Checkman},
            {QStringLiteral("Headline"), Value(lend.Headline)},
            {QStringLiteral("Returndate"), Value(lend.Returndate)},
            {QStringLiteral("Notes"), lend.Notes}};
}

void LogLend(TDatabase &db, const QString &action, const RLend &lend, const QString &arcCode,
             QJsonObject before, QJsonObject after)
{
    // before and after are copies, so trimming them leaves the caller's records alone. Only an
    // edit, with both sides present, is trimmed; an addition or deletion keeps its whole record.
    if (!before.isEmpty() && !after.isEmpty())
        OperationLog::KeepDifferences(before, after);
    // The entry's row key is the lending's Id as text, and the archive is named by both its key
    // and its code.
    OperationLog::Write(
        db, {action, QStringLiteral("lends"), QString::number(lend.Id), lend.ArcId, arcCode, before, after});
}

// The code of an archive, for the log of its lendings.
QString ArchiveCode(TDatabase &db, const QVariant &arcId)
{
    TDataSet row;
    // An archive key matching no row, or a null key, gives an empty code.
    if (ReadRows(db, QStringLiteral("select Code from archives where Id=:Id"),
                 {DBParam(QStringLiteral("Id"), arcId)}, row) != 1)
        return {};
    row.First();
    return row.Field(0)->AsString();
}

} // namespace

RowState LendGateway::StoredState(const RLend &read) const
{
    RLend stored;
    // A read lending whose key no longer has a row, or was never stored (Id zero or below), is
    // Gone.
    if (!LoadStoredLend(m_db, read.Id, stored))
        return RowState::Gone;
    // Every field a clerk can edit is compared: keys and dates through SameStoredValue, texts as
    // they are. ArcCode and ArcName are left out of the comparison.
    const bool same = SameStoredValue(stored.ArcId, read.ArcId) &&
                      SameStoredValue(stored.Lendate, read.Lendate) && stored.Borrower == read.Borrower &&
                      stored.Bordept == read.Bordept && stored.Checkman == read.Checkman &&
                      SameStoredValue(stored.Headline, read.Headline) &&
                      SameStoredValue(stored.Returndate, read.Returndate) && stored.Notes == read.Notes;
    return same ? RowState::Unchanged : RowState::Changed;
}

namespace {

bool IsOpen(const QVariant &returndate)
{
    // A lending is open while it has no return date, whether that date is null or was never set.
    return returndate.isNull() || !returndate.isValid();
}

// Whether a copy of the archive is free for one more open lending, leaving `except` (a
// lending being reopened) out of the count. Runs with the archive's row locked.
SaveResult::Kind CopyFree(TDatabase &db, const QVariant &arcId, int except)
{
    TDataSet rows;
    // One query reads the copies, the open lendings of the archive other than `except`, and the
    // destruction batch. A new lending passes 0, which LoadStoredLend never treats as a stored
    // key.
    if (ReadRows(
            db,
            QStringLiteral("select a.Copys, (select count(0) from lends where ArcId=a.Id and (ReturnDate is "
                           "null) and Id<>:Except) as Lends, a.DestroyId from archives a where a.Id=:Id"),
            {DBParam(QStringLiteral("Id"), arcId), DBParam(QStringLiteral("Except"), except)}, rows) != 1)
        return SaveResult::Gone;
    rows.First();
    // A destroyed archive keeps its row and its copies on record, but none of them exists.
    if (!rows.Field(2)->IsNull())
        return SaveResult::Destroyed;
    RArchive archive;
    archive.Copys = rows.Field(0)->AsInteger();
    archive.Lends = rows.Field(1)->AsInteger();
    // Whether the two counts leave a copy free is CanLend's decision.
    return CanLend(archive) ? SaveResult::Saved : SaveResult::NoCopy;
}

} // namespace

SaveResult LendGateway::SaveLend(RLend &lend, const RLend *read)
{
    // Text lengths are checked against the columns before anything is locked or written.
    CheckTextLengths(QStringLiteral("lends"),
                     {{QStringLiteral("Borrower"), QStringLiteral("借阅人"), lend.Borrower},
                      {QStringLiteral("Bordept"), QStringLiteral("借阅部门"), lend.Bordept},
                      {QStringLiteral("Checkman"), QStringLiteral("审核人"), lend.Checkman},
                      {QStringLiteral("Notes"), QStringLiteral("备注"), lend.Notes}});
    // An Id of zero or below marks a new lending, and the insert binds the key picked under the
    // lock.
    const bool isNew = lend.Id <= 0;
    QString statement;
    int id = lend.Id;
    if (!isNew) {
        statement = QStringLiteral("update lends set ArcId=:ArcId, Lendate=:Lendate, Borrower=:Borrower, "
                                   "Bordept=:Bordept, Checkman=:Checkman, Headline=:Headline, "
                                   "Returndate=:Returndate, Notes=:Notes where Id=:Id");
    } else {
        statement =
            QStringLiteral("insert into lends(ArcId, Lendate, Borrower,Bordept,Checkman, Headline, "
                           "Returndate, Notes, Id)values(:ArcId,:Lendate,:Borrower,:Bordept,:Checkman,"
                           ":Headline,:Returndate,:Notes,:Id)");
    }
    // result is shared by the lambdas below: each step that stops sets its kind. before is filled
    // only on an edit, by the locked read, and store compares it with the new values.
    SaveResult result;
    RLend before;
    const auto store = [&] {
        if (isNew)
            id = NextKey(m_db, QStringLiteral("select max(Id) from lends"));
        const int affected = m_db.ExecSql(
            statement,
            {DBParam(QStringLiteral("ArcId"), lend.ArcId), DBParam(QStringLiteral("Lendate"), lend.Lendate),
             DBParam(QStringLiteral("Borrower"), Text(lend.Borrower)),
             DBParam(QStringLiteral("Bordept"), Text(lend.Bordept)),
             DBParam(QStringLiteral("Checkman"), Text(lend.Checkman)),
             DBParam(QStringLiteral("Headline"), lend.Headline),
             DBParam(QStringLiteral("Returndate"), lend.Returndate),
             DBParam(QStringLiteral("Notes"), Text(lend.Notes)), DBParam(QStringLiteral("Id"), id)});
        // An update of a lending deleted meanwhile affects no row.
        result.kind = affected == 1 ? SaveResult::Saved : isNew ? SaveResult::NotSaved : SaveResult::Gone;
        if (affected != 1)
            return false;
        // The logged record carries the new key, while lend.Id is only set once the whole save has
        // succeeded.
        RLend stored = lend;
        stored.Id = id;
        const QString arcCode = ArchiveCode(m_db, lend.ArcId);
        if (isNew) {
            // A new lending entered with a return date already set takes no copy and is logged as
            // Added rather than Lent.
            LogLend(m_db, IsOpen(lend.Returndate) ? OperationLog::Lent : OperationLog::Added, stored, arcCode,
                    {}, LendRecord(stored));
        } else {
            // Only a stored open lending given a return date counts as a return. Reopening, or any
            // other change, is logged as Edited.
            const bool returns = IsOpen(before.Returndate) && !IsOpen(lend.Returndate);
            LogLend(m_db, returns ? OperationLog::Returned : OperationLog::Edited, stored, arcCode,
                    LendRecord(before), LendRecord(stored));
        }
        return true;
    };
    // Takes a copy for an open lending: counted with the archive locked, so that two clerks
    // lending the last copy at once are served one after the other and the second is refused.
    const auto takeCopy = [&](int except) {
        // The archive row is locked, then the free copies are counted, then the Lends key lock is
        // taken. When CopyFree refuses, store never runs and result keeps the refusal.
        return WithRowLocked(m_db, QStringLiteral("archives"), lend.ArcId.toInt(), [&] {
            result.kind = CopyFree(m_db, lend.ArcId, except);
            if (!result)
                return false;
            return KeyLock::Locked(m_db, KeyLock::Table::Lends, store);
        });
    };
    if (isNew) {
        // An open new lending needs a free copy; one already returned only needs a key, under
        // Atomically's transaction.
        if (IsOpen(lend.Returndate))
            takeCopy(0);
        else
            Atomically(m_db, [&] { return KeyLock::Locked(m_db, KeyLock::Table::Lends, store); });
    } else {
        // The lending row stays locked from the read of its stored values to the write, so the
        // comparison below still holds when store runs.
        WithRowLocked(m_db, QStringLiteral("lends"), lend.Id, [&] {
            if (!LoadStoredLend(m_db, lend.Id, before)) {
                result.kind = SaveResult::Gone;
                return false;
            }
            const bool reopens = !IsOpen(before.Returndate) && IsOpen(lend.Returndate);
            // With the values as the clerk read them, any change stored since then refuses the
            // save as Changed, and a deletion refuses it as Gone.
            if (read) {
                const RowState state = StoredState(*read);
                if (state != RowState::Unchanged) {
                    result.kind = state == RowState::Gone ? SaveResult::Gone : SaveResult::Changed;
                    return false;
                }
            }
            // A returned lending that is reopened must take a copy again, leaving itself out of
            // the count. Any other edit stores directly.
            return reopens ? takeCopy(lend.Id) : store();
        });
    }
    // The caller's lending gets its key only when an insert succeeded.
    if (result && isNew)
        lend.Id = id;
    return result;
}

bool LendGateway::DeleteLend(int id)
{
    // The stored row is read first, so the log entry keeps the whole deleted record and its
    // archive code. A missing row, or a delete that hits other than one row, answers false and
    // nothing is logged.
    return Atomically(m_db, [&] {
        RLend before;
        if (!LoadStoredLend(m_db, id, before) ||
            m_db.ExecSql(QStringLiteral("delete from lends where Id=:Id"),
                         {DBParam(QStringLiteral("Id"), id)}) != 1)
            return false;
        LogLend(m_db, OperationLog::Deleted, before, before.ArcCode, LendRecord(before), {});
        return true;
    });
}

int LendGateway::GetBorrowers(RBorrowers &list)
{
    // No order is asked for, and an empty borrower is kept if one is stored; the answer is
    // whatever DistinctValues returns.
    return DistinctValues(m_db, QStringLiteral("select distinct Borrower from lends"), list);
}
