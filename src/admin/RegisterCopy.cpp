#include "RegisterCopy.h"

#include "EngineErrors.h"

#include "ConnectionString.h"
#include "DBConfig.h"
#include "Database.h"
#include "OperationLog.h"
#include "Paths.h"
#include "Schema.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace RegisterCopy {

namespace {

using Engine = ConnStr::Kind;

// What a column holds, whatever the engine calls its type. The canonical text of a value
// depends on this alone, so that both engines give the same text for the same value.
enum class ValueKind { Integer, Float, Text, DateTime, Boolean, Blob };

struct Column
{
    QString Name; // as the engine spells it
    ValueKind Kind = ValueKind::Text;
};

// A table's columns in canonical order: by name, letter case ignored. The order of the
// columns in either database then does not matter to the checksum.
using Columns = QList<Column>;

QString Quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// PostgreSQL keeps the unquoted names of the delivered script in lower case.
QString TableName(Engine engine, const QString &table)
{
    return engine == Engine::PostgreSQL ? table.toLower() : table;
}

Schema::Engine ScriptEngine(Engine engine)
{
    return engine == Engine::PostgreSQL ? Schema::Engine::PostgreSQL : Schema::Engine::SQLite;
}

Engine EngineOf(SqlEngine engine)
{
    switch (engine) {
    case SqlEngine::SQLite:
        return Engine::SQLite;
    case SqlEngine::PostgreSQL:
        return Engine::PostgreSQL;
    case SqlEngine::SqlServer:
        break;
    }
    return Engine::SqlServer;
}

void RequireCopyable(Engine engine)
{
    if (engine == Engine::SqlServer)
        throw Exception(QStringLiteral("只能在 SQLite 数据库文件与 PostgreSQL 数据库之间转移数据, "
                                       "不支持 SQL Server 数据库."));
}

void Exec(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement))
        throw EDatabaseError(EngineErrors::EngineText(query.lastError()) + QStringLiteral("\r\n") +
                             statement);
}

void Exec(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    Exec(query, statement);
}

// ---- columns ----

ValueKind SqliteKind(const QString &declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return ValueKind::DateTime;
    if (type.contains(QLatin1String("BOOL")))
        return ValueKind::Boolean;
    if (type.contains(QLatin1String("INT")))
        return ValueKind::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return ValueKind::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return ValueKind::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return ValueKind::Float;
    return ValueKind::Text;
}

ValueKind PostgresKind(const QString &dataType)
{
    if (dataType == QLatin1String("integer") || dataType == QLatin1String("bigint") ||
        dataType == QLatin1String("smallint"))
        return ValueKind::Integer;
    if (dataType == QLatin1String("double precision") || dataType == QLatin1String("real") ||
        dataType == QLatin1String("numeric"))
        return ValueKind::Float;
    if (dataType == QLatin1String("boolean"))
        return ValueKind::Boolean;
    if (dataType == QLatin1String("bytea"))
        return ValueKind::Blob;
    if (dataType.startsWith(QLatin1String("timestamp")) || dataType == QLatin1String("date"))
        return ValueKind::DateTime;
    return ValueKind::Text;
}

// The columns of a table, empty when the database has no such table. Reading the catalogue
// never fails a statement, so it may run inside a PostgreSQL transaction.
Columns ColumnsOf(const QSqlDatabase &db, Engine engine, const QString &table)
{
    Columns columns;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (engine == Engine::PostgreSQL) {
        query.prepare(QStringLiteral("select column_name, data_type from information_schema.columns where "
                                     "table_schema = current_schema() and table_name = ? order by "
                                     "ordinal_position"));
        query.addBindValue(TableName(engine, table));
        if (!query.exec())
            throw EDatabaseError(EngineErrors::EngineText(query.lastError()));
        while (query.next())
            columns.append({query.value(0).toString(), PostgresKind(query.value(1).toString())});
    } else {
        Exec(query, QStringLiteral("pragma table_info(%1)").arg(Quoted(table)));
        while (query.next())
            columns.append({query.value(1).toString(), SqliteKind(query.value(2).toString())});
    }
    std::sort(columns.begin(), columns.end(), [](const Column &a, const Column &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    return columns;
}

// The select list that reads the columns as the canonical text wants them: PostgreSQL's
// timestamps as text, so that no time zone of the client ever shifts them.
QString SelectList(Engine engine, const Columns &columns)
{
    QStringList items;
    for (const Column &column : columns) {
        if (engine == Engine::PostgreSQL && column.Kind == ValueKind::DateTime)
            items << QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(Quoted(column.Name));
        else
            items << Quoted(column.Name);
    }
    return items.join(QStringLiteral(", "));
}

// ---- canonical text ----

// A date as the register keeps it: "yyyy-MM-dd" at midnight, else "yyyy-MM-dd HH:mm:ss"
// (fractions of a second dropped, as the program never writes them). Empty when the text
// is no date.
QString NormalDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ "
                       "T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.\\d*)?)?)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    if (time == QTime(0, 0))
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm:ss"));
}

// The canonical text of a value of a column of the kind; nullopt for a value that such a
// column cannot hold.
std::optional<QString> CanonicalText(const QVariant &value, ValueKind kind)
{
    switch (kind) {
    case ValueKind::Integer: {
        // SQLite keeps whatever it was given; a fraction would be rounded away unseen.
        if (value.typeId() == QMetaType::Double && value.toDouble() != std::trunc(value.toDouble()))
            return std::nullopt;
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return QString::number(number);
    }
    case ValueKind::Float: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case ValueKind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ValueKind::Blob:
        return QString::fromLatin1(value.toByteArray().toHex());
    case ValueKind::DateTime: {
        QString text;
        if (value.typeId() == QMetaType::QDateTime)
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (value.typeId() == QMetaType::QDate)
            text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            text = value.toString();
        const QString date = NormalDate(text);
        if (date.isEmpty())
            return std::nullopt;
        return date;
    }
    case ValueKind::Text:
        break;
    }
    return value.toString();
}

QString BadValue(const QString &table, const Column &column, const QVariant &value)
{
    return QStringLiteral("数据表 %1 的列 %2 中有一个值不是该列应有的内容: \"%3\"")
        .arg(table, column.Name, value.toString().left(60));
}

// A text longer than the target's column: the table, the row (its place in the source and
// its key, where the table has one) and the column, so that the clerk can find and shorten it.
QString TooLong(const QString &table, const QString &column, qint64 rowNumber, const QVariant &key,
                int length, int limit)
{
    const QString row = key.isNull()
                            ? QStringLiteral("第 %1 行").arg(rowNumber)
                            : QStringLiteral("第 %1 行 (Id 为 %2)").arg(rowNumber).arg(key.toString());
    return QStringLiteral("数据表 %1 %2 的列 %3 有 %4 个字符, 目标数据库的该列最多存放 %5 个字符, "
                          "目标数据库没有改动. 请先在当前数据库中把它改短, 再转移.")
        .arg(table, row, column)
        .arg(length)
        .arg(limit);
}

using Digest = std::array<char, 32>;

// Collects the digests of the rows of one table; the checksum is the digest of the sorted row
// digests, so that it does not depend on the order either engine returns the rows in.
class TableDigest
{
public:
    // The cells of one row in canonical column order (nullopt: null).
    void AddRow(const std::vector<std::optional<QString>> &cells)
    {
        m_row.clear();
        for (const std::optional<QString> &cell : cells) {
            if (!cell) {
                m_row += "N;";
                continue;
            }
            const QByteArray text = cell->toUtf8();
            m_row += 'V';
            m_row += QByteArray::number(text.size());
            m_row += ':';
            m_row += text;
            m_row += ';';
        }
        const QByteArray hash = QCryptographicHash::hash(m_row, QCryptographicHash::Sha256);
        Digest digest;
        std::copy(hash.cbegin(), hash.cbegin() + qsizetype(digest.size()), digest.begin());
        m_digests.push_back(digest);
    }

    qint64 Rows() const { return qint64(m_digests.size()); }

    QString Checksum()
    {
        std::sort(m_digests.begin(), m_digests.end());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const Digest &digest : m_digests)
            hash.addData(QByteArrayView(digest.data(), qsizetype(digest.size())));
        return QString::fromLatin1(hash.result().toHex());
    }

private:
    QByteArray m_row;
    std::vector<Digest> m_digests;
};

// Reads every row of a table's columns and hands `row` the canonical cells and the values as
// read. Raises for a value that its column cannot hold.
template <class RowHandler>
void ReadTable(const QSqlDatabase &db, Engine engine, const QString &table, const Columns &columns,
               RowHandler row)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    Exec(query, QStringLiteral("select %1 from %2")
                    .arg(SelectList(engine, columns), Quoted(TableName(engine, table))));
    std::vector<std::optional<QString>> cells(size_t(columns.size()));
    std::vector<QVariant> values(size_t(columns.size()));
    while (query.next()) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            QVariant value = query.value(int(c));
            if (value.isNull()) {
                cells[size_t(c)].reset();
            } else {
                cells[size_t(c)] = CanonicalText(value, columns[c].Kind);
                if (!cells[size_t(c)])
                    throw Exception(BadValue(table, columns[c], value));
            }
            values[size_t(c)] = std::move(value);
        }
        row(cells, values);
    }
    if (query.lastError().isValid())
        throw EDatabaseError(EngineErrors::EngineText(query.lastError()));
}

TableSum SumOf(const QSqlDatabase &db, Engine engine, const QString &table, const Columns &columns,
               const std::function<void(qint64 rows)> &progress = {})
{
    TableDigest digest;
    if (!columns.isEmpty()) {
        ReadTable(db, engine, table, columns, [&](const auto &cells, const auto &) {
            digest.AddRow(cells);
            if (progress && digest.Rows() % 5000 == 0)
                progress(digest.Rows());
        });
    }
    return {table, digest.Rows(), digest.Checksum()};
}

QList<TableSum> SumsOf(const QSqlDatabase &db, Engine engine)
{
    QList<TableSum> sums;
    for (const QString &table : Schema::TableNames())
        sums << SumOf(db, engine, table, ColumnsOf(db, engine, table));
    return sums;
}

// ---- the target ----

// A connection of its own to a database, closed and forgotten when it goes.
class OwnConnection
{
public:
    OwnConnection() : m_connection(QStringLiteral("pzarc-copy")) {}

    void Open(const ConnStr::QtSettings &settings, const QString &databaseName)
    {
        QSqlDatabase db = ConnStr::AddConnection(settings, m_connection.Name(), databaseName);
        if (!db.open())
            throw EDatabaseError(
                QStringLiteral("无法连接目标数据库: %1").arg(EngineErrors::EngineText(db.lastError())));
        if (settings.kind == Engine::SQLite) {
            // SQLite opens any file; reading its catalogue tells a file that is no database.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
                throw EDatabaseError(QStringLiteral("目标文件不是 SQLite 数据库文件: %1 (%2)")
                                         .arg(QDir::toNativeSeparators(databaseName),
                                              EngineErrors::EngineText(probe.lastError())));
        }
    }
    QSqlDatabase Db() const { return m_connection.Db(); }

private:
    ConnStr::OwnedConnection m_connection;
};

QString SqliteFile(const ConnStr::QtSettings &settings)
{
    return QFileInfo(settings.databaseName).absoluteFilePath();
}

bool SameDatabase(const ConnStr::QtSettings &source, const ConnStr::QtSettings &target)
{
    if (source.kind != target.kind)
        return false;
    if (source.kind == Engine::SQLite) {
        const QFileInfo a(SqliteFile(source));
        const QFileInfo b(SqliteFile(target));
        return b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
    }
    return source.host.compare(target.host, Qt::CaseInsensitive) == 0 && source.port == target.port &&
           source.databaseName == target.databaseName;
}

// The statement of the delivered script that creates `table`; empty when it has none.
QString CreateStatement(Engine engine, const QString &table)
{
    const QRegularExpression start(
        QStringLiteral("^create\\s+table\\s+\\[?%1\\]?\\s*\\(").arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : Schema::Statements(Schema::Script(ScriptEngine(engine))))
        if (start.match(statement).hasMatch())
            return statement;
    return {};
}

// Gives the target, inside its transaction, every table it lacks: the whole delivered script
// for a database without any of the program's tables, the personnel tables one by one for a
// register of an older kind. A database with only some of the program's tables is refused.
void EnsureTables(const QSqlDatabase &db, Engine engine)
{
    QStringList missingOwn;
    for (const QString &table : Schema::OwnTableNames())
        if (ColumnsOf(db, engine, table).isEmpty())
            missingOwn << table;
    if (missingOwn.size() == Schema::OwnTableNames().size()) {
        QSqlDatabase handle = db;
        Schema::RunScript(handle, ScriptEngine(engine));
        return;
    }
    if (!missingOwn.isEmpty())
        throw Exception(QStringLiteral("目标数据库中只有部分数据表, 缺少: %1. 它既不是完整的档案数据库, "
                                       "也不是空数据库, 没有改动.")
                            .arg(missingOwn.join(QStringLiteral(", "))));
    // The tables and columns added since the first registers, which an older one lacks.
    for (const QString &statement : Schema::MissingAdditionStatements(db, ScriptEngine(engine)))
        Exec(db, statement);
    for (const QString &table : Schema::ClearDataTables()) {
        if (!ColumnsOf(db, engine, table).isEmpty())
            continue;
        const QString statement = CreateStatement(engine, table);
        if (statement.isEmpty())
            throw Exception(QStringLiteral("目标数据库中没有数据表 %1.").arg(table));
        Exec(db, statement);
    }
}

// Registers laid down before document sizes were 64-bit keep them in a 32-bit column, which
// cannot take a document of 2 GiB or more; the program widens it on opening, the copy here.
void WidenDocumentSizes(const QSqlDatabase &db, Engine engine)
{
    if (engine != Engine::PostgreSQL || !Schema::DocumentSizesNarrow(db))
        return;
    QSqlQuery query(db);
    Exec(query, Schema::WidenDocumentSizes());
}

qint64 CountRows(const QSqlDatabase &db, Engine engine, const QString &table)
{
    QSqlQuery query(db);
    Exec(query, QStringLiteral("select count(*) from %1").arg(Quoted(TableName(engine, table))));
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The value to bind for a target column, from the value read and its canonical text.
std::optional<QVariant> TargetValue(const QVariant &value, const QString &canonical, ValueKind sourceKind,
                                    ValueKind targetKind, Engine engine)
{
    switch (targetKind) {
    case ValueKind::Integer: {
        bool ok = false;
        const qlonglong number = canonical.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant(number);
    }
    case ValueKind::Float: {
        bool ok = false;
        const double number = canonical.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant(number);
    }
    case ValueKind::Boolean: {
        const bool on =
            sourceKind == ValueKind::Boolean ? canonical == QLatin1String("1") : canonical.toLongLong() != 0;
        return engine == Engine::PostgreSQL ? QVariant(on) : QVariant(on ? 1 : 0);
    }
    case ValueKind::Blob: {
        QByteArray bytes = sourceKind == ValueKind::Blob ? value.toByteArray() : canonical.toUtf8();
        // An empty value stays empty: a null array would be bound as a database null.
        if (bytes.isNull())
            bytes = QByteArray("");
        return QVariant(bytes);
    }
    case ValueKind::DateTime: {
        const QString date = NormalDate(canonical);
        if (date.isEmpty())
            return std::nullopt;
        return QVariant(date);
    }
    case ValueKind::Text:
        break;
    }
    // Not a null text, which would be bound as a database null.
    return QVariant(canonical.isNull() ? QStringLiteral("") : canonical);
}

// Inserts rows into one table a batch at a time with a prepared statement of many rows.
class BatchInserter
{
public:
    BatchInserter(const QSqlDatabase &db, Engine engine, const QString &table, const Columns &columns)
        : m_db(db), m_table(table), m_columns(columns.size())
    {
        QStringList names;
        for (const Column &column : columns)
            names << Quoted(column.Name);
        m_head = QStringLiteral("insert into %1 (%2) values ")
                     .arg(Quoted(TableName(engine, table)), names.join(QStringLiteral(", ")));
        // Well inside the limits of either engine on the parameters of one statement.
        const qsizetype parameters = engine == Engine::PostgreSQL ? 8000 : 999;
        m_batchRows = std::clamp<qsizetype>(parameters / std::max<qsizetype>(1, m_columns), 1, 500);
        m_values.reserve(m_batchRows * m_columns);
    }

    void Add(const std::vector<QVariant> &row)
    {
        m_values.insert(m_values.end(), row.begin(), row.end());
        if (qsizetype(m_values.size()) >= m_batchRows * m_columns)
            Flush();
    }

    // Inserts what is waiting; answers the rows inserted so far.
    qint64 Flush()
    {
        const qsizetype rows = qsizetype(m_values.size()) / std::max<qsizetype>(1, m_columns);
        if (rows == 0)
            return m_inserted;
        QSqlQuery &query = rows == m_batchRows ? m_full : m_last;
        if (&query == &m_last || !m_fullPrepared) {
            query = QSqlQuery(m_db);
            if (!query.prepare(Statement(rows)))
                throw EDatabaseError(Failure(query.lastError()));
            if (&query == &m_full)
                m_fullPrepared = true;
        }
        for (qsizetype i = 0; i < qsizetype(m_values.size()); ++i)
            query.bindValue(int(i), m_values[size_t(i)]);
        if (!query.exec())
            throw EDatabaseError(Failure(query.lastError()));
        m_inserted += rows;
        m_values.clear();
        return m_inserted;
    }

    qint64 Inserted() const { return m_inserted; }
    // True right after a batch went in.
    bool JustFlushed() const { return m_values.empty(); }

private:
    QString Statement(qsizetype rows) const
    {
        QString row = QStringLiteral("(?");
        for (qsizetype c = 1; c < m_columns; ++c)
            row += QStringLiteral(", ?");
        row += QLatin1Char(')');
        QStringList rowsText;
        for (qsizetype r = 0; r < rows; ++r)
            rowsText << row;
        return m_head + rowsText.join(QStringLiteral(", "));
    }

    QString Failure(const QSqlError &error) const
    {
        return QStringLiteral("写入目标数据库的数据表 %1 时失败: %2")
            .arg(m_table, EngineErrors::EngineText(error));
    }

    QSqlDatabase m_db;
    QString m_table;
    qsizetype m_columns;
    qsizetype m_batchRows = 1;
    QString m_head;
    std::vector<QVariant> m_values;
    QSqlQuery m_full;
    QSqlQuery m_last;
    bool m_fullPrepared = false;
    qint64 m_inserted = 0;
};

// The columns of the source table as the target spells them, in the same canonical order.
Columns TargetColumns(const Columns &source, const Columns &target, const QString &table)
{
    Columns mapped;
    for (const Column &column : source) {
        const auto found = std::find_if(target.cbegin(), target.cend(), [&](const Column &candidate) {
            return candidate.Name.compare(column.Name, Qt::CaseInsensitive) == 0;
        });
        if (found == target.cend())
            throw Exception(
                QStringLiteral("目标数据库的数据表 %1 中没有列 %2, 没有改动.").arg(table, column.Name));
        mapped << *found;
    }
    return mapped;
}

// Copies every row of a source table through the inserter into the emptied target table and
// answers the source table's sum, computed from the very values copied. `inserted` is told
// the rows written after every batch.
TableSum CopyRows(const QSqlDatabase &source, Engine sourceEngine, const Columns &sourceColumns,
                  BatchInserter &inserter, const Columns &targetColumns, Engine targetEngine,
                  const QString &table, const std::function<void(qint64 rows)> &inserted)
{
    TableDigest digest;
    std::vector<QVariant> row(size_t(sourceColumns.size()));
    // A server column holds a limited number of characters; the local file takes any length.
    // A text that does not fit is named before anything is written, with the row it is in.
    std::vector<int> limits(size_t(sourceColumns.size()), 0);
    qsizetype keyColumn = -1;
    for (qsizetype c = 0; c < sourceColumns.size(); ++c) {
        if (targetEngine != Engine::SQLite && sourceColumns[c].Kind == ValueKind::Text)
            limits[size_t(c)] = Schema::ColumnLimit(table, sourceColumns[c].Name);
        if (sourceColumns[c].Name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
            keyColumn = c;
    }
    qint64 rowNumber = 0;
    ReadTable(source, sourceEngine, table, sourceColumns, [&](const auto &cells, const auto &values) {
        digest.AddRow(cells);
        ++rowNumber;
        for (qsizetype c = 0; c < sourceColumns.size(); ++c) {
            const std::optional<QString> &cell = cells[size_t(c)];
            const int limit = limits[size_t(c)];
            if (cell && limit > 0 && cell->size() > limit)
                throw Exception(TooLong(table, sourceColumns[c].Name, rowNumber,
                                        keyColumn < 0 ? QVariant() : values[size_t(keyColumn)],
                                        int(cell->size()), limit));
            std::optional<QVariant> value = QVariant();
            if (cell)
                value = TargetValue(values[size_t(c)], *cell, sourceColumns[c].Kind, targetColumns[c].Kind,
                                    targetEngine);
            if (!value)
                throw Exception(BadValue(table, sourceColumns[c], values[size_t(c)]) +
                                QStringLiteral(" (目标数据库的该列不能存放它)"));
            row[size_t(c)] = *value;
        }
        inserter.Add(row);
        if (inserter.JustFlushed())
            inserted(inserter.Inserted());
    });
    inserter.Flush();
    return {table, digest.Rows(), digest.Checksum()};
}

QString PartName(const QString &target)
{
    return QStringLiteral("%1.part-%2")
        .arg(target)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

ETargetHoldsArchives::ETargetHoldsArchives(qint64 count)
    : Exception(QStringLiteral("目标数据库中已有 %1 条档案, 没有改动.").arg(count)), m_count(count)
{
}

ECancelled::ECancelled() : Exception(QStringLiteral("转移已取消, 目标数据库没有改动.")) {}

namespace {

QString MismatchText(const QList<TableCheck> &checks)
{
    QStringList tables;
    for (const TableCheck &check : checks)
        if (!check.Agrees())
            tables << QStringLiteral("%1 (源 %2 行, 目标 %3 行)")
                          .arg(check.Table)
                          .arg(check.Rows)
                          .arg(check.TargetRows);
    return QStringLiteral(
               "写入目标数据库的数据与当前数据库不一致, 已撤销, 目标数据库没有改动. 不一致的数据表: %1")
        .arg(tables.join(QStringLiteral(", ")));
}

// The copy's own entry, in the copied log of the target and in the copy's transaction: the
// register going on there tells where it came from. The copy holds the target's log to itself.
void LogCopy(const QSqlDatabase &db, const ConnStr::QtSettings &target, const QString &file, bool replace)
{
    const SqlEngine engine = target.kind == Engine::SQLite ? SqlEngine::SQLite : SqlEngine::PostgreSQL;
    const ConnStr::QtSettings source =
        ConnStr::ToQt(Database->ConnectionString(), ConnStr::DefaultAliasFile());
    const auto where = [](const ConnStr::QtSettings &settings, const QString &path) {
        return settings.kind == Engine::SQLite ? path
                                               : QStringLiteral("%1:%2/%3")
                                                     .arg(settings.host)
                                                     .arg(settings.port)
                                                     .arg(settings.databaseName);
    };
    const OperationLog::Entry entry{OperationLog::Copied,
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    {{QStringLiteral("From"), where(source, SqliteFile(source))},
                                     {QStringLiteral("To"), where(target, file)},
                                     {QStringLiteral("Replace"), replace}}};
    QSqlQuery query(db);
    Exec(query, QStringLiteral("select max(Id) from oplog"));
    const int id = query.next() ? query.value(0).toInt() + 1 : 1;
    if (!query.prepare(OperationLog::InsertStatement(engine)))
        throw EDatabaseError(EngineErrors::EngineText(query.lastError()));
    for (const TDBParameter &value : OperationLog::InsertValues(id, entry, OperationLog::Operator()))
        query.bindValue(QLatin1Char(':') + value.Name, value.Value);
    if (!query.exec())
        throw EDatabaseError(EngineErrors::EngineText(query.lastError()));
}

} // namespace

EMismatch::EMismatch(QList<TableCheck> checks) : Exception(MismatchText(checks)), m_checks(std::move(checks))
{
}

QList<TableCheck> Copy(const Request &request)
{
    Database->EnsureOpen();
    const Engine sourceEngine = EngineOf(Database->Engine());
    RequireCopyable(sourceEngine);
    const ConnStr::QtSettings target = ConnStr::ToQt(request.Target, ConnStr::DefaultAliasFile());
    RequireCopyable(target.kind);
    if (SameDatabase(ConnStr::ToQt(Database->ConnectionString(), ConnStr::DefaultAliasFile()), target))
        throw Exception(QStringLiteral("目标就是当前使用的数据库, 请选择另一个数据库."));
    if (Database->InTransaction())
        throw Exception(QStringLiteral("当前数据库有未完成的事务, 请稍后再试."));
    const auto cancelled = [&] { return request.Cancel && request.Cancel->load(); };
    const auto progress = [&](const QString &table, qint64 done, qint64 total, Stage stage) {
        if (request.Progress)
            request.Progress(table, done, total, stage);
        if (cancelled())
            throw ECancelled();
    };

    // A new file is laid down as the program lays down a register, under a name of its own
    // beside the chosen one, and takes the chosen name only once the copy is complete.
    QString file;
    QString part;
    if (target.kind == Engine::SQLite) {
        file = SqliteFile(target);
        const QFileInfo info(file);
        if (!info.exists() && !info.isSymLink()) {
            part = PartName(file);
            Schema::CreateDeliveredDatabase(part);
        }
    }
    auto removePart = qScopeGuard([&] {
        if (!part.isEmpty()) {
            QFile::remove(part);
            QFile::remove(part + QStringLiteral("-journal"));
        }
    });

    QList<TableCheck> checks;
    {
        OwnConnection connection;
        connection.Open(target,
                        target.kind == Engine::SQLite ? (part.isEmpty() ? file : part) : target.databaseName);
        const QSqlDatabase db = connection.Db();

        // The source is read as one snapshot, so that the tables agree with each other even
        // while other clerks go on writing.
        Database->BeginTrans();
        auto endRead = qScopeGuard([] {
            try {
                if (Database->InTransaction())
                    Database->RollbackTrans();
            } catch (const Exception &) {
            }
        });
        const QSqlDatabase source = Database->Connection();
        if (sourceEngine == Engine::PostgreSQL)
            Exec(source, QStringLiteral("set transaction isolation level repeatable read, read only"));

        // The inserter outlives the rollback below: its prepared statement can be freed on
        // PostgreSQL only once the failed transaction has ended.
        std::optional<BatchInserter> inserter;
        // SQLite takes the write lock at once, so that a file in use fails before any work.
        Exec(db, target.kind == Engine::SQLite ? QStringLiteral("begin immediate") : QStringLiteral("begin"));
        auto rollback = qScopeGuard([&] {
            QSqlQuery query(db);
            query.exec(QStringLiteral("rollback"));
        });

        EnsureTables(db, target.kind);
        WidenDocumentSizes(db, target.kind);
        const qint64 archives = CountRows(db, target.kind, QStringLiteral("archives"));
        if (archives > 0 && !request.Replace)
            throw ETargetHoldsArchives(archives);

        struct Copied
        {
            QString Table;
            Columns Target;
            TableSum Source;
        };
        std::vector<Copied> copied;
        // A file's complete keyword index is built once from all the archives copied, not a row
        // at a time by its triggers.
        const bool indexAfter =
            target.kind == Engine::SQLite &&
            Schema::KeywordIndexState(db, Schema::Engine::SQLite) == Schema::KeywordIndex::Ready;
        for (const QString &table : Schema::TableNames()) {
            const Columns sourceColumns = ColumnsOf(source, sourceEngine, table);
            const Columns targetColumns =
                TargetColumns(sourceColumns, ColumnsOf(db, target.kind, table), table);
            const bool archiveTable = table.compare(QLatin1String("archives"), Qt::CaseInsensitive) == 0;
            if (indexAfter && archiveTable)
                for (const QString &statement : Schema::KeywordIndexSuspend())
                    Exec(db, statement);
            Exec(db, QStringLiteral("delete from %1").arg(Quoted(TableName(target.kind, table))));

            // A personnel table that an older register lacks copies as an empty one.
            const qint64 total = sourceColumns.isEmpty() ? 0 : CountRows(source, sourceEngine, table);
            progress(table, 0, total, Stage::Copying);
            TableSum sum{table, 0, TableDigest().Checksum()};
            if (!sourceColumns.isEmpty()) {
                inserter.emplace(db, target.kind, table, targetColumns);
                sum = CopyRows(source, sourceEngine, sourceColumns, *inserter, targetColumns, target.kind,
                               table, [&](qint64 rows) { progress(table, rows, total, Stage::Copying); });
                inserter.reset();
            }
            if (indexAfter && archiveTable)
                for (const QString &statement : Schema::KeywordIndexResume())
                    Exec(db, statement);
            progress(table, sum.Rows, total, Stage::Copying);
            copied.push_back({table, targetColumns, sum});
        }

        bool agree = true;
        for (const Copied &table : copied) {
            const qint64 total = table.Source.Rows;
            const TableSum read = SumOf(db, target.kind, table.Table, table.Target, [&](qint64 rows) {
                progress(table.Table, rows, total, Stage::Verifying);
            });
            progress(table.Table, read.Rows, total, Stage::Verifying);
            checks << TableCheck{table.Table, table.Source.Rows, read.Rows, table.Source.Checksum,
                                 read.Checksum};
            agree = agree && checks.last().Agrees();
        }
        if (!agree)
            throw EMismatch(checks);
        LogCopy(db, target, target.kind == Engine::SQLite ? file : QString(), request.Replace);

        rollback.dismiss();
        QSqlDatabase handle = db;
        if (!handle.commit()) {
            const QString message = EngineErrors::EngineText(handle.lastError());
            // SQLite keeps the transaction open when its commit fails.
            handle.rollback();
            throw EDatabaseError(
                QStringLiteral("提交到目标数据库时失败, 目标数据库没有改动: %1").arg(message));
        }
        // Fresh statistics, so that the server plans the first searches on the new rows well;
        // the copy is complete without them.
        if (target.kind == Engine::PostgreSQL) {
            QStringList tables;
            for (const QString &table : Schema::TableNames())
                tables << Quoted(TableName(target.kind, table));
            QSqlQuery analyze(db);
            analyze.exec(QStringLiteral("analyze ") + tables.join(QStringLiteral(", ")));
        }
    }

    if (!part.isEmpty()) {
        QFile published(part);
        if (!published.rename(file))
            throw EFileError(
                QStringLiteral("无法把复制好的数据库文件改名为 %1: %2")
                    .arg(QDir::toNativeSeparators(file), Paths::FailureReason(published.errorString())));
        removePart.dismiss();
    }
    return checks;
}

QList<TableSum> Checksums(const QString &connectionString)
{
    const ConnStr::QtSettings settings = ConnStr::ToQt(connectionString, ConnStr::DefaultAliasFile());
    RequireCopyable(settings.kind);
    if (settings.kind == Engine::SQLite && !QFileInfo(settings.databaseName).isFile())
        throw EFileError(QStringLiteral("数据库文件不存在: %1").arg(settings.databaseName));
    OwnConnection connection;
    connection.Open(settings, settings.databaseName);
    return SumsOf(connection.Db(), settings.kind);
}

QList<TableSum> OpenDatabaseChecksums()
{
    Database->EnsureOpen();
    Database->FinishReading();
    const Engine engine = EngineOf(Database->Engine());
    RequireCopyable(engine);
    return SumsOf(Database->Connection(), engine);
}

QString ServerTarget(const QString &server, int port, const QString &database, const QString &user,
                     const QString &password)
{
    using ConnStr::QuoteValue;
    return QStringLiteral(
               "Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=%5")
        .arg(QuoteValue(server), QString::number(port), QuoteValue(database), QuoteValue(user),
             QuoteValue(password));
}

QString FileTarget(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=%1")
        .arg(ConnStr::QuoteValue(QFileInfo(file).absoluteFilePath()));
}

void SwitchConfiguration(const QString &connectionString)
{
    const ConnStr::QtSettings settings = ConnStr::ToQt(connectionString, ConnStr::DefaultAliasFile());
    RequireCopyable(settings.kind);
    TConfiger configer;
    if (settings.kind == Engine::PostgreSQL) {
        configer.providerIdx = TConfiger::PgProvider;
        configer.pgServer = settings.host;
        configer.pgPort = settings.port > 0 ? settings.port : 5432;
        configer.pgDb = settings.databaseName;
        configer.pgUser = settings.user;
        configer.pgPw = settings.password;
    } else {
        const QString file = SqliteFile(settings);
        const QFileInfo defaultFile(Paths::DataFile(Schema::DefaultDatabaseFileName()));
        configer.providerIdx = TConfiger::LocalFileProvider;
        configer.defaultCon =
            defaultFile.exists() && defaultFile.canonicalFilePath() == QFileInfo(file).canonicalFilePath();
        configer.jetfile = file;
    }
    configer.Save();
}

QString Describe(const QString &connectionString)
{
    const ConnStr::QtSettings settings = ConnStr::ToQt(connectionString, ConnStr::DefaultAliasFile());
    if (settings.kind == Engine::PostgreSQL)
        return QStringLiteral("PostgreSQL 数据库 %1 (服务器 %2:%3)")
            .arg(settings.databaseName, settings.host)
            .arg(settings.port > 0 ? settings.port : 5432);
    if (settings.kind == Engine::SQLite)
        return QStringLiteral("SQLite 数据库文件 %1").arg(QDir::toNativeSeparators(SqliteFile(settings)));
    return QStringLiteral("SQL Server 数据库");
}

} // namespace RegisterCopy
