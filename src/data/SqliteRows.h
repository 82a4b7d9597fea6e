#pragma once
// A SELECT stepped with SQLite's own interface on the connection Qt's driver holds, its
// cells written straight into the data set's columns: no QVariant and no QString per cell.

#include "DataSet.h"

#include <QByteArray>
#include <QVariant>

#include <memory>

struct sqlite3;

// The rows of `statement` with its values bound, for the data set's declared fields;
// nullptr when the text holds several statements or a value the driver binds in a way of its
// own, which the caller then leaves to the driver. A statement that does not prepare, or a
// field the result lacks, raises EDatabaseError. `utf8` says the file keeps its text as UTF-8.
std::unique_ptr<TRowSource> SqliteRowSource(sqlite3 *db, const QByteArray &statement,
                                            const QVariantList &values, const TDataSet &dataSet, bool utf8,
                                            qint64 expected);
