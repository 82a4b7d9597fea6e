/*
 * Presents a TDataSet as a Qt table model: rows are the visible rows at hand (LoadedCount) and
 * columns are the fields. The model caches its row and column counts and changes them only while
 * handling the data set's signals. Single-row inserts, removals, changes and appended portions
 * become the matching begin/end notifications, and any count that disagrees falls back to a full
 * reset. While a begin notice is open, m_changeAt and m_changeShift map model rows onto the
 * already changed data set. Edits pass through setData to an optional writer or to SetValueAt.
 */
#include "DataSetModel.h"

#include "Exceptions.h"
#include "Prompter.h"

TDataSetModel::TDataSetModel(TDataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    if (dataSet) {
        connect(dataSet, &TDataSet::DataReset, this, &TDataSetModel::Reset);
        connect(dataSet, &TDataSet::RowInserted, this, &TDataSetModel::OnRowInserted);
        connect(dataSet, &TDataSet::RowRemoved, this, &TDataSetModel::OnRowRemoved);
        connect(dataSet, &TDataSet::RowChanged, this, &TDataSetModel::OnRowChanged);
        connect(dataSet, &TDataSet::RowsAppended, this, &TDataSetModel::OnRowsAppended);
        connect(dataSet, &QObject::destroyed, this, &TDataSetModel::Reset);
    }
    // The cached count lets the model keep reporting the old rows until a signal is handled.
    m_rows = dataSet && dataSet->Active() ? dataSet->LoadedCount() : 0;
    m_columns = dataSet ? dataSet->FieldCount() : 0;
}

TField *TDataSetModel::FieldAt(int column) const
{
    if (!m_dataSet || column < 0 || column >= m_dataSet->FieldCount())
        return nullptr;
    return m_dataSet->Field(column);
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// Inside an open insert or removal notice, model rows at or past m_changeAt are shifted. After an
// insert at 3, model row 3 is data set row 4. After a removal at 3, model row 3 (the removed row)
// maps to -1 and model row 5 maps to 4.
int TDataSetModel::DataSetRow(int modelRow) const
{
    if (m_changeAt < 0 || modelRow < m_changeAt)
        return modelRow;
    if (m_changeShift > 0)
        return modelRow + 1;
    return modelRow == m_changeAt ? -1 : modelRow - 1;
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    // Bounds come from the cached counts, not the data set's current ones.
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return {};
    const TField *field = FieldAt(index.column());
    if (!field || !m_dataSet->Active())
        return {};
    const int row = DataSetRow(index.row());
    if (row < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->DisplayTextAt(row, index.column());
    case Qt::EditRole:
        // An editor starts from the text the cell shows; a text field from its whole value.
        if (m_editable)
            return field->IsText() ? QVariant(m_dataSet->ValueAt(row, index.column()).toString())
                                   : QVariant(m_dataSet->DisplayTextAt(row, index.column()));
        // A read-only model gives the stored value itself for the edit role.
        return m_dataSet->ValueAt(row, index.column());
    case Qt::TextAlignmentRole:
        if (field->Kind() == FieldKind::Integer || field->Kind() == FieldKind::LargeInt ||
            field->Kind() == FieldKind::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const TField *field = section < m_columns ? FieldAt(section) : nullptr;
        return field ? QVariant(field->DisplayLabel()) : QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Calculated fields are never editable, and nothing is editable unless m_editable is set.
    if (const TField *field = m_editable ? FieldAt(index.column()) : nullptr; field && !field->Calculated())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || role != Qt::EditRole || !index.isValid() || index.row() >= m_rows ||
        index.column() >= m_columns || !m_dataSet || !m_dataSet->Active())
        return false;
    const int row = DataSetRow(index.row());
    if (row < 0)
        return false;
    const QString text = value.toString();
    // Leaving an editor unchanged keeps the stored value (a date keeps its time of day).
    if (text == data(index, Qt::EditRole).toString())
        return false;
    const TField *field = FieldAt(index.column());
    return Guard([&] {
        // The writer, when set, gets the text first; answering true means it handled the edit.
        if (m_writer && m_writer(row, index.column(), text))
            return;
        try {
            // An empty text stores null.
            m_dataSet->SetValueAt(row, index.column(), text.isEmpty() ? QVariant() : QVariant(text));
        } catch (const EDatabaseError &) {
            // A storage error is reported as a conversion error naming the column's label and the
            // text.
            throw EConvertError(QStringLiteral("\"%1\" 不是有效的%2.").arg(text, field->DisplayLabel()));
        }
    });
}

void TDataSetModel::Reset()
{
    beginResetModel();
    m_changeAt = -1;
    m_rows = m_dataSet && m_dataSet->Active() ? m_dataSet->LoadedCount() : 0;
    m_columns = m_dataSet ? m_dataSet->FieldCount() : 0;
    endResetModel();
}

void TDataSetModel::OnRowInserted(int row)
{
    // The insert is applied only when it lies within the model and the data set grew by exactly
    // one row. With 10 model rows, LoadedCount must be 11; anything else resets.
    if (row < 0 || row > m_rows || m_rows + 1 != m_dataSet->LoadedCount()) {
        Reset();
        return;
    }
    m_changeAt = row;
    m_changeShift = 1;
    beginInsertRows(QModelIndex(), row, row);
    // The mapping is needed only while views react to beginInsertRows. Once the count grows, rows
    // map directly.
    m_changeAt = -1;
    ++m_rows;
    endInsertRows();
}

void TDataSetModel::OnRowRemoved(int row)
{
    if (row < 0 || row >= m_rows || m_rows - 1 != m_dataSet->LoadedCount()) {
        Reset();
        return;
    }
    m_changeAt = row;
    m_changeShift = -1;
    beginRemoveRows(QModelIndex(), row, row);
    m_changeAt = -1;
    --m_rows;
    endRemoveRows();
}

void TDataSetModel::OnRowChanged(int row)
{
    // Without columns, index(row, -1) would be invalid, so nothing is emitted.
    if (row < 0 || row >= m_rows || m_columns == 0)
        return;
    emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

void TDataSetModel::OnRowsAppended(int first, int last)
{
    // A portion must continue exactly where the model ends: with 500 model rows, rows 500 to 999
    // are accepted only when LoadedCount is 1000.
    if (first != m_rows || last < first || last + 1 != m_dataSet->LoadedCount()) {
        Reset();
        return;
    }
    beginInsertRows(QModelIndex(), first, last);
    m_rows = last + 1;
    endInsertRows();
}
