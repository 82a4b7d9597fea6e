/*
 * Writes operation log entries and shapes the values they hold. The operator is process-wide
 * state, set at login and named by every later entry. The insert statement takes its time from the
 * database's clock, in each engine's own syntax. Each entry's key is picked and its row inserted
 * under the Oplog key lock, inside the caller's transaction or one of its own. Helpers turn field
 * values into JSON, trim an edit's two records to the fields that differ, and store a record as
 * compact text.
 */
#include "OperationLog.h"

#include "KeyLock.h"
#include "StatementText.h"

#include <QJsonDocument>
#include <QSysInfo>

using namespace StatementText;

namespace OperationLog {

namespace {

QString &CurrentOperator()
{
    // A function-local static shared by every connection and thread; it stays empty until
    // SetOperator is first called.
    static QString loginId;
    return loginId;
}

QString Now(SqlEngine engine)
{
    // The current local time as an SQL expression, not a bound value, so the database's clock
    // stamps the entry; localtimestamp(0) drops fractions of a second.
    switch (engine) {
    case SqlEngine::PostgreSQL:
        return QStringLiteral("localtimestamp(0)");
    case SqlEngine::SqlServer:
        return QStringLiteral("getdate()");
    case SqlEngine::SQLite:
        break;
    }
    // SQLite, and any engine value the switch does not list, falls through to this expression.
    return QStringLiteral("datetime('now', 'localtime')");
}

} // namespace

void SetOperator(const QString &loginId)
{
    CurrentOperator() = loginId;
}

QString Operator()
{
    return CurrentOperator();
}

QString Computer()
{
    // The host name is read once, on the first call, and kept for the life of the process.
    static const QString name = QSysInfo::machineHostName();
    return name;
}

QString InsertStatement(SqlEngine engine)
{
    // Now(engine) is spliced into the text, so the same statement cannot be reused across engines;
    // every other column is a named parameter.
    return QStringLiteral(
               "insert into oplog (Id, Optime, Operator, Computer, Action, TableName, RowKey, ArcId, "
               "ArcCode, OldValues, NewValues) values (:Id, %1, :Operator, :Computer, :Action, "
               ":TableName, :RowKey, :ArcId, :ArcCode, :OldValues, :NewValues)")
        .arg(Now(engine));
}

TDBParameters InsertValues(int id, const Entry &entry, const QString &by)
{
    return {DBParam(QStringLiteral("Id"), id),
            DBParam(QStringLiteral("Operator"), by),
            DBParam(QStringLiteral("Computer"), Computer()),
            DBParam(QStringLiteral("Action"), entry.Action),
            DBParam(QStringLiteral("TableName"), entry.Table),
            DBParam(QStringLiteral("RowKey"), entry.Key),
            DBParam(QStringLiteral("ArcId"),
                    entry.ArcId.isValid() ? entry.ArcId : QVariant(QMetaType(QMetaType::Int))),
            DBParam(QStringLiteral("ArcCode"), entry.ArcCode),
            DBParam(QStringLiteral("OldValues"), Text(entry.Old)),
            DBParam(QStringLiteral("NewValues"), Text(entry.New))};
}

void Write(TDatabase &db, const Entry &entry)
{
    WriteAs(db, entry, Operator());
}

void WriteAs(TDatabase &db, const Entry &entry, const QString &by)
{
    // The statement is built before the transaction; NextKey and the insert both run under the
    // lock, so two clerks cannot both take the same max(Id)+1.
    const QString statement = InsertStatement(db.Engine());
    Atomically(db, [&] {
        // Entries of clerks writing at the same moment take their keys one after the other.
        return KeyLock::Locked(db, KeyLock::Table::Oplog, [&] {
            db.ExecSql(statement,
                       InsertValues(NextKey(db, QStringLiteral("select max(Id) from oplog")), entry, by));
            return true;
        });
    });
}

void Together(TDatabase &db, const std::function<void()> &steps)
{
    // The lambda always answers true, so the steps' own outcome is not consulted; only a step that
    // raises stops them from being kept.
    Atomically(db, [&] {
        steps();
        return true;
    });
}

QJsonValue Value(const QVariant &value)
{
    // An invalid and a null QVariant both become JSON null.
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // A moment at exactly midnight is logged as yyyy-MM-dd alone, and any other moment with
        // hh:mm:ss, so plain dates do not gain a zero time.
        return moment.time() == QTime(0, 0) ? moment.toString(QStringLiteral("yyyy-MM-dd"))
                                            : moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Every integer kind goes through toLongLong, and a JSON number is stored as a double.
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    default:
        return value.toString();
    }
}

void KeepDifferences(QJsonObject &before, QJsonObject &after)
{
    // Keys are gathered first and removed afterwards, because removing from the objects while
    // iterating over after would invalidate the iterator.
    QStringList same;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key()) == it.value())
            same << it.key();
    for (const QString &key : same) {
        before.remove(key);
        after.remove(key);
    }
}

QString Text(const QJsonObject &object)
{
    // An empty object is stored as an empty string, not as "{}"; Parsed in the log list reads an
    // empty string back as an empty object.
    if (object.isEmpty())
        return {};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace OperationLog
