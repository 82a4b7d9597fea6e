/*
 * Provides the common grid view over a data set: TDataSource holds the set, and TpzGridBase builds
 * a TDataSetModel for it and rebuilds whenever the source names another set. The view's current
 * row and the set's RecNo are kept equal in both directions, with m_syncing stopping each side
 * from echoing the other and m_removingRows keeping the view's own moves out of the set during
 * removals. The grid's own column list (field index, name, caption, width, shown flag) is pushed
 * onto the header by SyncHeader and read back from header resizes and moves. Layouts are stored
 * per key in the syscols table, and a popup menu plus actions run sorting, column picking,
 * filtering, batch updates and exports, most behind right checks.
 */
#include "DataGrids.h"

#include "GridParts.h"

#include "DataExporter.h"
#include "GridExport.h"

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

namespace GridParts {

void RequireRight(int rightNo)
{
    // Aborts when CurrentOperator is null; otherwise the operator's CheckRight decides.
    if (!CurrentOperator)
        Abort();
    CurrentOperator->CheckRight(rightNo, true);
}

void SetTypedValue(TField &field, const QString &text)
{
    try {
        field.SetAsString(text);
    } catch (const EDatabaseError &) {
        throw EConvertError(QStringLiteral("\"%1\" 不是有效的%2.").arg(text, field.DisplayLabel()));
    }
}

} // namespace GridParts

// ---- data source ----

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    // Setting the same set again emits nothing, so attached grids do not rebuild.
    if (m_dataSet == dataSet)
        return;
    m_dataSet = dataSet;
    emit DataSetChanged();
}

// ---- common grid ----

TpzGridBase::TpzGridBase(QWidget *owner)
    : QTableView(owner), m_header(new TGridHeader(this)), m_indicator(new TIndicatorHeader(this)),
      m_ownSource(new TDataSource(this)), m_popup(std::make_unique<TpzPopupMenu>())
{
    setHorizontalHeader(m_header);
    setVerticalHeader(m_indicator);
    m_header->setSectionsMovable(true);
    m_header->setHighlightSections(false);
    // The delegate asks CreamAt for each row's alternating background.
    setItemDelegate(new TGridDelegate(this, [this](int row) { return CreamAt(row); }));
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // Every row is as high as the next, so the view never measures rows one by one.
    m_indicator->setDefaultSectionSize(fontMetrics().height() + 6);
    m_indicator->setMinimumSectionSize(12);

    const auto makeAction = [this](const QString &caption, void (TpzGridBase::*command)()) {
        auto *action = new QAction(caption, this);
        // Each action runs its command inside Guard.
        connect(action, &QAction::triggered, this, [this, command] { Guard([&] { (this->*command)(); }); });
        return action;
    };
    m_actionExport = makeAction(QStringLiteral("导出"), &TpzGridBase::ExportClick);
    m_actionSort = makeAction(QStringLiteral("排序"), &TpzGridBase::SortClick);
    m_actionExport2Excel = makeAction(QStringLiteral("导出到Excel文档"), &TpzGridBase::SaveToExcelClick);
    m_actionExport2Html = makeAction(QStringLiteral("导出到Html网页文件"), &TpzGridBase::SaveToHtmlClick);
    m_actionColVisible = makeAction(QStringLiteral("列选择"), &TpzGridBase::PickColumnsClick);
    m_actionTableStyleSave = makeAction(QStringLiteral("保存表格样式"), &TpzGridBase::SaveLayoutClick);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(viewport()->mapToGlobal(pos)); });
    // Each time the menu opens, its items are re-enabled and the batch item shown or hidden.
    connect(m_popup.get(), &QMenu::aboutToShow, this, &TpzGridBase::UpdateExportCommands);
    connect(m_header, &QHeaderView::sectionResized, this, &TpzGridBase::OnSectionResized);
    // Header resizes and moves feed back into m_columns; SyncHeader's own changes are kept out
    // there by m_syncing.
    connect(m_header, &QHeaderView::sectionMoved, this, &TpzGridBase::OnSectionMoved);

    // The corner above the row numbers is a button of the view; it gets the indicator's title.
    for (QAbstractButton *button : findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
        m_corner = button;
        // The filter paints the corner itself; see eventFilter.
        button->installEventFilter(this);
    }
    // Each grid starts with its own source, so SetDataSet works before any other source is
    // attached.
    SetDataSource(m_ownSource);
    FillPopupMenu();
}

TpzGridBase::~TpzGridBase() = default;

void TpzGridBase::SetDataSource(TDataSource *source)
{
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source)
        connect(source, &TDataSource::DataSetChanged, this, &TpzGridBase::AttachModel);
    AttachModel();
}

TDataSet *TpzGridBase::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TpzGridBase::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSource)
        m_dataSource->SetDataSet(dataSet);
}

void TpzGridBase::SetEditable(bool editable, TDataSetModel::TCellWriter writer)
{
    // Kept on the grid so AttachModel hands them to every later model as well.
    m_editable = editable;
    m_cellWriter = std::move(writer);
    if (m_model) {
        m_model->SetEditable(editable);
        m_model->SetCellWriter(m_cellWriter);
    }
    setEditTriggers(editable ? DoubleClicked | EditKeyPressed | AnyKeyPressed : NoEditTriggers);
}

void TpzGridBase::AttachModel()
{
    TDataSet *dataSet = DataSet();
    // A repeated DataSetChanged for the already bound set keeps the model; a null set still gets a
    // model, so m_model is set after the first call.
    if (m_model && m_boundSet == dataSet)
        return;
    for (const QMetaObject::Connection &connection : m_setConnections)
        disconnect(connection);
    // Connections to the previous set are dropped first so its signals no longer reach this grid.
    m_setConnections.clear();
    m_boundSet = dataSet;

    QAbstractItemModel *oldModel = m_model;
    // setModel gives the view a new selection model, so the old one and the old model are deleted
    // later rather than at once.
    QItemSelectionModel *oldSelection = selectionModel();
    m_model = new TDataSetModel(dataSet, this);
    m_model->SetEditable(m_editable);
    m_model->SetCellWriter(m_cellWriter);
    // While a record is removed the data set has already chosen the record that follows as
    // current; the view and its selection model would move the current row on their own
    // while the rows shift, and that move must not reach the data set. Connected before the
    // view takes the model, so the flag is up before the view reacts, and cleared after.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_removingRows = true; });
    setModel(m_model);
    // Connected after setModel, so it runs after the view has handled the removal; the flag is
    // cleared before syncing so the data set's current record wins.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_removingRows = false;
        SyncCurrentFromDataSet();
    });
    if (oldSelection)
        oldSelection->deleteLater();
    if (oldModel)
        oldModel->deleteLater();
    // Columns are rebuilt from the new set; without one, the empty list makes SyncHeader hide
    // every section.
    m_columns.clear();
    if (dataSet) {
        // Connected after the model, so the model has taken the change when these run.
        m_setConnections << connect(dataSet, &TDataSet::DataReset, this, &TpzGridBase::OnDataReset)
                         << connect(dataSet, &TDataSet::CurrentChanged, this,
                                    [this] { SyncCurrentFromDataSet(); })
                         << connect(dataSet, &TDataSet::RowInserted, this, [this] { UpdateIndicatorWidth(); })
                         << connect(dataSet, &TDataSet::RowRemoved, this, [this] { UpdateIndicatorWidth(); })
                         // Row numbers grow as the rows of a long list arrive.
                         << connect(dataSet, &TDataSet::RowsAppended, this,
                                    [this] { UpdateIndicatorWidth(); });
        // All visible fields of the set become shown columns.
        BuildColumns(true);
    } else {
        SyncHeader();
    }
    UpdateIndicatorWidth();
    SyncCurrentFromDataSet();
}

void TpzGridBase::OnDataReset()
{
    // Fields may have been redeclared while the set was closed: columns follow them by name.
    if (TDataSet *dataSet = DataSet()) {
        // Walks backwards so removeAt does not skip an entry: with columns a, b, c and b gone,
        // removing index 1 still leaves index 0 to visit.
        for (int i = int(m_columns.size()) - 1; i >= 0; --i) {
            const TField *field = dataSet->FindField(m_columns[i].Name);
            if (field)
                m_columns[i].Field = field->Index();
            else
                m_columns.removeAt(i);
        }
    }
    SyncHeader();
    UpdateIndicatorWidth();
    SyncCurrentFromDataSet();
}

void TpzGridBase::UpdateIndicatorWidth()
{
    const int rows = m_model ? m_model->rowCount() : 0;
    // Sized for the digit count of the row total: 1234 rows give four digits, so the bold width of
    // "9999" plus 10, but never under 30; zero rows count as one digit.
    const int digits = int(QString::number(std::max(rows, 1)).size());
    QFont bold = m_indicator->font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(QString(digits, QLatin1Char('9')));
    const int width = std::max(30, text + 10);
    if (m_indicator->width() != width || m_indicator->minimumWidth() != width)
        m_indicator->setFixedWidth(width);
}

QModelIndex TpzGridBase::ModelIndexAt(int row, int preferredColumn) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    int column = preferredColumn;
    // A preferred column that is out of range or hidden falls back to the first shown column in
    // the grid's order; with none shown the index is invalid.
    if (column < 0 || column >= m_model->columnCount() || m_header->isSectionHidden(column)) {
        column = -1;
        for (const Column &c : m_columns)
            if (c.Visible) {
                column = c.Field;
                break;
            }
    }
    if (column < 0)
        return {};
    return m_model->index(row, column);
}

void TpzGridBase::SyncCurrentFromDataSet()
{
    TDataSet *dataSet = DataSet();
    // m_syncing stops this from running while currentChanged is pushing a row into the set, and
    // the other way round.
    if (!m_model || !dataSet || !dataSet->Active() || m_syncing)
        return;
    // Model rows and RecNo share one numbering; currentChanged compares them the same way.
    const int row = dataSet->RecNo();
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    const QModelIndex target = ModelIndexAt(row, current.column());
    m_syncing = true;
    if (target.isValid()) {
        // Where several records may be selected, the selection is the user's own: moving the
        // record pointer does not change it.
        const QItemSelectionModel::SelectionFlags flags =
            selectionMode() == ExtendedSelection ? QItemSelectionModel::NoUpdate
            : RowSelect() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                          : QItemSelectionModel::ClearAndSelect;
        selectionModel()->setCurrentIndex(target, flags);
        scrollTo(target);
    } else {
        // A row with no reachable cell, such as when no column is shown, leaves no current index.
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = false;
}

void TpzGridBase::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.row() != previous.row())
        m_indicator->viewport()->update();
    TDataSet *dataSet = DataSet();
    // Nothing reaches the set while it is the source of the change, while rows are being removed,
    // for an invalid index or inactive set, or when the row is already current.
    if (m_syncing || m_removingRows || !current.isValid() || !dataSet || !dataSet->Active() ||
        current.row() == dataSet->RecNo())
        return;
    m_syncing = true;
    // SetRecNo may throw, which Guard takes; m_syncing keeps the set's CurrentChanged from coming
    // back into SyncCurrentFromDataSet.
    Guard([&] { dataSet->SetRecNo(current.row()); });
    m_syncing = false;
}

bool TpzGridBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QPainter painter(m_corner);
        QStyleOptionHeader option;
        option.initFrom(m_corner);
        option.rect = m_corner->rect();
        option.text = QStringLiteral("NO");
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.orientation = Qt::Horizontal;
        style()->drawControl(QStyle::CE_Header, &option, &painter, m_corner);
        // Returning true keeps the button's own painting from drawing over the header look.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

bool TpzGridBase::CreamAt(int row) const
{
    if (!CreamRows())
        return false;
    // The colour belongs to the record: it follows the order the records were loaded in, so a
    // sort moves each record with its colour.
    const TDataSet *dataSet = DataSet();
    // With no active set the view row is used in place of the load order.
    const int loaded = dataSet && dataSet->Active() ? dataSet->PhysicalRow(row) : row;
    // Example: the record loaded third has physical row 2 and stays cream after any sort, while
    // the one loaded fourth stays plain; a negative physical row is never cream.
    return loaded >= 0 && loaded % 2 == 0;
}

bool TpzGridBase::IndicatorVisible() const
{
    return !m_indicator->isHidden();
}

void TpzGridBase::SetIndicatorVisible(bool visible)
{
    m_indicator->setVisible(visible);
}

void TpzGridBase::SetRowSelect(bool on)
{
    setSelectionBehavior(on ? SelectRows : SelectItems);
}

QList<int> TpzGridBase::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // Ranges can overlap or cover a row more than once across columns; the set keeps each row
    // once, in first-seen order: ranges over rows 2-4 and 3-5 give 2, 3, 4, 5.
    std::set<int> seen;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (seen.insert(row).second)
                rows.append(row);
    return rows;
}

// ---- columns ----

void TpzGridBase::BuildColumns(bool shown)
{
    m_columns.clear();
    if (TDataSet *dataSet = DataSet()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            const TField *field = dataSet->Field(i);
            // Fields marked not visible get no column, so picking columns cannot show them either.
            if (!field->Visible())
                continue;
            // A field without its own display width gets DefaultColumnWidth.
            const int width = field->DisplayWidth() > 0 ? field->DisplayWidth() : DefaultColumnWidth;
            m_columns.append({i, field->FieldName(), field->DisplayLabel(), width, shown});
        }
    }
    SyncHeader();
}

void TpzGridBase::SyncHeader()
{
    if (!m_model)
        return;
    // m_syncing keeps the resize and move signals raised below from writing back into m_columns.
    m_syncing = true;
    const int sections = m_model->columnCount();
    std::vector<bool> inGrid(size_t(std::max(sections, 0)), false);
    for (const Column &column : m_columns) {
        // Columns naming a field beyond the model's columns are skipped here and in the ordering
        // pass.
        if (column.Field < 0 || column.Field >= sections)
            continue;
        inGrid[size_t(column.Field)] = true;
        m_header->setSectionHidden(column.Field, !column.Visible);
        if (column.Visible)
            m_header->resizeSection(column.Field, column.Width);
    }
    // Model columns the grid does not list stay hidden.
    for (int i = 0; i < sections; ++i)
        if (!inGrid[size_t(i)])
            m_header->setSectionHidden(i, true);
    int place = 0;
    for (const Column &column : m_columns) {
        if (column.Field < 0 || column.Field >= sections)
            continue;
        const int from = m_header->visualIndex(column.Field);
        // Moves each listed section into the next visual slot: fields [3, 0] put section 3 first
        // and section 0 second, with unlisted sections after them.
        if (from != place)
            m_header->moveSection(from, place);
        ++place;
    }
    m_syncing = false;
    m_header->viewport()->update();
}

void TpzGridBase::OnSectionResized(int logical, int, int newSize)
{
    // A size of zero or less, as when a section is hidden, is not stored.
    if (m_syncing || newSize <= 0)
        return;
    for (Column &column : m_columns)
        if (column.Field == logical && column.Visible)
            column.Width = newSize;
}

void TpzGridBase::OnSectionMoved()
{
    if (m_syncing)
        return;
    // m_columns is reordered to match the header's visual order; the stable sort keeps equal
    // positions in their old order.
    std::stable_sort(m_columns.begin(), m_columns.end(), [this](const Column &a, const Column &b) {
        return m_header->visualIndex(a.Field) < m_header->visualIndex(b.Field);
    });
}

TGridColumns TpzGridBase::Columns() const
{
    TGridColumns columns;
    // Columns leave by field name, not index, so a saved list survives changes in field order.
    for (const Column &column : m_columns)
        columns.append({column.Name, column.Caption, column.Width, column.Visible});
    return columns;
}

void TpzGridBase::SetColumns(const TGridColumns &columns)
{
    QList<Column> result;
    TDataSet *dataSet = DataSet();
    for (const TGridColumn &column : columns) {
        const TField *field = dataSet ? dataSet->FindField(column.FieldName) : nullptr;
        // Names the current set does not know are dropped; an empty caption falls back to the
        // field's label.
        if (!field)
            continue;
        result.append({field->Index(), field->FieldName(),
                       column.Caption.isEmpty() ? field->DisplayLabel() : column.Caption, column.Width,
                       column.Visible});
    }
    m_columns = result;
    // Fields absent from the list end up hidden by SyncHeader.
    SyncHeader();
}

TField *TpzGridBase::ColumnField(int position) const
{
    TDataSet *dataSet = DataSet();
    // Position counts in the grid's column order, not the model's; a stored index past the set's
    // field count gives null.
    if (!dataSet || position < 0 || position >= m_columns.size())
        return nullptr;
    const int field = m_columns[position].Field;
    return field < dataSet->FieldCount() ? dataSet->Field(field) : nullptr;
}

int TpzGridBase::ColumnPosition(int modelColumn) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Field == modelColumn)
            return i;
    return -1;
}

void TpzGridBase::SetCurrentColumn(int position)
{
    if (position < 0 || position >= m_columns.size() || !m_model)
        return;
    // Keeps the current row, or row 0 when there is none; an empty model leaves the cursor alone.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (row >= m_model->rowCount())
        return;
    setCurrentIndex(m_model->index(row, m_columns[position].Field));
}

// ---- layout ----

void TpzGridBase::SetLayout(const QString &layout)
{
    // Columns are rebuilt first with the empty-layout flag; an empty layout stops there, otherwise
    // it is applied to a copy of the rebuilt columns and set back through SetColumns, which
    // resolves fields by name.
    RebuildForLayout(layout.isEmpty());
    if (layout.isEmpty())
        return;
    TGridColumns columns = Columns();
    ApplyLayout(columns, layout);
    SetColumns(columns);
}

bool TpzGridBase::LoadLayout(int key)
{
    const int rows = SharedRecordSet->Open(QStringLiteral("select F06 from syscols where F02=:KeyId"),
                                           {DBParam(QStringLiteral("KeyId"), key)});
    TDataSet *found = SharedRecordSet->DataSet();
    // With no row or an empty result the layout is empty, so SetLayout stops after rebuilding.
    const QString layout = rows > 0 && !found->IsEmpty() ? found->Field(0)->AsString() : QString();
    SetLayout(layout);
    return rows > 0;
}

bool TpzGridBase::SaveLayout(int key)
{
    const int rows = SharedRecordSet->Open(QStringLiteral("select 1 from syscols where F02=:Id"),
                                           {DBParam(QStringLiteral("Id"), key)});
    const QString layout = Layout();
    int changed = 0;
    // Exactly one existing row is updated; any other count inserts a new row.
    if (rows == 1)
        changed = Database->ExecSql(
            QStringLiteral("update syscols set F06=:Value where F02=:KeyId"),
            {DBParam(QStringLiteral("KeyId"), key), DBParam(QStringLiteral("Value"), layout)});
    else
        changed =
            Database->ExecSql(QStringLiteral("insert into syscols (F02,F06) values (:Id, :S)"),
                              {DBParam(QStringLiteral("S"), layout), DBParam(QStringLiteral("Id"), key)});
    // Success means exactly one row was changed.
    return changed == 1;
}

// ---- exports ----

void TpzGridBase::ExportToExcel()
{
    ExportGridToExcel(*this);
}

void TpzGridBase::ExportToHtml()
{
    ExportGridToHtml(*this);
}

void TpzGridBase::UpdateExportCommands()
{
    m_actionExport2Excel->setEnabled(true);
    m_actionExport2Html->setEnabled(true);
    m_actionExport->setEnabled(true);
    if (m_itemExcel)
        m_itemExcel->setEnabled(true);
    if (m_itemHtml)
        m_itemHtml->setEnabled(true);
    if (m_itemExport)
        m_itemExport->setEnabled(true);
    if (m_itemBatch)
        m_itemBatch->setVisible(HasBatchProc());
}

// ---- commands ----

void TpzGridBase::FillPopupMenu()
{
    TpzPopupMenu *menu = m_popup.get();
    menu->AddItem(QStringLiteral("排序"), false, [this] { SortClick(); });
    menu->AddItem(QStringLiteral("-"), false, nullptr);
    menu->AddItem(QStringLiteral("列选择"), false, [this] { PickColumnsClick(); });
    menu->AddItem(QStringLiteral("保存表格样式"), false, [this] { SaveLayoutClick(); });
    menu->AddItem(QStringLiteral("-"), false, nullptr);
    m_itemExcel = menu->AddItem(QStringLiteral("导出到Excel文档"), false, [this] { SaveToExcelClick(); });
    m_itemHtml = menu->AddItem(QStringLiteral("导出到Html网页文件"), false, [this] { SaveToHtmlClick(); });
    menu->AddItem(QStringLiteral("-"), false, nullptr);
    m_itemExport = menu->AddItem(QStringLiteral("导出..."), false, [this] { ExportClick(); });
    m_itemFilter = menu->AddItem(QStringLiteral("过滤..."), false, [this] { FilterClick(); });
    m_itemBatch = menu->AddItem(QStringLiteral("批量修改..."), false, [this] { BatchUpdateClick(); });
    UpdateExportCommands();
}

void TpzGridBase::SortClick()
{
    if (!CheckDataSet())
        return;
    TDataSet *dataSet = DataSet();
    TSortFrm dialog(this);
    dialog.LoadFields(*dataSet, true);
    dialog.SetSortString(dataSet->Sort());
    if (Prompter().ExecDialog(dialog) == QDialog::Accepted) {
        dataSet->SetSort(dialog.SortString());
        // The order is the dialog's now, no longer a title's.
        m_header->setSortIndicatorShown(false);
    }
}

void TpzGridBase::PickColumnsClick()
{
    RequireRight(RightColumnSelect);
    RColItems items;
    for (int i = 0; i < m_columns.size(); ++i)
        items.append({i, m_columns[i].Caption, m_columns[i].Visible});
    TxVisibleFrm dialog(items, this);
    if (Prompter().ExecDialog(dialog) != QDialog::Accepted)
        return;
    for (const RColItem &item : items)
        if (item.Position >= 0 && item.Position < m_columns.size())
            m_columns[item.Position].Visible = item.Visible;
    SyncHeader();
}

void TpzGridBase::SaveToExcelClick()
{
    RequireRight(RightDataExport);
    ExportToExcel();
}

void TpzGridBase::SaveToHtmlClick()
{
    RequireRight(RightDataExport);
    ExportToHtml();
}

void TpzGridBase::ExportClick()
{
    RequireRight(RightDataExport);
    TDataSet *dataSet = DataSet();
    // The wizard opens only on an active set; otherwise the command does nothing after the right
    // check.
    if (dataSet && dataSet->Active())
        ShowDataExporter(*dataSet, this);
}

bool TpzGridBase::AskBatchValue(TField *&field, QString &value)
{
    TBatchUpdateFrm dialog(this);
    for (int i = 0; i < m_columns.size(); ++i) {
        const TField *columnField = ColumnField(i);
        // Offered fields are shown and not calculated, and, when m_batchFields is non-empty, must
        // be listed there in any letter case.
        if (columnField && m_columns[i].Visible && !columnField->Calculated() &&
            (m_batchFields.isEmpty() ||
             m_batchFields.contains(columnField->FieldName(), Qt::CaseInsensitive)))
            dialog.AddItem(columnField->DisplayLabel(), columnField->FieldName());
    }
    // Cancelling returns false and leaves field and value untouched.
    if (dialog.ShowModal() != QDialog::Accepted)
        return false;
    // The chosen name is looked up again; a name the set does not know leaves field null and
    // m_batchField empty.
    field = DataSet()->FieldByName(dialog.ItemFieldName(dialog.ItemIndex()));
    m_batchField = field ? field->FieldName() : QString();
    value = dialog.Value();
    return true;
}

void TpzGridBase::FilterClick()
{
    if (!CheckDataSet())
        return;
    TFltrDlgFrm dialog(this);
    dialog.SetDataSet(DataSet());
    dialog.ShowModal();
}
