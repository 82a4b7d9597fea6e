/*
 * Shows the properties of a selected report object, band or page in one side panel and hands each
 * user edit on to the caller. The constructor builds three form pages into a stacked widget, and
 * ShowObjects, ShowBand and ShowPage pick a page and fill its controls from the model. Each
 * control's signal passes an undo caption and a small function that changes an Object, BandSetup
 * or PageSetup to EditObject, EditBand or EditPage, which forward it to the onObjectEdit,
 * onBandEdit or onPageEdit callbacks. While a Show method fills the controls, the shared m_loading
 * flag is set, so the signals those fills raise are not sent on as edits.
 */
#include "DesignerPanel.h"

#include "Barcode.h"

#include "Prompter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Report {

// Maps a band kind to the title the panel shows for it. A value outside the listed cases falls out
// of the switch and gets an empty string.
QString BandKindTitle(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle:
        return QStringLiteral("报表标题");
    case BandKind::PageHeader:
        return QStringLiteral("页眉");
    case BandKind::ColumnHeader:
        return QStringLiteral("列头");
    case BandKind::GroupHeader:
        return QStringLiteral("分组头");
    case BandKind::MasterData:
        return QStringLiteral("主数据");
    case BandKind::GroupFooter:
        return QStringLiteral("分组尾");
    case BandKind::ColumnFooter:
        return QStringLiteral("列尾");
    case BandKind::ReportSummary:
        return QStringLiteral("报表汇总");
    case BandKind::PageFooter:
        return QStringLiteral("页脚");
    }
    return QString();
}

// Maps an object kind to its display title, used in the panel heading. Unlisted values give an
// empty string.
QString ObjectKindTitle(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("文本");
    case ObjectKind::Line:
        return QStringLiteral("线条");
    case ObjectKind::Rect:
        return QStringLiteral("矩形");
    case ObjectKind::Picture:
        return QStringLiteral("图片");
    case ObjectKind::Barcode:
        return QStringLiteral("条码");
    }
    return QString();
}

namespace {

// The order in which kinds appear in the band-kind combo box. Each item stores int(kind) as its
// data, so ShowBand finds an item with findData rather than relying on its position.
const BandKind AllBandKinds[] = {BandKind::ReportTitle,  BandKind::PageHeader,    BandKind::ColumnHeader,
                                 BandKind::GroupHeader,  BandKind::MasterData,    BandKind::GroupFooter,
                                 BandKind::ColumnFooter, BandKind::ReportSummary, BandKind::PageFooter};

// Indexed directly by m_hAlign's current index, so the order must match the four captions added to
// that box (left, centre, right, justify). VerticalAlignments must match m_vAlign's three captions
// in the same way.
const Qt::Alignment HorizontalAlignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                              Qt::AlignJustify};
const Qt::Alignment VerticalAlignments[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

// A millimetre spin box for positions and lengths. Callers set the range per field, for example
// -1000 to 2000 for an object's left and top so it can sit partly outside its band.
QDoubleSpinBox *LengthBox(const QString &name, qreal minimum, qreal maximum, int decimals = 1)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setSuffix(QStringLiteral(" mm"));
    // One edit per finished value, not one per keystroke: each edit is an undo step.
    box->setKeyboardTracking(false);
    return box;
}

// The object name is what the form rows and tests can look the control up by. The same holds for
// the other small factories below.
QCheckBox *CheckBox(const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

QLineEdit *LineEdit(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

QComboBox *ComboBox(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    return box;
}

// Packs controls side by side with no margins. The trailing stretch keeps them to the left instead
// of spreading across the form width.
QWidget *Row(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return row;
}

// Returns the index of the first table entry that shares a bit with the alignment, or 0 when none
// does. For example, AlignRight|AlignVCenter gives 2 in the horizontal table and 1 in the vertical
// one. An alignment with no horizontal bit shows as the first entry, left.
int IndexOfAlignment(const Qt::Alignment *table, int count, Qt::Alignment alignment)
{
    for (int i = 0; i < count; ++i)
        if (alignment & table[i])
            return i;
    return 0;
}

} // namespace

// Builds the heading and the three pages once; Show methods later only switch between them and
// refill values. The stretch after the stacked widget keeps the forms at the top of the panel.
PropertyPanel::PropertyPanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);
    layout->addStretch();
    BuildObjectPage();
    BuildBandPage();
    BuildPage();
}

// The m_loading check matters because ShowObjects sets values through setValue, setChecked and
// setCurrentIndex, which raise the same signals the user's edits do. Without it, merely selecting
// an object would push an undo step for each of them. If no callback is set, the edit is dropped.
void PropertyPanel::EditObject(const QString &what, const std::function<void(Object &)> &edit)
{
    if (!m_loading && onObjectEdit)
        onObjectEdit(what, edit);
}

void PropertyPanel::EditBand(const QString &what, const std::function<void(BandSetup &)> &edit)
{
    if (!m_loading && onBandEdit)
        onBandEdit(what, edit);
}

void PropertyPanel::EditPage(const QString &what, const std::function<void(PageSetup &)> &edit)
{
    if (!m_loading && onPageEdit)
        onPageEdit(what, edit);
}

// Controls must exist before LayOutObjectPage adds them to the form, and before the Connect
// methods capture their pointers. Connecting last also means building the page raises no edits.
void PropertyPanel::BuildObjectPage()
{
    m_objectPage = new QWidget;
    m_objectForm = new QFormLayout(m_objectPage);
    m_objectForm->setContentsMargins(0, 0, 0, 0);
    CreateObjectControls();
    CreateObjectLookControls();
    LayOutObjectPage();
    m_pages->addWidget(m_objectPage);
    ConnectObjectTexts();
    ConnectObjectValues();
    ConnectObjectChoices();
}

// The place, size, text and font of an object.
void PropertyPanel::CreateObjectControls()
{
    m_objectName = LineEdit(QStringLiteral("edtObjectName"));
    m_text = LineEdit(QStringLiteral("edtText"));
    m_left = LengthBox(QStringLiteral("spnLeft"), -1000, 2000);
    m_top = LengthBox(QStringLiteral("spnTop"), -1000, 2000);
    m_width = LengthBox(QStringLiteral("spnWidth"), 0, 2000);
    m_height = LengthBox(QStringLiteral("spnHeight"), 0, 2000);
    // Stored family names come from this box's fonts, and ShowObjects selects one through
    // QFont(o.font.family).
    m_fontFamily = new QFontComboBox;
    m_fontFamily->setObjectName(QStringLiteral("cbxFont"));
    // Only the installed families: a typed name the system does not have would print in some
    // other font.
    m_fontFamily->setEditable(false);
    m_fontSize = new QDoubleSpinBox;
    m_fontSize->setObjectName(QStringLiteral("spnFontSize"));
    // Point sizes from 1 to 300 in tenths; like LengthBox, keyboard tracking is off so one typed
    // size is one edit.
    m_fontSize->setRange(1, 300);
    m_fontSize->setDecimals(1);
    m_fontSize->setKeyboardTracking(false);
    m_bold = CheckBox(QStringLiteral("chkBold"), QStringLiteral("粗体"));
    m_italic = CheckBox(QStringLiteral("chkItalic"), QStringLiteral("斜体"));
    m_underline = CheckBox(QStringLiteral("chkUnderline"), QStringLiteral("下划线"));
    m_fontStyle = Row({m_bold, m_italic, m_underline});
    m_hAlign = ComboBox(QStringLiteral("cbxHAlign"));
    m_hAlign->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐"),
                        QStringLiteral("两端对齐")});
    m_vAlign = ComboBox(QStringLiteral("cbxVAlign"));
    m_vAlign->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    // No check-box text, because the form row's caption already labels it. The same holds for the
    // other captionless boxes.
    m_wordWrap = CheckBox(QStringLiteral("chkWordWrap"), QString());
}

// The frame, format, picture, barcode, colours and conditions of an object.
void PropertyPanel::CreateObjectLookControls()
{
    m_frameLeft = CheckBox(QStringLiteral("chkFrameLeft"), QStringLiteral("左"));
    m_frameTop = CheckBox(QStringLiteral("chkFrameTop"), QStringLiteral("上"));
    m_frameRight = CheckBox(QStringLiteral("chkFrameRight"), QStringLiteral("右"));
    m_frameBottom = CheckBox(QStringLiteral("chkFrameBottom"), QStringLiteral("下"));
    m_frame = Row({m_frameLeft, m_frameTop, m_frameRight, m_frameBottom});
    // Line width in mm from 0 to 10, shown to two decimals and stepped by 0.1 with the arrows.
    m_lineWidth = LengthBox(QStringLiteral("spnLineWidth"), 0, 10, 2);
    m_lineWidth->setSingleStep(0.1);
    m_format = LineEdit(QStringLiteral("edtFormat"));
    m_loadPicture = new QPushButton(QStringLiteral("载入..."));
    m_loadPicture->setObjectName(QStringLiteral("btnLoadPicture"));
    // Return in a line edit must not press this button.
    m_loadPicture->setAutoDefault(false);
    m_keepAspect = CheckBox(QStringLiteral("chkKeepAspect"), QStringLiteral("保持比例"));
    m_picture = Row({m_loadPicture, m_keepAspect});
    m_showText = CheckBox(QStringLiteral("chkShowText"), QString());
    m_barcodeType = ComboBox(QStringLiteral("cbxBarcodeType"));
    // Each item's data is the type name itself, which is what ShowObjects looks up and what the
    // edit stores in barcodeType.
    for (const QString &type : BarcodeTypes())
        m_barcodeType->addItem(type, type);
    // Filled and shown only when ShowObjects finds a scan problem for a single barcode; otherwise
    // its row is hidden.
    m_barcodeWarning = new QLabel;
    m_barcodeWarning->setObjectName(QStringLiteral("lblBarcodeWarning"));
    m_barcodeWarning->setWordWrap(true);
    m_barcodeWarning->setStyleSheet(QStringLiteral("color: #c00000;"));
    // The colour and fill buttons get their text from ShowObjects, which shows the current
    // colour's name on them.
    m_color = new QPushButton;
    m_color->setObjectName(QStringLiteral("btnColor"));
    m_color->setAutoDefault(false);
    m_fill = new QPushButton;
    m_fill->setObjectName(QStringLiteral("btnFill"));
    m_fill->setAutoDefault(false);
    m_noFill = new QPushButton(QStringLiteral("无填充"));
    m_noFill->setObjectName(QStringLiteral("btnNoFill"));
    m_noFill->setAutoDefault(false);
    m_colors = Row({m_color, m_fill, m_noFill});
    m_visibleExpr = LineEdit(QStringLiteral("edtVisibleExpr"));
    m_colorExpr = LineEdit(QStringLiteral("edtColorExpr"));
    m_fillExpr = LineEdit(QStringLiteral("edtFillExpr"));
    m_boldExpr = LineEdit(QStringLiteral("edtBoldExpr"));
    m_visibleExpr->setPlaceholderText(QStringLiteral("例：d0.Copys > 0"));
    m_colorExpr->setPlaceholderText(QStringLiteral("例：d0.Copys > 5 ? 'red' : ''"));
}

void PropertyPanel::LayOutObjectPage()
{
    // The order of this table is the order of rows in the form. ShowObjects hides rows by the
    // widget given here, so a composite row such as the font style is addressed through its row
    // widget and not through its check boxes. The barcode warning has an empty caption so the text
    // runs under its field.
    const std::pair<const char16_t *, QWidget *> rows[] = {
        {u"名称", m_objectName},
        {u"文本", m_text},
        {u"左", m_left},
        {u"上", m_top},
        {u"宽", m_width},
        {u"高", m_height},
        {u"字体", m_fontFamily},
        {u"字号", m_fontSize},
        {u"字形", m_fontStyle},
        {u"水平对齐", m_hAlign},
        {u"垂直对齐", m_vAlign},
        {u"自动换行", m_wordWrap},
        {u"边框", m_frame},
        {u"线宽", m_lineWidth},
        {u"显示格式", m_format},
        {u"图片", m_picture},
        {u"显示文字", m_showText},
        {u"条码类型", m_barcodeType},
        {u"", m_barcodeWarning},
        {u"颜色", m_colors},
        {u"显示条件", m_visibleExpr},
        {u"颜色表达式", m_colorExpr},
        {u"填充表达式", m_fillExpr},
        {u"粗体条件", m_boldExpr},
    };
    for (const auto &[caption, control] : rows)
        m_objectForm->addRow(QString::fromUtf16(caption), control);
}

// The texts of an object, each taken when its box is left.
void PropertyPanel::ConnectObjectTexts()
{
    // One connection per line edit. The pointer to member lets the same lambda write whichever
    // QString field of Object the entry names.
    struct TextField
    {
        QLineEdit *edit;
        const char16_t *what;
        QString Object::*member;
        bool trimmed;
    };
    // The name and the condition expressions are trimmed; the printed text and the display format
    // keep leading and trailing spaces as typed.
    const TextField fields[] = {
        {m_objectName, u"改名", &Object::name, true},
        {m_text, u"修改文本", &Object::text, false},
        {m_format, u"修改显示格式", &Object::format, false},
        {m_visibleExpr, u"修改条件表达式", &Object::visibleExpr, true},
        {m_colorExpr, u"修改条件表达式", &Object::colorExpr, true},
        {m_fillExpr, u"修改条件表达式", &Object::fillExpr, true},
        {m_boldExpr, u"修改条件表达式", &Object::boldExpr, true},
    };
    for (const TextField &field : fields)
        connect(field.edit, &QLineEdit::editingFinished, this, [this, field] {
            const QString value = field.trimmed ? field.edit->text().trimmed() : field.edit->text();
            EditObject(QString::fromUtf16(field.what),
                       [value, member = field.member](Object &o) { o.*member = value; });
        });
}

// The numbers and switches of an object, each taken as it changes.
void PropertyPanel::ConnectObjectValues()
{
    // Captureless lambdas convert to plain function pointers, which lets one table hold all six
    // setters. moveLeft and moveTop keep the object's size; setWidth and setHeight keep its
    // top-left corner.
    const std::tuple<QDoubleSpinBox *, const char16_t *, void (*)(Object &, double)> numbers[] = {
        {m_left, u"移动", [](Object &o, double v) { o.rect.moveLeft(v); }},
        {m_top, u"移动", [](Object &o, double v) { o.rect.moveTop(v); }},
        {m_width, u"调整大小", [](Object &o, double v) { o.rect.setWidth(v); }},
        {m_height, u"调整大小", [](Object &o, double v) { o.rect.setHeight(v); }},
        {m_fontSize, u"修改字号", [](Object &o, double v) { o.font.size = v; }},
        {m_lineWidth, u"线宽", [](Object &o, double v) { o.lineWidth = v; }},
    };
    for (const auto &[box, what, set] : numbers)
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, what = what, set = set](double v) {
            EditObject(QString::fromUtf16(what), [set, v](Object &o) { set(o, v); });
        });
    // Check boxes apply their new state on every toggle, with no line-edit style wait.
    const std::tuple<QCheckBox *, const char16_t *, void (*)(Object &, bool)> switches[] = {
        {m_bold, u"修改字形", [](Object &o, bool on) { o.font.bold = on; }},
        {m_italic, u"修改字形", [](Object &o, bool on) { o.font.italic = on; }},
        {m_underline, u"修改字形", [](Object &o, bool on) { o.font.underline = on; }},
        {m_wordWrap, u"自动换行", [](Object &o, bool on) { o.wordWrap = on; }},
        {m_keepAspect, u"保持比例", [](Object &o, bool on) { o.keepAspect = on; }},
        {m_showText, u"显示文字", [](Object &o, bool on) { o.showText = on; }},
    };
    for (const auto &[box, what, set] : switches)
        connect(box, &QCheckBox::toggled, this, [this, what = what, set = set](bool on) {
            EditObject(QString::fromUtf16(what), [set, on](Object &o) { set(o, on); });
        });
    // Each box owns one frame bit. Toggling sets or clears only that bit and leaves the others:
    // with frame = FrameLeft|FrameTop, unchecking the top box leaves FrameLeft.
    const std::pair<QCheckBox *, int> sides[] = {{m_frameLeft, FrameLeft},
                                                 {m_frameTop, FrameTop},
                                                 {m_frameRight, FrameRight},
                                                 {m_frameBottom, FrameBottom}};
    for (const auto &[box, side] : sides)
        connect(box, &QCheckBox::toggled, this, [this, side = side](bool on) {
            EditObject(QStringLiteral("边框"),
                       [on, side](Object &o) { o.frame = on ? o.frame | side : o.frame & ~side; });
        });
}

// The lists, colours and picture of an object.
void PropertyPanel::ConnectObjectChoices()
{
    // Only the family name is stored; size and style come from their own controls.
    connect(m_fontFamily, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        const QString family = font.family();
        EditObject(QStringLiteral("修改字体"), [family](Object &o) { o.font.family = family; });
    });
    // Index -1 comes when the box is emptied and would read before the table, so it is skipped.
    // The edit keeps the vertical bits and replaces the horizontal ones: AlignLeft|AlignBottom
    // with index 1 becomes AlignHCenter|AlignBottom.
    connect(m_hAlign, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const Qt::Alignment h = HorizontalAlignments[index];
        EditObject(QStringLiteral("对齐"),
                   [h](Object &o) { o.alignment = (o.alignment & ~Qt::AlignHorizontal_Mask) | h; });
    });
    // The mirror of the horizontal case: only the bits under AlignVertical_Mask are replaced.
    connect(m_vAlign, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const Qt::Alignment v = VerticalAlignments[index];
        EditObject(QStringLiteral("对齐"),
                   [v](Object &o) { o.alignment = (o.alignment & ~Qt::AlignVertical_Mask) | v; });
    });
    connect(m_barcodeType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const QString type = m_barcodeType->itemData(index).toString();
        EditObject(QStringLiteral("修改条码类型"), [type](Object &o) { o.barcodeType = type; });
    });
    // The dialog opens on the colour last shown by ShowObjects. A cancelled dialog, or one with no
    // valid selected colour, changes nothing, so no empty undo step is pushed.
    const auto pickColour = [this](bool fill) {
        QColorDialog dialog(fill ? m_shownFill : m_shownColor, this);
        dialog.setWindowTitle(fill ? QStringLiteral("填充颜色") : QStringLiteral("颜色"));
        if (Prompter().ExecDialog(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
            return;
        const QColor colour = dialog.selectedColor();
        if (fill)
            EditObject(QStringLiteral("修改填充颜色"), [colour](Object &o) { o.fill = colour; });
        else
            EditObject(QStringLiteral("修改颜色"), [colour](Object &o) { o.color = colour; });
    };
    connect(m_color, &QPushButton::clicked, this, [pickColour] { pickColour(false); });
    connect(m_fill, &QPushButton::clicked, this, [pickColour] { pickColour(true); });
    // An invalid QColor means no fill. ShowObjects then shows the fill button without a colour
    // name and disables this button.
    connect(m_noFill, &QPushButton::clicked, this,
            [this] { EditObject(QStringLiteral("取消填充"), [](Object &o) { o.fill = QColor(); }); });
    // Loading a picture is left entirely to the callback; the panel makes no object edit of its
    // own here.
    connect(m_loadPicture, &QPushButton::clicked, this, [this] {
        if (onLoadPicture)
            onLoadPicture();
    });
}

// Same order as the object page: controls first, then the page is added, then signals are
// connected.
void PropertyPanel::BuildBandPage()
{
    m_bandPage = new QWidget;
    m_bandForm = new QFormLayout(m_bandPage);
    m_bandForm->setContentsMargins(0, 0, 0, 0);
    CreateBandControls();
    m_pages->addWidget(m_bandPage);
    ConnectBandControls();
}

void PropertyPanel::CreateBandControls()
{
    m_bandName = LineEdit(QStringLiteral("edtBandName"));
    m_bandKind = ComboBox(QStringLiteral("cbxBandKind"));
    for (BandKind kind : AllBandKinds)
        m_bandKind->addItem(BandKindTitle(kind), int(kind));
    m_bandHeight = LengthBox(QStringLiteral("spnBandHeight"), 0, 2000);
    m_canGrow = CheckBox(QStringLiteral("chkCanGrow"), QString());
    m_dataSet = ComboBox(QStringLiteral("cbxDataSet"));
    m_condition = LineEdit(QStringLiteral("edtCondition"));
    m_filter = LineEdit(QStringLiteral("edtFilter"));
    m_filter->setPlaceholderText(QStringLiteral("例：!d0.Returndate"));
    m_orderBy = LineEdit(QStringLiteral("edtOrderBy"));
    m_orderBy->setPlaceholderText(QStringLiteral("例：Borrower;Lendate desc"));
    m_startNewPage = CheckBox(QStringLiteral("chkStartNewPage"), QString());
    m_printOnFirstPage = CheckBox(QStringLiteral("chkPrintOnFirstPage"), QString());
    m_columns = new QSpinBox;
    m_columns->setObjectName(QStringLiteral("spnColumns"));
    // At least one column; a band with one column prints as a single column.
    m_columns->setRange(1, 50);
    m_columns->setKeyboardTracking(false);
    m_columnWidth = LengthBox(QStringLiteral("spnColumnWidth"), 0, 2000);
    // At its minimum of 0, the box shows this caption instead of a number, so a column width of 0
    // reads as an equal split.
    m_columnWidth->setSpecialValueText(QStringLiteral("平分"));
    m_columnGap = LengthBox(QStringLiteral("spnColumnGap"), 0, 500);
    m_columnOrder = ComboBox(QStringLiteral("cbxColumnOrder"));
    // The item data is the downThenAcross value, false for the first item and true for the second.
    // ShowBand selects by these positions.
    m_columnOrder->addItem(QStringLiteral("先横后竖"), false);
    m_columnOrder->addItem(QStringLiteral("先竖后横"), true);

    m_bandForm->addRow(QStringLiteral("名称"), m_bandName);
    m_bandForm->addRow(QStringLiteral("类型"), m_bandKind);
    m_bandForm->addRow(QStringLiteral("高度"), m_bandHeight);
    m_bandForm->addRow(QStringLiteral("可增长"), m_canGrow);
    m_bandForm->addRow(QStringLiteral("数据集"), m_dataSet);
    m_bandForm->addRow(QStringLiteral("分组条件"), m_condition);
    m_bandForm->addRow(QStringLiteral("筛选条件"), m_filter);
    m_bandForm->addRow(QStringLiteral("排序字段"), m_orderBy);
    m_bandForm->addRow(QStringLiteral("新页开始"), m_startNewPage);
    m_bandForm->addRow(QStringLiteral("首页打印"), m_printOnFirstPage);
    m_bandForm->addRow(QStringLiteral("分栏数"), m_columns);
    m_bandForm->addRow(QStringLiteral("栏宽"), m_columnWidth);
    m_bandForm->addRow(QStringLiteral("栏距"), m_columnGap);
    m_bandForm->addRow(QStringLiteral("分栏顺序"), m_columnOrder);
}

// Each property of a band, taken as it changes (a text when its box is left).
void PropertyPanel::ConnectBandControls()
{
    // All band texts are trimmed, including the name, before they are stored.
    const std::tuple<QLineEdit *, const char16_t *, QString BandSetup::*> texts[] = {
        {m_bandName, u"改名", &BandSetup::name},
        {m_condition, u"修改分组条件", &BandSetup::condition},
        {m_filter, u"修改筛选条件", &BandSetup::filter},
        {m_orderBy, u"修改排序字段", &BandSetup::orderBy},
    };
    for (const auto &[edit, what, member] : texts)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit, what = what, member = member] {
            const QString value = edit->text().trimmed();
            EditBand(QString::fromUtf16(what), [value, member](BandSetup &b) { b.*member = value; });
        });
    const std::tuple<QCheckBox *, const char16_t *, bool BandSetup::*> switches[] = {
        {m_canGrow, u"可增长", &BandSetup::canGrow},
        {m_startNewPage, u"新页开始", &BandSetup::startNewPage},
        {m_printOnFirstPage, u"首页打印", &BandSetup::printOnFirstPage},
    };
    for (const auto &[box, what, member] : switches)
        connect(box, &QCheckBox::toggled, this, [this, what = what, member = member](bool on) {
            EditBand(QString::fromUtf16(what), [on, member](BandSetup &b) { b.*member = on; });
        });
    const std::tuple<QDoubleSpinBox *, const char16_t *, qreal BandSetup::*> lengths[] = {
        {m_bandHeight, u"调整数据带高度", &BandSetup::height},
        {m_columnWidth, u"栏宽", &BandSetup::columnWidth},
        {m_columnGap, u"栏距", &BandSetup::columnGap},
    };
    for (const auto &[box, what, member] : lengths)
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, what = what, member = member](double v) {
            EditBand(QString::fromUtf16(what), [v, member](BandSetup &b) { b.*member = v; });
        });
    // An int spin box, so it needs its own connection outside the qreal table.
    connect(m_columns, &QSpinBox::valueChanged, this,
            [this](int n) { EditBand(QStringLiteral("分栏数"), [n](BandSetup &b) { b.columns = n; }); });
    // The kind comes back from the item data and not from the index, since the data holds
    // int(kind).
    connect(m_bandKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const auto kind = BandKind(m_bandKind->itemData(index).toInt());
        EditBand(QStringLiteral("修改数据带类型"), [kind](BandSetup &b) { b.kind = kind; });
    });
    // The first item carries an empty name, so choosing it clears the band's data set. Index -1,
    // raised while ShowBand clears the box, is skipped.
    connect(m_dataSet, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const QString name = m_dataSet->itemData(index).toString();
        EditBand(QStringLiteral("修改数据集"), [name](BandSetup &b) { b.dataSet = name; });
    });
    connect(m_columnOrder, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const bool down = m_columnOrder->itemData(index).toBool();
        EditBand(QStringLiteral("分栏顺序"), [down](BandSetup &b) { b.downThenAcross = down; });
    });
}

void PropertyPanel::BuildPage()
{
    m_pagePage = new QWidget;
    auto *form = new QFormLayout(m_pagePage);
    form->setContentsMargins(0, 0, 0, 0);
    m_pageName = LineEdit(QStringLiteral("edtPageName"));
    m_paper = ComboBox(QStringLiteral("cbxPaper"));
    for (const QString &name : PaperNames())
        m_paper->addItem(name, name);
    // The custom entry stores an empty name after all known paper names.
    m_paper->addItem(QStringLiteral("自定义"), QString());
    m_paperWidth = LengthBox(QStringLiteral("spnPaperWidth"), 10, 5000);
    m_paperHeight = LengthBox(QStringLiteral("spnPaperHeight"), 10, 5000);
    m_orientation = ComboBox(QStringLiteral("cbxOrientation"));
    m_orientation->addItem(QStringLiteral("纵向"), int(Orientation::Portrait));
    m_orientation->addItem(QStringLiteral("横向"), int(Orientation::Landscape));
    m_marginLeft = LengthBox(QStringLiteral("spnMarginLeft"), 0, 500);
    m_marginTop = LengthBox(QStringLiteral("spnMarginTop"), 0, 500);
    m_marginRight = LengthBox(QStringLiteral("spnMarginRight"), 0, 500);
    m_marginBottom = LengthBox(QStringLiteral("spnMarginBottom"), 0, 500);

    form->addRow(QStringLiteral("名称"), m_pageName);
    form->addRow(QStringLiteral("纸张"), m_paper);
    form->addRow(QStringLiteral("纸宽"), m_paperWidth);
    form->addRow(QStringLiteral("纸高"), m_paperHeight);
    form->addRow(QStringLiteral("方向"), m_orientation);
    form->addRow(QStringLiteral("左边距"), m_marginLeft);
    form->addRow(QStringLiteral("上边距"), m_marginTop);
    form->addRow(QStringLiteral("右边距"), m_marginRight);
    form->addRow(QStringLiteral("下边距"), m_marginBottom);
    m_pages->addWidget(m_pagePage);

    connect(m_pageName, &QLineEdit::editingFinished, this, [this] {
        const QString name = m_pageName->text().trimmed();
        EditPage(QStringLiteral("改名"), [name](PageSetup &p) { p.name = name; });
    });
    // Only a name that PaperSizeByName turns into a size changes the page; otherwise nothing is
    // edited and width and height stay under the spin boxes' control.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto size = PaperSizeByName(m_paper->itemData(index).toString());
        if (size)
            EditPage(QStringLiteral("修改纸张"), [size](PageSetup &p) { p.paperSize = *size; });
    });
    // Width and height write straight into paperSize, so a typed size may no longer match the
    // paper listed in the combo box until ShowPage runs again.
    connect(m_paperWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        EditPage(QStringLiteral("修改纸张"), [v](PageSetup &p) { p.paperSize.setWidth(v); });
    });
    connect(m_paperHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        EditPage(QStringLiteral("修改纸张"), [v](PageSetup &p) { p.paperSize.setHeight(v); });
    });
    connect(m_orientation, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const auto orientation = Orientation(m_orientation->itemData(index).toInt());
        EditPage(QStringLiteral("修改方向"), [orientation](PageSetup &p) { p.orientation = orientation; });
    });
    // Pointers to QMarginsF's setters, so each box changes exactly one side of the page margins.
    const std::pair<QDoubleSpinBox *, void (QMarginsF::*)(qreal)> margins[] = {
        {m_marginLeft, &QMarginsF::setLeft},
        {m_marginTop, &QMarginsF::setTop},
        {m_marginRight, &QMarginsF::setRight},
        {m_marginBottom, &QMarginsF::setBottom}};
    for (const auto &[box, set] : margins)
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, set = set](double v) {
            EditPage(QStringLiteral("修改边距"), [v, set](PageSetup &p) { (p.margins.*set)(v); });
        });
}

// An empty selection returns before m_loading is touched and leaves the panel showing whatever it
// showed before. With several objects, every control shows the first object's values and the title
// gives the count.
void PropertyPanel::ShowObjects(const std::vector<Object *> &objects)
{
    if (objects.empty())
        return;
    m_loading = true;
    const Object &o = *objects.front();
    m_title->setText(objects.size() == 1 ? QStringLiteral("%1 %2").arg(ObjectKindTitle(o.kind), o.name)
                                         : QStringLiteral("%1 个对象").arg(objects.size()));
    m_pages->setCurrentWidget(m_objectPage);

    m_objectName->setText(o.name);
    // The name box is only editable when one object is selected; with several selected it shows
    // the first object's name.
    m_objectName->setEnabled(objects.size() == 1);
    m_text->setText(o.text);
    m_left->setValue(o.rect.left());
    m_top->setValue(o.rect.top());
    m_width->setValue(o.rect.width());
    m_height->setValue(o.rect.height());
    m_fontFamily->setCurrentFont(QFont(o.font.family));
    m_fontSize->setValue(o.font.size);
    m_bold->setChecked(o.font.bold);
    m_italic->setChecked(o.font.italic);
    m_underline->setChecked(o.font.underline);
    // The counts 4 and 3 are the sizes of the two alignment tables.
    m_hAlign->setCurrentIndex(IndexOfAlignment(HorizontalAlignments, 4, o.alignment));
    m_vAlign->setCurrentIndex(IndexOfAlignment(VerticalAlignments, 3, o.alignment));
    m_wordWrap->setChecked(o.wordWrap);
    m_frameLeft->setChecked(o.frame & FrameLeft);
    m_frameTop->setChecked(o.frame & FrameTop);
    m_frameRight->setChecked(o.frame & FrameRight);
    m_frameBottom->setChecked(o.frame & FrameBottom);
    m_lineWidth->setValue(o.lineWidth);
    m_format->setText(o.format);
    m_keepAspect->setChecked(o.keepAspect);
    m_showText->setChecked(o.showText);
    // A barcode type not in the list makes findData return -1; max clamps it to the first entry.
    m_barcodeType->setCurrentIndex(std::max(0, m_barcodeType->findData(o.barcodeType)));
    // The scan check runs only for a single barcode. It uses the object's text, type and size, so
    // a mixed or multiple selection shows no warning.
    const QString scanProblem =
        o.kind == ObjectKind::Barcode && objects.size() == 1
            ? BarcodeScanProblem(o.barcodeType, o.text, o.rect.width(), o.rect.height())
            : QString();
    m_barcodeWarning->setText(scanProblem);
    // Kept for pickColour, which opens its dialog on these values.
    m_shownColor = o.color;
    m_shownFill = o.fill;
    m_color->setText(QStringLiteral("颜色 %1").arg(o.color.name()));
    m_fill->setText(o.fill.isValid() ? QStringLiteral("填充 %1").arg(o.fill.name())
                                     : QStringLiteral("填充..."));
    m_noFill->setEnabled(o.fill.isValid());
    m_visibleExpr->setText(o.visibleExpr);
    m_colorExpr->setText(o.colorExpr);
    m_fillExpr->setText(o.fillExpr);
    m_boldExpr->setText(o.boldExpr);

    // Rows are shown by the first object's kind. Lines and rectangles get no text, font, frame or
    // format rows. Line width, colours and the visible, colour and fill expressions stay visible
    // for every kind.
    const bool text = o.kind == ObjectKind::Text;
    const bool barcode = o.kind == ObjectKind::Barcode;
    const bool picture = o.kind == ObjectKind::Picture;
    const bool framed = text || barcode || picture;
    m_objectForm->setRowVisible(m_text, text || barcode);
    m_objectForm->setRowVisible(m_barcodeWarning, !scanProblem.isEmpty());
    m_objectForm->setRowVisible(m_fontFamily, text || barcode);
    m_objectForm->setRowVisible(m_fontSize, text || barcode);
    m_objectForm->setRowVisible(m_fontStyle, text || barcode);
    m_objectForm->setRowVisible(m_hAlign, text);
    m_objectForm->setRowVisible(m_vAlign, text);
    m_objectForm->setRowVisible(m_wordWrap, text);
    m_objectForm->setRowVisible(m_frame, framed);
    m_objectForm->setRowVisible(m_format, text);
    m_objectForm->setRowVisible(m_picture, picture);
    m_objectForm->setRowVisible(m_showText, barcode);
    m_objectForm->setRowVisible(m_barcodeType, barcode);
    m_objectForm->setRowVisible(m_boldExpr, text || barcode);
    // Cleared only after every control is filled, so none of the fills above became an edit.
    m_loading = false;
}

void PropertyPanel::ShowBand(const Band &band, const QStringList &dataSets)
{
    // ShowBand always shows the band page, even for a band with no objects.
    m_loading = true;
    m_title->setText(QStringLiteral("%1 %2").arg(BandKindTitle(band.kind), band.name));
    m_pages->setCurrentWidget(m_bandPage);
    m_bandName->setText(band.name);
    m_bandKind->setCurrentIndex(m_bandKind->findData(int(band.kind)));
    m_bandHeight->setValue(band.height);
    m_canGrow->setChecked(band.canGrow);
    // The data set list is rebuilt on each call from the names the caller passes, with the empty
    // "none" entry first.
    m_dataSet->clear();
    m_dataSet->addItem(QStringLiteral("(无)"), QString());
    for (const QString &name : dataSets)
        m_dataSet->addItem(name, name);
    // A template may name a data set that this caller does not hand over.
    if (!band.dataSet.isEmpty() && m_dataSet->findData(band.dataSet) < 0)
        m_dataSet->addItem(band.dataSet, band.dataSet);
    // An empty band.dataSet matches the first entry's empty data, so a band with no data set shows
    // that entry.
    m_dataSet->setCurrentIndex(m_dataSet->findData(band.dataSet));
    m_condition->setText(band.condition);
    m_filter->setText(band.filter);
    m_orderBy->setText(band.orderBy);
    m_startNewPage->setChecked(band.startNewPage);
    m_printOnFirstPage->setChecked(band.printOnFirstPage);
    m_columns->setValue(band.columns);
    m_columnWidth->setValue(band.columnWidth);
    m_columnGap->setValue(band.columnGap);
    // Index 1 is the item whose data is true, matching the order added in CreateBandControls.
    m_columnOrder->setCurrentIndex(band.downThenAcross ? 1 : 0);

    // Data set, filter, order and column rows belong only to master data bands; the condition row
    // belongs only to group headers.
    const bool data = band.kind == BandKind::MasterData;
    m_bandForm->setRowVisible(m_dataSet, data);
    m_bandForm->setRowVisible(m_condition, band.kind == BandKind::GroupHeader);
    m_bandForm->setRowVisible(m_filter, data);
    m_bandForm->setRowVisible(m_orderBy, data);
    // Starting a new page is offered for master data, group headers and the report summary.
    m_bandForm->setRowVisible(m_startNewPage, data || band.kind == BandKind::GroupHeader ||
                                                  band.kind == BandKind::ReportSummary);
    // Printing on the first page is offered only for page headers and footers.
    m_bandForm->setRowVisible(m_printOnFirstPage,
                              band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter);
    // The column count, width, gap and order rows are shown together and only for master data
    // bands.
    for (QWidget *columnRow :
         std::initializer_list<QWidget *>{m_columns, m_columnWidth, m_columnGap, m_columnOrder})
        m_bandForm->setRowVisible(columnRow, data);
    m_loading = false;
}

void PropertyPanel::ShowPage(const Page &page)
{
    m_loading = true;
    m_title->setText(QStringLiteral("页面 %1").arg(page.name));
    m_pages->setCurrentWidget(m_pagePage);
    m_pageName->setText(page.name);
    // Selects the item whose data equals the name PaperNameOf gives for the current size; the
    // custom item is the one that carries an empty name.
    m_paper->setCurrentIndex(m_paper->findData(PaperNameOf(page.paperSize)));
    m_paperWidth->setValue(page.paperSize.width());
    m_paperHeight->setValue(page.paperSize.height());
    // The orientation is found by its int value in the item data, as the band kind is.
    m_orientation->setCurrentIndex(m_orientation->findData(int(page.orientation)));
    m_marginLeft->setValue(page.margins.left());
    m_marginTop->setValue(page.margins.top());
    m_marginRight->setValue(page.margins.right());
    m_marginBottom->setValue(page.margins.bottom());
    // Paper width, height and margins are filled above before the flag clears, so ShowPage itself
    // raises no page edits.
    m_loading = false;
}

} // namespace Report
