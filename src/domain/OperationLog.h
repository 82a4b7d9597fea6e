#pragma once
// The operation log: one entry for every change the program makes to the register, written
// in the same transaction as the change, so that a change that fails or is rolled back leaves
// no entry and a change never stands without one. The program has no way to edit or delete
// an entry.

#include "Database.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace OperationLog {

// The actions, as the log shows them.
inline const QString Added = QStringLiteral("新增");
inline const QString Edited = QStringLiteral("修改");
inline const QString Deleted = QStringLiteral("删除");
inline const QString Moved = QStringLiteral("移动");
inline const QString Renumbered = QStringLiteral("重新编号");
inline const QString Lent = QStringLiteral("借出");
inline const QString Returned = QStringLiteral("归还");
inline const QString PasswordChanged = QStringLiteral("修改密码");
inline const QString Imported = QStringLiteral("导入");
inline const QString Restored = QStringLiteral("恢复数据");
inline const QString Cleared = QStringLiteral("清除数据");
inline const QString Copied = QStringLiteral("转移数据库");
inline const QString LoggedIn = QStringLiteral("登录");
inline const QString LoginFailed = QStringLiteral("登录失败");
inline const QString Checked = QStringLiteral("档案检测");
inline const QString DigestsRecorded = QStringLiteral("记录摘要");
inline const QString KeptLonger = QStringLiteral("鉴定保留");
inline const QString BatchCreated = QStringLiteral("新建销毁清册");
inline const QString PutInBatch = QStringLiteral("加入销毁清册");
inline const QString TakenFromBatch = QStringLiteral("移出销毁清册");
inline const QString DestructionConfirmed = QStringLiteral("确认销毁");

struct Entry
{
    QString Action;
    QString Table;
    QString Key;
    // The archive the entry concerns, for the archive's own history and the search by code.
    QVariant ArcId;
    QString ArcCode;
    QJsonObject Old;
    QJsonObject New;
};

// The operator every entry names: the one logged in (empty before a login).
void SetOperator(const QString &loginId);
QString Operator();
// The computer every entry names: this machine's host name.
QString Computer();

// Writes the entry on the connection, inside the caller's transaction (the change's own) or,
// without one, in a transaction of its own. The time is the database's: the server's clock on
// a server. Raises EDatabaseError; a failure inside the caller's transaction fails the change.
void Write(TDatabase &db, const Entry &entry);
// The same naming another operator: an entry written later than it was made names the one
// logged in then.
void WriteAs(TDatabase &db, const Entry &entry, const QString &by);
// The statement and the values of an entry with the given key, for a writer that holds the
// log to itself (the copy of a whole register, inside its own transaction).
QString InsertStatement(SqlEngine engine);
TDBParameters InsertValues(int id, const Entry &entry, const QString &by);

// Runs the steps (a change and the writing of its entries) inside the caller's transaction
// or, without one, in one of their own: all of it is kept, or none when a step raises.
void Together(TDatabase &db, const std::function<void()> &steps);

// A value as the log keeps it: dates as "yyyy-mm-dd" (with the time when it has one), a null
// or unset value as null, numbers as numbers, the rest as text.
QJsonValue Value(const QVariant &value);
// The fields whose values differ between two records, each side keeping only those: what an
// edit changed, from what to what.
void KeepDifferences(QJsonObject &before, QJsonObject &after);
// An object as stored: compact JSON text, empty for an empty object.
QString Text(const QJsonObject &object);

} // namespace OperationLog
