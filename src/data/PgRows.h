#pragma once
// A SELECT on PostgreSQL read a portion at a time through a cursor, with libpq itself on the
// connection Qt's driver holds: the cells of each FETCH go from the server's text straight
// into the data set's columns, without a QVariant or a QString per cell.

#include "DataSet.h"

#include <QSqlDatabase>

#include <memory>

// The rows of the cursor `cursor`, declared in a transaction of its own on `db`; the source
// closes the cursor and ends that transaction with the last row (or, when it goes before,
// rolls it back). Null when the driver gives no libpq connection.
std::unique_ptr<TRowSource> PgCursorSource(QSqlDatabase db, const QString &cursor, const TDataSet &dataSet,
                                           qint64 expected);
