#include "Archive.h"

#include "StatementText.h"

#include "DataSet.h"
#include "Database.h"
#include "Schema.h"

namespace StatementText {

QString Format(QStringView pattern, const QStringList &args)
{
    QString result;
    result.reserve(pattern.size() + 64);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar kind = pattern[i + 1];
            if (kind == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
            if (kind == QLatin1Char('s') || kind == QLatin1Char('d')) {
                Q_ASSERT(next < args.size());
                result += args.value(next++);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString WhereFromClauses(QString clauses)
{
    const qsizetype first = clauses.indexOf(QLatin1String(" and "));
    if (first >= 0)
        clauses.replace(first, 5, QStringLiteral(" where "));
    return clauses;
}

QString Quoted(const QString &value)
{
    QString text = value;
    // A NUL would end the statement on SQLite and is refused by PostgreSQL.
    text.remove(QChar(0));
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return text;
}

QVariant Text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

int ReadRows(TDatabase &db, const QString &statement, const TDBParameters &params, TDataSet &rows)
{
    db.EnsureOpen();
    rows.Close();
    db.OpenQuery(statement, params, rows, true);
    return rows.RecordCount();
}

int NextKey(TDatabase &db, const QString &maxStatement)
{
    TDataSet rows;
    ReadRows(db, maxStatement, {}, rows);
    rows.First();
    return rows.Field(0)->AsInteger() + 1;
}

int DistinctValues(TDatabase &db, const QString &statement, QStringList &list)
{
    list.clear();
    TDataSet rows;
    const int count = ReadRows(db, statement, {}, rows);
    list.reserve(count);
    bool emptySeen = false;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString value = rows.Field(0)->AsString();
        // Older rows may hold null where newer ones hold empty text; both read as empty, and
        // a pick list offers the empty entry once.
        if (value.isEmpty()) {
            if (emptySeen)
                continue;
            emptySeen = true;
        }
        list.append(value);
    }
    return int(list.size());
}

bool AllOrNothing(TDatabase &db, const std::function<bool()> &steps)
{
    try {
        db.BeginTrans();
        const bool done = steps();
        if (done)
            db.CommitTrans();
        else
            db.RollbackTrans();
        return done;
    } catch (...) {
        if (db.InTransaction()) {
            // The first error is the one the caller needs to see.
            try {
                db.RollbackTrans();
            } catch (...) {
            }
        }
        throw;
    }
}

bool AllOrNothing(const std::function<bool()> &steps)
{
    return AllOrNothing(*Database, steps);
}

bool Atomically(TDatabase &db, const std::function<bool()> &steps)
{
    return db.InTransaction() ? steps() : AllOrNothing(db, steps);
}

bool WithRowLocked(TDatabase &db, const QString &table, int id, const std::function<bool()> &steps)
{
    const auto locked = [&] {
        if (db.Engine() == SqlEngine::PostgreSQL) {
            // A clerk who keeps the row locked (a form of another program half saved, a
            // transaction left open in a console) makes this one wait a while, not forever.
            TDataSet rows;
            ReadRows(db, QStringLiteral("select set_config('lock_timeout', :Wait, true)"),
                     {DBParam(QStringLiteral("Wait"), QStringLiteral("%1ms").arg(db.LockWaitMs()))}, rows);
            ReadRows(db, QStringLiteral("select Id from %1 where Id=:Id for update").arg(table),
                     {DBParam(QStringLiteral("Id"), id)}, rows);
        } else if (db.Engine() == SqlEngine::SqlServer) {
            TDataSet rows;
            ReadRows(db, QStringLiteral("select Id from %1 with (updlock, rowlock) where Id=:Id").arg(table),
                     {DBParam(QStringLiteral("Id"), id)}, rows);
        }
        return steps();
    };
    return Atomically(db, locked);
}

} // namespace StatementText

bool CanLend(const RArchive &archive)
{
    // A destroyed archive keeps its copies on record, but none of them is left to lend.
    return (archive.DestroyId.isNull() || !archive.DestroyId.isValid()) && archive.Lends < archive.Copys;
}

ETextTooLong::ETextTooLong(const QString &caption, int limit, int length)
    : Exception(QStringLiteral("“%1”太长: 最多可以有 %2 个字符, 现在有 %3 个. 请缩短后再保存.")
                    .arg(caption)
                    .arg(limit)
                    .arg(length)),
      m_caption(caption)
{
}

void CheckTextLengths(const QString &table, const QList<std::tuple<QString, QString, QString>> &texts)
{
    for (const auto &[column, caption, value] : texts) {
        const int limit = Schema::ColumnLimit(table, column);
        if (limit > 0 && value.size() > limit)
            throw ETextTooLong(caption, limit, int(value.size()));
    }
}
