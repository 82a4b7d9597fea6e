#pragma once
// SQLite's own interface on the connection Qt's driver holds: the handle, its last message,
// values bound as the driver binds them, and a statement prepared once and run many times
// (the import's inserts), without the driver's per-value bookkeeping.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite connection under Qt's driver; nullptr for any other driver.
sqlite3 *SqliteHandle(const QSqlDatabase &db);
// The connection's last message, never empty.
QString SqliteMessage(sqlite3 *db);
// Binds the values from the first parameter on, as Qt's driver would; false for a value it
// binds in a way of its own, which the caller leaves to the driver.
bool BindSqlite(sqlite3_stmt *stmt, const QVariant *values, qsizetype count);

class SqliteStatement
{
public:
    // Null when the connection is not SQLite's; a statement that does not prepare raises
    // EDatabaseError.
    static std::unique_ptr<SqliteStatement> Prepare(const QSqlDatabase &db, const QString &text);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Runs the statement once with these values for its parameters, in order; the refusal as
    // Qt's driver would report it (invalid when it ran). A value the driver binds in its own
    // way is refused as such.
    QSqlError Run(const QVariant *values, qsizetype count);

private:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};
