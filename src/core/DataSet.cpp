/*
 * Holds a table in memory by column and shows it through a view, a vector of storage row numbers
 * in display order, with a cursor that indexes that view. Fields are defined while the set is
 * closed; their index in the field list is also the column's index in the storage. Rows come from
 * OpenEmpty, from BeginLoad, LoadRow and EndLoad, or from a row source in portions that a
 * zero-interval timer keeps fetching. Edits go into a buffer and Post writes them to the storage.
 * Deleted rows are only flagged, so storage row numbers never shift. Most changes emit signals
 * unless the set is Quiet.
 */
#include "DataSet.h"

#include "DataSetFilter.h"
#include "DataSetStorage.h"
#include "Exceptions.h"

#include <QChar>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

using namespace DataSetValues;

// ---- data set: structure ----

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}

TDataSet::~TDataSet() = default;

// Names must be unique without regard to case. The new field's index is the field count before the
// push, so it equals its position in the list and its column in the storage. A negative size keeps
// the field's own default.
TField *TDataSet::AddField(FieldKind kind, const QString &name, int size)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("数据集已打开,不能执行此操作"));
    if (FindField(name))
        throw EDatabaseError(QStringLiteral("字段名 '%1' 重复").arg(name));
    std::unique_ptr<TField> field(new TField(this, kind, name, FieldCount()));
    if (size >= 0)
        field->m_size = size;
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

// The calculation receives the data set and a storage row number, not a view position. Loads and
// cell setters skip calculated columns.
TField *TDataSet::AddCalcField(FieldKind kind, const QString &name,
                               std::function<QVariant(const TDataSet &, int)> calc)
{
    TField *field = AddField(kind, name);
    field->m_calc = std::move(calc);
    return field;
}

// Sort keys and filter text are dropped too, because they refer to the fields that go.
void TDataSet::ClearFields()
{
    if (Active())
        throw EDatabaseError(QStringLiteral("数据集已打开,不能执行此操作"));
    m_fields.clear();
    m_sortText.clear();
    m_sortKeys.clear();
    m_filterText.clear();
}

// Linear search; returns null when the name is absent, while FieldByName throws instead.
TField *TDataSet::FindField(const QString &name) const
{
    for (const std::unique_ptr<TField> &field : m_fields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("找不到字段 '%1'").arg(name));
    return field;
}

// ---- data set: life ----

void TDataSet::OpenEmpty()
{
    // A set that is already open is closed first, which stops any running load. The storage is
    // built from the current field list, and the cursor starts at -1 with both ends reached.
    if (Active())
        Close();
    m_storage = std::make_unique<Storage>(m_fields);
    m_view.clear();
    m_buffer.clear();
    m_current = -1;
    m_eof = m_bof = true;
    SetState(DataSetState::Browse);
    NotifyReset();
}

void TDataSet::CreateDataSet()
{
    OpenEmpty();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // Read before the source and storage are dropped, so that LoadingChanged(false) follows the
    // reset only when a load was in progress.
    const bool wasLoading = Loading();
    if (m_pump)
        m_pump->stop();
    m_source.reset();
    m_storage.reset();
    m_view.clear();
    m_view.shrink_to_fit();
    m_buffer.clear();
    m_bufferChanged.clear();
    m_current = -1;
    m_insertAt = -1;
    m_eof = m_bof = true;
    m_sortText.clear();
    m_sortKeys.clear();
    m_filterText.clear();
    SetState(DataSetState::Inactive);
    NotifyReset();
    if (wasLoading)
        emit LoadingChanged(false);
}

void TDataSet::BeginLoad()
{
    OpenEmpty();
}

// `values` holds one entry per field, in field order; entries for calculated fields are ignored.
// The row stays out of the view until EndLoad rebuilds it.
void TDataSet::LoadRow(const QVariant *values)
{
    RequireActive();
    const quint32 row = m_storage->AddRow();
    for (size_t i = 0; i < m_storage->columns.size(); ++i) {
        Column &column = m_storage->columns[i];
        if (!column.calculated)
            m_storage->Store(column, row, values[i]);
    }
}

// The view is rebuilt from the loaded rows and the cursor goes to the first view row, or to -1
// when there is none.
void TDataSet::EndLoad()
{
    RequireActive();
    RebuildView();
    m_current = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    NotifyReset();
    if (!Quiet())
        emit CurrentChanged(m_current);
}

// Capped at the largest quint32. For text columns with rows already present: 100 rows using 2,000
// characters gives 20 per row, so reserving 1,000 rows asks for 20 × 1,000 × 1.05 + 64 = 21,064.
void TDataSet::ReserveRows(qint64 rows)
{
    RequireActive();
    if (rows <= 0)
        return;
    const size_t total = size_t(std::min<qint64>(rows, std::numeric_limits<quint32>::max()));
    Storage &storage = *m_storage;
    storage.deleted.reserve(total);
    m_view.reserve(total);
    for (Column &column : storage.columns) {
        if (column.calculated)
            continue;
        column.nulls.reserve(total);
        if (column.UsesInts())
            column.ints.reserve(total);
        else if (column.kind == FieldKind::Float)
            column.floats.reserve(total);
        else if (column.UsesText()) {
            column.offsets.reserve(total);
            column.lengths.reserve(total);
            // The rows at hand tell how much text a row brings; a little more is kept for
            // the rows that bring more.
            if (storage.rowCount > 0 && total > storage.rowCount) {
                const double perRow = double(column.arena.size()) / double(storage.rowCount);
                const double wanted = perRow * double(total) * 1.05 + 64;
                column.arena.reserve(size_t(std::min(wanted, double(std::numeric_limits<quint32>::max()))));
            }
        } else if (column.kind == FieldKind::Blob)
            column.blobs.reserve(total);
        else if (column.kind == FieldKind::Variant)
            column.variants.reserve(total);
    }
}

// Adds a storage row that is not in the view; the SetCell functions fill it.
quint32 TDataSet::NewRow()
{
    RequireActive();
    return m_storage->AddRow();
}

// Integer, LargeInt and Boolean values are written straight into the column. A Boolean stores 1
// for any nonzero value. An Integer outside int's range, such as 3,000,000,000, falls through to
// Store, and so does every other kind.
void TDataSet::SetCellInt(quint32 row, int fieldIndex, qint64 value)
{
    Column &column = m_storage->columns[size_t(fieldIndex)];
    if (column.calculated)
        return;
    switch (column.kind) {
    case FieldKind::Integer:
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            break; // the conversion below raises the range error
        column.ints[row] = value;
        column.nulls[row] = 0;
        return;
    case FieldKind::LargeInt:
        column.ints[row] = value;
        column.nulls[row] = 0;
        return;
    case FieldKind::Boolean:
        column.ints[row] = value != 0 ? 1 : 0;
        column.nulls[row] = 0;
        return;
    default:
        break;
    }
    m_storage->Store(column, row, QVariant(qlonglong(value)));
}

void TDataSet::SetCellFloat(quint32 row, int fieldIndex, double value)
{
    Column &column = m_storage->columns[size_t(fieldIndex)];
    if (column.calculated)
        return;
    if (column.kind == FieldKind::Float) {
        column.floats[row] = value;
        column.nulls[row] = 0;
        return;
    }
    m_storage->Store(column, row, QVariant(value));
}

void TDataSet::SetCellText(quint32 row, int fieldIndex, QStringView text)
{
    Column &column = m_storage->columns[size_t(fieldIndex)];
    if (column.calculated)
        return;
    if (column.UsesText()) {
        m_storage->StoreText(column, row, text);
        return;
    }
    m_storage->Store(column, row, text.toString());
}

// Fast path for the text forms "YYYY-MM-DD" (10 characters) and "YYYY-MM-DD HH:MM:SS" (19). It
// returns false without writing anything, for the caller to fall back on, when the column is not
// DateTime, the separators are wrong, a TwoDigits result is negative, or the date or time is out
// of range.
bool TDataSet::SetCellIsoDateTime(quint32 row, int fieldIndex, const char *text, qsizetype length)
{
    Column &column = m_storage->columns[size_t(fieldIndex)];
    if (column.calculated || column.kind != FieldKind::DateTime || (length != 10 && length != 19))
        return false;
    const int century = TwoDigits(text, 0);
    const int yearInCentury = TwoDigits(text, 2);
    const int month = TwoDigits(text, 5);
    const int day = TwoDigits(text, 8);
    if (century < 0 || yearInCentury < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-')
        return false;
    const QDate date(century * 100 + yearInCentury, month, day);
    if (!date.isValid())
        return false;
    qint64 msecsOfDay = 0;
    if (length == 19) {
        const int hour = TwoDigits(text, 11);
        const int minute = TwoDigits(text, 14);
        const int second = TwoDigits(text, 17);
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':' || hour < 0 || hour > 23 || minute < 0 ||
            minute > 59 || second < 0 || second > 59)
            return false;
        // For example 08:30:15 gives ((8 × 60 + 30) × 60 + 15) × 1000 = 30,615,000 ms.
        msecsOfDay = ((qint64(hour) * 60 + minute) * 60 + second) * 1000;
    }
    column.ints[row] = date.toJulianDay() * MsecsPerDay + msecsOfDay;
    column.nulls[row] = 0;
    return true;
}

void TDataSet::SetCellValue(quint32 row, int fieldIndex, const QVariant &value)
{
    Column &column = m_storage->columns[size_t(fieldIndex)];
    if (!column.calculated)
        m_storage->Store(column, row, value);
}

// First fetches until there are at least max(firstRows, 1) rows, each time asking only for those
// still missing. With firstRows 100, a first Fetch asks for 100; if it brings 60 and more remain,
// the next asks for 40. An exception closes the set through the scope guard. When the source runs
// dry, this ends as a normal EndLoad.
void TDataSet::LoadInPortions(std::unique_ptr<TRowSource> source, int firstRows)
{
    BeginLoad();
    bool more = true;
    {
        auto close = qScopeGuard([this] { Close(); });
        // At least one row, so that an open set that is still loading is never empty.
        while (more && (m_storage->rowCount == 0 || m_storage->rowCount < quint32(std::max(firstRows, 1))))
            more = source->Fetch(*this, std::max(1, firstRows - int(m_storage->rowCount)));
        // Sorted or filtered rows can only be shown once they are all there.
        const bool ordered = !m_sortKeys.empty() || (m_filtered && !m_filterText.trimmed().isEmpty());
        // A sorted or filtered set needs every row, so it fetches them all here in chunks of
        // 8,192.
        while (more && ordered)
            more = source->Fetch(*this, 8192);
        close.dismiss();
    }
    if (!more) {
        EndLoad();
        return;
    }
    // More rows remain. The view lists the storage rows in their loaded order, and that view is
    // not empty, because the first loop brought at least one row.
    m_source = std::move(source);
    m_view.clear();
    for (quint32 row = 0; row < m_storage->rowCount; ++row)
        m_view.push_back(row);
    m_current = 0;
    m_bof = true;
    m_eof = false;
    if (!m_pump) {
        m_pump = new QTimer(this);
        m_pump->setInterval(0);
        // Short portions keep the window answering while the rows arrive.
        connect(m_pump, &QTimer::timeout, this, [this] { FetchPortion(20); });
    }
    m_pump->start();
    NotifyReset();
    if (!Quiet())
        emit CurrentChanged(m_current);
    emit LoadingChanged(true);
}

// A negative budget means no time limit, with chunks of 16,384. Otherwise chunks of 2,048 are
// fetched until the budget has elapsed; a budget of 0 does exactly one fetch, since the loop tests
// only after fetching. An error closes the set and emits LoadFailed.
void TDataSet::FetchPortion(qint64 budgetMsecs)
{
    if (!m_source)
        return;
    const quint32 before = m_storage->rowCount;
    QElapsedTimer timer;
    timer.start();
    bool more = true;
    try {
        do
            more = m_source->Fetch(*this, budgetMsecs < 0 ? 16384 : 2048);
        while (more && (budgetMsecs < 0 || timer.elapsed() < budgetMsecs));
    } catch (const Exception &e) {
        LoadingError(e.Message());
        return;
    } catch (const std::exception &e) {
        LoadingError(QString::fromLocal8Bit(e.what()));
        return;
    }
    // New storage rows are appended to the view in order. With 500 rows already in the view and
    // 300 new ones, RowsAppended(500, 799) is emitted.
    const int first = int(m_view.size());
    for (quint32 row = before; row < m_storage->rowCount; ++row)
        m_view.push_back(row);
    if (int(m_view.size()) > first && !Quiet())
        emit RowsAppended(first, int(m_view.size()) - 1);
    if (!more)
        EndPortions();
}

// LoadingChanged(false) is emitted only when a source was still held, so a second call emits
// nothing.
void TDataSet::EndPortions()
{
    if (m_pump)
        m_pump->stop();
    if (!m_source)
        return;
    m_source.reset();
    emit LoadingChanged(false);
}

void TDataSet::LoadingError(const QString &message)
{
    Close();
    emit LoadFailed(message);
}

// Stops once the source is gone, either because it ran dry or because a load error closed the set.
void TDataSet::FinishLoading()
{
    while (m_source)
        FetchPortion(-1);
}

// Const for callers that only read, yet it may load rows, hence the const_cast.
void TDataSet::NeedAll() const
{
    if (m_source)
        const_cast<TDataSet *>(this)->FinishLoading();
}

// `row` is a view position. Each pass does a single fetch until the view reaches it or the load
// ends.
void TDataSet::NeedRows(int row) const
{
    while (m_source && row >= int(m_view.size()))
        const_cast<TDataSet *>(this)->FetchPortion(0);
}

// While loading, the source's estimate, but never fewer than the rows already in the view.
qint64 TDataSet::ExpectedCount() const
{
    if (!Active())
        return 0;
    if (m_source)
        return std::max<qint64>(m_source->Expected(), qint64(m_view.size()));
    return qint64(m_view.size());
}

// ---- data set: cursor ----

void TDataSet::RequireActive() const
{
    if (!Active())
        throw EDatabaseError(ClosedMessage());
}

int TDataSet::RecordCount() const
{
    RequireActive();
    NeedAll();
    // Checked again because a failed fetch during NeedAll closes the set through LoadingError.
    RequireActive();
    return int(m_view.size());
}

bool TDataSet::IsEmpty() const
{
    return !Active() || m_view.empty();
}

int TDataSet::RecNo() const
{
    return Active() ? m_current : -1;
}

// A pending edit is posted first; an out-of-range row is ignored without error.
void TDataSet::SetRecNo(int row)
{
    RequireActive();
    NeedRows(row);
    RequireActive();
    CheckBrowseMode();
    if (row < 0 || row >= int(m_view.size()))
        return;
    m_eof = m_bof = false;
    SetCurrent(row);
}

// Rows arrive in order, so the first row needs no further loading.
void TDataSet::First()
{
    RequireActive();
    CheckBrowseMode();
    m_bof = true;
    m_eof = m_view.empty();
    SetCurrent(m_view.empty() ? -1 : 0);
}

void TDataSet::Last()
{
    RequireActive();
    NeedAll();
    RequireActive();
    CheckBrowseMode();
    m_eof = true;
    m_bof = m_view.empty();
    SetCurrent(int(m_view.size()) - 1);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// A forward move first fetches enough rows to reach its target, capped at int's maximum.
// Overshooting clamps the cursor and sets the end flag: with 10 rows at position 8, MoveBy(5)
// targets 13, sets eof and stops at 9. A backward overshoot sets bof and stops at 0.
void TDataSet::MoveBy(int distance)
{
    RequireActive();
    CheckBrowseMode();
    if (distance == 0)
        return;
    if (distance > 0) {
        NeedRows(int(std::min<qint64>(qint64(m_current) + distance, std::numeric_limits<int>::max())));
        RequireActive();
    }
    const qint64 count = qint64(m_view.size());
    if (count == 0) {
        m_eof = m_bof = true;
        return;
    }
    qint64 target = qint64(m_current) + distance;
    if (distance > 0) {
        m_bof = false;
        m_eof = target >= count;
        target = std::min(target, count - 1);
    } else {
        m_eof = false;
        m_bof = target < 0;
        target = std::max<qint64>(target, 0);
    }
    SetCurrent(int(target));
}

// A closed set counts as being at both ends.
bool TDataSet::Eof() const
{
    return !Active() || m_eof;
}

bool TDataSet::Bof() const
{
    return !Active() || m_bof;
}

// The value is first converted to the field's kind, so it compares in the stored form. Calculated
// fields are compared through CompareVariants. The cursor moves to the first matching view row;
// with no match it stays where it was and false is returned.
bool TDataSet::Locate(const QString &fieldName, const QVariant &value)
{
    RequireActive();
    NeedAll();
    RequireActive();
    CheckBrowseMode();
    const TField *field = FieldByName(fieldName);
    const QVariant wanted = CoerceToKind(value, field->Kind(), CutSize(*field), field->FieldName());
    for (size_t row = 0; row < m_view.size(); ++row) {
        const quint32 physical = m_view[row];
        const bool match =
            field->Calculated()
                ? CompareVariants(PhysicalValue(int(physical), field->Index()), wanted) == 0
                : m_storage->CellEquals(m_storage->columns[size_t(field->Index())], physical, wanted);
        if (match) {
            m_eof = m_bof = false;
            SetCurrent(int(row));
            return true;
        }
    }
    return false;
}

// Returns a storage row number, which stays valid when rows are inserted or deleted around it or
// the view is reordered, unlike RecNo.
int TDataSet::Bookmark() const
{
    if (!Active() || m_current < 0)
        return -1;
    return int(m_view[size_t(m_current)]);
}

// A linear search of the view, so a row that is deleted or not in the view returns false.
bool TDataSet::GotoBookmark(int physicalRow)
{
    RequireActive();
    NeedAll();
    RequireActive();
    CheckBrowseMode();
    const auto found = std::find(m_view.begin(), m_view.end(), quint32(physicalRow));
    if (physicalRow < 0 || found == m_view.end())
        return false;
    m_eof = m_bof = false;
    SetCurrent(int(found - m_view.begin()));
    return true;
}

// Maps a view position to a storage row, or -1 when out of range; it loads no further rows.
int TDataSet::PhysicalRow(int row) const
{
    if (row < 0 || row >= int(m_view.size()))
        return -1;
    return int(m_view[size_t(row)]);
}

// CurrentChanged is emitted only when the position really changes.
void TDataSet::SetCurrent(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    if (!Quiet())
        emit CurrentChanged(row);
}

// ---- data set: editing ----

void TDataSet::SetState(DataSetState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (!Quiet())
        emit StateChanged();
}

// Any cursor move or new insert posts a pending edit first.
void TDataSet::CheckBrowseMode()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        Post();
}

// The buffer starts with every field null. `position` is the view position that Post will insert
// at.
void TDataSet::StartInsert(int position)
{
    m_buffer.assign(m_fields.size(), QVariant());
    m_bufferChanged.assign(m_fields.size(), false);
    m_insertAt = position;
    SetState(DataSetState::Insert);
}

// The new row goes after the last view row; Insert puts it before the current row, or at 0 when
// the view is empty.
void TDataSet::Append()
{
    RequireActive();
    NeedAll();
    RequireActive();
    CheckBrowseMode();
    StartInsert(int(m_view.size()));
}

void TDataSet::Insert()
{
    RequireActive();
    NeedAll();
    RequireActive();
    CheckBrowseMode();
    StartInsert(std::max(m_current, 0));
}

void TDataSet::Edit()
{
    RequireActive();
    NeedAll();
    RequireActive();
    // Already editing or inserting is a no-op, which keeps the buffered changes.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_current < 0)
        ThrowEmpty();
    const quint32 physical = m_view[size_t(m_current)];
    m_buffer.assign(m_fields.size(), QVariant());
    m_bufferChanged.assign(m_fields.size(), false);
    // The buffer starts from the stored values of the non-calculated fields; calculated ones stay
    // null.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_fields[i]->Calculated())
            m_buffer[i] = m_storage->Value(m_storage->columns[i], physical);
    SetState(DataSetState::Edit);
}

void TDataSet::Post()
{
    RequireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        ThrowNotEditing();
    // Listeners get the chance to write their pending values into the buffer before it is stored.
    UpdateRecord();
    if (m_state == DataSetState::Edit) {
        const quint32 physical = m_view[size_t(m_current)];
        // An edit stores only the fields marked as changed by SetCurrentValue.
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_bufferChanged[i])
                m_storage->Store(m_storage->columns[i], physical, m_buffer[i]);
        m_buffer.clear();
        SetState(DataSetState::Browse);
        if (!Quiet())
            emit RowChanged(m_current);
        return;
    }
    const quint32 physical = m_storage->AddRow();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_storage->Store(m_storage->columns[i], physical, m_buffer[i]);
    m_buffer.clear();
    // Clamped into the view's current range. For example, after Append on 5 rows, m_insertAt is 5
    // and the row becomes position 5, which is also the new cursor.
    const int position = std::clamp(m_insertAt, 0, int(m_view.size()));
    m_view.insert(m_view.begin() + position, physical);
    m_insertAt = -1;
    m_current = position;
    m_eof = m_bof = false;
    SetState(DataSetState::Browse);
    if (!Quiet()) {
        emit RowInserted(position);
        emit CurrentChanged(position);
    }
}

// Only the buffer goes; nothing has reached the storage, so a cancelled insert leaves no row
// behind.
void TDataSet::Cancel()
{
    RequireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_buffer.clear();
    m_bufferChanged.clear();
    m_insertAt = -1;
    SetState(DataSetState::Browse);
}

void TDataSet::Delete()
{
    RequireActive();
    NeedAll();
    RequireActive();
    // Deleting during an insert just drops the unsaved row.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_current < 0)
        ThrowEmpty();
    const int position = m_current;
    // The storage row is only flagged, so other rows keep their numbers and bookmarks. The cursor
    // keeps its position, or moves to the new last row: deleting position 2 of 3 rows leaves the
    // cursor at 1.
    m_storage->deleted[m_view[size_t(position)]] = 1;
    m_view.erase(m_view.begin() + position);
    if (m_view.empty()) {
        m_current = -1;
        m_eof = m_bof = true;
    } else {
        m_current = std::min(position, int(m_view.size()) - 1);
        m_eof = m_bof = false;
    }
    if (!Quiet()) {
        emit RowRemoved(position);
        emit CurrentChanged(m_current);
    }
}

void TDataSet::DeleteAll()
{
    RequireActive();
    NeedAll();
    RequireActive();
    Cancel();
    // Only rows in the view are flagged; storage rows not in the view stay as they were.
    for (const quint32 row : m_view)
        m_storage->deleted[row] = 1;
    m_view.clear();
    m_current = -1;
    m_eof = m_bof = true;
    NotifyReset();
    if (!Quiet())
        emit CurrentChanged(m_current);
}

// Only emits the request; the listeners do the copying.
void TDataSet::UpdateRecord()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (!Quiet())
        emit UpdateRecordRequested();
}

QVariant TDataSet::CurrentValue(int fieldIndex) const
{
    const TField &field = *m_fields[size_t(fieldIndex)];
    // While editing, stored fields read from the buffer. A calculated field has no value for a new
    // row, while during an edit it is computed from the stored row, not from the buffer.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (!field.Calculated())
            return m_buffer[size_t(fieldIndex)];
        if (m_state == DataSetState::Insert)
            return {};
    }
    if (!Active() || m_current < 0)
        return {};
    return PhysicalValue(int(m_view[size_t(m_current)]), fieldIndex);
}

void TDataSet::SetCurrentValue(int fieldIndex, const QVariant &value)
{
    RequireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        ThrowNotEditing();
    const TField &field = *m_fields[size_t(fieldIndex)];
    if (field.Calculated())
        throw EDatabaseError(QStringLiteral("字段 '%1' 不能修改").arg(field.FieldName()));
    // Converted to the field's kind and marked as changed, so that Post stores it.
    m_buffer[size_t(fieldIndex)] = CoerceToKind(value, field.Kind(), CutSize(field), field.FieldName());
    m_bufferChanged[size_t(fieldIndex)] = true;
    if (!Quiet())
        emit FieldChanged(fieldIndex);
}

// ---- data set: values by row ----

QVariant TDataSet::ValueAt(int row, int fieldIndex) const
{
    // A view position outside the loaded rows gives a null value; no further rows are fetched.
    if (!Active() || row < 0 || row >= int(m_view.size()))
        return {};
    return PhysicalValue(int(m_view[size_t(row)]), fieldIndex);
}

QString TDataSet::DisplayTextAt(int row, int fieldIndex) const
{
    if (!Active() || row < 0 || row >= int(m_view.size()))
        return {};
    const TField &field = *m_fields[size_t(fieldIndex)];
    // Text and date-time columns are read straight from the storage without building a QVariant. A
    // null result from NaiveDateTimeText falls back to the general formatting.
    if (field.IsText() && !field.Calculated()) {
        const Column &column = m_storage->columns[size_t(fieldIndex)];
        const quint32 physical = m_view[size_t(row)];
        return column.IsNull(physical) ? QString() : column.Text(physical).toString();
    }
    if (field.Kind() == FieldKind::DateTime && !field.Calculated()) {
        const Column &column = m_storage->columns[size_t(fieldIndex)];
        const quint32 physical = m_view[size_t(row)];
        if (column.IsNull(physical))
            return {};
        if (const QString text = NaiveDateTimeText(column.ints[physical]); !text.isNull())
            return text;
    }
    return DisplayTextOf(ValueAt(row, fieldIndex), field.Kind());
}

// Takes a storage row number. A calculated field is computed again on every call.
QVariant TDataSet::PhysicalValue(int physicalRow, int fieldIndex) const
{
    if (!Active() || physicalRow < 0 || quint32(physicalRow) >= m_storage->rowCount)
        return {};
    const TField &field = *m_fields[size_t(fieldIndex)];
    if (field.Calculated())
        return field.m_calc(*this, physicalRow);
    return m_storage->Value(m_storage->columns[size_t(fieldIndex)], quint32(physicalRow));
}

// Writes straight to the storage, bypassing the edit buffer and state, after the same conversion
// SetCurrentValue uses; RowChanged carries the view position.
void TDataSet::SetValueAt(int row, int fieldIndex, const QVariant &value)
{
    RequireActive();
    NeedAll();
    RequireActive();
    if (row < 0 || row >= int(m_view.size()))
        throw EDatabaseError(QStringLiteral("记录 %1 超出范围").arg(row));
    const TField &field = *m_fields[size_t(fieldIndex)];
    if (field.Calculated())
        throw EDatabaseError(QStringLiteral("字段 '%1' 不能修改").arg(field.FieldName()));
    const QVariant coerced = CoerceToKind(value, field.Kind(), CutSize(field), field.FieldName());
    m_storage->Store(m_storage->columns[size_t(fieldIndex)], m_view[size_t(row)], coerced);
    if (!Quiet())
        emit RowChanged(row);
}
