#pragma once
// Moving the whole register to another database: from the local SQLite file to a PostgreSQL
// server when more clerks join, and back. Every stored table (the personnel tables too) is
// copied from the open database to the target in one transaction on the target, so that a
// failure, a refusal or a cancel leaves the target as it was. The target's tables are emptied
// and filled with exactly the rows of the open database, keys, texts, dates, templates and
// document sizes unchanged; a target without the tables gets them first. Afterwards every
// table is read back from the target and compared with what was read from the source: the
// row count and a checksum over the rows' canonical text, computed the same way on both
// engines. Only then is the transaction committed.

#include "Exceptions.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace RegisterCopy {

// One table as copied: its rows on either side and the checksums of both.
struct TableCheck
{
    QString Table;
    qint64 Rows = 0;       // read from the open database
    qint64 TargetRows = 0; // read back from the target
    QString SourceChecksum;
    QString TargetChecksum;

    bool Agrees() const { return Rows == TargetRows && SourceChecksum == TargetChecksum; }
};

// The row count and checksum of one table of a database.
struct TableSum
{
    QString Table;
    qint64 Rows = 0;
    QString Checksum;

    friend bool operator==(const TableSum &, const TableSum &) = default;
};

enum class Stage { Copying, Verifying };

struct Request
{
    // The target's connection string: "Provider=PostgreSQL;..." or "Provider=SQLite;Data
    // Source=file" (a file that does not exist yet is laid down as a new register).
    QString Target;
    // Empty a target that already holds archives instead of refusing it.
    bool Replace = false;
    // Told, in the order of the tables, how far the copy and then the check have come.
    std::function<void(const QString &table, qint64 done, qint64 total, Stage stage)> Progress;
    // Set from anywhere (the progress handler, another thread) to stop; the target is then
    // left as it was and ECancelled is raised.
    const std::atomic<bool> *Cancel = nullptr;
};

// The target already holds archives and replacing them was not asked for. Nothing changed.
class ETargetHoldsArchives : public Exception
{
public:
    explicit ETargetHoldsArchives(qint64 count);
    qint64 Count() const { return m_count; }

private:
    qint64 m_count;
};

// The copy was cancelled. Nothing changed.
class ECancelled : public Exception
{
public:
    ECancelled();
};

// The target did not read back as the source was read: the copy was rolled back. Checks
// holds every table, the disagreeing ones among them.
class EMismatch : public Exception
{
public:
    explicit EMismatch(QList<TableCheck> checks);
    const QList<TableCheck> &Checks() const { return m_checks; }

private:
    QList<TableCheck> m_checks;
};

// Copies every stored table of the open database (Database) to the target and answers the
// checks of every table, all agreeing. Raises ETargetHoldsArchives, ECancelled, EMismatch, or
// an Exception whose message says what failed (with the table); the target is unchanged then.
QList<TableCheck> Copy(const Request &request);

// The row counts and checksums of every stored table of the database the connection string
// names, opened on a connection of its own; a personnel table it lacks counts as empty.
QList<TableSum> Checksums(const QString &connectionString);

// The same for the open database.
QList<TableSum> OpenDatabaseChecksums();

// The connection strings of the two kinds of target (values quoted where they need it).
QString ServerTarget(const QString &server, int port, const QString &database, const QString &user,
                     const QString &password);
QString FileTarget(const QString &file);

// Points "cfg.ini" at the database of the connection string, as the connection form saves
// it: PostgreSQL with its server, port, database, login and password, or the local file
// (the default connection when it is the default file of the data directory).
void SwitchConfiguration(const QString &connectionString);

// A short, password-free description of a target for messages: "PostgreSQL 数据库 d (服务器
// h:p)" or "SQLite 数据库文件 f".
QString Describe(const QString &connectionString);

} // namespace RegisterCopy
