#pragma once
// A table model over a TDataSet: one row per visible record, one column per field (hidden
// fields included; grids hide their columns). Values are read from the data set on demand,
// never copied.

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

#include "DataSet.h"

class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The data set is not owned and may be destroyed first; the model then shows nothing.
    explicit TDataSetModel(TDataSet *dataSet, QObject *parent = nullptr);

    TDataSet *DataSet() const { return m_dataSet; }
    TField *FieldAt(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Whether cells take typed values (off unless a view asks). An edited cell is written
    // into the stored row as the field converts the text; an empty text clears it; a text
    // the field cannot take is refused with the conversion's message and changes nothing.
    bool Editable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }
    // Writes an edited cell instead (the visible row, the field's column, the typed text), for
    // a host whose fields take typed values its own way; its errors are shown the same way.
    // Answering false leaves the cell to the field's own conversion.
    using TCellWriter = std::function<bool(int row, int column, const QString &text)>;
    void SetCellWriter(TCellWriter writer) { m_writer = std::move(writer); }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void Reset();
    void OnRowInserted(int row);
    void OnRowRemoved(int row);
    void OnRowChanged(int row);
    void OnRowsAppended(int first, int last);
    int DataSetRow(int modelRow) const;

    QPointer<TDataSet> m_dataSet;
    bool m_editable = false;
    TCellWriter m_writer;
    int m_rows = 0;
    int m_columns = 0;
    // The data set signals a row change after making it, while the model must still answer
    // with the old rows until the change is announced: this maps the old rows onto the new.
    int m_changeAt = -1;
    int m_changeShift = 0;
};
