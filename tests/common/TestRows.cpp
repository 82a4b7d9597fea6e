#include "TestRows.h"

#include "DataSet.h"
#include "Database.h"
#include "QuerySets.h"

#include <QStringList>

namespace TestRows {

void Row::Set(const char *column, const QVariant &value)
{
    const QString name = QLatin1String(column);
    for (auto &[c, v] : m_columns) {
        if (c == name) {
            v = value;
            return;
        }
    }
    m_columns.emplace_back(name, value);
}

int Row::Insert() const
{
    int id = m_id.toInt();
    if (m_id.isNull()) {
        // The tables never make up a key themselves.
        TRecordSet highest;
        highest.Open(QStringLiteral("select max(Id) from %1").arg(m_table));
        id = highest.DataSet()->Field(0)->AsInteger() + 1;
    }
    // Every name bracketed: the dialect quotes it for the engine, so "Note" needs no care.
    QStringList columns{QStringLiteral("[Id]")};
    QStringList values{QStringLiteral(":Id")};
    TDBParameters params{DBParam(QStringLiteral("Id"), id)};
    for (const auto &[column, value] : m_columns) {
        columns << QLatin1Char('[') + column + QLatin1Char(']');
        values << QLatin1Char(':') + column;
        params << DBParam(column, value);
    }
    Database->ExecSql(
        QStringLiteral("insert into %1(%2) values (%3)")
            .arg(m_table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
        params);
    return id;
}

} // namespace TestRows
