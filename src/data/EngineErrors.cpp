/*
 * Turns a QSqlError into text a clerk can act on. EngineText picks the engine's own message, with
 * fallbacks. ConnectionLost recognises a dropped server connection by its SQLSTATE or by known
 * phrases. FailureText uses the lost-connection sentence first, otherwise the first table entry
 * whose code or text matches, and appends the engine's text after "\r\n" in parentheses.
 */
#include "EngineErrors.h"

#include <QSqlError>

namespace EngineErrors {

namespace {

struct Failure
{
    // SQLite's primary result code or PostgreSQL's SQLSTATE (or its class, two characters).
    const char *code;
    // A piece of the engine's text that tells the same failure where no code comes with it.
    const char *text;
    // The clerk-facing text, stored as UTF-8 and converted with fromUtf8.
    const char *sentence;
};

// Entries are tried in order and the first match wins; an entry with an empty code can match by
// its text only.
const Failure Failures[] = {
    {"5", "database is locked",
     "数据库正被另一个程序使用, 等待了几秒仍未释放. 请稍后再试; 输入的内容仍在窗口中."},
    {"6", "database table is locked", "数据库正被另一个程序使用. 请稍后再试; 输入的内容仍在窗口中."},
    {"8", "readonly database",
     "数据库文件是只读的, 无法保存. 请检查数据库文件及其所在文件夹的写入权限, 或者联系管理员."},
    {"13", "database or disk is full", "磁盘已满, 无法保存. 请清理磁盘空间后再试; 输入的内容仍在窗口中."},
    {"53100", "could not extend file", "数据库服务器的磁盘已满, 无法保存. 请联系数据库管理员."},
    {"55P03", "lock timeout", "另一位操作员正在修改同一条记录, 等待了几秒仍未完成. 请稍后再试."},
    {"40P01", "deadlock detected", "与另一位操作员的修改互相等待, 本次操作已撤销. 请再试一次."},
    {"40001", "could not serialize", "与另一位操作员的修改发生冲突, 本次操作已撤销. 请再试一次."},
    {"22001", "value too long", "输入的内容太长, 超出了数据库字段的长度. 请缩短后再保存."},
    {"23505", "duplicate key", "数据库中已有相同编号的记录, 无法保存. 请刷新后再试."},
    {"", "UNIQUE constraint failed", "数据库中已有相同编号的记录, 无法保存. 请刷新后再试."},
    {"25006", "read-only transaction", "数据库服务器只允许读取, 无法保存. 请联系数据库管理员."},
    {"42501", "permission denied", "数据库登录没有这项操作的权限. 请联系数据库管理员."},
};

// Searched case-insensitively in the database and driver texts, for failures whose code does not
// already mark a lost connection.
const char *const LostTexts[] = {
    "server closed the connection",
    "no connection to the server",
    "terminating connection",
    "connection to server",
    "could not receive data from server",
    "could not send data to server",
    "SSL SYSCALL error",
};

} // namespace

QString EngineText(const QSqlError &error)
{
    // Falls back from databaseText to text() and then to a fixed placeholder, so the result is
    // never empty.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("未知的数据库错误");
    return text;
}

bool ConnectionLost(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // Connection exceptions, and the server shutting down or restarting.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
        code == QLatin1String("57P02") || code == QLatin1String("57P03"))
        return true;
    // The two texts are joined with a space so that a phrase found in either one counts.
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    for (const char *lost : LostTexts)
        if (text.contains(QLatin1String(lost), Qt::CaseInsensitive))
            return true;
    return false;
}

QString FailureText(const QSqlError &error)
{
    const QString engine = EngineText(error);
    QString sentence;
    if (ConnectionLost(error)) {
        sentence = QStringLiteral("与数据库服务器的连接已断开, 重新连接也没有成功. 请检查网络和数据库服务器, "
                                  "稍后再试; 输入的内容仍在窗口中.");
    } else {
        const QString code = error.nativeErrorCode();
        for (const Failure &failure : Failures) {
            // For example, a native code "23505" or a message containing "duplicate key" both
            // select the duplicate-key sentence.
            if ((*failure.code && code == QLatin1String(failure.code)) ||
                engine.contains(QLatin1String(failure.text), Qt::CaseInsensitive)) {
                sentence = QString::fromUtf8(failure.sentence);
                break;
            }
        }
    }
    // For an unrecognised failure the engine's text is returned alone, without the wrapper.
    if (sentence.isEmpty())
        return engine;
    return sentence + QStringLiteral("\r\n(数据库的提示: ") + engine + QLatin1Char(')');
}

} // namespace EngineErrors
