#pragma once
// Backup and restore of the whole register, the backup plan run at exit, and the check of
// the open database.
//
// How a backup is made depends on where the register lives:
// - the local SQLite file: a consistent copy through SQLite's online backup API while the
//   connection stays open, written under a part name beside the target (owner-only from its
//   first byte, locked while written) and renamed when complete, so the chosen name never
//   holds half a backup; parts that killed backups left are removed by the next one. The
//   target may not be the live register itself, by any name.
// - PostgreSQL: pg_dump in its custom format, and pg_restore --clean --if-exists in one
//   transaction; the password reaches them through the child's environment only.
// - SQL Server: the server's own BACKUP DATABASE and RESTORE DATABASE statements.
//
// A restore changes nothing until the backup has passed every check: its size against its
// page count (SQLite), SQLite's integrity check, and its shape against the delivered schema
// (Schema::SqliteDifferences, or every statement pg_restore would run through
// Schema::PgScriptCheck). Then a safety copy of the current register is written under a dated
// name in the backup directory, kept there, and the register is replaced. A restore that
// waits for a lock longer than the lock time-out gives up and changes nothing.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace Backup {

// The exit-time plans, stored in [backup].TypeId.
enum Plan { PlanNever = 0, PlanEveryExit = 1, PlanMondays = 2, PlanFirstOfMonth = 3 };

// The captions of the plans, in plan order.
QStringList PlanCaptions();

struct Settings
{
    int Plan = PlanNever;
    // The directory as stored: as typed, with a trailing separator.
    QString BackDir;
};

// Reads the first settings row.
Settings ReadSettings();
// Writes every settings row: the plan and the directory as typed with the separator appended.
void WriteSettings(int plan, const QString &typedDir);
// The directory as it is stored: "/" appended unless it already ends with "/" or with the
// "\" an older row was written with. Empty stays empty and stands for the data directory.
QString StoredDir(const QString &typed);
// Whether the plan backs up at an exit on `day`.
bool PlanDue(int plan, const QDate &day);
// The automatic backup's file: the stored directory, "bak", the day as yyyyMMdd, ".bak". A
// trailing "\" of an older row counts as the separator; a relative directory is taken from
// the data directory.
QString PlanFileName(const QString &backDir, const QDate &day);
// A directory as typed, made absolute against the data directory (the separators of an older
// row read as "/").
QString ResolveDir(const QString &dir);

// Backs the open database up to the file, replacing what it held. Raises Exception with a
// message that says what failed; the target file is then untouched.
void BackupDatabase(const QString &fileName);
// Replaces the open database with the backup in the file. A file that is not a sound backup of
// this register is refused before anything changes. Answers the safety copy of the replaced
// register (empty on SQL Server, whose server keeps its own).
QString RestoreDatabase(const QString &fileName);
// The exit-time backup by the stored plan, for `today`. Errors are shown with the
// information box and go no further.
void BackupByPlan(const QDate &today = QDate::currentDate());

// What the check of the open database found, each line naming the check that failed
// (integrity, shape, keyword index); empty when all is well.
QStringList CheckOpenDatabase();
// Checks a SQLite file opened read-only: its size against its page count, integrity and
// shape. Answers the problems found, empty when the file may be restored.
QStringList CheckSqliteFile(const QString &fileName);

// How long a backup or restore waits for another session's lock before it gives up
// (default 10 s); tests shorten it.
void SetLockTimeout(int milliseconds);

// The program that runs the PostgreSQL tools (pg_dump, pg_restore); tests point it elsewhere
// to see a missing program. Empty restores the default search of PATH.
void SetPgToolDir(const QString &dir);

} // namespace Backup
