/*
 * Builds the delete statements for a clearing scope and runs them in one transaction, with a log
 * entry that holds the scope and a result per table. Run takes its statements from Statements in
 * their order, then writes the log entry inside the same transaction before committing.
 */
#include "ClearData.h"

#include "Database.h"
#include "Exceptions.h"
#include "OperationLog.h"

namespace ClearData {

QStringList Statements(Scope scope)
{
    static const char *const detail[] = {
        "gz_accountemp", "certificates", "tests",    "Zpapply", "Zpjobs",   "Trains",   "TrainCourses",
        "TrainOrgans",   "contracts",    "postmove", "rewards", "vacation", "emptrials"};
    static const char *const employees[] = {"empback",   "empjout",  "empjoin",   "photo",
                                            "empimages", "employee", "department"};
    QStringList statements;
    for (const char *table : detail)
        statements << QStringLiteral("delete from ") + QLatin1String(table);
    // Detail yields the 13 detail statements; All appends the 7 employee ones after them, 20 in
    // all, ending with department.
    if (scope == Scope::All) {
        for (const char *table : employees)
            statements << QStringLiteral("delete from ") + QLatin1String(table);
    }
    return statements;
}

void Run(Scope scope)
{
    Database->BeginTrans();
    try {
        QJsonObject counts;
        for (const QString &statement : Statements(scope)) {
            // Field 2 of "delete from employee" split at spaces is "employee", the table's name.
            const QString table = statement.section(QLatin1Char(' '), 2);
            // Each table's ExecSql result becomes its entry under Rows in the log.
            counts.insert(table, Database->ExecSql(statement));
        }
        // The log itself is never among the tables cleared.
        OperationLog::Write(*Database,
                            {OperationLog::Cleared,
                             {},
                             {},
                             {},
                             {},
                             {},
                             {{QStringLiteral("Scope"), scope == Scope::All ? QStringLiteral("所有数据")
                                                                            : QStringLiteral("仅明细数据")},
                              {QStringLiteral("Rows"), counts}}});
        Database->CommitTrans();
    } catch (...) {
        // A failed commit may already have ended the transaction; the rollback's own failure
        // must not hide the error that matters.
        if (Database->InTransaction()) {
            try {
                Database->RollbackTrans();
            } catch (const Exception &) {
            }
        }
        // The caller sees the original error, never the rollback's.
        throw;
    }
}

} // namespace ClearData
