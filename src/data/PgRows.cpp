/*
 * Reads a PostgreSQL cursor with libpq on the connection that Qt's driver holds, feeding the rows
 * straight into a TDataSet. PgCursorSource collects the data set's field names (an empty name for
 * each calculated field), gets the libpq handle and builds a PgRows. Each Fetch sends FETCH
 * FORWARD commands in pieces, asking for the next piece before it stores the current one. The
 * first result maps names to result columns and records their type numbers, and each cell is then
 * converted by that type. End closes the cursor and commits or rolls back, at most once: when the
 * cursor runs out, on an error, or on destruction.
 */
#include "PgRows.h"

#include "EngineErrors.h"
#include "Exceptions.h"
#include "Utf8Decode.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The type numbers of the server's built-in types (pg_type.oid), fixed for every server.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
};

// Qt's driver hands its connection out under the name of libpq's structure.
PGconn *LibpqConnection(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    if (!driver)
        return nullptr;
    // The driver's handle is a QVariant holding a pointer. Its type name is checked against both
    // spellings of libpq's connection type before the pointer is read, so any other driver gives
    // null.
    const QVariant handle = driver->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// Sole owner of one PGresult, cleared when it goes out of scope, so every return or throw in Fetch
// and Receive frees the result. Copying is deleted to keep that single owner.
class Result
{
public:
    explicit Result(PGresult *result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    PGresult *get() const { return m_result; }

private:
    PGresult *m_result;
};

class PgRows final : public TRowSource
{
public:
    PgRows(QSqlDatabase db, PGconn *connection, QString cursor, std::vector<QString> names, qint64 expected)
        : m_db(std::move(db)), m_connection(connection), m_cursor(std::move(cursor)),
          m_names(std::move(names)), m_expected(expected)
    {
    }
    // A source dropped before its last row rolls the cursor's transaction back; after End has run,
    // this does nothing.
    ~PgRows() override { End(false); }
    PgRows(const PgRows &) = delete;
    PgRows &operator=(const PgRows &) = delete;

    qint64 Expected() const override { return m_expected; }

    // The portion comes in pieces, each asked for before the one before it is stored, so that
    // the server reads the next rows while these go into the data set. Nothing is left
    // pending on the connection when this returns: the driver shares it.
    bool Fetch(TDataSet &dataSet, int rows) override
    {
        if (m_done)
            return false;
        // Example: rows 1000 gives piece 250, asked 250 and left 750; rows 2 gives piece 1, asked
        // 1 and left 1; rows 20000 gives piece 4096 and left 15904.
        const int piece = std::clamp(rows / 4, 1, 4096);
        int asked = std::min(piece, rows);
        int left = rows - asked;
        Send(asked);
        while (true) {
            const Result result(Receive());
            const int count = PQntuples(result.get());
            int next = 0;
            // The next piece is sent only when this one came back full. A short piece means the
            // cursor is exhausted, so nothing more is asked for.
            if (count == asked && left > 0) {
                next = std::min(piece, left);
                left -= next;
                Send(next);
            }
            // When storing fails after the next FETCH has been sent, that answer is drained
            // without checking before End runs statements on the shared connection, and the
            // storing error is the one passed on.
            try {
                Store(dataSet, result.get());
            } catch (...) {
                if (next > 0)
                    PQclear(Receive(false));
                End(false);
                throw;
            }
            // A short piece commits. When the last piece exactly ends the cursor, this returns
            // true, and the next Fetch gets zero rows and commits then.
            if (count < asked) {
                End(true);
                return false;
            }
            if (next == 0)
                return true;
            asked = next;
        }
    }

private:
    // Each FETCH is sent without waiting for it; the answer is read later by Receive. A send that
    // fails ends the transaction before it raises.
    void Send(int rows)
    {
        const QByteArray statement =
            QStringLiteral("fetch forward %1 from %2").arg(rows).arg(m_cursor).toUtf8();
        if (PQsendQuery(m_connection, statement.constData()) == 0) {
            const QSqlError error(QStringLiteral("无法读取数据"),
                                  QString::fromUtf8(PQerrorMessage(m_connection)).trimmed(),
                                  QSqlError::ConnectionError);
            End(false);
            throw EDatabaseError(EngineErrors::FailureText(error));
        }
    }

    // The answer to the FETCH sent last, read to its end; a refusal raises the server's
    // message unless `check` is off (when an earlier failure is already on its way).
    PGresult *Receive(bool check = true)
    {
        // Every result up to the terminating null is read, so the connection is idle for the next
        // command; only the first is kept.
        PGresult *answer = PQgetResult(m_connection);
        while (PGresult *extra = PQgetResult(m_connection))
            PQclear(extra);
        if (!check || PQresultStatus(answer) == PGRES_TUPLES_OK)
            return answer;
        // Takes ownership of the failed answer, so it is freed once its message and SQLSTATE have
        // been copied.
        const Result result(answer);
        const char *state = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
        // A null answer has no result message of its own, so the connection's last error is used
        // instead.
        const QString message = answer ? QString::fromUtf8(PQresultErrorMessage(answer)).trimmed()
                                       : QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        const QSqlError error(QStringLiteral("无法读取数据"), message, QSqlError::StatementError,
                              QString::fromLatin1(state ? state : ""));
        End(false);
        throw EDatabaseError(EngineErrors::FailureText(error));
    }

    void Store(TDataSet &dataSet, PGresult *result)
    {
        // Columns are mapped once, from the first result's field descriptions, and reused for
        // every later piece.
        if (m_columns.empty())
            MapColumns(result);
        const int count = PQntuples(result);
        for (int r = 0; r < count; ++r) {
            const quint32 row = dataSet.NewRow();
            for (int f = 0; f < int(m_columns.size()); ++f) {
                const int column = m_columns[size_t(f)];
                // Calculated fields (column -1) and SQL nulls are left unset in the new row.
                if (column >= 0 && !PQgetisnull(result, r, column))
                    ReadCell(dataSet, row, f, PQgetvalue(result, r, column), PQgetlength(result, r, column));
            }
        }
    }

    // Each data-set field, in order, gets the index of the result column of the same name,
    // compared case-insensitively, and that column's type number. An empty name gets -1 and type
    // 0. A name the result lacks raises.
    void MapColumns(PGresult *result)
    {
        const int columns = PQnfields(result);
        for (const QString &name : m_names) {
            int found = -1;
            for (int c = 0; c < columns && !name.isEmpty(); ++c)
                if (QString::fromUtf8(PQfname(result, c)).compare(name, Qt::CaseInsensitive) == 0) {
                    found = c;
                    break;
                }
            if (found < 0 && !name.isEmpty())
                throw EDatabaseError(QStringLiteral("找不到字段 '%1'").arg(name));
            m_columns.push_back(found);
            m_types.push_back(found >= 0 ? PQftype(result, found) : 0);
        }
    }

    // Each type as the value Qt's driver makes of it, converted by the data set as that value
    // would be.
    void ReadCell(TDataSet &dataSet, quint32 row, int field, const char *text, int length)
    {
        // Cells arrive in libpq's text format: a bool is "t" or "f", and numbers are decimal text
        // parsed with strtoll or strtod (numeric included).
        switch (m_types[size_t(field)]) {
        case BoolOid:
            dataSet.SetCellValue(row, field, QVariant(text[0] == 't'));
            return;
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
        case OidOid:
            dataSet.SetCellInt(row, field, std::strtoll(text, nullptr, 10));
            return;
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            dataSet.SetCellFloat(row, field, std::strtod(text, nullptr));
            return;
        case ByteaOid: {
            // Either of the server's forms (hex, or the escapes Qt's driver asks for).
            // Freed however the cell is taken: a field that refuses the value raises.
            size_t bytes = 0;
            // PQfreemem releases the unescaped buffer even when SetCellValue raises. When
            // unescaping gives null, the raw text is stored as the bytes.
            const std::unique_ptr<unsigned char, void (*)(void *)> binary(
                PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &bytes), PQfreemem);
            dataSet.SetCellValue(
                row, field,
                binary ? QByteArray(reinterpret_cast<const char *>(binary.get()), qsizetype(bytes))
                       : QByteArray(text, length));
            return;
        }
        case DateOid:
        case TimestampOid:
            // The data set's own ISO parser is tried first; DateTimeOf is the fallback when it
            // declines the text.
            if (dataSet.SetCellIsoDateTime(row, field, text, length))
                return;
            dataSet.SetCellValue(row, field, DateTimeOf(text, length));
            return;
        // A parsed timestamp with a zone is shifted to local time; a text that did not parse is
        // stored as it came.
        case TimestampTzOid: {
            const QVariant value = DateTimeOf(text, length);
            dataSet.SetCellValue(
                row, field,
                value.typeId() == QMetaType::QDateTime ? QVariant(value.toDateTime().toLocalTime()) : value);
        }
            return;
        default:
            break;
        }
        // Every other type is decoded from UTF-8 into the reused m_text buffer, and the cell gets
        // a view of it.
        DecodeUtf8(reinterpret_cast<const unsigned char *>(text), length, m_text);
        dataSet.SetCellText(row, field, QStringView(m_text.data(), qsizetype(m_text.size())));
    }

    // A date or time of the server's ISO output ("2013-07-12 10:30:05.25+08").
    static QVariant DateTimeOf(const char *text, int length)
    {
        // Exactly ten characters is a bare date. Otherwise, for "2013-07-12 10:30:05.25+08", the
        // space at index 10 becomes "T", and because the third character from the end is "+",
        // ":00" is appended, giving "2013-07-12T10:30:05.25+08:00".
        QString value = QString::fromLatin1(text, length);
        if (value.size() == 10)
            return QDate::fromString(value, Qt::ISODate);
        value.replace(10, 1, QLatin1Char('T'));
        // The ISO form wants the zone as +hh:mm.
        if (value.size() >= 3 && (value.at(value.size() - 3) == QLatin1Char('+') ||
                                  value.at(value.size() - 3) == QLatin1Char('-')))
            value += QStringLiteral(":00");
        const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
        // A text that still does not parse is returned as a string rather than an invalid date.
        return parsed.isValid() ? QVariant(parsed) : QVariant(value);
    }

    // m_done makes this run once. The cursor is closed before the transaction ends, through a
    // QSqlQuery on the same connection; a closed database is only marked done.
    void End(bool commit)
    {
        if (m_done)
            return;
        m_done = true;
        if (!m_db.isOpen())
            return;
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("close ") + m_cursor);
        query.exec(commit ? QStringLiteral("commit") : QStringLiteral("rollback"));
    }

    QSqlDatabase m_db;
    PGconn *m_connection;
    QString m_cursor;
    std::vector<QString> m_names; // field names, empty for calculated fields
    // For each data-set field, its result column, or -1 for a calculated field; empty until the
    // first result arrives.
    std::vector<int> m_columns;
    // Parallel to m_columns: the result column's type number, or 0.
    std::vector<Oid> m_types;
    qint64 m_expected;
    bool m_done = false;
    // Reused between cells so that text decoding does not allocate for each one.
    std::vector<char16_t> m_text;
};

} // namespace

// Field names follow the data set's field order, which is the order in which Store writes cells.
// Returns null when the driver offers no libpq connection.
std::unique_ptr<TRowSource> PgCursorSource(QSqlDatabase db, const QString &cursor, const TDataSet &dataSet,
                                           qint64 expected)
{
    PGconn *connection = LibpqConnection(db);
    if (!connection)
        return nullptr;
    std::vector<QString> names;
    for (int f = 0; f < dataSet.FieldCount(); ++f)
        names.push_back(dataSet.Field(f)->Calculated() ? QString() : dataSet.Field(f)->FieldName());
    return std::make_unique<PgRows>(std::move(db), connection, cursor, std::move(names), expected);
}
