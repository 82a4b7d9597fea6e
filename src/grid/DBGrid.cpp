// The grid of the main windows: title clicks sort, the batch change of one field.

#include "DataGrids.h"

#include "GridParts.h"

#include "BatchUpdate.h"
#include "DataSetModel.h"
#include "Exceptions.h"
#include "FilterDialog.h"
#include "Prompter.h"
#include "Prompts.h"
#include "QuerySets.h"
#include "Settings.h"
#include "SortDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <set>

using namespace GridParts;

// ---- TpzDBGrid ----

TpzDBGrid::TpzDBGrid(QWidget *owner) : TpzGridBase(owner)
{
    m_header->MarkSource = this;
    m_header->setSectionsClickable(true);
    m_header->setFixedHeight(20);
    // The indicator rows are at least 16 px tall, otherwise the font height plus 2.
    m_indicator->setDefaultSectionSize(std::max(16, fontMetrics().height() + 2));
    SetRowSelect(true);
    setSelectionMode(ExtendedSelection);
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int column) { Guard([&] { TitleClick(column); }); });
}

void TpzDBGrid::SetLayoutId(int key)
{
    // Kept for SaveLayoutClick, which saves under this key when it is positive.
    m_layoutId = key;
    LoadLayout(key);
}

void TpzDBGrid::RebuildColumns()
{
    // Marks hold model column indexes, so they are dropped whenever the columns are rebuilt.
    m_marks.clear();
    BuildColumns(true);
}

void TpzDBGrid::RebuildForLayout(bool)
{
    RebuildColumns();
}

bool TpzDBGrid::CheckDataSet()
{
    // Checked in order; the first missing piece shows its message and returns false.
    if (!DataSource()) {
        ShowInfo(QStringLiteral("系统错误: 没有为DBGrid指定DataSource对象,请与作者联系!"));
        return false;
    }
    if (!DataSet()) {
        ShowInfo(QStringLiteral("系统错误: 没有为DBGrid.DataSource指定DataSet对象,请与作者联系!"));
        return false;
    }
    if (!DataSet()->Active()) {
        ShowInfo(QStringLiteral("系统提示: 请先打开数据再操作!"));
        return false;
    }
    return true;
}

void TpzDBGrid::SaveLayoutClick()
{
    RequireRight(RightColumnStyleSave);
    // Saves under the layout id when one is set, otherwise under Tag().
    SaveLayout(m_layoutId > 0 ? m_layoutId : Tag());
    ShowInfo(QStringLiteral("列样式保存成功."));
}

QList<TSortMark> TpzDBGrid::SortMarks() const
{
    QList<TSortMark> marks;
    TDataSet *dataSet = DataSet();
    // A mark whose column is no longer within FieldCount is skipped, as is every mark when there
    // is no data set.
    for (const auto &[column, descending] : m_marks)
        if (dataSet && column < dataSet->FieldCount())
            marks.append({dataSet->Field(column)->FieldName(), descending});
    return marks;
}

void TpzDBGrid::TitleClick(int modelColumn)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || modelColumn < 0 || modelColumn >= dataSet->FieldCount())
        return;
    // Calculated fields are never sorted on.
    if (dataSet->Field(modelColumn)->Calculated())
        return;
    int marked = -1;
    for (int i = 0; i < m_marks.size(); ++i)
        if (m_marks[i].first == modelColumn)
            marked = i;
    // Each click moves a column through three steps. A first click on column 3 appends it
    // ascending, a second makes it descending, and a third removes it. The order of m_marks is the
    // order of sort priority.
    if (marked < 0)
        m_marks.append({modelColumn, false});
    else if (!m_marks[marked].second)
        m_marks[marked].second = true;
    else
        m_marks.removeAt(marked);
    // The header is repainted so that the marks show.
    m_header->viewport()->update();
    dataSet->SetSort(SortTextFromMarks(SortMarks()));
}

void TpzDBGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    TDataSet *dataSet = DataSet();
    // The current column's position in Columns(), or -1 with no current cell. From -1, Right
    // starts its search at place 0.
    const int position = currentIndex().isValid() ? ColumnPosition(currentIndex().column()) : -1;
    const auto shownAt = [this](int place) {
        return place >= 0 && place < ColumnCount() && Columns()[place].Visible;
    };
    bool handled = true;
    switch (key) {
    case Qt::Key_Left:
        // Left and Right skip hidden columns. At either end the current column stays.
        if (position > 0)
            for (int place = position - 1; place >= 0; --place)
                if (shownAt(place)) {
                    SetCurrentColumn(place);
                    break;
                }
        break;
    case Qt::Key_Right:
        for (int place = position + 1; place < ColumnCount(); ++place)
            if (shownAt(place)) {
                SetCurrentColumn(place);
                break;
            }
        break;
    case Qt::Key_Up:
        // Up and Down move the data set's cursor rather than the view's.
        if (dataSet && dataSet->Active())
            Guard([&] { dataSet->Prior(); });
        break;
    case Qt::Key_Down:
        if (dataSet && dataSet->Active())
            Guard([&] { dataSet->Next(); });
        break;
    default:
        handled = false;
    }
    // OnKeyDown is emitted for every key, whether handled here or not.
    emit OnKeyDown(key, event->modifiers());
    if (handled)
        event->accept();
    else if (Editable())
        QTableView::keyPressEvent(event); // F2, typing into a cell, Tab to the next cell
    else
        event->ignore();
}

void TpzDBGrid::PopupButtonClick(QWidget *control)
{
    if (!control)
        return;
    // The menu opens just below the control.
    PopupMenuPz()->popup(control->mapToGlobal(QPoint(0, control->height())));
}

void TpzDBGrid::BatchUpdateClick()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet) {
        ShowInfo(QStringLiteral("没有指定数据集DataSet, 操作被取消."));
        return;
    }
    if (!m_batchProc) {
        ShowInfo(QStringLiteral("没有指定更新过程BatchProc, 操作被取消."));
        return;
    }
    TField *field = nullptr;
    QString value;
    // A cancelled or refused question leaves every row unchanged.
    if (!AskBatchValue(field, value))
        return;
    // Selected view rows are turned into physical rows, which are then compared with Bookmark()
    // during the walk, so the two share one numbering.
    std::set<int> selected;
    for (int row : SelectedRows())
        selected.insert(dataSet->PhysicalRow(row));
    const int bookmark = dataSet->Bookmark();
    dataSet->First();
    dataSet->DisableControls();
    // Cancels an unfinished edit, returns to the row the user was on, and re-enables the controls.
    // It runs on both the normal and the exception path.
    const auto restore = [&] {
        if (dataSet->State() != DataSetState::Browse)
            dataSet->Cancel();
        dataSet->GotoBookmark(bookmark);
        dataSet->EnableControls();
    };
    try {
        while (!dataSet->Eof()) {
            if (selected.count(dataSet->Bookmark())) {
                dataSet->Edit();
                // Each selected row: the old value is kept, the typed value is set and posted, and
                // then m_batchProc runs for that row.
                KeepBatchOldValue(field->Value());
                SetTypedValue(*field, value);
                dataSet->Post();
                m_batchProc();
            }
            dataSet->Next();
        }
    } catch (...) {
        restore();
        // A failure on any row rethrows after restoring. Rows posted before it keep their new
        // value.
        throw;
    }
    restore();
}
