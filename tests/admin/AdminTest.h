#pragma once
// Shared steps of the administration tests.

#include "QuerySets.h"

namespace AdminTest {

// The rows of a table, read straight from the database.
inline int Count(const QString &table)
{
    TRecordSet rows;
    rows.Open(QStringLiteral("select count(*) from %1").arg(table));
    rows.DataSet()->First();
    return rows.DataSet()->Field(0)->AsInteger();
}

} // namespace AdminTest
