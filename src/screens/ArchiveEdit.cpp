/*
 * The dialog that creates or edits one archive record. It has a description tab with the record's
 * fields and a tab that shows the document's indexed text. EditArchive builds the form, stores the
 * lend and save callbacks and loads the record. LoadRecord fills the controls and keeps a copy of
 * the record, and CanClose collects the controls back into a record and hands it to the save
 * callback. ProposeCode fills in a code from the category's numbering rule when the category,
 * filing date or retention changes. A local file dropped anywhere on the form, or picked with the
 * file button, becomes the attached document, whose byte count and path are kept in hidden labels.
 */
#include "ArchiveEdit.h"

#include "ArchiveGateway.h"
#include "CategoryWindow.h"
#include "DocText.h"
#include "Exceptions.h"
#include "FormBuilder.h"
#include "FormLayout.h"
#include "OperationLogWindow.h"
#include "Paths.h"
#include "Prompter.h"
#include "Prompts.h"
#include "ReportChooser.h"
#include "Retention.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Digits of a whole number with a comma between every group of three.
QString GroupedDigits(qulonglong value)
{
    // Inserts from the right. For 1234567, the first insert goes at 4, giving 1234,567, and the
    // next at 1, giving 1,234,567. The value is unsigned, so there is never a sign to step over.
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

// The number format "0.##": at least one integer digit, up to two decimals, no trailing zeros.
QString UpToTwoDecimals(double value)
{
    // With two fixed decimals there is always a point, so stripping zeros stops at it. 1.50
    // becomes 1.5 and 2.00 becomes 2. A tiny negative such as -0.001 would print as -0, which is
    // mapped to 0.
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The number format ",#.#": thousands separators, one optional decimal, and no digit at all
// for a zero part.
QString GroupedOneDecimal(double value)
{
    // Rounds the absolute value to tenths, then splits it. 1234.56 gives 1234.6, whole 1234 and
    // tenth 6, so the text is 1,234.6. lround absorbs float error in the tenth. A zero whole part
    // gives no digits, so 0.3 becomes .3 and 0 becomes an empty string.
    const double rounded = std::round(std::fabs(value) * 10) / 10;
    const auto whole = qulonglong(std::floor(rounded));
    const int tenth = int(std::lround((rounded - double(whole)) * 10));
    QString text = whole > 0 ? GroupedDigits(whole) : QString();
    if (tenth > 0)
        text += QLatin1Char('.') + QString::number(tenth);
    if (value < 0 && !text.isEmpty())
        text.prepend(QLatin1Char('-'));
    return text;
}

// Hands the mouse events of one control to the form: a read-only edit box has no click signal.
class TMouseWatcher : public QObject
{
public:
    TMouseWatcher(QObject *parent, std::function<void(QEvent::Type, Qt::MouseButton)> onMouse)
        : QObject(parent), m_onMouse(std::move(onMouse))
    {
    }

protected:
    // The base filter returns false, so the edit box still receives every event it watches.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)
            m_onMouse(type, static_cast<QMouseEvent *>(event)->button());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QEvent::Type, Qt::MouseButton)> m_onMouse;
};

} // namespace

QString FormatFileSize(const QVariant &bytes)
{
    // A null count is treated as 0 bytes. 1572864 bytes gives 1.5 MB (1,572,864 字节).
    // GroupedOneDecimal writes nothing for zero, which is why DocumentSizeText gives a stored 0
    // its own text.
    const double n = bytes.isNull() ? 0.0 : bytes.toDouble();
    return UpToTwoDecimals(n / 1024 / 1024) + QStringLiteral(" MB") + QStringLiteral(" (") +
           GroupedOneDecimal(n) + QStringLiteral(" 字节)");
}

QString DocumentSizeText(const QString &path, const QVariant &bytes)
{
    // With no document the size label is empty.
    if (path.isEmpty())
        return {};
    if (!bytes.isNull() && bytes.toLongLong() == 0)
        return QStringLiteral("0 MB (0 字节)");
    return FormatFileSize(bytes);
}

// MakeControls must come before LayOutForm and SetTabOrder, which place the controls it creates.
// AcceptDroppedDocuments comes last because it reaches only the children that exist when it runs.
TArchiveEditFrm::TArchiveEditFrm(QWidget *owner) : TaFrm(owner)
{
    setWindowTitle(QStringLiteral("新建"));
    MakeControls();
    LayOutForm();
    SetTabOrder();
    // The two read-only boxes take focus only from a click, and they are also left out of the tab
    // chain.
    edtCata1->setFocusPolicy(Qt::ClickFocus);
    edtLends1->setFocusPolicy(Qt::ClickFocus);
    edtCode1->setFocus();

    Connect();
    edtSecurity1->FillSecuritys();
    edtLayplace1->FillLayplaces();
    AcceptDroppedDocuments();
}

void TArchiveEditFrm::LayOutForm()
{
    // Four columns: caption and box on the left, caption and box on the right; a row with one
    // box spans both boxes' columns, a box with buttons behind it shares the span with them.
    const auto wide = [](QWidget *box, std::initializer_list<QWidget *> trail = {}) {
        // The box takes the stretch, its buttons keep their size, and the row spans the three
        // columns after the caption.
        Form::Row line{Form::Stretched(box)};
        for (QWidget *button : trail)
            line.Add(button);
        line.Spacing(4);
        return Form::Span(line, 3);
    };
    Form::Fields fields{
        {"档案分类", wide(edtCata1, {btnCata1})},
        {"档案编号", wide(edtCode1, {btnProposeCode1})},
        {"档案名称", wide(edtName1)},
        {"归档日期", edtArcdate1, "档案份数", edtCopys1},
        {"借出", edtLends1, "保密级别", edtSecurity1},
        {"存放地点", wide(edtLayplace1)},
        {"电子文档", wide(edtFilename1, {PickFileButton, OpenFolderButton})},
        {Form::Caption(QStringLiteral("文件大小:")), wide(txtFileSize1)},
        {"归档部门", edtArcdept1, "归档人", edtArcman1},
        {"保管期限", edtRetention1},
        {Form::Aligned("备注", Qt::AlignTop), Form::Span(edtNotes1, 3)},
    };
    // Column 3, the right-hand boxes, takes the extra width. Row 10, the notes, takes the extra
    // height.
    fields.Spacing(6, 6).ColumnStretch(3, 1).RowStretch(10, 1).Margins(6, 6, 6, 0);
    // The description on the first page, the document's text as the indexer read it on the
    // second, read when the page is first shown.
    auto *descriptionPage = new QWidget;
    fields.AttachTo(descriptionPage);
    auto *textPage = new QWidget;
    Form::Column{Form::Row{lblDocText1}, Form::Stretched(txtDocText1)}
        .Margins(8, 8, 8, 8)
        .Spacing(6)
        .AttachTo(textPage);
    pgcArchive1 = Form::Named(new QTabWidget, QStringLiteral("pgcArchive1"));
    pgcArchive1->addTab(descriptionPage, QStringLiteral("著录"));
    pgcArchive1->addTab(textPage, QStringLiteral("文档内容"));
    // Index 1 is the document-text page. Its text is loaded only when that page is first shown for
    // a record.
    connect(pgcArchive1, &QTabWidget::currentChanged, this, Guarded([this](int page) {
                if (page == 1)
                    ShowDocumentText();
            }));
    Form::Column{
        Form::Stretched(pgcArchive1),
        Form::ButtonRow({btnLend1, btnHistory1, btnCard1}, {OkButton, CancelButton}),
    }
        .Margins(16, 12, 16, 16)
        .Spacing(16)
        .AttachTo(this);
    Form::SetInitialSize(this, 452, 470);
}

void TArchiveEditFrm::SetTabOrder()
{
    // Typing starts at the code; the read-only boxes are passed over. The filing date's check
    // box comes before its date, which Tab reaches once the box is ticked.
    QWidget *order[] = {edtCode1,
                        edtName1,
                        edtArcdate1->CheckBox(),
                        edtArcdate1->Editor(),
                        edtCopys1,
                        edtSecurity1,
                        edtLayplace1,
                        PickFileButton,
                        OpenFolderButton,
                        edtArcdept1,
                        edtArcman1,
                        edtNotes1,
                        btnLend1,
                        OkButton,
                        CancelButton,
                        btnCata1};
    // Links each control to the next one in the array, so Tab goes from the code box to the name
    // box and so on, ending at btnCata1.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The history came after the form's own controls; it stays behind them.
    setTabOrder(btnCata1, btnHistory1);
    // The retention period came later still, and the card after it.
    setTabOrder(btnHistory1, edtRetention1);
    setTabOrder(edtRetention1, btnCard1);
}

void TArchiveEditFrm::AcceptDroppedDocuments()
{
    // A file dragged from the file manager onto any part of the form, a text box included,
    // is taken as the document rather than typed as its path.
    setAcceptDrops(true);
    // Both the form and every existing child send their drag and drop events to this form's
    // eventFilter.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>()) {
        child->setAcceptDrops(true);
        child->installEventFilter(this);
    }
}

void TArchiveEditFrm::MakeControls()
{
    edtCata1 = Form::Named(new Uis::TEdit, QStringLiteral("edtCata1"));
    edtCata1->setReadOnly(true);
    btnCata1 = Form::Button(QStringLiteral("..."), QStringLiteral("btnCata1"));
    edtCode1 = Form::Named(new Uis::TEdit, QStringLiteral("edtCode1"));
    btnProposeCode1 = Form::Button(QStringLiteral("按规则编号"), QStringLiteral("btnProposeCode1"));
    btnProposeCode1->setToolTip(QStringLiteral("按所选分类的编号规则给出下一个档案编号"));
    // The button stays hidden until ProposeCode finds a numbering rule for the chosen category.
    btnProposeCode1->hide();
    edtName1 = Form::Named(new Uis::TEdit, QStringLiteral("edtName1"));
    edtArcdate1 = Form::Named(new Uis::TDateTimePicker, QStringLiteral("edtArcdate1"));
    edtArcdate1->SetShowCheckbox(true);
    edtCopys1 = Form::Named(new Uis::TEdit, QStringLiteral("edtCopys1"));
    edtCopys1->SetEditType(etInteger);
    edtLends1 = Form::Named(new Uis::TEdit, QStringLiteral("edtLends1"));
    edtLends1->setReadOnly(true);
    edtSecurity1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtSecurity1"));
    edtSecurity1->SetEditable(true);
    edtLayplace1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtLayplace1"));
    edtLayplace1->SetEditable(true);
    MakeDocumentControls();

    edtArcdept1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtArcdept1"));
    edtArcdept1->SetEditable(true);
    edtArcman1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtArcman1"));
    edtArcman1->SetEditable(true);
    const std::pair<QWidget *, const char *> columns[] = {
        {edtCode1, "Code"},         {edtName1, "Name"},       {edtSecurity1, "Security"},
        {edtLayplace1, "Layplace"}, {edtArcdept1, "Arcdept"}, {edtArcman1, "Arcman"}};
    // Each editable text field is held to the size of its column in the archives table.
    for (const auto &[control, column] : columns)
        Uis::HoldToColumn(control, QStringLiteral("archives"), QLatin1String(column));

    edtRetention1 = Form::Named(new QComboBox, QStringLiteral("edtRetention1"));
    // The first item has empty text and empty data and stands for no retention period.
    edtRetention1->addItem(QString(), QString());
    for (const QString &code : Retention::Codes())
        edtRetention1->addItem(Retention::Text(code), code);
    edtNotes1 = Form::Named(new Uis::TMemo, QStringLiteral("edtNotes1"));
    edtNotes1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtNotes1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtNotes1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The notes take the height the other rows leave rather than their own preference, so the
    // form opens at its designed size; they never get lower than their scroll bars need.
    edtNotes1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The Ignored vertical policy would let the box shrink to nothing. This minimum keeps the
    // scroll bars usable.
    edtNotes1->setMinimumHeight(edtNotes1->minimumSizeHint().height());

    btnLend1 = Form::Button(QStringLiteral("借阅"), QStringLiteral("btnLend1"));
    btnHistory1 = Form::Button(QStringLiteral("修改记录"), QStringLiteral("btnHistory1"));
    btnCard1 = Form::Button(QStringLiteral("打印卡片"), QStringLiteral("btnCard1"));
    OkButton = Form::Button(QStringLiteral("确定"), QStringLiteral("Button1"));
    CancelButton = Form::Button(QStringLiteral("取消"), QStringLiteral("Button2"));
}

void TArchiveEditFrm::MakeDocumentControls()
{
    txtDocText1 = Form::Named(new QPlainTextEdit, QStringLiteral("txtDocText1"));
    txtDocText1->setReadOnly(true);
    lblDocText1 = Form::Named(new QLabel, QStringLiteral("lblDocText1"));
    lblDocText1->setWordWrap(true);
    edtFilename1 = Form::Named(new Uis::TEdit, QStringLiteral("edtFilename1"));
    edtFilename1->setReadOnly(true);
    QFont link = edtFilename1->font();
    link.setUnderline(true);
    edtFilename1->setFont(link);
    QPalette blue = edtFilename1->palette();
    blue.setColor(QPalette::Text, Qt::blue);
    edtFilename1->setPalette(blue);
    edtFilename1->setCursor(Qt::PointingHandCursor);
    edtFilename1->setToolTip(QStringLiteral("双击可以打开文档..."));
    // The watcher is a child of the edit box, so it is deleted with it. Only left-button releases
    // and double clicks reach FilenameMouse.
    edtFilename1->installEventFilter(
        new TMouseWatcher(edtFilename1, [this](QEvent::Type type, Qt::MouseButton button) {
            if (button == Qt::LeftButton)
                FilenameMouse(type == QEvent::MouseButtonDblClick);
        }));
    PickFileButton = Form::Button(QStringLiteral("..."), QStringLiteral("Button3"));
    OpenFolderButton = Form::Button(QStringLiteral(">>"), QStringLiteral("Button4"));

    txtFileSize1 = Form::Named(new Uis::TLabel, QStringLiteral("txtFileSize1"));
    // The byte count and the full path are held for the record, never shown.
    txtFileByte1 = Form::Named(new Uis::TLabel(this), QStringLiteral("txtFileByte1"));
    txtFileByte1->hide();
    txtFilepath1 = Form::Named(new Uis::TLabel(this), QStringLiteral("txtFilepath1"));
    txtFilepath1->hide();
}

void TArchiveEditFrm::Connect()
{
    connect(btnCata1, &QPushButton::clicked, this, Guarded([this](bool) { btnCata1Click(); }));
    connect(PickFileButton, &QPushButton::clicked, this, Guarded([this](bool) { PickFileButtonClick(); }));
    connect(OpenFolderButton, &QPushButton::clicked, this,
            Guarded([this](bool) { OpenFolderButtonClick(); }));
    connect(btnLend1, &QPushButton::clicked, this, Guarded([this](bool) { btnLend1Click(); }));
    connect(btnHistory1, &QPushButton::clicked, this, Guarded([this](bool) { btnHistory1Click(); }));
    connect(btnCard1, &QPushButton::clicked, this, Guarded([this](bool) { btnCard1Click(); }));
    // Asked is true here, which overrides the keep-what-was-typed rule in ProposeCode.
    connect(btnProposeCode1, &QPushButton::clicked, this, Guarded([this](bool) { ProposeCode(true); }));
    // A new archive's proposal follows its filing date, as long as the clerk keeps it,
    connect(edtArcdate1, &Uis::TDateTimePicker::Changed, this, Guarded([this] { ProposeCode(false); }));
    // and its retention period, a part of many rules.
    connect(edtRetention1, &QComboBox::currentIndexChanged, this,
            Guarded([this](int) { ProposeCode(false); }));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool TArchiveEditFrm::EditArchive(const RArchive &archive, TLendCallback lend, TSaveCallback save,
                                  QWidget *owner)
{
    // Callbacks are stored before the record is loaded. The result is true only when the dialog
    // closes with OK.
    TArchiveEditFrm form(owner);
    form.SetCallbacks(std::move(lend), std::move(save));
    form.LoadRecord(archive);
    return form.ShowModal() == QDialog::Accepted;
}

void TArchiveEditFrm::SetCallbacks(TLendCallback lend, TSaveCallback save)
{
    m_lend = std::move(lend);
    m_save = std::move(save);
}

void TArchiveEditFrm::LoadRecord(const RArchive &archive)
{
    m_archive = archive;
    // The last proposal is cleared so that a code from the previous record does not count as an
    // untyped proposal for this one.
    m_proposedCode.clear();
    setWindowTitle(archive.Id > 0 ? QStringLiteral("修改") : QStringLiteral("新建"));
    m_tag = archive.Id;

    // A null category id clears the box, so HeldId is null afterwards.
    edtCata1->SetCata(archive.CataId, archive.CataName);
    edtCode1->setText(archive.Code);
    edtName1->setText(archive.Name);
    edtArcdept1->SetText(archive.Arcdept);
    edtArcman1->SetText(archive.Arcman);
    edtArcdate1->SetAsDate(archive.Arcdate);
    edtSecurity1->SetText(archive.Security);
    edtCopys1->SetAsInteger(archive.Copys);
    edtLends1->SetAsInteger(archive.Lends);
    edtLayplace1->SetText(archive.Layplace);

    edtFilename1->setText(ArchiveFilename(archive.Filepath));
    txtFilepath1->setText(archive.Filepath);
    txtFileByte1->SetNumber(archive.Filebyte);
    txtFileSize1->setText(DocumentSizeText(archive.Filepath, archive.Filebyte));

    edtNotes1->SetText(archive.Notes);
    // The category's default is looked up only for a new archive that has a category and no period
    // of its own.
    QString retention = archive.Retention;
    // A new archive takes its category's period until one is chosen.
    if (archive.Id <= 0 && retention.isEmpty() && !archive.CataId.isNull() && archive.CataId.isValid())
        retention = CategoryGateway(*Database).DefaultRetention(archive.CataId.toInt());
    // A code the list does not know is kept as it is.
    if (edtRetention1->findData(retention) < 0)
        edtRetention1->addItem(retention, retention);
    // An unknown code was just appended, so this lookup always finds an item. An empty code
    // selects the first, blank item.
    edtRetention1->setCurrentIndex(edtRetention1->findData(retention));
    // Lending, history and card all need a stored id, so a new archive hides these buttons.
    btnLend1->setVisible(archive.Id > 0);
    btnHistory1->setVisible(archive.Id > 0);
    btnCard1->setVisible(archive.Id > 0);
    // Resetting the flag makes the text page reread for this record. If that page is already
    // showing, no currentChanged signal will come, so the text is loaded here.
    m_documentTextShown = false;
    if (pgcArchive1->currentIndex() == 1)
        ShowDocumentText();
    // Runs after the category, date and retention are in place, because the proposal depends on
    // all three.
    ProposeCode(false);
}

void TArchiveEditFrm::ProposeCode(bool asked)
{
    // Without a connected database there is no rule and no proposal, and the button's visibility
    // stays as it was.
    if (!Database || !Database->Connected())
        return;
    const QVariant cataId = edtCata1->HeldId();
    m_codeRule = CategoryGateway(*Database).NumberingRule(cataId).trimmed();
    btnProposeCode1->setVisible(!m_codeRule.isEmpty());
    // A stored archive keeps its code unless the clerk asks; a new one takes the proposal
    // while its box is empty or still holds the previous proposal.
    const bool typed = !edtCode1->text().isEmpty() && edtCode1->text() != m_proposedCode;
    if (m_codeRule.isEmpty() || (!asked && (m_tag > 0 || typed)))
        return;
    const QString code =
        ArchiveGateway(*Database).ProposeCode(cataId, edtArcdate1->AsDate(), RetentionCode());
    // Remembering the proposal lets a later call tell it apart from a code the clerk typed, and
    // lets CanClose attach the rule.
    m_proposedCode = code;
    edtCode1->setText(code);
}

QString TArchiveEditFrm::RetentionCode() const
{
    // The blank item gives an empty string.
    return edtRetention1->currentData().toString();
}

RArchive TArchiveEditFrm::CollectRecord() const
{
    RArchive archive;
    archive.Id = m_tag;
    archive.CataId = edtCata1->HeldId();
    // The category name is taken from the box's text, which SetCataRecord filled with the picked
    // name.
    archive.CataName = edtCata1->text();
    archive.Code = edtCode1->text();
    archive.Name = edtName1->text();
    archive.Arcdept = edtArcdept1->Text();
    archive.Arcman = edtArcman1->Text();
    archive.Arcdate = edtArcdate1->AsDate();
    archive.Security = edtSecurity1->Text();
    archive.Copys = edtCopys1->AsInteger();
    archive.Lends = edtLends1->AsInteger();
    archive.Layplace = edtLayplace1->Text();
    archive.Filepath = txtFilepath1->text();
    // Sizes are whole bytes; kept as an integer so that every engine takes the value.
    const QVariant size = TextAsNumber(txtFileByte1);
    // A null size stays null. Otherwise 1536.0 becomes the integer 1536.
    archive.Filebyte = size.isNull() ? QVariant() : QVariant(qlonglong(std::llround(size.toDouble())));
    archive.Notes = edtNotes1->Text();
    archive.Retention = edtRetention1->currentData().toString();
    return archive;
}

bool TArchiveEditFrm::CanClose(int modalResult)
{
    // Only an accepted close saves. Any other result closes without checks.
    if (!TaFrm::CanClose(modalResult))
        return false;
    if (modalResult != QDialog::Accepted)
        return true;
    RArchive archive = CollectRecord();
    // A new archive that still carries the proposed code is sent with its rule and retention, so
    // the save can number it. A code the clerk typed is instead checked for an existing user.
    if (archive.Id <= 0 && !m_codeRule.isEmpty() && archive.Code == m_proposedCode) {
        archive.Proposal = {m_codeRule, RetentionCode()};
    } else if (!archive.Code.isEmpty()) {
        const std::optional<QString> user = ArchiveGateway(*Database).CodeUsedBy(archive.Code, archive.Id);
        // Button index 0 is 保存. Any other answer keeps the form open with the focus on the code.
        if (user &&
            Prompter().MessageBox(
                MsgIcon::Question, QStringLiteral("确认"),
                QStringLiteral("\r\n档案编号“%1”已被档案“%2”使用.\r\n仍要保存吗?\t").arg(archive.Code, *user),
                {QStringLiteral("保存"), QStringLiteral("取消")}) != 0) {
            edtCode1->setFocus();
            return false;
        }
    }
    const QString wanted = archive.Code;
    // Without a save callback, or when the save fails, the form stays open.
    if (!m_save || !m_save(archive))
        return false;
    // If the save stored the archive under a different code, the box shows the code actually saved
    // and the clerk is told.
    if (archive.Code != wanted) {
        edtCode1->setText(archive.Code);
        ShowInfo(
            QStringLiteral("档案编号“%1”已被其他操作员使用, 这份档案保存为“%2”.").arg(wanted, archive.Code));
    }
    return true;
}

void TArchiveEditFrm::btnCata1Click()
{
    edtCata1->PickCata();
    // The new category may have a different rule, or none, so the proposal and the button are
    // refreshed.
    ProposeCode(false);
}

void TArchiveEditFrm::PickFileButtonClick()
{
    const QString path = Prompter().OpenFileName(QStringLiteral("打开"), QString());
    // A cancelled file dialog returns an empty path and leaves the document as it was.
    if (path.isEmpty())
        return;
    edtFilename1->setText(QFileInfo(path).fileName());
    AttachDocument(path);
}

void TArchiveEditFrm::AttachDocument(const QString &path)
{
    QFile file(path);
    // Opening the file is how its size is read. A failure throws EFileError, which the Guarded
    // click or the Guard in the drop handler turns into a message, and the current document stays.
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("无法打开文件\"%1\": %2.")
                             .arg(QDir::toNativeSeparators(path), Paths::FailureReason(file.errorString())));
    const qint64 size = file.size();
    file.close();
    edtFilename1->setText(QFileInfo(path).fileName());
    txtFileByte1->SetNumber(size);
    txtFileSize1->setText(DocumentSizeText(path, size));
    txtFilepath1->setText(path);
}

namespace {

// The one local file a drag carries, or empty: folders, several files and other things are
// not a document.
QString DroppedFile(const QMimeData *data)
{
    // Exactly one URL is accepted, and it must be a local path that names a regular file.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString path = data->urls().first().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

bool TArchiveEditFrm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A DragEnter event is also a QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (DroppedFile(drag->mimeData()).isEmpty())
            break;
        // A link action leaves the source file in place. Returning true keeps a text box from
        // taking the drop as typed text.
        drag->setDropAction(Qt::LinkAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString path = DroppedFile(drop->mimeData());
        if (path.isEmpty())
            break;
        drop->setDropAction(Qt::LinkAction);
        drop->accept();
        // Guard shows a failed attach as an error instead of letting the exception leave the event
        // filter.
        Guard([&] { AttachDocument(path); });
        return true;
    }
    default:
        break;
    }
    // Anything that is not a single-file drag goes on to the normal handling.
    return TaFrm::eventFilter(watched, event);
}

void TArchiveEditFrm::OpenFolderButtonClick()
{
    const QString path = txtFilepath1->text();
    // Without a document the file manager still opens, on the home folder, as Explorer opens
    // its default folder when given no path.
    const QString folder = path.isEmpty() ? QDir::homePath() : QFileInfo(path).absolutePath();
    if (!Prompter().OpenUrl(QUrl::fromLocalFile(folder)))
        Prompter().MessageBox(
            MsgIcon::Warning, QStringLiteral("警告"),
            QStringLiteral("\r\n无法打开文件夹 %1:\r\n桌面没有打开文件夹的程序(文件管理器).")
                .arg(QDir::toNativeSeparators(folder)),
            {QStringLiteral("确定")});
}

void TArchiveEditFrm::edtFilename1Click()
{
    const QString path = txtFilepath1->text();
    // A blank path means there is no document, so a click does nothing.
    if (path.trimmed().isEmpty())
        return;
    if (QFileInfo(path).isFile()) {
        if (!Prompter().OpenUrl(QUrl::fromLocalFile(path)))
            Prompter().MessageBox(
                MsgIcon::Warning, QStringLiteral("警告"),
                QStringLiteral("\r\n无法打开 %1:\r\n桌面没有打开这类文件的程序, 或程序未能启动.")
                    .arg(QDir::toNativeSeparators(path)),
                {QStringLiteral("确定")});
        return;
    }
    Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                          QStringLiteral("\r\n%1 不存在!").arg(path), {QStringLiteral("确定")});
}

void TArchiveEditFrm::btnLend1Click()
{
    // The lend callback gets the record as loaded, not the values being edited.
    if (m_lend)
        m_lend(m_archive);
}

void TArchiveEditFrm::btnHistory1Click()
{
    if (m_tag <= 0)
        return;
    TArcHistoryFrm history(m_tag, m_archive.Code, this);
    history.ShowModal();
}

// The card of the archive as stored, with its lendings, through the templates of its group.
void TArchiveEditFrm::btnCard1Click()
{
    if (m_tag <= 0)
        return;
    TArchiveSet archive;
    // The conditions are cleared before the id is set. Destroyed archives are included so that
    // their cards can still be printed.
    archive.Where() = {};
    archive.Where().Id = m_tag;
    archive.Where().WithDestroyed = true;
    archive.Query();
    TLendSet lends;
    // The lending conditions are reset, then limited to this archive's lendings.
    lends.Where()->Reset();
    lends.Where()->ArcIdFld()->SetValue(m_tag);
    lends.Query();
    // Both data sets go to the reporter together, and the templates are taken from the archive
    // card group.
    ShowReporter({archive.DataSet(), lends.DataSet()}, ArchiveCardReportGroup);
}

void TArchiveEditFrm::FilenameMouse(bool doubleClick)
{
    // The first click of a double click has opened the document already; the release that
    // ends the double click opens nothing more.
    if (doubleClick) {
        m_afterDoubleClick = true;
        return;
    }
    if (!m_afterDoubleClick)
        Guard([this] { edtFilename1Click(); });
    m_afterDoubleClick = false;
}

void TArchiveEditFrm::ShowDocumentText()
{
    // The text is loaded once per loaded record. LoadRecord clears the flag.
    if (m_documentTextShown)
        return;
    m_documentTextShown = true;
    txtDocText1->clear();
    // A new archive, or one with no document, has no stored text to look up.
    if (m_archive.Id <= 0 || m_archive.Filepath.isEmpty() || !Database || !Database->Connected()) {
        lblDocText1->setText(QStringLiteral("没有电子文档."));
        return;
    }
    QString body;
    const RDocText text = DocTextStore(*Database).Load(m_archive.Id, &body);
    // An ArcId of 0 means no text has been stored for the archive. A different path means the
    // document was replaced after indexing. Otherwise the label shows the indexing problem, or the
    // time and the character count.
    if (text.ArcId == 0)
        lblDocText1->setText(QStringLiteral("尚未读取电子文档的内容(见\"工具\" → \"文档内容索引\")."));
    else if (text.Filepath != m_archive.Filepath)
        lblDocText1->setText(QStringLiteral("电子文档已更换, 尚未读取新文档的内容."));
    else if (!text.Problem.isEmpty())
        lblDocText1->setText(QStringLiteral("无法读取电子文档的内容: %1").arg(text.Problem));
    else
        lblDocText1->setText(QStringLiteral("读取于 %1, 共 %2 字.")
                                 .arg(text.Indexed.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                                 .arg(body.size()));
    // The loaded body is shown in every case, including when the label reports a replaced document
    // or a problem.
    txtDocText1->setPlainText(body);
}
