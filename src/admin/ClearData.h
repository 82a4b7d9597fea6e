#pragma once
// Emptying the tables of the personnel data kept beside the register, in one of two scopes,
// all or nothing. The register's own tables (categories, archives, lendings, operators,
// company, settings, reports, layouts, backup plan) are never touched.

#include <QStringList>

namespace ClearData {

enum class Scope {
    // Only the detail records.
    Detail,
    // The detail records, then the employee records and the departments.
    All,
};

// The statements of a scope, in the order they run.
QStringList Statements(Scope scope);

// Runs the statements of the scope in one transaction. When one fails the transaction is
// rolled back and the error (the engine's message with the statement) goes on; no table has
// then changed.
void Run(Scope scope);

} // namespace ClearData
