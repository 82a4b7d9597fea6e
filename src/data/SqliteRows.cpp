/*
 * Runs a SELECT with SQLite's own calls and writes each result cell into the data set.
 * SqliteRowSource prepares and binds the statement, maps each field to a result column through
 * SqliteColumns, and hands the statement to a SqliteRows that owns it from then on. Each Fetch
 * steps up to the number of rows asked for, and ReadCell picks the data set's setter from the
 * cell's storage class. Once the statement ends or fails, the source stays finished.
 */
#include "SqliteRows.h"

#include "Exceptions.h"
#include "SqliteStatement.h"
#include "Utf8Decode.h"

#include <QScopeGuard>
#include <QStringList>

#include <sqlite3.h>

#include <vector>

namespace {

class SqliteRows final : public TRowSource
{
public:
    SqliteRows(sqlite3 *db, sqlite3_stmt *stmt, std::vector<int> columns, std::vector<FieldKind> kinds,
               bool utf8, qint64 expected)
        : m_db(db), m_stmt(stmt), m_columns(std::move(columns)), m_kinds(std::move(kinds)), m_utf8(utf8),
          m_expected(expected)
    {
    }
    // The statement is owned from construction on, and finalizing it here is its only release.
    ~SqliteRows() override { sqlite3_finalize(m_stmt); }
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    qint64 Expected() const override { return m_expected; }

    // Adds up to `rows` rows. It returns true when all of them were read and more may follow, and
    // false once the result has ended, which can happen after some rows were already added in this
    // call. With rows of zero it adds nothing and returns true.
    bool Fetch(TDataSet &dataSet, int rows) override
    {
        // After the end or an error the statement is never stepped again.
        if (m_done)
            return false;
        for (int n = 0; n < rows; ++n) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE) {
                // Ends the statement's read of the file now rather than when the set goes.
                sqlite3_reset(m_stmt);
                m_done = true;
                return false;
            }
            // Any other code is a failure. The statement is reset first so it stops reading the
            // file, and m_done keeps a later call from stepping it.
            if (rc != SQLITE_ROW) {
                sqlite3_reset(m_stmt);
                m_done = true;
                throw EDatabaseError(SqliteMessage(m_db));
            }
            const quint32 row = dataSet.NewRow();
            // Calculated fields have column -1 and are left empty.
            for (int f = 0; f < int(m_columns.size()); ++f)
                if (m_columns[size_t(f)] >= 0)
                    ReadCell(dataSet, row, f, m_columns[size_t(f)]);
        }
        return true;
    }

private:
    // Each storage class as the value Qt's driver makes of it, converted by the data set as
    // that value would be.
    void ReadCell(TDataSet &dataSet, quint32 row, int field, int column)
    {
        // Text cells fall out of the switch to the code below. A NULL cell leaves the field unset.
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL:
            return;
        case SQLITE_INTEGER:
            dataSet.SetCellInt(row, field, sqlite3_column_int64(m_stmt, column));
            return;
        case SQLITE_FLOAT:
            dataSet.SetCellFloat(row, field, sqlite3_column_double(m_stmt, column));
            return;
        case SQLITE_BLOB: {
            const void *blob = sqlite3_column_blob(m_stmt, column);
            const int bytes = sqlite3_column_bytes(m_stmt, column);
            dataSet.SetCellValue(row, field, QByteArray(static_cast<const char *>(blob), bytes));
            return;
        }
        default:
            break;
        }
        // A date and time field first tries its text as an ISO value, and text that does not parse
        // is kept as plain text below. The byte count is asked for after the text, so it counts
        // that same text.
        if (m_kinds[size_t(field)] == FieldKind::DateTime) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
            if (text && dataSet.SetCellIsoDateTime(row, field, text, sqlite3_column_bytes(m_stmt, column)))
                return;
        }
        // UTF-8 text is decoded into m_text, which is reused for every cell, so no allocation is
        // made per value once it has grown. Otherwise SQLite gives UTF-16, and its byte count
        // halved is the number of units: 6 bytes give 3.
        if (m_utf8) {
            const unsigned char *text = sqlite3_column_text(m_stmt, column);
            DecodeUtf8(text, sqlite3_column_bytes(m_stmt, column), m_text);
            dataSet.SetCellText(row, field, QStringView(m_text.data(), qsizetype(m_text.size())));
        } else {
            const void *text = sqlite3_column_text16(m_stmt, column);
            const int bytes = sqlite3_column_bytes16(m_stmt, column);
            dataSet.SetCellText(row, field, QStringView(static_cast<const char16_t *>(text), bytes / 2));
        }
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    std::vector<int> m_columns; // result column of each field, -1 for calculated fields
    std::vector<FieldKind> m_kinds;
    bool m_utf8;
    qint64 m_expected;
    bool m_done = false;
    // Decode buffer shared by all text cells; each cell's decode rewrites what the previous view
    // pointed at.
    std::vector<char16_t> m_text;
};

// The columns of the SQLite result that the data set's declared fields take (letter case
// ignored, the first of equal names; the driver drops double quotes from names).
std::vector<int> SqliteColumns(sqlite3_stmt *stmt, const TDataSet &dataSet)
{
    // Names are read once with their quotes removed: a result column `"Title"` becomes Title and
    // matches a field named TITLE.
    QStringList names;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        names << QString::fromUtf8(sqlite3_column_name(stmt, c)).remove(QLatin1Char('"'));
    std::vector<int> columns(size_t(dataSet.FieldCount()), -1);
    for (int f = 0; f < dataSet.FieldCount(); ++f) {
        const TField *field = dataSet.Field(f);
        if (field->Calculated())
            continue;
        // The first equal name wins, so of two columns both named code, the lower index is taken.
        for (int c = 0; c < int(names.size()); ++c)
            if (names[c].compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                columns[size_t(f)] = c;
                break;
            }
        // A stored field with no matching column stops the read.
        if (columns[size_t(f)] < 0)
            throw EDatabaseError(QStringLiteral("找不到字段 '%1'").arg(field->FieldName()));
    }
    return columns;
}

} // namespace

std::unique_ptr<TRowSource> SqliteRowSource(sqlite3 *db, const QByteArray &statement,
                                            const QVariantList &values, const TDataSet &dataSet, bool utf8,
                                            qint64 expected)
{
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // The message is taken before finalizing, since finalizing may replace the connection's last
    // error.
    if (sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &stmt, &tail) != SQLITE_OK) {
        const QString message = SqliteMessage(db);
        sqlite3_finalize(stmt);
        throw EDatabaseError(message);
    }
    // stmt is null for a text with nothing to run, and a non-blank tail means more statements
    // follow. In either case, or when BindSqlite refuses a value, null is returned so the driver
    // handles the statement.
    const bool single = stmt && QByteArray(tail).trimmed().isEmpty();
    if (!single || !BindSqlite(stmt, values.constData(), values.size())) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Finalizes the statement if SqliteColumns throws. The guard is dismissed once the columns are
    // known, because SqliteRows then takes ownership.
    auto finalize = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
    std::vector<int> columns = SqliteColumns(stmt, dataSet);
    finalize.dismiss();
    // Kinds are copied by field index so ReadCell need not go back to the data set.
    std::vector<FieldKind> kinds;
    for (int f = 0; f < dataSet.FieldCount(); ++f)
        kinds.push_back(dataSet.Field(f)->Kind());
    return std::make_unique<SqliteRows>(db, stmt, std::move(columns), std::move(kinds), utf8, expected);
}
