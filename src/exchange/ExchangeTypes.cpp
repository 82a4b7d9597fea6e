/*
 * Gives the exporters rows one at a time, from a list of text rows or from the shown texts of a
 * data set, plus the data set's header labels. It also counts exported rows and passes the count
 * to a progress callback every ProgressStep rows and once more at the end.
 */
#include "ExchangeTypes.h"

#include "DataSet.h"
#include "Exceptions.h"

#include <memory>

namespace Exchange {

RowSource RowsOf(const QList<QStringList> &rows)
{
    // Shared, so every copy of the returned function moves through the same rows.
    auto next = std::make_shared<qsizetype>(0);
    return [rows, next](QStringList &row) {
        if (*next >= rows.size())
            return false;
        row = rows[(*next)++];
        return true;
    };
}

RowSource DataSetRows(const TDataSet &dataSet, const QList<int> &fieldIndexes)
{
    auto next = std::make_shared<int>(0);
    const TDataSet *set = &dataSet;
    QList<int> sources;
    for (const int index : fieldIndexes) {
        const int source = dataSet.Field(index)->ExportSource();
        // A negative export source means the field exports its own column.
        sources << (source >= 0 ? source : index);
    }
    return [set, sources, next](QStringList &row) {
        // Checked on each call, so a closed data set simply ends the rows.
        if (!set->Active() || *next >= set->RecordCount())
            return false;
        row.clear();
        row.reserve(sources.size());
        for (const int index : sources)
            row << set->DisplayTextAt(*next, index);
        ++*next;
        return true;
    };
}

QStringList DataSetHeader(const TDataSet &dataSet, const QList<int> &fieldIndexes)
{
    QStringList header;
    for (const int index : fieldIndexes)
        header << dataSet.Field(index)->DisplayLabel();
    return header;
}

void ProgressTicker::Tick()
{
    ++m_done;
    if (m_done % ProgressStep == 0)
        Report();
}

void ProgressTicker::Finish()
{
    // Reports only what the last Tick left unreported: with a step of 100 and 250 rows, the
    // reports are 100, 200 and 250.
    if (m_reported != m_done)
        Report();
}

void ProgressTicker::Report()
{
    m_reported = m_done;
    // A callback that answers false calls Abort.
    if (m_progress && !m_progress(m_done))
        Abort();
}

} // namespace Exchange
