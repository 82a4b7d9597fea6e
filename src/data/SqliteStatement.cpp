/*
 * Reaches the sqlite3 connection beneath Qt's SQLite driver and works on it directly. SqliteHandle
 * finds the handle, and BindSqlite maps QVariant values to SQLite binds. SqliteStatement owns one
 * prepared statement, which Run resets, binds and steps for each set of values, reporting a
 * failure as a QSqlError carrying SqliteMessage's text.
 */
#include "SqliteStatement.h"

#include "Exceptions.h"

#include <QSqlDriver>

#include <sqlite3.h>

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // Qt's SQLite driver holds the connection in the QVariant under the type name sqlite3*; any
    // other driver gives another name or none.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString SqliteMessage(sqlite3 *db)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db)).trimmed();
    // An empty message becomes a fixed Chinese one, so callers always have some text.
    return text.isEmpty() ? QStringLiteral("未知的数据库错误") : text;
}

bool BindSqlite(sqlite3_stmt *stmt, const QVariant *values, qsizetype count)
{
    // SQLite numbers parameters from 1, so value i goes to parameter i + 1.
    for (int i = 0; i < int(count); ++i) {
        const QVariant &value = values[i];
        const int at = i + 1;
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, at);
            break;
        case QMetaType::Int:
        // A bool is bound as the integer 0 or 1.
        case QMetaType::Bool:
            rc = value.isNull() ? sqlite3_bind_null(stmt, at) : sqlite3_bind_int(stmt, at, value.toInt());
            break;
        // UInt goes to the 64-bit bind, so a value above the int range, such as 3000000000, keeps
        // its value.
        case QMetaType::UInt:
        case QMetaType::LongLong:
            rc = value.isNull() ? sqlite3_bind_null(stmt, at)
                                : sqlite3_bind_int64(stmt, at, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = value.isNull() ? sqlite3_bind_null(stmt, at)
                                : sqlite3_bind_double(stmt, at, value.toDouble());
            break;
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(value.constData());
            // A null QString binds NULL, while an empty one binds empty text. The length is in
            // bytes, two per UTF-16 unit, and SQLITE_TRANSIENT makes SQLite take its own copy.
            rc = text.isNull()
                     ? sqlite3_bind_null(stmt, at)
                     : sqlite3_bind_text16(stmt, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
            rc = bytes.isNull()
                     ? sqlite3_bind_null(stmt, at)
                     : sqlite3_bind_blob(stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        // Any other type, such as a date, is refused so that the caller falls back to the driver.
        default:
            return false;
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

std::unique_ptr<SqliteStatement> SqliteStatement::Prepare(const QSqlDatabase &db, const QString &text)
{
    sqlite3 *handle = SqliteHandle(db);
    if (!handle)
        return nullptr;
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // A text with nothing to run leaves stmt null and raises as well.
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK ||
        !stmt) {
        const QString message = SqliteMessage(handle);
        sqlite3_finalize(stmt);
        throw EDatabaseError(message);
    }
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(handle, stmt));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

QSqlError SqliteStatement::Run(const QVariant *values, qsizetype count)
{
    // The statement is reset and its bindings cleared first, so the previous run's step and values
    // do not carry over; parameters beyond count are then NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (!BindSqlite(m_stmt, values, count))
        return QSqlError(QStringLiteral("无法绑定参数"), QString(), QSqlError::StatementError);
    const int rc = sqlite3_step(m_stmt);
    // A returned row is not read; the statement is reset at once.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        sqlite3_reset(m_stmt);
        return {};
    }
    // The reset gives the statement's own code and message for what the step refused.
    const int code = sqlite3_reset(m_stmt);
    // The low byte of the code from the reset is the primary result code, and it is given as the
    // error's native code.
    return QSqlError(QStringLiteral("Unable to fetch row"), SqliteMessage(m_db), QSqlError::StatementError,
                     QString::number(code & 0xff));
}
