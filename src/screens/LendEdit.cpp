/*
 * The lending form builds its controls, lays them out in a caption and box grid above a button
 * row, and sets the tab order, all in the constructor. LoadLend fills the controls from a lending
 * and keeps its Id, and CollectLend reads them back into a new RLend that carries that Id. For an
 * OK close with a save callback set, CanClose collects the lending and lets the callback's answer
 * decide whether the form closes. EditLend runs the whole sequence on a form that lives only for
 * the call: load, set the callback, show modally.
 */
#include "LendEdit.h"

#include "FormBuilder.h"
#include "Prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the free-text boxes: the operator may pick an entry from the list or type any text.
Uis::TComboBox *FreeCombo(const QString &name)
{
    auto *combo = Form::Named(new Uis::TComboBox, name);
    combo->SetEditable(true);
    // What is typed belongs to this lending, not to the list offered next time.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// With `checkbox` set, the date can be left unset. The return deadline and the return date use
// this; the lending date never does.
Uis::TDateTimePicker *Picker(const QString &name, bool checkbox)
{
    auto *picker = Form::Named(new Uis::TDateTimePicker, name);
    picker->SetShowCheckbox(checkbox);
    return picker;
}

} // namespace

TLendEditFrm::TLendEditFrm(QWidget *owner) : TaFrm(owner)
{
    setObjectName(QStringLiteral("LendEditFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    SetCentring(Centring::Owner);
    // MakeControls has to run before LayOutForm and the tab order, because both use the pointers
    // it sets.
    MakeControls();
    LayOutForm();
    QWidget *order[] = {edtLendate1,  edtCheckman1,   edtArcName1, edtBordept1, edtBorrower1,
                        edtHeadline1, edtReturndate1, edtNotes1,   OkButton,    CancelButton};
    // Starting at 1 links each control to the one before it, row by row as laid out. The disabled
    // archive button is left out of the chain.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    edtBorrower1->FillBorrowers();
}

void TLendEditFrm::MakeControls()
{
    edtLendate1 = Picker(QStringLiteral("edtLendate1"), false);
    edtCheckman1 = FreeCombo(QStringLiteral("edtCheckman1"));
    edtArcName1 = Form::Named(new Uis::TEdit, QStringLiteral("edtArcName1"));
    edtArcName1->setReadOnly(true);
    // The archive of a lending is the one it was started from; it is shown, never picked here.
    btnArchive1 = Form::Named(new QPushButton(QStringLiteral("...")), QStringLiteral("btnArchive1"));
    btnArchive1->setEnabled(false);
    edtBordept1 = FreeCombo(QStringLiteral("edtBordept1"));
    edtBorrower1 = FreeCombo(QStringLiteral("edtBorrower1"));
    edtHeadline1 = Picker(QStringLiteral("edtHeadline1"), true);
    edtReturndate1 = Picker(QStringLiteral("edtReturndate1"), true);
    edtNotes1 = Form::Named(new Uis::TEdit, QStringLiteral("edtNotes1"));
    // Each of the four free-text controls is paired with its column of the lends table through
    // HoldToColumn.
    const std::pair<QWidget *, const char *> columns[] = {{edtCheckman1, "Checkman"},
                                                          {edtBordept1, "Bordept"},
                                                          {edtBorrower1, "Borrower"},
                                                          {edtNotes1, "Notes"}};
    for (const auto &[control, column] : columns)
        Uis::HoldToColumn(control, QStringLiteral("lends"), QLatin1String(column));

    // Enter moves on between the boxes as Tab does; it never saves the form by itself.
    OkButton = Form::Button(QStringLiteral("确定"), QStringLiteral("Button1"));
    CancelButton = Form::Button(QStringLiteral("取消"), QStringLiteral("Button2"));
    // OK only asks for an accepted close; CanClose settles whether the form really closes.
    connect(OkButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TLendEditFrm::LayOutForm()
{
    // Two caption and box pairs a row; the archive and the notes take the whole width.
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 0, 10, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    // Only the box columns 1 and 3 take spare width, so the caption columns keep their natural
    // width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    const auto pair = [grid](int row, const QString &leftCaption, QWidget *left, const QString &rightCaption,
                             QWidget *right) {
        grid->addWidget(Form::Caption(leftCaption, left), row, 0);
        grid->addWidget(left, row, 1);
        grid->addWidget(Form::Caption(rightCaption, right), row, 2);
        grid->addWidget(right, row, 3);
    };
    pair(0, QStringLiteral("借阅日期"), edtLendate1, QStringLiteral("批准人"), edtCheckman1);
    auto *archive = new QHBoxLayout;
    archive->setSpacing(4);
    archive->addWidget(edtArcName1, 1);
    archive->addWidget(btnArchive1);
    grid->addWidget(Form::Caption(QStringLiteral("档案名称"), edtArcName1), 1, 0);
    // The archive row spans box columns 1 to 3. Stretch 1 on the edit leaves the button at its own
    // width.
    grid->addLayout(archive, 1, 1, 1, 3);
    pair(2, QStringLiteral("借阅部门"), edtBordept1, QStringLiteral("借阅人"), edtBorrower1);
    pair(3, QStringLiteral("归还期限"), edtHeadline1, QStringLiteral("归还日期"), edtReturndate1);
    grid->addWidget(Form::Caption(QStringLiteral("备注"), edtNotes1), 4, 0);
    grid->addWidget(edtNotes1, 4, 1, 1, 3);

    QHBoxLayout *buttons = Form::ButtonRow({}, {OkButton, CancelButton});
    buttons->setContentsMargins(0, 0, 10, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 18, 8, 13);
    column->setSpacing(12);
    column->addLayout(grid);
    // The stretch keeps the bevel and the buttons at the bottom when the form is taller than the
    // rows need.
    column->addStretch(1);
    column->addWidget(Form::Bevel());
    column->addLayout(buttons);
    Form::SetInitialSize(this, 430, 262);
}

void TLendEditFrm::LoadLend(const RLend &lend)
{
    // An Id above 0 is a stored lending and gets "修改". An Id of 0 or less is new and gets "添加".
    setWindowTitle(lend.Id > 0 ? QStringLiteral("修改") : QStringLiteral("添加"));
    // No control holds the Id, so m_tag keeps it for CollectLend to hand back.
    m_tag = lend.Id;
    edtArcName1->SetArchive(lend.ArcId, lend.ArcCode, lend.ArcName);
    edtBorrower1->SetText(lend.Borrower);
    edtBordept1->SetText(lend.Bordept);
    edtCheckman1->SetText(lend.Checkman);
    edtLendate1->SetAsDate(lend.Lendate);
    edtHeadline1->SetAsDate(lend.Headline);
    edtReturndate1->SetAsDate(lend.Returndate);
    edtNotes1->setText(lend.Notes);
}

RLend TLendEditFrm::CollectLend() const
{
    RLend lend;
    lend.Id = m_tag;
    // The archive fields are read back from the archive edit that LoadLend set. Its box is
    // read-only and its button disabled, so they are those of the loaded lending.
    lend.ArcId = edtArcName1->HeldId();
    const RArchive archive = edtArcName1->HeldArchive();
    lend.ArcCode = archive.Code;
    lend.ArcName = archive.Name;
    lend.Borrower = edtBorrower1->Text();
    lend.Bordept = edtBordept1->Text();
    lend.Checkman = edtCheckman1->Text();
    lend.Lendate = edtLendate1->AsDate();
    lend.Headline = edtHeadline1->AsDate();
    lend.Returndate = edtReturndate1->AsDate();
    lend.Notes = edtNotes1->text();
    return lend;
}

bool TLendEditFrm::CanClose(int modalResult)
{
    // A refusal by the base form comes first, whatever the result.
    if (!TaFrm::CanClose(modalResult))
        return false;
    // Cancel, or a form with no callback, closes without saving.
    if (modalResult != QDialog::Accepted || !m_save)
        return true;
    // The save callback tells the operator why a lending was not stored.
    RLend lend = CollectLend();
    // `lend` is not const because the callback may set its Id. If the callback answers false, the
    // form stays open with what was typed.
    return m_save(lend);
}

bool TLendEditFrm::EditLend(const RLend &lend, TSaveLend save, QWidget *owner)
{
    // The form lives on the stack, so it exists only for the modal loop. The callback is set
    // before showing because CanClose needs it.
    TLendEditFrm form(owner);
    form.LoadLend(lend);
    form.SetSaveCallback(std::move(save));
    return form.ShowModal() == QDialog::Accepted;
}
