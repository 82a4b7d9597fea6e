#pragma once
// The delivered database: schema scripts for the three engines (every table the system reads
// or writes, the clear-data tables included, and the rows that must exist before the first
// start), and the first-start laying down of the database file and "cfg.ini".

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

class QSqlDatabase;

namespace Schema {

enum class Engine { SQLite, PostgreSQL, SqlServer };

// The script text of an engine (compiled into the program as a resource).
QString Script(Engine engine);
// The statements of a script, in order: comments dropped, split at ";" outside string
// literals, blank statements skipped.
QStringList Statements(const QString &script);
// Runs every statement of the engine's script on an open connection. A failing statement
// raises EDatabaseError with the engine's message, "\r\n" and the statement.
void RunScript(QSqlDatabase &db, Engine engine);
// Runs the engine's script on an open connection in one transaction, so that an empty server
// database gets every table or, when a statement fails, none. Raises EDatabaseError.
void CreateTables(QSqlDatabase &db, Engine engine);

// Every table of the database, and the twenty tables only the clear-data window empties.
QStringList TableNames();
QStringList ClearDataTables();
// The tables the program itself reads and writes: every table but the clear-data ones.
QStringList OwnTableNames();
// The tables added beside the stored ones (the operation log, the document digests): in the
// delivered scripts, but a register laid down before them lacks them until the program
// connects to it. They are not among OwnTableNames: their absence does not make a database
// someone else's.
QStringList AddedTables();
// The statements of an engine's script that lay down the given added tables and their indexes.
QStringList AddedTableStatements(Engine engine, const QStringList &tables);
// The columns added to stored tables (table, column), in the delivered scripts, which a
// register laid down before them lacks until the program connects to it; whether a column is
// one of them; the statement that adds one, declared as the engine's script declares it.
QList<std::pair<QString, QString>> AddedColumns();
bool IsAddedColumn(const QString &table, const QString &column);
// SQLite: the full-text index of the documents' text (table doctext) with the keyword index's
// tokenizer, and the triggers that keep it; laid down with doctext, and on a register that has
// the table without it.
QStringList DocTextIndexStatements();
// The indexes added on the stored tables (the appraisal list's), laid down where missing.
QStringList AddedIndexes();
QString AddColumnStatement(Engine engine, const QString &table, const QString &column);
// The statements that give an open connection the added tables and columns it lacks.
QStringList MissingAdditionStatements(const QSqlDatabase &db, Engine engine);
// Lays down, in one transaction, the added tables and columns an open connection lacks.
// Raises EDatabaseError when the database refuses them.
void EnsureAddedTables(QSqlDatabase &db, Engine engine);
// The tables the program itself reads and writes (all but the clear-data ones) that an open
// connection cannot read: a database without them is not this system's register.
QStringList MissingTables(const QSqlDatabase &db);

// How many characters a text column of the delivered server database holds (the same on
// every server engine; the local file would take any length, but a register must stay
// movable to a server): 0 for a column without a limit or one that is not text.
int ColumnLimit(const QString &table, const QString &column);

// Registers laid down on PostgreSQL before document sizes were 64-bit keep archives.Filebyte
// as a 32-bit integer, which cannot take a document of 2 GiB or more. Whether the database
// holds the narrow column, and the statement that widens it.
bool DocumentSizesNarrow(const QSqlDatabase &db);
QString WidenDocumentSizes();

// The keyword index of the archives (see TDatabase::KeywordIndexReady).
enum class KeywordIndex { Missing, Ready, NotApplicable };
// Whether the open database has the index; NotApplicable without an archives table or on
// SQL Server.
KeywordIndex KeywordIndexState(const QSqlDatabase &db, Engine engine);
// The statements that lay the index down; on SQLite the table is left empty, and with
// `replace` a half-built one is dropped first.
QStringList KeywordIndexStatements(Engine engine, bool replace);
// SQLite: the index's table as earlier versions made it, which a register keeps (and its check
// accepts) until its first connection lays the index down anew.
QStringList EarlierKeywordIndexTables();
// SQLite: enters in the index the archives whose Id lies after the first parameter and up to
// the second, which it does not hold yet; then marks it built up to that second parameter
// (the one parameter of the second statement), so that the triggers keep those rows.
QStringList KeywordIndexFill();
// SQLite: marks the index complete (the triggers keep every row from now on).
QStringList KeywordIndexDone();
// SQLite, for a copy that replaces every archive in one transaction: empties the complete
// index and stops the triggers (Suspend), then builds it from the archives in one pass and
// lets the triggers keep every row again (Resume).
QStringList KeywordIndexSuspend();
QStringList KeywordIndexResume();

// Creates the delivered SQLite database at `path` (which must not exist), readable and
// writable by its owner only. It is built under another name in the same directory and takes
// its own name in one step when complete, so `path` either does not exist or holds the whole
// database. Raises EDatabaseError or EFileError; a half-made file is removed.
void CreateDeliveredDatabase(const QString &path);
// The bytes of the delivered "cfg.ini": the local file kind with the default connection.
QByteArray DeliveredConfig();
// File name of the default local database ("pzarc.db").
QString DefaultDatabaseFileName();
// First start, told by the data directory having no "cfg.ini": lays down the default
// database when it is missing, then "cfg.ini" (owner-only), each complete or not at all.
// With "cfg.ini" present nothing is done, even when the default database is missing. Answers
// true when "cfg.ini" was laid down.
bool EnsureDeliveredFiles();

} // namespace Schema
