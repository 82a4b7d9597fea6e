#pragma once
// Keys are the highest stored key plus one. With several programs on one server database,
// reading that key and inserting the row that uses it must not interleave with another
// program doing the same, or both would pick one key and the second insert would fail. The
// pair therefore runs under a lock of its own per table, held until the transaction ends.

#include "Database.h"
#include "StatementText.h"

#include <functional>

namespace KeyLock {

// The tables whose keys are handed out under the lock; the value names the lock.
enum class Table { Archives = 1, Lends = 2, Catas = 3, Oplog = 4, DestroyBatches = 5, DestroyItems = 6 };

// Runs the steps with the table's lock held. On PostgreSQL the lock is a transaction-level
// advisory lock: when the caller has a transaction open, it is taken inside it and released
// at its end; otherwise the steps get a transaction of their own (committed when they answer
// true). Other engines run the steps as they stand: SQLite lets one writer in at a time, and
// the local file has one clerk.
inline bool Locked(TDatabase &db, Table table, const std::function<bool()> &steps)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return steps();
    const auto lockedSteps = [&] {
        // The first number keeps the program's locks apart from any other user of the server.
        db.ExecSql(
            QStringLiteral("select pg_advisory_xact_lock(:Space, :Key)"),
            {DBParam(QStringLiteral("Space"), 0x707a6172), DBParam(QStringLiteral("Key"), int(table))});
        return steps();
    };
    if (db.InTransaction())
        return lockedSteps();
    return StatementText::AllOrNothing(db, lockedSteps);
}

} // namespace KeyLock
