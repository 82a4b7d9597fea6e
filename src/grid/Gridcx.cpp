// The grid of the query windows: a layout key of its own and a batch change through the form.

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
#include <QScopeGuard>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <set>

using namespace GridParts;

// ---- TpzGridcx ----

TpzGridcx::TpzGridcx(QWidget *owner) : TpzGridBase(owner)
{
    // Both constructors run the same setup, so header clicks, cell signals and the popup menu are
    // wired the same way.
    Setup();
}

// With a parent, the grid becomes that widget's child and fills it through its layout; without
// one, the grid belongs to owner and the caller places it.
TpzGridcx::TpzGridcx(QWidget *owner, int layoutKey, TDataSet *dataSet, QWidget *parent)
    : TpzGridBase(parent ? parent : owner)
{
    Setup();
    if (parent) {
        // A parent without a layout gets a margin-free vertical one, so the grid fills it edge to
        // edge.
        if (!parent->layout()) {
            auto *fill = new QVBoxLayout(parent);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(this);
    }
    SetDataSet(dataSet);
    // The layout key is kept in the tag, so SaveLayoutClick later saves under the same key the
    // layout was loaded from.
    SetTag(layoutKey);
    LoadLayout(layoutKey);
}

void TpzGridcx::Setup()
{
    m_header->setSectionsClickable(true);
    // A title click orders the rows; it does not move the current record to the top row.
    disconnect(m_header, &QHeaderView::sectionPressed, this, nullptr);
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int column) { Guard([&] { TitleClick(column); }); });
    SetIndicatorVisible(false);
    setSelectionMode(SingleSelection);
    SetRowSelect(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The emitted field is null when no model is attached.
        emit OnCellClick(Model() ? Model()->FieldAt(index.column()) : nullptr);
    });
    PopupMenuPz()->ClearItems();
    FillPopupMenu();
}

void TpzGridcx::TitleClick(int modelColumn)
{
    TDataSet *dataSet = DataSet();
    // Nothing happens for a missing or closed data set, or for a column outside its fields.
    if (!dataSet || !dataSet->Active() || modelColumn < 0 || modelColumn >= dataSet->FieldCount())
        return;
    const TField *field = Model() ? Model()->FieldAt(modelColumn) : nullptr;
    // Calculated, memo and blob fields are never ordered by a title click.
    if (!field || field->Calculated() || field->Kind() == FieldKind::Memo || field->Kind() == FieldKind::Blob)
        return;
    const QString name = field->FieldName();
    const QString current = dataSet->Sort().trimmed();
    QString next;
    Qt::SortOrder order = Qt::AscendingOrder;
    // Clicks cycle one field's order. Unsorted, or sorted by another field, becomes "Name ASC"; a
    // bare "Name" or "Name ASC" becomes "Name DESC"; "Name DESC" becomes empty and drops the
    // order. With "Qty DESC", clicking Qty clears the sort and clicking Price sets "Price ASC".
    if (current.compare(name, Qt::CaseInsensitive) == 0 ||
        current.compare(name + QLatin1String(" ASC"), Qt::CaseInsensitive) == 0) {
        next = name + QLatin1String(" DESC");
        order = Qt::DescendingOrder;
    } else if (current.compare(name + QLatin1String(" DESC"), Qt::CaseInsensitive) != 0) {
        next = name + QLatin1String(" ASC");
    }
    dataSet->SetSort(next);
    // The header arrow is hidden once the order is cleared, so it never points at a column the
    // rows are no longer sorted by.
    m_header->setSortIndicatorShown(!next.isEmpty());
    if (!next.isEmpty())
        m_header->setSortIndicator(modelColumn, order);
}

int TpzGridcx::RowCount() const
{
    return Model() ? Model()->rowCount() : 0;
}

int TpzGridcx::SelectedCount() const
{
    return int(SelectedRows().size());
}

void TpzGridcx::RebuildColumns(bool shown)
{
    BuildColumns(shown);
}

void TpzGridcx::RebuildForLayout(bool emptyLayout)
{
    RebuildColumns(emptyLayout);
}

// Tells the user and returns false when there is no data set or it is closed; callers stop on
// false.
bool TpzGridcx::CheckDataSet()
{
    if (!DataSet()) {
        ShowInfo(QStringLiteral("系统错误: 没有为TpzGridcx.DataSource指定DataSet对象,请与作者联系!"));
        return false;
    }
    if (!DataSet()->Active()) {
        ShowInfo(QStringLiteral("系统提示: 请先打开数据再操作!"));
        return false;
    }
    return true;
}

void TpzGridcx::SaveLayoutClick()
{
    RequireRight(RightColumnStyleSave);
    if (SaveLayout(Tag()))
        ShowInfo(QStringLiteral("列样式保存成功."));
}

void TpzGridcx::BatchUpdateClick()
{
    if (!CheckDataSet())
        return;
    if (!m_batchProc) {
        ShowInfo(QStringLiteral("没有指定BatchUpdate更新过程, 操作被取消."));
        return;
    }
    TField *field = nullptr;
    QString value;
    if (!AskBatchValue(field, value))
        return;
    TDataSet *dataSet = DataSet();
    // Each selected row is made current, edited and posted on its own, and the update procedure
    // runs after each post.
    for (int row : SelectedRows()) {
        dataSet->SetRecNo(row);
        dataSet->Edit();
        // If setting the typed value throws, the guard cancels that row's edit. Once the value is
        // set, the guard is dismissed so Post works on the live edit.
        auto cancel = qScopeGuard([dataSet] { dataSet->Cancel(); });
        KeepBatchOldValue(field->Value());
        SetTypedValue(*field, value);
        cancel.dismiss();
        dataSet->Post();
        m_batchProc();
    }
}

void TpzGridcx::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    TpzGridBase::currentChanged(current, previous);
    // Changing row, or gaining or losing a current cell, raises OnSelectChanged; moving across one
    // row raises only OnFocusedItemChanged.
    if (current.row() != previous.row() || current.isValid() != previous.isValid())
        emit OnSelectChanged(current.isValid());
    if (current.column() != previous.column())
        emit OnFocusedItemChanged(this);
}

void TpzGridcx::mouseDoubleClickEvent(QMouseEvent *event)
{
    TpzGridBase::mouseDoubleClickEvent(event);
    emit OnDblClick(this);
    const QModelIndex focused = currentIndex();
    // The field is null without a model or a current cell.
    emit OnCellDblClick(Model() && focused.isValid() ? Model()->FieldAt(focused.column()) : nullptr);
}
