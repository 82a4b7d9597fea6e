#pragma once
// Helpers shared by the domain's statement builders and writers; not part of the module's
// interface.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "Database.h"

#include <functional>

class TDataSet;

namespace StatementText {

// Formats a statement pattern the way the patterns are written: each "%s" or "%d" takes the
// next argument as it stands and "%%" gives "%". The pattern alone is scanned, so a "%" inside
// an argument never acts as a placeholder.
QString Format(QStringView pattern, const QStringList &args);

// Every clause of a search begins with " and "; the first one is turned into " where ".
QString WhereFromClauses(QString clauses);

// A condition value pasted between single quotes, with the quote doubled so that it stays
// inside the literal and NUL characters dropped.
QString Quoted(const QString &value);

// A text parameter of a writer: an unset text is stored as empty text, never as null, so that
// a column holds one kind of "nothing" and distinct lists show it once.
QVariant Text(const QString &value);

// Reads a statement on the connection into `rows` (one field per result column); answers
// the number of rows. A failure raises EDatabaseError.
int ReadRows(TDatabase &db, const QString &statement, const TDBParameters &params, TDataSet &rows);

// "select max(...)" on the connection, read as an integer (null counts as 0), plus 1.
int NextKey(TDatabase &db, const QString &maxStatement);

// The first column of every row of a "select distinct" into the list, in the order the
// database returns them (null reads as empty, and the empty entry appears once); answers the
// number of entries.
int DistinctValues(TDatabase &db, const QString &statement, QStringList &list);

// Runs the steps in one transaction: commits when they answer true, rolls back when they
// answer false. An error rolls back (when a transaction is open) and goes on to the caller.
bool AllOrNothing(TDatabase &db, const std::function<bool()> &steps);
// The same on the process-wide connection.
bool AllOrNothing(const std::function<bool()> &steps);

// Runs the steps inside the caller's transaction when one is open, else in one of their own.
bool Atomically(TDatabase &db, const std::function<bool()> &steps);

// Runs the steps in one transaction in which the stored row `Id` of `table` is locked
// against every other writer until the end: on PostgreSQL by "select ... for update" (waiting
// at most a few seconds for a clerk who holds it), on SQLite by the write lock the
// transaction takes at its start. What the steps read of the row is therefore what their
// write replaces. Inside a transaction of the caller's, the lock joins it.
bool WithRowLocked(TDatabase &db, const QString &table, int id, const std::function<bool()> &steps);

} // namespace StatementText
