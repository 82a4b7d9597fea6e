/*
 * Matches sheet column titles to target fields and appends each non-blank sheet row to the target
 * data set as one record. PresetMapping and SourceColumn pair fields with titles by name, ignoring
 * letter case. AppendRows turns the mapping into column indexes once. Then, for each row, it
 * appends a record, hands each mapped cell to the host's setter and posts the record. QuietTarget
 * wraps the whole pass, so bound controls are disabled until it ends and are re-enabled even when
 * it throws. The two public entry points differ only in whether the sheet gives back memory behind
 * the current row.
 */
#include "SheetImport.h"

#include "DataSet.h"
#include "Exceptions.h"

namespace Exchange {

namespace {

// Keeps the target's views quiet during the pass and puts them back in every case.
class QuietTarget
{
public:
    explicit QuietTarget(TDataSet &target) : m_target(target) { m_target.DisableControls(); }
    // A record left in insert or edit state, such as one open when EAbort escapes between Append
    // and Post, is cancelled before moving to the first record; any exception from this is
    // swallowed so that EnableControls is still reached.
    ~QuietTarget()
    {
        try {
            if (m_target.State() == DataSetState::Insert || m_target.State() == DataSetState::Edit)
                m_target.Cancel();
            if (m_target.Active())
                m_target.First();
        } catch (...) {
            // Restoring the views matters more than the cursor's position.
        }
        m_target.EnableControls();
    }
    QuietTarget(const QuietTarget &) = delete;
    QuietTarget &operator=(const QuietTarget &) = delete;

private:
    TDataSet &m_target;
};

} // namespace

// A linear scan, so duplicate titles resolve to the leftmost one; e.g. titles {"Name", "NAME"} and
// source "name" give 0.
int SourceColumn(const QStringList &titles, const QString &source)
{
    if (source.isEmpty())
        return -1;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles[i].compare(source, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QList<TFieldMapping> PresetMapping(const QList<TField *> &targets, const QStringList &titles)
{
    QList<TFieldMapping> mapping;
    for (TField *field : targets) {
        const int column = SourceColumn(titles, field->DisplayLabel());
        // The stored source is the sheet's own spelling of the title, not the field label, and
        // SourceColumn finds it again the same way.
        mapping.append({field, column < 0 ? QString() : titles[column]});
    }
    return mapping;
}

// An empty list counts as blank; values such as 0 or false never do.
bool IsBlankRow(const QVariantList &cells)
{
    for (const QVariant &cell : cells) {
        if (cell.isNull())
            continue;
        if (cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty())
            continue;
        return false;
    }
    return true;
}

namespace {

int AppendRows(const TSheet &sheet, TSheet *release, const QList<TFieldMapping> &mapping, TDataSet &target,
               const std::function<void(TField *, const QVariant &)> &setValue, const ProgressProc &progress)
{
    // Mapping rows with no target, or whose source matches no title, are dropped here, so the
    // per-row loop only reads cells.
    QList<QPair<TField *, int>> feeds;
    for (const TFieldMapping &row : mapping) {
        const int column = SourceColumn(sheet.Titles, row.Source);
        if (row.Target && column >= 0)
            feeds.append({row.Target, column});
    }

    // Declared before the loop so its destructor runs on every exit, including the EConvertError
    // and EAbort throws below.
    QuietTarget quiet(target);
    ProgressTicker ticker(progress);
    // Room for every row at once, and once the first rows tell how much text a row brings,
    // for their texts: the columns then never grow by copying themselves.
    const qint64 expected = qint64(target.RecordCount()) + sheet.RowCount();
    target.ReserveRows(expected);
    bool refined = false;
    int appended = 0;
    for (int row = 0; row < sheet.RowCount(); ++row) {
        ticker.Tick();
        // At row 0 nothing is released, because ReleaseRowsBefore ignores a row that is not above
        // what was already released.
        if (release && row % 4096 == 0)
            release->ReleaseRowsBefore(row);
        // `appended` stays at 1000 while the rows after it are blank, so the flag keeps this
        // second reservation from repeating.
        if (appended == 1000 && !refined) {
            refined = true;
            target.ReserveRows(expected);
        }
        // Blank rows still tick, so the progress counts sheet rows, not records.
        if (sheet.IsBlankRow(row))
            continue;
        target.Append();
        try {
            for (const auto &[field, column] : feeds)
                setValue(field, sheet.Cell(row, column));
            target.Post();
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &error) {
            // The record being built is dropped, so only records from earlier rows remain; the
            // message uses the sheet's own row number, not the loop index.
            target.Cancel();
            throw EConvertError(QStringLiteral("第 %1 行: %2").arg(sheet.SheetRow(row)).arg(error.Message()));
        }
        ++appended;
    }
    ticker.Finish();
    // Gives back the rest, up to the last row.
    if (release)
        release->ReleaseRowsBefore(sheet.RowCount());
    return appended;
}

} // namespace

int AppendSheetRows(const TSheet &sheet, const QList<TFieldMapping> &mapping, TDataSet &target,
                    const std::function<void(TField *, const QVariant &)> &setValue,
                    const ProgressProc &progress)
{
    return AppendRows(sheet, nullptr, mapping, target, setValue, progress);
}

int AppendSheetRowsReleasing(TSheet &sheet, const QList<TFieldMapping> &mapping, TDataSet &target,
                             const std::function<void(TField *, const QVariant &)> &setValue,
                             const ProgressProc &progress)
{
    return AppendRows(sheet, &sheet, mapping, target, setValue, progress);
}

} // namespace Exchange
