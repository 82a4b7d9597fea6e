/*
 * The import wizard: it reads a spreadsheet sheet, previews it, pairs the host's target fields
 * with sheet columns, builds the target records and has the host save them, over four stacked
 * pages. A TWorkbookReader reads a sheet into m_sheet, FillPreview copies its texts into m_preview
 * for grdSource1, BuildMappingClick fills MappingEditor from the host's fields, ImportClick
 * appends the sheet rows to the review grid's data set through the SetValue hook, and SaveClick
 * passes them to the Save hook. All host work goes through m_hooks. During long work BusyScope
 * disables the current page except its cancel button, and Progress pumps events and reports the
 * m_cancel flag that CanClose raises.
 */
#include "DataImport.h"

#include "ArchiveImporter.h"
#include "DataGrids.h"
#include "DataSet.h"
#include "Exceptions.h"
#include "FormLayout.h"
#include "Prompter.h"
#include "Prompts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>

#include <algorithm>

#include <set>

namespace {

// Display width of each preview field, so every sheet column starts equally wide.
constexpr int PreviewColumnWidth = 80;
// Width of each review column; the remark column gets at least this much.
constexpr int ReviewColumnWidth = 100;

QLabel *Heading(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *Wrapped(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The hourglass for the length of a scope.
class WaitCursor
{
public:
    // The override cursor is a stack: each scope pushes one cursor and pops exactly one, so nested
    // scopes restore correctly.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Copies are barred: a copy would pop the cursor stack a second time.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// What the two columns of the mapping mean, beside it.
Form::Column Explanation()
{
    return Form::Column{
        Heading(QStringLiteral("目标字段")),
        Wrapped(QStringLiteral("是指本系统中该资料的项目名称(中文)")),
        Form::Space(8),
        Heading(QStringLiteral("源字段")),
        Wrapped(QStringLiteral("是指源文件中各列的标题名称")),
        Form::Space(8),
        Wrapped(QStringLiteral("请从源字段列表中选择相应的项目来匹配目标字段")),
        Wrapped(QStringLiteral("若没有对应的源字段,则将该源字段设为空白即可")),
        Wrapped(QStringLiteral("但是有些目标字段是必须的")),
        Form::Stretch(),
    };
}

} // namespace

// Marks the wizard busy for the length of a long step and clears any earlier stop request, so an
// old cancel never stops new work. Members are built before the body runs, so the hourglass shows
// before controls are disabled. Only controls that were enabled, and are not cancel buttons,
// windows or progress bars, are disabled; the destructor re-enables just those, so a control
// already disabled stays disabled.
class TDataImportFrm::BusyScope
{
public:
    explicit BusyScope(TDataImportFrm &wizard) : m_wizard(wizard)
    {
        m_wizard.m_busy = true;
        m_wizard.m_cancel = false;
        const QList<QPushButton *> cancels{m_wizard.btnCancel1, m_wizard.btnCancel2, m_wizard.btnCancel3,
                                           m_wizard.btnCancel4};
        for (QWidget *control : m_wizard.Pages->currentWidget()->findChildren<QWidget *>()) {
            if (control->isEnabled() && !cancels.contains(control) && !control->isWindow() &&
                !qobject_cast<QProgressBar *>(control)) {
                control->setEnabled(false);
                m_disabled << control;
            }
        }
    }
    ~BusyScope()
    {
        for (const QPointer<QWidget> &control : m_disabled)
            if (control)
                control->setEnabled(true);
        // Cleared only after the controls come back, so CanClose treats the whole scope as busy.
        m_wizard.m_busy = false;
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    TDataImportFrm &m_wizard;
    // Guarded pointers, because a control on the page may be deleted while the work runs.
    QList<QPointer<QWidget>> m_disabled;
    const WaitCursor m_wait;
};

// The controls must exist before AddPages places them on pages, and the signals are connected
// last, once every control is made. The preview data set is a child of the wizard.
TDataImportFrm::TDataImportFrm(QWidget *owner) : TaFrm(owner), m_preview(new TDataSet(this))
{
    setObjectName(QStringLiteral("DataImportFrm"));
    setWindowTitle(QStringLiteral("导入"));
    Pages = Form::Named(new QStackedWidget(this), QStringLiteral("Pages"));
    Form::Column{Pages}.Margins(10).AttachTo(this);
    MakeControls();
    MakeReviewGrid();

    AddPages();
    // Step 0 also closes the preview, so the wizard starts holding no sheet data.
    ShowStep(0);
    Form::SetInitialSize(this, 700, 500);
    // The designed size is more than a small or strongly scaled screen has room for; each
    // step's layout needs less.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(FitToScreen(size(), minimumSizeHint(), screen->availableGeometry().size()));
    Connect();
}

// The wizard's four steps, one page each.
void TDataImportFrm::AddPages()
{
    // Pages are added in call order, so page index 0 to 3 is the step number that ShowStep and
    // Step use.
    const auto addPage = [this](const char *name, const Form::Layout &layout) {
        auto *page = Form::Named(new QWidget, QLatin1String(name));
        Pages->addWidget(page);
        layout.AttachTo(page)->setContentsMargins(0, 0, 0, 0);
    };
    using Form::Space;
    using Form::Stretched;
    addPage("pnlStep1",
            Form::Column{
                Heading(QStringLiteral("欢迎使用数据导入向导。")),
                Space(12),
                Form::Caption(QStringLiteral("您可以参照此 Excel 模版来制作源文件"), edtTemplate1),
                Form::Row{Stretched(edtTemplate1), btnOpenTemplate1},
                Space(12),
                Form::Caption(QStringLiteral("请选择将要导入的 Excel 文件"), edtFile1),
                Form::Row{Stretched(edtFile1), btnBrowse1},
                Form::Stretch(),
                pbRead1,
                Form::Bevel(),
                Form::ButtonRow({}, {btnNext1, btnCancel1}),
            });
    addPage("pnlStep2", Form::Column{
                            Form::Row{Form::Caption(QStringLiteral("请选择一个表名："), cbSheets1), cbSheets1,
                                      Form::Stretch()},
                            Stretched(grdSource1),
                            "提示：以上是将要导入的数据，请检查是否有误。",
                            Form::Bevel(),
                            Form::ButtonRow({}, {btnPrior2, btnNext2, btnCancel2}),
                        });
    addPage("pnlStep3", Form::Column{
                            Heading(QStringLiteral("指定对应关系")),
                            Stretched(Form::Row{Stretched(MappingEditor, 3), Stretched(Explanation(), 2)}),
                            pbImport1,
                            Form::Bevel(),
                            Form::ButtonRow({}, {btnPrior3, btnNext3, btnCancel3}),
                        });
    addPage("pnlStep4", Form::Column{
                            Heading(QStringLiteral("确认导入以下数据:")),
                            Stretched(grdRows1),
                            pbSave1,
                            Form::Bevel(),
                            Form::ButtonRow({}, {btnPrior4, btnOk4, btnCancel4}),
                        });
}

// Caps the size to the available area minus a frame allowance, then raises it to the least size;
// the least size wins over the screen. Example: 700x500 on a 640x480 area becomes 624x432, and
// with a least size of 600x450 it ends at 624x450.
QSize FitToScreen(QSize size, QSize least, QSize available)
{
    if (available.isValid()) {
        // Room for the title bar and the frame the window manager adds.
        const QSize frame(16, 48);
        size = size.boundedTo(available - frame);
    }
    return size.expandedTo(least);
}

void TDataImportFrm::MakeControls()
{
    edtTemplate1 = Form::Named(new QLineEdit, QStringLiteral("edtTemplate1"));
    edtTemplate1->setReadOnly(true);
    btnOpenTemplate1 = Form::Button(QStringLiteral("打开"), QStringLiteral("btnOpenTemplate1"));
    edtFile1 = Form::Named(new QLineEdit, QStringLiteral("edtFile1"));
    btnBrowse1 = Form::Button(QStringLiteral("..."), QStringLiteral("btnBrowse1"));
    btnNext1 = Form::Button(QStringLiteral("下一步"), QStringLiteral("btnNext1"));
    btnCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel1"));
    pbRead1 = Form::Named(new QProgressBar, QStringLiteral("pbRead1"));
    pbRead1->setRange(0, 100);
    pbRead1->setVisible(false);

    cbSheets1 = Form::Named(new QComboBox, QStringLiteral("cbSheets1"));
    cbSheets1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grdSource1 = Form::Named(new TpzDBGrid, QStringLiteral("grdSource1"));
    grdSource1->SetDataSet(m_preview);
    btnPrior2 = Form::Button(QStringLiteral("上一步(&P)"), QStringLiteral("btnPrior2"));
    btnNext2 = Form::Button(QStringLiteral("下一步(&N)"), QStringLiteral("btnNext2"));
    btnCancel2 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel2"));

    MappingEditor = Form::Named(new QTableWidget(0, 2), QStringLiteral("MappingEditor"));
    MappingEditor->setHorizontalHeaderLabels({QStringLiteral("目标字段"), QStringLiteral("源字段")});
    MappingEditor->setColumnWidth(0, 150);
    MappingEditor->setColumnWidth(1, 165);
    MappingEditor->horizontalHeader()->setStretchLastSection(true);
    MappingEditor->verticalHeader()->setVisible(false);
    MappingEditor->setSelectionMode(QAbstractItemView::SingleSelection);
    MappingEditor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pbImport1 = Form::Named(new QProgressBar, QStringLiteral("pbImport1"));
    pbImport1->setValue(0);
    btnPrior3 = Form::Button(QStringLiteral("上一步"), QStringLiteral("btnPrior3"));
    btnNext3 = Form::Button(QStringLiteral("下一步"), QStringLiteral("btnNext3"));
    btnCancel3 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel3"));

    pbSave1 = Form::Named(new QProgressBar, QStringLiteral("pbSave1"));
    pbSave1->setVisible(false);
    btnPrior4 = Form::Button(QStringLiteral("上一步"), QStringLiteral("btnPrior4"));
    btnOk4 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnOk4"));
    btnCancel4 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel4"));
}

void TDataImportFrm::MakeReviewGrid()
{
    grdRows1 = Form::Named(new TpzDBGrid, QStringLiteral("grdRows1"));
    // The review may be corrected cell by cell before it is saved. A typed value reaches its
    // record through the host's own assignment, as a sheet value does, so that it takes the
    // same forms and keeps what the host derives from it (the category of a category name).
    grdRows1->SetEditable(true, [this](int row, int column, const QString &text) {
        // Without the host's assignment hook no typed value is stored, and the writer answers
        // false.
        if (!m_hooks.SetValue)
            return false;
        TDataSet &target = *TargetDataSet();
        // Calculated fields take no typed value.
        if (target.Field(column)->Calculated())
            return false;
        // The view row is used as the record number before editing. The guard cancels the edit if
        // the hook throws, so no half-edited record is left; it is dismissed only once the hook
        // returned.
        target.SetRecNo(row);
        target.Edit();
        auto cancel = qScopeGuard([&target] { target.Cancel(); });
        m_hooks.SetValue(target.Field(column), text);
        cancel.dismiss();
        target.Post();
        return true;
    });
    // The batch change works on the review cache alone; nothing else needs telling.
    grdRows1->SetBatchProc([] {});
    TpzPopupMenu *popup = grdRows1->PopupMenuPz();
    // The grid's own items are replaced by the two review commands; the grid's guarded item
    // pointers allow this.
    popup->ClearItems();
    popup->AddItem(QStringLiteral("批量修改选中行的该栏值"), false, [this] { grdRows1->BatchUpdateClick(); });
    popup->AddItem(QStringLiteral("删除"), false, [this] { DeleteClick(); });
}

void TDataImportFrm::Connect()
{
    // Each handler that reads, builds or saves data runs inside Guard. Going back from steps two
    // and three only switches pages and is not wrapped.
    connect(btnOpenTemplate1, &QPushButton::clicked, this,
            [this] { Guard([this] { OpenTemplateClick(); }); });
    connect(btnBrowse1, &QPushButton::clicked, this, [this] { Guard([this] { BrowseClick(); }); });
    connect(btnNext1, &QPushButton::clicked, this, [this] { Guard([this] { OpenFileClick(); }); });
    connect(cbSheets1, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guard([&] { SelectSheet(index); }); });
    connect(btnPrior2, &QPushButton::clicked, this, [this] { ShowStep(0); });
    connect(btnNext2, &QPushButton::clicked, this, [this] { Guard([this] { BuildMappingClick(); }); });
    connect(btnPrior3, &QPushButton::clicked, this, [this] { ShowStep(1); });
    connect(btnNext3, &QPushButton::clicked, this, [this] { Guard([this] { ImportClick(); }); });
    connect(btnPrior4, &QPushButton::clicked, this, [this] { Guard([this] { BackToMappingClick(); }); });
    connect(btnOk4, &QPushButton::clicked, this, [this] { Guard([this] { SaveClick(); }); });
    // Every page's cancel button rejects the dialog.
    for (QPushButton *cancel : {btnCancel1, btnCancel2, btnCancel3, btnCancel4})
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDataImportFrm::~TDataImportFrm() = default;

void TDataImportFrm::SetTemplatePath(const QString &path)
{
    edtTemplate1->setText(path);
}

void TDataImportFrm::SetTargetDataSet(TDataSet *dataSet)
{
    // The review grid is the only holder of the target data set; TargetDataSet reads it back from
    // there.
    grdRows1->SetDataSet(dataSet);
}

TDataSet *TDataImportFrm::TargetDataSet() const
{
    return grdRows1->DataSet();
}

int TDataImportFrm::Step() const
{
    // The page index is the step: 0 file, 1 preview, 2 mapping, 3 review.
    return Pages->currentIndex();
}

void TDataImportFrm::ShowStep(int step)
{
    // The preview holds a second copy of the sheet's texts: it is filled only while its
    // step shows, so that the records built for the review never sit beside it.
    if (step == 1 && Pages->currentIndex() != 1)
        FillPreview();
    else if (step != 1)
        m_preview->Close();
    Pages->setCurrentIndex(step);
}

// ---- step one ----

void TDataImportFrm::OpenTemplateClick()
{
    const QString path = edtTemplate1->text();
    // An empty path opens nothing.
    if (!path.isEmpty())
        Prompter().OpenUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void TDataImportFrm::BrowseClick()
{
    const QString name = Prompter().OpenFileName(
        QStringLiteral("打开"),
        QStringLiteral("电子表格文件(*.xls;*.xlsx;*.csv)|*.xls;*.xlsx;*.csv|Excel文件(*.xls)|*.xls|"
                       "Excel工作簿(*.xlsx)|*.xlsx|CSV文件(*.csv)|*.csv"),
        edtFile1->text());
    if (!name.isEmpty())
        edtFile1->setText(name);
}

void TDataImportFrm::OpenFileClick()
{
    const QString fileName = edtFile1->text();
    const QFileInfo info(fileName);
    // A missing name or a path that is no regular file stops here, with the focus back in the name
    // box.
    if (fileName.isEmpty() || !info.isFile()) {
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("\r\n源文件%1不存在,请检查.").arg(fileName),
                              {QStringLiteral("确定")});
        edtFile1->setFocus();
        return;
    }
    // Read in full before anything changes, so that a file that cannot be read, or whose
    // reading is stopped, leaves the wizard as it was.
    TSheet sheet;
    std::unique_ptr<TWorkbookReader> reader;
    QStringList names;
    {
        const BusyScope busy(*this);
        pbRead1->setValue(0);
        pbRead1->setVisible(true);
        // Declared after the busy scope, so the bar hides before the controls come back, also when
        // the read throws.
        const auto hide = qScopeGuard([this] { pbRead1->setVisible(false); });
        reader = std::make_unique<TWorkbookReader>(fileName);
        names = reader->SheetNames();
        // The callback answers false once a stop was asked for, which ends the read.
        sheet = reader->ReadSheet(0, [this](int percent) { return Progress(pbRead1, percent); });
    }

    m_reader = std::move(reader);
    m_sheet = std::move(sheet);
    m_sheetIndex = 0;
    // The host is told the absolute path only after the read succeeded.
    if (m_hooks.Opened)
        m_hooks.Opened(info.absoluteFilePath());
    {
        // Blocked so that refilling the list does not call SelectSheet; m_sheetIndex is already 0,
        // and the first sheet is shown.
        const QSignalBlocker blocker(cbSheets1);
        cbSheets1->clear();
        cbSheets1->addItems(names);
        cbSheets1->setCurrentIndex(0);
    }
    // Already on step one, ShowStep(1) would not refill, so the new sheet is loaded into the
    // preview here.
    if (Step() == 1)
        FillPreview();
    ShowStep(1);
}

// ---- step two ----

void TDataImportFrm::SelectSheet(int index)
{
    // A cleared list gives index -1, and choosing the shown sheet again does nothing.
    if (!m_reader || index < 0 || index == m_sheetIndex)
        return;
    // A sheet that cannot be read leaves the previous one chosen and shown.
    auto revert = qScopeGuard([this] {
        const QSignalBlocker blocker(cbSheets1);
        cbSheets1->setCurrentIndex(m_sheetIndex);
    });
    {
        const BusyScope busy(*this);
        // This read has no progress callback; only the busy scope marks it.
        m_sheet = m_reader->ReadSheet(index);
    }
    revert.dismiss();
    m_sheetIndex = index;
    FillPreview();
}

// The records of the sheet are given back as they go into the review; going back to the
// preview or importing again reads the sheet once more.
void TDataImportFrm::ReadSheetAgainIfReleased()
{
    // Only a released sheet is read again; if there is no reader nothing can be read.
    if (!m_sheet.Released() || !m_reader)
        return;
    const BusyScope busy(*this);
    m_sheet = m_reader->ReadSheet(m_sheetIndex);
}

void TDataImportFrm::FillPreview()
{
    ReadSheetAgainIfReleased();
    // The old fields go too, as the new sheet may have a different number of columns.
    m_preview->Close();
    m_preview->ClearFields();
    // Sheet titles may repeat or be empty: the fields get numbered names and carry the
    // titles as their labels.
    for (int column = 0; column < m_sheet.ColumnCount(); ++column) {
        // Column 0 becomes F1, column 1 F2, and so on.
        TField *field = m_preview->AddField(FieldKind::WideString, QStringLiteral("F%1").arg(column + 1), 0);
        field->SetDisplayLabel(m_sheet.Titles[column]);
        field->SetDisplayWidth(PreviewColumnWidth);
    }
    m_preview->BeginLoad();
    // One buffer reused for every row; LoadRow reads the values from it.
    std::vector<QVariant> values(size_t(m_sheet.ColumnCount()));
    for (int row = 0; row < m_sheet.RowCount(); ++row) {
        for (int column = 0; column < m_sheet.ColumnCount(); ++column)
            values[size_t(column)] = CellText(m_sheet.Cell(row, column));
        m_preview->LoadRow(values.data());
    }
    m_preview->EndLoad();
    // One shown column per field, so the preview matches the new fields.
    grdSource1->RebuildColumns();
}

void TDataImportFrm::BuildMappingClick()
{
    if (!m_hooks.GetFields)
        Abort();
    // Cleared first, so that a repeated step never keeps the previous field list.
    m_targets.clear();
    m_hooks.GetFields(m_targets);
    const QList<Exchange::TFieldMapping> preset = Exchange::PresetMapping(m_targets, m_sheet.Titles);

    // Replaced as a whole each time, so going back and forth never adds columns.
    if (grdRows1->Tag() <= 0) {
        TGridColumns columns;
        if (m_hooks.Remark)
            columns.append({m_hooks.Remark->FieldName(), m_hooks.Remark->DisplayLabel(),
                            std::max(m_hooks.Remark->DisplayWidth(), ReviewColumnWidth), true});
        for (const TField *field : m_targets)
            columns.append({field->FieldName(), field->DisplayLabel(), ReviewColumnWidth, true});
        grdRows1->SetColumns(columns);
    }

    // Setting zero rows first deletes the old items and source lists before new ones are made.
    MappingEditor->setRowCount(0);
    MappingEditor->setRowCount(int(preset.size()));
    for (int row = 0; row < preset.size(); ++row) {
        auto *key = new QTableWidgetItem(preset[row].Target->DisplayLabel());
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        MappingEditor->setItem(row, 0, key);
        auto *source = Form::Named(new QComboBox, QStringLiteral("cbSource%1").arg(row + 1));
        // The empty item first: a field without a sheet column.
        source->addItem(QString());
        source->addItems(m_sheet.Titles);
        // The list index is the title's place plus one for the empty item. Example: titles A, B
        // and preset source B give indexOf 1, so item 2; a source not among the titles gives -1 +
        // 1 = 0, the empty item.
        source->setCurrentIndex(
            preset[row].Source.isEmpty() ? 0 : int(m_sheet.Titles.indexOf(preset[row].Source)) + 1);
        MappingEditor->setCellWidget(row, 1, source);
    }
    pbImport1->setValue(0);
    ShowStep(2);
}

QList<Exchange::TFieldMapping> TDataImportFrm::Mapping() const
{
    QList<Exchange::TFieldMapping> mapping;
    // Rows pair with the target fields by place, up to the shorter of the two; an empty text means
    // the field has no sheet column.
    for (int row = 0; row < MappingEditor->rowCount() && row < m_targets.size(); ++row) {
        const auto *source = qobject_cast<QComboBox *>(MappingEditor->cellWidget(row, 1));
        mapping.append({m_targets[row], source ? source->currentText() : QString()});
    }
    return mapping;
}

// ---- step three ----

void TDataImportFrm::ResetTarget()
{
    TDataSet *target = TargetDataSet();
    // The host's own reset is preferred; otherwise an open target is emptied by recreating it, and
    // a closed one is left as it is.
    if (m_hooks.Reset) {
        m_hooks.Reset();
    } else if (target && target->Active()) {
        target->Close();
        target->CreateDataSet();
    }
}

void TDataImportFrm::ImportClick()
{
    TDataSet *target = TargetDataSet();
    if (!target || !m_hooks.SetValue)
        Abort();
    // Each import starts from an empty target, so importing again never doubles the records.
    ResetTarget();
    ReadSheetAgainIfReleased();
    // At least 1, so an empty sheet still gives the bar a valid range.
    pbImport1->setRange(0, std::max(m_sheet.RowCount(), 1));
    pbImport1->setValue(0);
    {
        const BusyScope busy(*this);
        // A stopped import keeps none of the records it built; a refused value keeps those
        // before it, for the clerk to see how far the sheet was good.
        try {
            Exchange::AppendSheetRowsReleasing(m_sheet, Mapping(), *target, m_hooks.SetValue,
                                               [this](qint64 done) { return Progress(pbImport1, done); });
        } catch (const EAbort &) {
            // Only a stop empties the target again; any other exception passes on with the records
            // built so far kept.
            ResetTarget();
            pbImport1->setValue(0);
            throw;
        }
    }
    // Filled to the end, as the last callback may report fewer than the maximum.
    pbImport1->setValue(pbImport1->maximum());
    pbSave1->setVisible(false);
    if (m_hooks.CountRemarks)
        m_hooks.CountRemarks(); // reads what the remarks compare with, before the review shows
    ShowStep(3);
}

// ---- step four ----

void TDataImportFrm::DeleteClick()
{
    TDataSet *target = TargetDataSet();
    if (!target || !target->Active())
        return;
    if (Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("确定要删除所选中的行吗?"),
                              {QStringLiteral("确定"), QStringLiteral("取消")}) != 0)
        return;
    // Physical rows stay put while others are deleted; view rows would shift.
    std::set<int> selected;
    // The view's rows are mapped to physical rows, which stay fixed as records are deleted.
    for (int row : grdRows1->SelectedRows())
        selected.insert(target->PhysicalRow(row));
    // Views are not redrawn on each delete; the guard turns them back on even if a delete throws.
    target->DisableControls();
    const auto enable = qScopeGuard([target] { target->EnableControls(); });
    target->First();
    // A delete leaves the data set on the following record, so only a kept record needs Next. Each
    // physical row is erased from the set when met, so no row is deleted twice.
    while (!target->Eof() && !target->IsEmpty()) {
        if (selected.erase(target->Bookmark()) > 0)
            target->Delete();
        else
            target->Next();
    }
}

void TDataImportFrm::BackToMappingClick()
{
    // The built records are dropped, so the next import starts from an empty target.
    ResetTarget();
    pbImport1->setValue(0);
    ShowStep(2);
}

void TDataImportFrm::SaveClick()
{
    if (!m_hooks.Save)
        Abort();
    TDataSet *target = TargetDataSet();
    // A cell edit still open is posted, so the count and the save include it.
    if (target && target->State() != DataSetState::Browse)
        target->Post();
    const int records = target && target->Active() ? target->RecordCount() : 0;
    if (const int marked = m_hooks.CountRemarks ? m_hooks.CountRemarks() : 0; marked > 0) {
        const QString question =
            QStringLiteral("\r\n有 %1 行在\"%2\"列中标有问题,可以在表格中修改或删除这些行.\r\n"
                           "仍然导入全部 %3 行吗?")
                .arg(marked)
                .arg(m_hooks.Remark ? m_hooks.Remark->DisplayLabel() : QString())
                .arg(records);
        // The last argument makes the second button, "否", the default; any answer but the first
        // button keeps the wizard open for corrections.
        if (Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"), question,
                                  {QStringLiteral("是"), QStringLiteral("否")}, 1) != 0)
            return;
    }
    // At least 1, so saving no records still gives a valid range.
    pbSave1->setRange(0, std::max(records, 1));
    pbSave1->setValue(0);
    pbSave1->setVisible(true);
    bool saved = false;
    {
        const BusyScope busy(*this);
        const auto hide = qScopeGuard([this] { pbSave1->setVisible(false); });
        // A stop between records rolls the whole save back (the host saves all or nothing).
        saved = m_hooks.Save([this](qint64 done) { return Progress(pbSave1, done); });
    }
    if (!saved)
        return;
    ShowInfo(QStringLiteral("恭喜,数据导入成功,共导入 %1 条记录.\t").arg(records));
    // The dialog is accepted here, after the host's save succeeded.
    accept();
}

bool TDataImportFrm::Progress(QProgressBar *bar, qint64 done)
{
    // Clamped first, so the value fits the bar and the int cast cannot overflow.
    bar->setValue(int(std::min<qint64>(done, bar->maximum())));
    // The window answers between records, so that "取消" is heard.
    QCoreApplication::processEvents();
    // Answers false once a stop was asked for; callers end their loop on false.
    return !m_cancel;
}

bool TDataImportFrm::CanClose(int modalResult)
{
    // While work runs, a close other than accept only asks for the stop and is refused; the work
    // sees the flag at its next Progress call.
    if (m_busy) {
        if (modalResult != QDialog::Accepted)
            m_cancel = true;
        return false;
    }
    // Closing from the first three steps, or by accept, needs no question; on the review it is
    // asked only while the target holds records.
    if (modalResult == QDialog::Accepted || Step() != 3)
        return true;
    const TDataSet *target = TargetDataSet();
    if (!target || !target->Active() || target->IsEmpty())
        return true;
    // The default is the second button, "否", and only the first, "是", lets the wizard close.
    return Prompter().MessageBox(MsgIcon::Question, QStringLiteral("确认"),
                                 QStringLiteral("\r\n放弃导入吗?表格中的数据和所做的修改都将不会保存."),
                                 {QStringLiteral("是"), QStringLiteral("否")}, 1) == 0;
}

// Wires the wizard to an importer: its hooks, the template path, and the review list's data set as
// target. It answers true only when the dialog was accepted.
bool RunArchiveImport(TArchiveImporter &importer, QWidget *owner)
{
    TDataImportFrm wizard(owner);
    wizard.SetHooks(importer.Hooks());
    wizard.SetTemplatePath(TArchiveImporter::TemplatePath());
    wizard.SetTargetDataSet(importer.ReviewList()->DataSet());
    return wizard.ShowModal() == QDialog::Accepted;
}
