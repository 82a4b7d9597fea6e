// Retention periods, the appraisal list and the destruction batches.

#include "Retention.h"

#include "ArchiveGateway.h"
#include "KeyLock.h"
#include "OperationLog.h"
#include "StatementText.h"

#include <QDateTime>

using namespace StatementText;

namespace Retention {

// The three retention codes in a fixed order that Texts repeats index for index; Text and CodeOf
// pair a code with its caption only through this shared order, so reordering one list without the
// other mismatches them.
QStringList Codes()
{
    return {Permanent, Years30, Years10};
}

// Parallel to Codes: entry i is the caption of code i.
QStringList Texts()
{
    return {QStringLiteral("永久"), QStringLiteral("定期30年"), QStringLiteral("定期10年")};
}

QString Text(const QString &code)
{
    // An unknown code, the empty one included, gives index -1 and so an empty caption rather than
    // an out-of-range read.
    const qsizetype at = Codes().indexOf(code);
    return at < 0 ? QString() : Texts().at(at);
}

// Turns typed input into a stored code, matching either the code itself (case ignored) or its
// Chinese caption (exact). ok may be null; when given it reports whether the input was understood.
QString CodeOf(const QString &input, bool *ok)
{
    const QString typed = input.trimmed();
    if (ok)
        *ok = true;
    // Blank input counts as understood and yields no code, so a caller can tell "no period chosen"
    // from a typo, which sets ok to false.
    if (typed.isEmpty())
        return {};
    const QStringList codes = Codes();
    const QStringList texts = Texts();
    for (qsizetype i = 0; i < codes.size(); ++i)
        if (typed.compare(codes[i], Qt::CaseInsensitive) == 0 || typed == texts[i])
            return codes[i];
    if (ok)
        *ok = false;
    return {};
}

// Permanent and any unknown code give 0, which DueDate reads as "never due".
int Years(const QString &code)
{
    if (code == Years30)
        return 30;
    if (code == Years10)
        return 10;
    return 0;
}

// Moves a date by whole years, clamping the day to the target month's length: 2024-02-29 plus one
// year is 2025-02-28, because February 2025 has 28 days. An invalid date stays invalid.
QDate AddYears(const QDate &date, int years)
{
    if (!date.isValid())
        return {};
    const int year = date.year() + years;
    // Day 1 of the target month always exists, so its daysInMonth is the clamp bound for that
    // year.
    const int day = qMin(date.day(), QDate(year, date.month(), 1).daysInMonth());
    return QDate(year, date.month(), day);
}

// Due day of an archive filed on from: the filing date plus the period, or an invalid date for a
// permanent or unknown code.
QDate DueDate(const QDate &from, const QString &code)
{
    const int years = Years(code);
    return years == 0 ? QDate() : AddYears(from, years);
}

QDate LastDueFiling(const QDate &date, int years)
{
    // AddYears never decreases, so the answer is the latest day it maps to `date` or before:
    // `date` itself counted back, or Feb 29 when that year has one and `date` is the Feb 28
    // of a common year.
    QDate last = AddYears(date, -years);
    // Example: date 2034-02-28 (a common year), 10 years: AddYears gives 2024-02-28, but 2024 has
    // a Feb 29, and 2024-02-29 plus 10 years also clamps to 2034-02-28, so the latest filing due
    // that day is 2024-02-29.
    const QDate leapDay(last.year(), 2, 29);
    if (date.month() == 2 && date.day() == 28 && !QDate::isLeapYear(date.year()) && leapDay.isValid())
        last = leapDay;
    return last;
}

// Decides in this order: permanent is never due; a set KeepUntil alone decides; no filing date
// means not due; otherwise the filing date plus the period is compared. A due day equal to date
// counts as due.
bool IsDue(const QVariant &arcdate, const QString &code, const QVariant &keepUntil, const QDate &date)
{
    if (code == Permanent)
        return false;
    // KeepUntil overrides the period whenever it is set; toDate drops any time of day, so keeping
    // until 2030-05-01 10:00 is due on 2030-05-01.
    if (!keepUntil.isNull() && keepUntil.isValid())
        return keepUntil.toDate() <= date;
    if (arcdate.isNull() || !arcdate.isValid())
        return false;
    const QDate due = DueDate(arcdate.toDate(), code);
    return due.isValid() && due <= date;
}

} // namespace Retention

namespace {

// Adds a computed caption column for a retention code. The lambda captures the column index by
// value and reads the stored code of each row, so an unknown code shows as a blank cell.
TField *AddRetentionText(TDataSet *dataSet, TField *retention)
{
    const int index = retention->Index();
    TField *text = dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("RetentionText"), [index](const TDataSet &rows, int row) {
            return QVariant(Retention::Text(rows.PhysicalValue(row, index).toString()));
        });
    text->SetDisplayLabel(QStringLiteral("保管期限"));
    text->SetDisplayWidth(75);
    text->SetSize(0);
    return text;
}

// Archives in an open batch wait for its confirmation and are not appraised again.
const QString NotInOpenBatch =
    QStringLiteral(" and not exists (select 1 from destroyitem i, destroybatch b where i.BatchId=b.Id and "
                   "i.ArcId=a.Id and b.Confirmed is null)");

} // namespace

// ---- TAppraisalSet ----

TAppraisalSet::TAppraisalSet(QObject *owner) : TQuerySet(owner)
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
    // The appraiser reads codes and names whole.
    m_code = AddField(FieldKind::String, QStringLiteral("Code"), 30, true, QStringLiteral("档案编号"));
    m_code->SetDisplayWidth(120);
    AddField(FieldKind::WideString, QStringLiteral("Name"), 50, true, QStringLiteral("档案名称"))
        ->SetDisplayWidth(220);
    AddField(FieldKind::WideString, QStringLiteral("CataName"), 30, true, QStringLiteral("分类"))
        ->SetDisplayWidth(100);
    TField *arcdate =
        AddField(FieldKind::DateTime, QStringLiteral("Arcdate"), -1, true, QStringLiteral("归档日期"));
    TField *retention = AddField(FieldKind::String, QStringLiteral("Retention"), 10, false, QString());
    AddRetentionText(m_dataSet, retention);
    TField *keepUntil =
        AddField(FieldKind::DateTime, QStringLiteral("KeepUntil"), -1, false, QStringLiteral("保留至"));
    // The indices are taken once, before the computed column is added, and copied into the lambda,
    // which reads physical values by position.
    const int arcdateIndex = arcdate->Index();
    const int retentionIndex = retention->Index();
    const int keepIndex = keepUntil->Index();
    // The due column follows the same rule as IsDue: a set KeepUntil wins, else the filing date
    // plus the period. A permanent archive without KeepUntil gets an invalid date and so an empty
    // cell.
    TField *due = m_dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("DueDate"), [=](const TDataSet &rows, int row) {
            const QVariant keep = rows.PhysicalValue(row, keepIndex);
            const QDate date = !keep.isNull() && keep.isValid()
                                   ? keep.toDate()
                                   : Retention::DueDate(rows.PhysicalValue(row, arcdateIndex).toDate(),
                                                        rows.PhysicalValue(row, retentionIndex).toString());
            // Shown as yyyy-MM-dd text; no due day gives an empty string, not a null.
            return QVariant(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
        });
    due->SetDisplayLabel(QStringLiteral("到期日期"));
    due->SetDisplayWidth(75);
    due->SetSize(0);
    AddField(FieldKind::String, QStringLiteral("Security"), 10, true, QStringLiteral("保密级别"));
    AddField(FieldKind::Integer, QStringLiteral("Copys"), -1, true, QStringLiteral("档案份数"));
}

// The statement comes from DueText, so the list and the gateway apply one rule for what is due on
// date.
void TAppraisalSet::Query(const QDate &date)
{
    Database->EnsureOpen();
    Open(DestructionGateway(*Database).DueText(date));
}

// Example for date 2025-06-15 and the 10-year code: LastDueFiling gives 2015-06-15, one day later
// is 2015-06-16, and Arcdate<2015-06-16 takes any filing up to the end of the 15th. Archives
// already destroyed or waiting in an unconfirmed batch are left out.
QString DestructionGateway::DueText(const QDate &date) const
{
    const SqlDialect dialect = m_db.Dialect();
    // Each fixed period is a range of its index on (Retention, Arcdate); a kept archive a range
    // of the one on KeepUntil. A filing time of day counts as its day.
    QStringList due;
    for (const QString &code : {Retention::Years30, Retention::Years10})
        due << QStringLiteral("(a.Retention='%1' and a.KeepUntil is null and a.Arcdate<%2)")
                   .arg(code, dialect.DateLiteral(
                                  Retention::LastDueFiling(date, Retention::Years(code)).addDays(1)));
    // Kept archives are due when KeepUntil falls on date or before; permanent ones are excluded
    // here too, matching IsDue.
    due << QStringLiteral("(a.Retention<>'%1' and a.KeepUntil<%2)")
               .arg(Retention::Permanent, dialect.DateLiteral(date.addDays(1)));
    // The left join keeps archives without a category, with a null CataName. Ordering by Arcdate
    // and then Id lists the oldest filings first with a stable order among same-day ones.
    return QStringLiteral("select a.Id, a.Code, a.Name, t.Name as CataName, a.Arcdate, a.Retention, "
                          "a.KeepUntil, a.Security, a.Copys from (archives a left join catas t on "
                          "a.CataId=t.Id) where (%1) and a.DestroyId is null%2 order by a.Arcdate, a.Id")
        .arg(due.join(QStringLiteral(" or ")), NotInOpenBatch);
}

namespace {

// The before and after sides that Keep writes to the log: the code and the keep-until value.
QJsonObject KeepRecord(const QString &code, const QVariant &keepUntil)
{
    return {{QStringLiteral("Retention"), code},
            {QStringLiteral("KeepUntil"), OperationLog::Value(keepUntil)}};
}

} // namespace

// Extends an archive's retention: from plus the chosen period becomes KeepUntil. Returns an empty
// string on success, else the refusal text. Existence and destruction are checked again under the
// row lock, so a concurrent delete or destruction is seen.
QString DestructionGateway::Keep(int arcId, const QString &code, const QDate &from)
{
    // Only the three known codes pass; an empty or unknown code is refused before anything is
    // locked.
    if (!Retention::Codes().contains(code))
        return QStringLiteral("请选择保留的保管期限.");
    QString refusal;
    const QDate due = Retention::DueDate(from, code);
    // Permanent has no due day, so keeping as permanent stores a null KeepUntil; other codes store
    // midnight of the due day.
    const QVariant keepUntil = due.isValid() ? QVariant(due.startOfDay()) : QVariant();
    WithRowLocked(m_db, QStringLiteral("archives"), arcId, [&] {
        RArchive before;
        ArchiveGateway(m_db).LoadArchive(arcId, before);
        // LoadArchive leaves an Id other than arcId when the row no longer exists.
        if (before.Id != arcId) {
            refusal = QStringLiteral("该档案已被删除.");
            return false;
        }
        // Reads the current Retention, KeepUntil and DestroyId inside the lock, so the log's
        // before side is exactly what the update replaces.
        TDataSet rows;
        ReadRows(m_db, QStringLiteral("select Retention, KeepUntil, DestroyId from archives where Id=:Id"),
                 {DBParam(QStringLiteral("Id"), arcId)}, rows);
        rows.First();
        if (!rows.Field(2)->IsNull()) {
            refusal = QStringLiteral("该档案已经销毁.");
            return false;
        }
        const QJsonObject old = KeepRecord(rows.Field(0)->AsString(), rows.Field(1)->Value());
        m_db.ExecSql(
            QStringLiteral("update archives set Retention=:Retention, KeepUntil=:KeepUntil where Id=:Id"),
            {DBParam(QStringLiteral("Retention"), code), DBParam(QStringLiteral("KeepUntil"), keepUntil),
             DBParam(QStringLiteral("Id"), arcId)});
        OperationLog::Write(m_db,
                            {OperationLog::KeptLonger, QStringLiteral("archives"), QString::number(arcId),
                             arcId, before.Code, old, KeepRecord(code, keepUntil)});
        return true;
    });
    return refusal;
}

namespace {

// The batch's editable fields as the log records them; Id, Created and Confirmed are not part of
// it.
QJsonObject BatchRecord(const RDestroyBatch &batch)
{
    using OperationLog::Value;
    return {{QStringLiteral("Title"), batch.Title},
            {QStringLiteral("Approver"), batch.Approver},
            {QStringLiteral("Witness1"), batch.Witness1},
            {QStringLiteral("Witness2"), batch.Witness2},
            {QStringLiteral("DestroyDate"), Value(batch.DestroyDate)},
            {QStringLiteral("Method"), batch.Method},
            {QStringLiteral("Place"), batch.Place}};
}

// Parameters shared by the insert and the update; the insert ignores nothing here, since both
// statements bind Id.
TDBParameters BatchParams(const RDestroyBatch &batch)
{
    return {DBParam(QStringLiteral("Title"), Text(batch.Title)),
            DBParam(QStringLiteral("Approver"), Text(batch.Approver)),
            DBParam(QStringLiteral("Witness1"), Text(batch.Witness1)),
            DBParam(QStringLiteral("Witness2"), Text(batch.Witness2)),
            DBParam(QStringLiteral("DestroyDate"), batch.DestroyDate),
            DBParam(QStringLiteral("Method"), Text(batch.Method)),
            DBParam(QStringLiteral("Place"), Text(batch.Place)),
            DBParam(QStringLiteral("Id"), batch.Id)};
}

} // namespace

// Reads one batch; unless exactly one row comes back the default record is returned, and callers
// detect a missing batch by its Id differing from the one asked for.
RDestroyBatch DestructionGateway::LoadBatch(int id) const
{
    RDestroyBatch batch;
    TDataSet rows;
    if (ReadRows(m_db,
                 QStringLiteral("select Id, Title, Approver, Witness1, Witness2, DestroyDate, Method, Place, "
                                "Created, Confirmed from destroybatch where Id=:Id"),
                 {DBParam(QStringLiteral("Id"), id)}, rows) != 1)
        return batch;
    rows.First();
    batch.Id = rows.Field(0)->AsInteger();
    batch.Title = rows.Field(1)->AsString();
    batch.Approver = rows.Field(2)->AsString();
    batch.Witness1 = rows.Field(3)->AsString();
    batch.Witness2 = rows.Field(4)->AsString();
    batch.DestroyDate = rows.Field(5)->Value();
    batch.Method = rows.Field(6)->AsString();
    batch.Place = rows.Field(7)->AsString();
    batch.Created = rows.Field(8)->Value();
    batch.Confirmed = rows.Field(9)->Value();
    return batch;
}

// Lengths are checked before anything is written. An Id of 0 or less creates a batch; any other Id
// updates an unconfirmed one under its row lock. Returns an empty string on success, else the
// refusal text.
QString DestructionGateway::SaveBatch(RDestroyBatch &batch)
{
    CheckTextLengths(QStringLiteral("destroybatch"),
                     {{QStringLiteral("Title"), QStringLiteral("清册名称"), batch.Title},
                      {QStringLiteral("Approver"), QStringLiteral("批准人"), batch.Approver},
                      {QStringLiteral("Witness1"), QStringLiteral("监销人一"), batch.Witness1},
                      {QStringLiteral("Witness2"), QStringLiteral("监销人二"), batch.Witness2},
                      {QStringLiteral("Method"), QStringLiteral("销毁方式"), batch.Method},
                      {QStringLiteral("Place"), QStringLiteral("销毁地点"), batch.Place}});
    QString refusal;
    if (batch.Id <= 0) {
        // The new Id and Created are worked out on a copy and handed back to batch only after
        // Atomically returns.
        RDestroyBatch stored = batch;
        Atomically(m_db, [&] {
            // The key lock keeps two creators from reading the same max(Id) and inserting the same
            // key.
            return KeyLock::Locked(m_db, KeyLock::Table::DestroyBatches, [&] {
                stored.Id = NextKey(m_db, QStringLiteral("select max(Id) from destroybatch"));
                stored.Created = QDateTime::currentDateTime();
                TDBParameters params = BatchParams(stored);
                params << DBParam(QStringLiteral("Created"), stored.Created);
                m_db.ExecSql(
                    QStringLiteral("insert into destroybatch (Id, Title, Approver, Witness1, Witness2, "
                                   "DestroyDate, Method, Place, Created) values (:Id, :Title, :Approver, "
                                   ":Witness1, :Witness2, :DestroyDate, :Method, :Place, :Created)"),
                    params);
                // A new batch has no before side and is tied to no archive, so those parts of the
                // entry stay empty.
                OperationLog::Write(m_db, {OperationLog::BatchCreated,
                                           QStringLiteral("destroybatch"),
                                           QString::number(stored.Id),
                                           {},
                                           {},
                                           {},
                                           BatchRecord(stored)});
                return true;
            });
        });
        batch = stored;
        return refusal;
    }
    WithRowLocked(m_db, QStringLiteral("destroybatch"), batch.Id, [&] {
        const RDestroyBatch before = LoadBatch(batch.Id);
        if (before.Id != batch.Id) {
            refusal = QStringLiteral("该销毁清册已被删除.");
            return false;
        }
        // A confirmed batch is frozen: its fields can no longer change.
        if (!before.Confirmed.isNull()) {
            refusal = QStringLiteral("该销毁清册已经确认,不能再修改.");
            return false;
        }
        m_db.ExecSql(
            QStringLiteral("update destroybatch set Title=:Title, Approver=:Approver, Witness1=:Witness1, "
                           "Witness2=:Witness2, DestroyDate=:DestroyDate, Method=:Method, Place=:Place "
                           "where Id=:Id"),
            BatchParams(batch));
        QJsonObject old = BatchRecord(before);
        QJsonObject now = BatchRecord(batch);
        // Only differing fields are logged; if nothing changed, now ends up empty and no entry is
        // written.
        OperationLog::KeepDifferences(old, now);
        if (!now.isEmpty())
            OperationLog::Write(m_db, {OperationLog::Edited,
                                       QStringLiteral("destroybatch"),
                                       QString::number(batch.Id),
                                       {},
                                       {},
                                       old,
                                       now});
        return true;
    });
    return refusal;
}

namespace {

// Open lendings of an archive, counted with its row locked.
int OpenLends(TDatabase &db, int arcId)
{
    TDataSet rows;
    ReadRows(db, QStringLiteral("select count(0) from lends where ArcId=:Id and (ReturnDate is null)"),
             {DBParam(QStringLiteral("Id"), arcId)}, rows);
    rows.First();
    return rows.Field(0)->AsInteger();
}

} // namespace

// Puts an archive into a batch with a destruction reason. The lock is taken on the archive row, so
// two attempts to add the same archive run one after the other, and Confirm's lending check locks
// the same rows.
QString DestructionGateway::AddToBatch(int batchId, int arcId, const QString &reason)
{
    // A reason of only spaces is refused before any length check or lock.
    if (reason.trimmed().isEmpty())
        return QStringLiteral("请填写销毁原因.");
    CheckTextLengths(QStringLiteral("destroyitem"),
                     {{QStringLiteral("Reason"), QStringLiteral("销毁原因"), reason}});
    QString refusal;
    WithRowLocked(m_db, QStringLiteral("archives"), arcId, [&] {
        const RDestroyBatch batch = LoadBatch(batchId);
        if (batch.Id != batchId) {
            refusal = QStringLiteral("请先新建或选择一个销毁清册.");
            return false;
        }
        if (!batch.Confirmed.isNull()) {
            refusal = QStringLiteral("该销毁清册已经确认,不能再加入档案.");
            return false;
        }
        RArchive archive;
        ArchiveGateway(m_db).LoadArchive(arcId, archive);
        if (archive.Id != arcId) {
            refusal = QStringLiteral("该档案已被删除.");
            return false;
        }
        TDataSet rows;
        ReadRows(m_db,
                 QStringLiteral("select (select DestroyId from archives where Id=:Id), (select count(0) from "
                                "destroyitem i, destroybatch b where i.BatchId=b.Id and i.ArcId=:Id2 and "
                                "b.Confirmed is null)"),
                 {DBParam(QStringLiteral("Id"), arcId), DBParam(QStringLiteral("Id2"), arcId)}, rows);
        rows.First();
        // A non-null DestroyId means a confirmed batch has already destroyed the archive.
        if (!rows.Field(0)->IsNull()) {
            refusal = QStringLiteral("档案 %1 已经销毁.").arg(archive.Code);
            return false;
        }
        // An archive may sit in at most one unconfirmed batch; this refuses a second entry even in
        // the same batch.
        if (rows.Field(1)->AsInteger() > 0) {
            refusal = QStringLiteral("档案 %1 已在未确认的销毁清册中.").arg(archive.Code);
            return false;
        }
        // An archive still lent out cannot be queued for destruction.
        if (OpenLends(m_db, arcId) > 0) {
            refusal = QStringLiteral("档案 %1 尚有未归还的借阅,不能加入销毁清册.").arg(archive.Code);
            return false;
        }
        return KeyLock::Locked(m_db, KeyLock::Table::DestroyItems, [&] {
            const int id = NextKey(m_db, QStringLiteral("select max(Id) from destroyitem"));
            m_db.ExecSql(
                QStringLiteral("insert into destroyitem (Id, BatchId, ArcId, Reason) values (:Id, :BatchId, "
                               ":ArcId, :Reason)"),
                {DBParam(QStringLiteral("Id"), id), DBParam(QStringLiteral("BatchId"), batchId),
                 DBParam(QStringLiteral("ArcId"), arcId), DBParam(QStringLiteral("Reason"), reason)});
            // Logged under the new item's Id, with the archive and the batch it joined on the
            // after side.
            OperationLog::Write(m_db,
                                {OperationLog::PutInBatch,
                                 QStringLiteral("destroyitem"),
                                 QString::number(id),
                                 arcId,
                                 archive.Code,
                                 {},
                                 {{QStringLiteral("BatchId"), batchId}, {QStringLiteral("Reason"), reason}}});
            return true;
        });
    });
    return refusal;
}

// Takes an archive out of an unconfirmed batch under the batch's row lock. A missing batch and a
// confirmed one get the same refusal text.
QString DestructionGateway::RemoveFromBatch(int batchId, int arcId)
{
    QString refusal;
    WithRowLocked(m_db, QStringLiteral("destroybatch"), batchId, [&] {
        const RDestroyBatch batch = LoadBatch(batchId);
        if (batch.Id != batchId || !batch.Confirmed.isNull()) {
            refusal = QStringLiteral("该销毁清册已经确认,不能再移出档案.");
            return false;
        }
        RArchive archive;
        ArchiveGateway(m_db).LoadArchive(arcId, archive);
        // The delete's affected-row count tells whether the archive was in this batch at all; zero
        // rows refuses and writes no log entry.
        if (m_db.ExecSql(
                QStringLiteral("delete from destroyitem where BatchId=:BatchId and ArcId=:ArcId"),
                {DBParam(QStringLiteral("BatchId"), batchId), DBParam(QStringLiteral("ArcId"), arcId)}) < 1) {
            refusal = QStringLiteral("该档案不在这个销毁清册中.");
            return false;
        }
        // Unlike AddToBatch, the row key logged here is the batch Id, since the deleted item's Id
        // is not read.
        OperationLog::Write(m_db, {OperationLog::TakenFromBatch,
                                   QStringLiteral("destroyitem"),
                                   QString::number(batchId),
                                   arcId,
                                   archive.Code,
                                   {{QStringLiteral("BatchId"), batchId}},
                                   {}});
        return true;
    });
    return refusal;
}

// Confirms a batch: checks the signatures and the destruction date, refuses an empty batch or one
// with lent archives, then marks every listed archive destroyed, stamps the batch, and logs one
// batch entry plus one entry per archive.
QString DestructionGateway::Confirm(int batchId)
{
    QString refusal;
    WithRowLocked(m_db, QStringLiteral("destroybatch"), batchId, [&] {
        const RDestroyBatch batch = LoadBatch(batchId);
        if (batch.Id != batchId) {
            refusal = QStringLiteral("该销毁清册已被删除.");
            return false;
        }
        if (!batch.Confirmed.isNull()) {
            refusal = QStringLiteral("该销毁清册已经确认过了.");
            return false;
        }
        // Approver, both witnesses and the destruction date must all be filled; names of only
        // spaces count as empty.
        if (batch.Approver.trimmed().isEmpty() || batch.Witness1.trimmed().isEmpty() ||
            batch.Witness2.trimmed().isEmpty() || batch.DestroyDate.isNull()) {
            refusal = QStringLiteral("确认销毁前请填写批准人,两位监销人和销毁日期.");
            return false;
        }
        // Every archive of the batch is locked against a lending before it is counted: a clerk
        // who lends one meanwhile either waits for the confirmation or makes it fail here.
        TDataSet items;
        ReadRows(
            m_db,
            QStringLiteral("select i.ArcId, a.Code from destroyitem i, archives a where i.ArcId=a.Id and "
                           "i.BatchId=:Id order by i.Id"),
            {DBParam(QStringLiteral("Id"), batchId)}, items);
        if (items.RecordCount() == 0) {
            refusal = QStringLiteral("该销毁清册中没有档案.");
            return false;
        }
        QStringList lent;
        QList<std::pair<int, QString>> archives;
        // The items are copied into a list first; the list then drives both the lending check and
        // the per-archive log entries.
        for (items.First(); !items.Eof(); items.Next())
            archives.append({items.Field(0)->AsInteger(), items.Field(1)->AsString()});
        // Every archive is checked, so the refusal names all lent codes, not just the first.
        for (const auto &[arcId, code] : archives) {
            WithRowLocked(m_db, QStringLiteral("archives"), arcId, [&] {
                if (OpenLends(m_db, arcId) > 0)
                    lent << code;
                return true;
            });
        }
        if (!lent.isEmpty()) {
            refusal =
                QStringLiteral("以下档案已被借出,不能确认销毁:\r\n%1").arg(lent.join(QStringLiteral(", ")));
            return false;
        }
        // Setting DestroyId drops these archives from DueText and makes AddToBatch refuse them
        // from now on.
        m_db.ExecSql(QStringLiteral("update archives set DestroyId=:BatchId where Id in (select ArcId from "
                                    "destroyitem where BatchId=:Id)"),
                     {DBParam(QStringLiteral("BatchId"), batchId), DBParam(QStringLiteral("Id"), batchId)});
        // Once set, Confirmed makes SaveBatch, AddToBatch and RemoveFromBatch refuse this batch.
        const QDateTime now = QDateTime::currentDateTime();
        m_db.ExecSql(QStringLiteral("update destroybatch set Confirmed=:Confirmed where Id=:Id"),
                     {DBParam(QStringLiteral("Confirmed"), now), DBParam(QStringLiteral("Id"), batchId)});
        QStringList codes;
        for (const auto &archive : archives)
            codes << archive.second;
        // For three archives with codes A, B and C, the batch entry records Count 3 and Code
        // "A,B,C", in item order.
        OperationLog::Write(m_db, {OperationLog::DestructionConfirmed,
                                   QStringLiteral("destroybatch"),
                                   QString::number(batchId),
                                   {},
                                   {},
                                   {},
                                   {{QStringLiteral("Count"), int(archives.size())},
                                    {QStringLiteral("Code"), codes.join(QLatin1Char(','))}}});
        for (const auto &[arcId, code] : archives)
            OperationLog::Write(m_db, {OperationLog::DestructionConfirmed,
                                       QStringLiteral("archives"),
                                       QString::number(arcId),
                                       arcId,
                                       code,
                                       {},
                                       {{QStringLiteral("DestroyId"), batchId}}});
        return true;
    });
    return refusal;
}

// ---- the batches and their archives ----

TDestroyItemSet::TDestroyItemSet(QObject *owner) : TQuerySet(owner)
{
    // Seq is not stored; Query computes it as a running number within the batch.
    AddField(FieldKind::Integer, QStringLiteral("Seq"), -1, true, QStringLiteral("序号"));
    m_arcId = AddField(FieldKind::Integer, QStringLiteral("ArcId"), -1, false, QString());
    AddField(FieldKind::String, QStringLiteral("Code"), 30, true, QStringLiteral("档号"))
        ->SetDisplayWidth(120);
    AddField(FieldKind::WideString, QStringLiteral("Name"), 50, true, QStringLiteral("题名"))
        ->SetDisplayWidth(180);
    AddField(FieldKind::String, QStringLiteral("ArcYear"), 6, true, QStringLiteral("年度"));
    TField *retention = AddField(FieldKind::String, QStringLiteral("Retention"), 10, false, QString());
    AddRetentionText(m_dataSet, retention);
    AddField(FieldKind::Integer, QStringLiteral("Copys"), -1, true, QStringLiteral("份数"));
    AddField(FieldKind::String, QStringLiteral("Security"), 10, true, QStringLiteral("密级"));
    AddField(FieldKind::WideString, QStringLiteral("Reason"), 50, true, QStringLiteral("销毁原因"))
        ->SetDisplayWidth(200);
}

// Lists one batch's archives in item order. Seq counts the batch's items with an Id up to the
// row's own, so item Ids 5, 9 and 12 show as 1, 2 and 3.
void TDestroyItemSet::Query(int batchId)
{
    Database->EnsureOpen();
    // The filing year comes from a different expression per engine: SQLite takes the first four
    // characters of the stored date, PostgreSQL extracts the year, and any other engine uses
    // year().
    const QString year = Database->Engine() == SqlEngine::SQLite ? QStringLiteral("substr(a.Arcdate, 1, 4)")
                         : Database->Engine() == SqlEngine::PostgreSQL
                             ? QStringLiteral("cast(extract(year from a.Arcdate) as varchar(4))")
                             : QStringLiteral("cast(year(a.Arcdate) as varchar(4))");
    // The left join keeps an item whose archive row is gone, with empty archive fields.
    Open(QStringLiteral(
             "select (select count(0) from destroyitem j where j.BatchId=i.BatchId and j.Id<=i.Id) as "
             "Seq, i.ArcId, a.Code, a.Name, %1 as ArcYear, a.Retention, a.Copys, a.Security, i.Reason "
             "from destroyitem i left join archives a on i.ArcId=a.Id where i.BatchId=:Id order by i.Id")
             .arg(year),
         {DBParam(QStringLiteral("Id"), batchId)});
}

TDestroyBatchSet::TDestroyBatchSet(QObject *owner) : TQuerySet(owner)
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, true, QStringLiteral("编号"));
    m_id->SetDisplayWidth(50);
    AddField(FieldKind::WideString, QStringLiteral("Title"), 40, true, QStringLiteral("清册名称"))
        ->SetDisplayWidth(150);
    AddField(FieldKind::Integer, QStringLiteral("Items"), -1, true, QStringLiteral("档案数"))
        ->SetDisplayWidth(60);
    AddField(FieldKind::WideString, QStringLiteral("Approver"), 12, true, QStringLiteral("批准人"));
    AddField(FieldKind::DateTime, QStringLiteral("DestroyDate"), -1, true, QStringLiteral("销毁日期"));
    AddField(FieldKind::DateTime, QStringLiteral("Created"), -1, true, QStringLiteral("建立时间"));
    AddField(FieldKind::DateTime, QStringLiteral("Confirmed"), -1, true, QStringLiteral("确认时间"));
}

// Newest batch first; Items counts each batch's archives, giving 0 for an empty batch.
void TDestroyBatchSet::Query()
{
    Database->EnsureOpen();
    Open(QStringLiteral(
        "select b.Id, b.Title, (select count(0) from destroyitem i where i.BatchId=b.Id) as Items, "
        "b.Approver, b.DestroyDate, b.Created, b.Confirmed from destroybatch b order by b.Id desc"));
}
