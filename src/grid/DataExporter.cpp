/*
 * Runs a two-page export wizard over a data set: page one moves field entries between an available
 * list and a chosen list and orders them, page two picks a format from the Formats table, a text
 * encoding and a file. Each list item keeps its field's index under FieldIndexRole, so
 * ChosenFieldIndexes gives the export order whatever the labels are. Choosing a format stores its
 * filter and suffix for BrowseClick and renames the typed file. Accepting the last page leads to
 * Export's checks and then WriteFile, which locks the wizard, hands header and rows to the
 * exchange writers and lets Cancel stop them through m_cancelWriting.
 */
#include "DataExporter.h"

#include "DataSet.h"
#include "Exceptions.h"
#include "FormLayout.h"
#include "Prompter.h"
#include "TextExport.h"
#include "WorkbookWriter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QUrl>

namespace {

// One row per format: Item is the radio caption, Suffix the default extension without its dot,
// Filter the save dialog's filter with '|' between caption and pattern.
struct FormatInfo
{
    const char *Item;
    const char *Suffix;
    const char *Filter;
};

// Indexed by TDataExporterFrm::Format.
const FormatInfo Formats[] = {
    {"文本文件 (*.txt)", "txt", "文本文件(*.txt)|*.txt"},
    {"Microsoft Excel电子表格 (*.xls)", "xls", "Microsoft Excel 电子表格 (*.xls)|*.xls"},
    {"网页 (*.html)", "html", "网页文件(*.htm;*.html)|*.htm;*.html"},
    {"CSV文件 (*.csv)", "csv", "CSV文件(*.csv)|*.csv"},
    {"Microsoft Excel工作簿 (*.xlsx)", "xlsx", "Microsoft Excel 工作簿 (*.xlsx)|*.xlsx"},
};
// Bounds both the radio loop in FormatChoices and the index check in FormatChosen, so an id
// outside the table changes nothing.
constexpr int FormatCount = int(std::size(Formats));

// Replaces the extension of the file part of `name` (everything from its last dot), or adds
// one when it has none.
QString ChangeFileExt(const QString &name, const QString &suffix)
{
    // The larger of the last '/' and the last '\' marks where the file part begins; either may be
    // -1 when absent.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot counts only when it lies after that separator: "d:/out.v2/data" with "csv" becomes
    // "d:/out.v2/data.csv", while "report.txt" becomes "report.csv".
    const QString stem = dot > slash ? name.left(dot) : name;
    return stem + QLatin1Char('.') + suffix;
}

// The field's index in the data set is stored on each list item, because display labels need not
// be unique and the text alone could not tell two fields apart.
constexpr int FieldIndexRole = Qt::UserRole;

} // namespace

TDataExporterFrm::TDataExporterFrm(TDataSet &dataSet, QWidget *owner) : TaFrm(owner), m_dataSet(&dataSet)
{
    setObjectName(QStringLiteral("DataExporterFrm"));
    setWindowTitle(QStringLiteral("导出..."));
    // Controls are created before any layout below refers to them.
    MakeControls();
    auto *fieldsPage = new QWidget;
    auto *outputPage = new QWidget;
    PageControl1->addTab(fieldsPage, QStringLiteral("选择数据列"));
    PageControl1->addTab(outputPage, QStringLiteral("输出"));

    // ---- page one ----
    auto *instruction =
        new QLabel(QStringLiteral("请从左边列表框中双击或点击") + QStringLiteral("\">\"") +
                   QStringLiteral("按纽选择您将要导出的列,上下移动按纽可以调整列的前后位置."));
    instruction->setWordWrap(true);
    using Form::Stretch;
    // Captions above, then the available list, the add/remove column, the chosen list and the
    // up/down column; columns 0 and 2 share the spare width.
    Form::Grid lists{
        {Form::Caption(QStringLiteral("可选项"), lstAvailable1), Form::skip,
         Form::Caption(QStringLiteral("已选项"), lstChosen1)},
        {lstAvailable1, Form::Column{Stretch(), btnAdd1, btnRemove1, Stretch()}, lstChosen1,
         Form::Column{Stretch(), btnUp1, btnDown1, Stretch()}},
    };
    lists.ColumnStretch(0, 1).ColumnStretch(2, 1).RowStretch(1, 1);
    Form::Column{Form::Stretched(lists), instruction}.AttachTo(fieldsPage);

    // ---- page two ----
    Form::Column{
        Form::Group(grpFormat1, FormatChoices()),
        Form::Group(Form::Named(new QGroupBox(QStringLiteral("输出位置")), QStringLiteral("grpPlace1")),
                    Form::Row{Form::Caption(QStringLiteral("文件"), edtFile1), Form::Stretched(edtFile1),
                              btnBrowse1}),
        Stretch(),
        pbExport1,
    }
        .AttachTo(outputPage);

    // ---- under the pages ----
    Form::Column{Form::Stretched(PageControl1),
                 Form::ButtonRow({btnCancel1, btnHelp1}, {btnPrior1, btnNext1})}
        .AttachTo(this);

    // Every field of the set is offered, in field order, carrying its index.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        auto *item = new QListWidgetItem(dataSet.Field(i)->DisplayLabel(), lstAvailable1);
        item->setData(FieldIndexRole, i);
    }
    // Starts on the field page with its tab alone visible and Prior disabled.
    ShowPage(0);
    Form::SetInitialSize(this, 578, 431);
    Connect();
}

void TDataExporterFrm::MakeControls()
{
    PageControl1 = Form::Named(new QTabWidget(this), QStringLiteral("PageControl1"));
    lstAvailable1 = Form::Named(new QListWidget, QStringLiteral("lstAvailable1"));
    lstChosen1 = Form::Named(new QListWidget, QStringLiteral("lstChosen1"));
    btnAdd1 = Form::Button(QStringLiteral(" >"), QStringLiteral("btnAdd1"));
    btnRemove1 = Form::Button(QStringLiteral("< "), QStringLiteral("btnRemove1"));
    btnUp1 = Form::Button(QStringLiteral("上移"), QStringLiteral("btnUp1"));
    btnDown1 = Form::Button(QStringLiteral("下移"), QStringLiteral("btnDown1"));
    // These stay disabled until a selection exists; UpdateAddButton and UpdateChosenButtons switch
    // them from then on.
    for (QPushButton *button : {btnAdd1, btnRemove1, btnUp1, btnDown1})
        button->setEnabled(false);

    grpFormat1 = Form::Named(new QGroupBox(QStringLiteral("输出格式")), QStringLiteral("grpFormat1"));
    rgFormat1 = Form::Named(new QButtonGroup(this), QStringLiteral("rgFormat1"));
    rgFormat1->setObjectName(QStringLiteral("rgFormat1"));
    cbEncoding1 = Form::Named(new QComboBox, QStringLiteral("cbEncoding1"));
    // WriteFile reads index 1 as UTF-8 and any other index as GBK.
    cbEncoding1->addItems({QStringLiteral("GBK"), QStringLiteral("UTF-8")});
    edtFile1 = Form::Named(new QLineEdit, QStringLiteral("edtFile1"));
    btnBrowse1 = Form::Button(QStringLiteral("浏览..."), QStringLiteral("btnBrowse1"));
    pbExport1 = Form::Named(new QProgressBar, QStringLiteral("pbExport1"));
    // Hidden until WriteFile starts, and hidden again by its scope guard.
    pbExport1->setVisible(false);

    btnCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel1"));
    btnHelp1 = Form::Button(QStringLiteral("帮助"), QStringLiteral("btnHelp1"));
    btnPrior1 = Form::Button(QStringLiteral("上一步(&P)"), QStringLiteral("btnPrior1"));
    btnNext1 = Form::Button(QStringLiteral("下一步(&N)"), QStringLiteral("btnNext1"));
}

// One radio button a format, and the text files' encoding.
Form::Column TDataExporterFrm::FormatChoices()
{
    Form::Column formats{};
    for (int i = 0; i < FormatCount; ++i) {
        auto *radio = Form::Named(new QRadioButton(QString::fromUtf8(Formats[i].Item)),
                                  QStringLiteral("rbFormat%1").arg(i));
        // The button id is the table index, which equals the Format value, so checkedId doubles as
        // FormatIndex.
        rgFormat1->addButton(radio, i);
        formats.Add(radio);
    }
    formats.Add(
        Form::Row{Form::Caption(QStringLiteral("文件编码"), cbEncoding1), cbEncoding1, Form::Stretch()});
    return formats;
}

void TDataExporterFrm::Connect()
{
    connect(lstAvailable1, &QListWidget::itemSelectionChanged, this, [this] { UpdateAddButton(); });
    connect(lstChosen1, &QListWidget::itemSelectionChanged, this, [this] { UpdateChosenButtons(); });
    // A double-click does the same as the matching arrow button.
    connect(lstAvailable1, &QListWidget::itemDoubleClicked, this, [this] { Guard([this] { AddClick(); }); });
    connect(lstChosen1, &QListWidget::itemDoubleClicked, this, [this] { Guard([this] { RemoveClick(); }); });
    connect(btnAdd1, &QPushButton::clicked, this, [this] { Guard([this] { AddClick(); }); });
    connect(btnRemove1, &QPushButton::clicked, this, [this] { Guard([this] { RemoveClick(); }); });
    connect(btnUp1, &QPushButton::clicked, this, [this] { Guard([this] { MoveUpClick(); }); });
    connect(btnDown1, &QPushButton::clicked, this, [this] { Guard([this] { MoveDownClick(); }); });
    // Only user clicks emit idClicked, so SetFormatIndex has to call FormatChosen itself.
    connect(rgFormat1, &QButtonGroup::idClicked, this, [this](int id) { Guard([&] { FormatChosen(id); }); });
    connect(btnBrowse1, &QPushButton::clicked, this, [this] { Guard([this] { BrowseClick(); }); });
    connect(btnNext1, &QPushButton::clicked, this, [this] { Guard([this] { NextClick(); }); });
    connect(btnPrior1, &QPushButton::clicked, this, [this] { Guard([this] { PriorClick(); }); });
    connect(btnHelp1, &QPushButton::clicked, this, [this] { Guard([this] { ShowHelp(); }); });
    connect(btnCancel1, &QPushButton::clicked, this, &QDialog::reject);
}

TDataExporterFrm::~TDataExporterFrm() = default;

// ---- the field lists ----

QString TDataExporterFrm::SelectedFields() const
{
    QString text;
    // Chosen list order is also the export order; SetSelectedFields reads this text back.
    for (int i = 0; i < lstChosen1->count(); ++i)
        text += lstChosen1->item(i)->text() + QStringLiteral("\r\n");
    return text;
}

void TDataExporterFrm::SetSelectedFields(const QString &labels)
{
    if (labels.isEmpty())
        return;
    // Example: "Name\r\nDate\r\n" splits into "Name\r", "Date\r" and an empty tail; the tail is
    // dropped and each CR chopped, choosing Name and then Date.
    QStringList lines = labels.split(QLatin1Char('\n'));
    // A text ended by a line break has no further line after it.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Each line takes the first match still in the available list, so a label written twice
        // picks two same-labelled fields in turn, and a label with no match is passed over.
        for (int i = 0; i < lstAvailable1->count(); ++i) {
            if (lstAvailable1->item(i)->text() == line) {
                // MoveItem moves the selected item, so the match is made current first, which
                // selects it under the list's default single selection.
                lstAvailable1->setCurrentRow(i);
                MoveItem(lstAvailable1, lstChosen1);
                break;
            }
        }
    }
}

QList<int> TDataExporterFrm::ChosenFieldIndexes() const
{
    QList<int> indexes;
    for (int i = 0; i < lstChosen1->count(); ++i)
        indexes << lstChosen1->item(i)->data(FieldIndexRole).toInt();
    return indexes;
}

bool TDataExporterFrm::MoveItem(QListWidget *from, QListWidget *to)
{
    const QList<QListWidgetItem *> selected = from->selectedItems();
    if (selected.isEmpty())
        return false;
    // Only the first selected item moves.
    const int row = from->row(selected.first());
    QListWidgetItem *item = from->takeItem(row);
    to->addItem(item);
    // Cleared after adding so the target list does not show the moved item as selected.
    item->setSelected(false);
    // The neighbour takes the selection, so repeated clicks keep moving down the list.
    if (from->count() > 0)
        from->setCurrentRow(std::min(row, from->count() - 1));
    // Both lists' selections may have changed, so both button sets are refreshed.
    UpdateAddButton();
    UpdateChosenButtons();
    return true;
}

void TDataExporterFrm::AddClick()
{
    if (MoveItem(lstAvailable1, lstChosen1))
        lstAvailable1->setFocus();
}

void TDataExporterFrm::RemoveClick()
{
    if (MoveItem(lstChosen1, lstAvailable1))
        lstChosen1->setFocus();
}

void TDataExporterFrm::MoveUpClick()
{
    const int row = lstChosen1->currentRow();
    // The top row cannot rise, and a current row can exist while nothing is selected; both cases
    // do nothing.
    if (row <= 0 || lstChosen1->selectedItems().isEmpty())
        return;
    // Example: row 3 is taken out and inserted at 2, then made current so further clicks keep
    // moving the same item.
    lstChosen1->insertItem(row - 1, lstChosen1->takeItem(row));
    lstChosen1->setCurrentRow(row - 1);
    UpdateChosenButtons();
}

void TDataExporterFrm::MoveDownClick()
{
    const int row = lstChosen1->currentRow();
    // The last row (count - 1) cannot sink, and -1 means there is no current row.
    if (row < 0 || row >= lstChosen1->count() - 1 || lstChosen1->selectedItems().isEmpty())
        return;
    lstChosen1->insertItem(row + 1, lstChosen1->takeItem(row));
    lstChosen1->setCurrentRow(row + 1);
    UpdateChosenButtons();
}

void TDataExporterFrm::UpdateAddButton()
{
    btnAdd1->setEnabled(!lstAvailable1->selectedItems().isEmpty());
}

void TDataExporterFrm::UpdateChosenButtons()
{
    const bool selected = !lstChosen1->selectedItems().isEmpty();
    btnRemove1->setEnabled(selected);
    btnUp1->setEnabled(selected);
    btnDown1->setEnabled(selected);
}

// ---- pages ----

void TDataExporterFrm::ShowPage(int index)
{
    // Only the current page's tab shows: the pages are steps, not a choice.
    PageControl1->setTabVisible(index, true);
    // Made visible before becoming current and before the others are hidden, so some tab stays
    // visible during the switch.
    PageControl1->setCurrentIndex(index);
    for (int i = 0; i < PageControl1->count(); ++i)
        if (i != index)
            PageControl1->setTabVisible(i, false);
    btnPrior1->setEnabled(index > 0);
    // On the last page this button carries the finishing caption, because clicking it there
    // accepts the dialog.
    btnNext1->setText(index == PageControl1->count() - 1 ? QStringLiteral("确定(&N)")
                                                         : QStringLiteral("下一步(&N)"));
}

void TDataExporterFrm::NextClick()
{
    const int index = PageControl1->currentIndex();
    if (index < PageControl1->count() - 1)
        ShowPage(index + 1);
    else
        done(QDialog::Accepted);
}

void TDataExporterFrm::PriorClick()
{
    const int index = PageControl1->currentIndex();
    // Prior does nothing on the first page.
    if (index > 0)
        ShowPage(index - 1);
}

// ---- the output ----

int TDataExporterFrm::FormatIndex() const
{
    return rgFormat1->checkedId();
}

void TDataExporterFrm::SetFormatIndex(int index)
{
    // An index with no button leaves the group as it was, and FormatChosen then ignores an
    // out-of-range index too.
    if (QAbstractButton *radio = rgFormat1->button(index))
        radio->setChecked(true);
    FormatChosen(index);
}

void TDataExporterFrm::FormatChosen(int index)
{
    if (index < 0 || index >= FormatCount)
        return;
    m_filter = QString::fromUtf8(Formats[index].Filter);
    m_defaultExt = QString::fromLatin1(Formats[index].Suffix);
    // WriteFile passes no encoding to the workbook writer, so the combo is off for that format.
    cbEncoding1->setEnabled(index != Workbook);
    // An empty path stays empty; a typed one gets the new suffix, e.g. "d:/a.txt" becomes
    // "d:/a.csv" when CSV is chosen.
    if (!edtFile1->text().isEmpty())
        edtFile1->setText(ChangeFileExt(edtFile1->text(), m_defaultExt));
}

void TDataExporterFrm::BrowseClick()
{
    const QString name =
        Prompter().SaveFileName(QStringLiteral("另存为"), m_filter, m_defaultExt, edtFile1->text());
    // An empty result leaves the typed path unchanged.
    if (!name.isEmpty())
        edtFile1->setText(name);
}

void TDataExporterFrm::PlainMessage(const QString &text)
{
    Prompter().MessageBox(MsgIcon::None, ProgramCaption(), text, {QStringLiteral("确定")});
}

bool TDataExporterFrm::CanClose(int modalResult)
{
    if (m_writing) {
        // The writer looks at this between records and stops, leaving the target untouched.
        if (modalResult != QDialog::Accepted)
            m_cancelWriting = true;
        // Every close request while writing is refused; only a non-accepting one also raises the
        // cancel flag.
        return false;
    }
    // Outside writing, cancelling closes without any checks.
    if (modalResult != QDialog::Accepted)
        return true;
    return Export();
}

bool TDataExporterFrm::Export()
{
    // Checks run in order, and the first failure shows a message and keeps the window open.
    if (lstChosen1->count() == 0) {
        PlainMessage(QStringLiteral("没有选择任何要导出的列,请返回上一步并选择."));
        return false;
    }
    if (FormatIndex() < 0) {
        PlainMessage(QStringLiteral("必须指定要导出的格式."));
        return false;
    }
    const QString fileName = edtFile1->text();
    // A name of only blanks counts as empty, though the untrimmed text is what gets written to.
    if (fileName.trimmed().isEmpty()) {
        PlainMessage(QStringLiteral("必须指定要导出的文件位置."));
        edtFile1->setFocus();
        return false;
    }
    if (QFileInfo::exists(fileName)) {
        const int answer = Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                                                 QStringLiteral("\r\n该文件已经存在,是否继续执行并覆盖文件?"),
                                                 {QStringLiteral("是"), QStringLiteral("否")}, 1);
        // Only the first button continues; any other answer keeps the window open so the name can
        // be changed.
        if (answer != 0)
            return false;
    }
    // The writer's returned record count is shown in the success question.
    const qint64 written = WriteFile(fileName);
    const QString question = QStringLiteral("\r\n数据导出成功,共 ") + QString::number(written) +
                             QStringLiteral("条记录,是否现在就打开?    ");
    if (Prompter().MessageBox(MsgIcon::Question, QStringLiteral("确认"), question,
                              {QStringLiteral("确定"), QStringLiteral("取消")}) == 0)
        Prompter().OpenUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    return true;
}

qint64 TDataExporterFrm::WriteFile(const QString &fileName)
{
    // The data set is held through QPointer, so a set destroyed while the wizard is open is caught
    // here.
    if (!m_dataSet)
        Abort();
    const TDataSet &dataSet = *m_dataSet;
    // Fields, header and row source are prepared before any control is locked.
    const QList<int> fields = ChosenFieldIndexes();
    const QStringList header = Exchange::DataSetHeader(dataSet, fields);
    const Exchange::RowSource rows = Exchange::DataSetRows(dataSet, fields);

    m_writing = true;
    m_cancelWriting = false;
    // At least 1 so an empty set still gets a real range; a 0..0 range would make the bar show
    // Qt's busy indicator.
    pbExport1->setRange(0, std::max(dataSet.RecordCount(), 1));
    pbExport1->setValue(0);
    pbExport1->setVisible(true);
    // Cancel is left enabled so it can ask the writer to stop.
    for (QWidget *control : {static_cast<QWidget *>(PageControl1), static_cast<QWidget *>(btnPrior1),
                             static_cast<QWidget *>(btnNext1), static_cast<QWidget *>(btnHelp1)})
        control->setEnabled(false);
    // Runs on every exit from WriteFile, including an exception from a writer, clearing m_writing
    // so closing works again; Prior follows the current page instead of simply being re-enabled.
    const auto restore = qScopeGuard([this] {
        m_writing = false;
        pbExport1->setVisible(false);
        PageControl1->setEnabled(true);
        btnNext1->setEnabled(true);
        btnHelp1->setEnabled(true);
        btnPrior1->setEnabled(PageControl1->currentIndex() > 0);
    });
    // Between records the window stays live, so that "取消" can stop a long list.
    const Exchange::ProgressProc progress = [this](qint64 done) {
        // Clamped so a count past RecordCount cannot push the bar beyond its maximum.
        pbExport1->setValue(int(std::min<qint64>(done, pbExport1->maximum())));
        // Processing events here is what lets a Cancel click be handled and set m_cancelWriting
        // while the write is running.
        QCoreApplication::processEvents();
        return !m_cancelWriting;
    };

    const Exchange::TextEncoding encoding =
        cbEncoding1->currentIndex() == 1 ? Exchange::TextEncoding::Utf8 : Exchange::TextEncoding::Gbk;
    switch (FormatIndex()) {
    // TabText and TabSheet are both written as tab-separated text; they differ only in suffix and
    // filter.
    case TabText:
    case TabSheet:
        return Exchange::ExportText(fileName, Exchange::TextFormat::Tab, encoding, header, rows, progress);
    case Html:
        return Exchange::ExportText(fileName, Exchange::TextFormat::Html, encoding, header, rows, progress);
    case Csv:
        return Exchange::ExportText(fileName, Exchange::TextFormat::Csv, encoding, header, rows, progress);
    case Workbook:
        return ExportWorkbook(fileName, header, rows, progress);
    default:
        Abort();
    }
}

void ShowDataExporter(TDataSet &dataSet, QWidget *owner)
{
    // The dialog lives on the stack and is destroyed when ShowModal returns.
    TDataExporterFrm dialog(dataSet, owner);
    dialog.ShowModal();
}
