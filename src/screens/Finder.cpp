/*
 * Builds the 查找 dialog and turns its conditions into archive search conditions for a caller. Input
 * reads the boxes into a TFinderInput, and PackFinderWhere copies that into an RArchiveWhere,
 * reducing dates to days and clearing id, category and keyword. The dialog can only be made
 * through CreateFinder, which stores the caller's search callback and empties every box. On OK,
 * CanClose hands Where to the callback, and the dialog closes only when the callback answers true.
 */
#include "Finder.h"

#include "FormBuilder.h"
#include "Retention.h"

#include <QCheckBox>
#include <QComboBox>

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A null value stays null, so that date sets no condition. A date-time keeps only its day, and
// anything else goes through toDate.
QVariant DayOnly(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    return value.toDate();
}

} // namespace

RArchiveWhere PackFinderWhere(const TFinderInput &input)
{
    // Id, CataCode and Keyword are cleared explicitly, so the search is bound to no single
    // archive, category or keyword.
    RArchiveWhere where;
    where.Id = QVariant();
    where.CataCode.clear();
    where.Code = input.Code;
    where.Name = input.Name;
    where.Arcdept = input.Arcdept;
    where.Arcman = input.Arcman;
    where.Arcdate1 = DayOnly(input.Arcdate1);
    where.Arcdate2 = DayOnly(input.Arcdate2);
    where.Layplace = input.Layplace;
    where.Security = input.Security;
    where.Filepath = input.Filepath;
    where.Keyword.clear();
    where.Retention = input.Retention;
    where.WithDestroyed = input.WithDestroyed;
    where.WithDocuments = input.WithDocuments;
    return where;
}

TFinderFrm::TFinderFrm(QWidget *owner) : TaFrm(owner)
{
    setWindowTitle(QStringLiteral("查找"));

    QGridLayout *grid = BuildConditions();

    btnOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnOk1"));
    CancelButton = Form::Button(QStringLiteral("取消"), QStringLiteral("Button2"));
    connect(btnOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addStretch(1);
    column->addLayout(Form::ButtonRow({}, {btnOk1, CancelButton}));
    Form::SetInitialSize(this, 520, 230);

    QWidget *order[] = {edtCode1,    edtName1,     edtArcdept1,  edtArcman1, edtFilepath1, edtArcdate1,
                        edtArcdate2, edtLayplace1, edtSecurity1, btnOk1,     CancelButton};
    // Each control is chained to the next one in the array, in reading order down the two columns
    // and then to the buttons.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The period and the destroyed archives came later; they follow the buttons.
    setTabOrder(CancelButton, edtRetention1);
    setTabOrder(edtRetention1, chkDestroyed1);
    setTabOrder(chkDestroyed1, chkDocuments1);
    edtCode1->setFocus();
}

// The conditions in two columns of caption and box.
QGridLayout *TFinderFrm::BuildConditions()
{
    edtCode1 = Form::Named(new Uis::TEdit, QStringLiteral("edtCode1"));
    edtName1 = Form::Named(new Uis::TEdit, QStringLiteral("edtName1"));
    edtArcdept1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtArcdept1"));
    edtArcman1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtArcman1"));
    edtArcdate1 = Form::Named(new Uis::TDateTimePicker, QStringLiteral("edtArcdate1"));
    edtArcdate2 = Form::Named(new Uis::TDateTimePicker, QStringLiteral("edtArcdate2"));
    edtLayplace1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtLayplace1"));
    edtSecurity1 = Form::Named(new Uis::TComboBox, QStringLiteral("edtSecurity1"));
    edtFilepath1 = Form::Named(new Uis::TEdit, QStringLiteral("edtFilepath1"));
    // The four combo boxes are editable, so any text can be typed as a condition.
    for (Uis::TComboBox *combo : {edtArcdept1, edtArcman1, edtLayplace1, edtSecurity1})
        combo->SetEditable(true);
    // With the check box shown, a picker can be switched off, and its date is then read as null.
    edtArcdate1->SetShowCheckbox(true);
    edtArcdate2->SetShowCheckbox(true);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    // Only the box columns 1 and 3 stretch; the caption columns 0 and 2 keep their width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Column 0 or 1 of the form maps to a grid column pair: row(2, 1, ...) puts the caption at
    // grid column 2 and the box at column 3.
    const auto row = [grid](int line, int column, const QString &caption, QWidget *control) {
        grid->addWidget(Form::Caption(caption, control), line, column * 2);
        grid->addWidget(control, line, column * 2 + 1);
    };
    row(0, 0, QStringLiteral("档案编号"), edtCode1);
    row(1, 0, QStringLiteral("档案名称"), edtName1);
    row(2, 0, QStringLiteral("归档部门"), edtArcdept1);
    row(3, 0, QStringLiteral("归档人"), edtArcman1);
    row(4, 0, QStringLiteral("电子文档"), edtFilepath1);
    row(0, 1, QStringLiteral("归档日期"), edtArcdate1);
    row(1, 1, QStringLiteral("截止日期"), edtArcdate2);
    row(2, 1, QStringLiteral("存放位置"), edtLayplace1);
    row(3, 1, QStringLiteral("保密级别"), edtSecurity1);
    edtRetention1 = Form::Named(new QComboBox, QStringLiteral("edtRetention1"));
    // The empty first entry, with empty data, means no period condition. ClearConditions selects
    // it.
    edtRetention1->addItem(QString(), QString());
    // Each entry shows the period's text and carries its code, which Input reads.
    for (const QString &code : Retention::Codes())
        edtRetention1->addItem(Retention::Text(code), code);
    chkDestroyed1 = Form::Named(new QCheckBox(QStringLiteral("含已销毁")), QStringLiteral("chkDestroyed1"));
    auto *period = new QHBoxLayout;
    period->setSpacing(8);
    period->addWidget(edtRetention1, 1);
    period->addWidget(chkDestroyed1);
    // The period row is laid out by hand because its cell holds both the period box and the 含已销毁
    // check box.
    grid->addWidget(Form::Caption(QStringLiteral("保管期限"), edtRetention1), 4, 2);
    grid->addLayout(period, 4, 3);
    chkDocuments1 =
        Form::Named(new QCheckBox(QStringLiteral("同时搜索文档内容")), QStringLiteral("chkDocuments1"));
    // The document-content check box sits alone under the period row, with no caption.
    grid->addWidget(chkDocuments1, 5, 3);
    return grid;
}

std::unique_ptr<TFinderFrm> TFinderFrm::CreateFinder(QWidget *owner, TSearchCallback search)
{
    // Plain new is needed because the constructor is private, which make_unique cannot reach.
    std::unique_ptr<TFinderFrm> frm(new TFinderFrm(owner));
    frm->m_search = std::move(search);
    // The callback is stored before the conditions are cleared, so every finder starts empty.
    frm->ClearConditions();
    return frm;
}

void TFinderFrm::ClearConditions()
{
    for (Uis::TEdit *edit : {edtCode1, edtName1, edtFilepath1})
        edit->Clear();
    for (Uis::TComboBox *combo : {edtArcdept1, edtArcman1, edtLayplace1, edtSecurity1})
        combo->SetText(QString());
    edtArcdate1->Clear();
    edtArcdate2->Clear();
    edtRetention1->setCurrentIndex(0);
    chkDestroyed1->setChecked(false);
    chkDocuments1->setChecked(false);
}

TFinderInput TFinderFrm::Input() const
{
    TFinderInput input;
    input.Code = edtCode1->text();
    input.Name = edtName1->text();
    input.Arcdept = edtArcdept1->Text();
    input.Arcman = edtArcman1->Text();
    input.Arcdate1 = edtArcdate1->AsDate();
    input.Arcdate2 = edtArcdate2->AsDate();
    input.Layplace = edtLayplace1->Text();
    input.Security = edtSecurity1->Text();
    input.Filepath = edtFilepath1->text();
    // The code stored with the entry is read, not its text, so the empty first entry gives an
    // empty code.
    input.Retention = edtRetention1->currentData().toString();
    input.WithDestroyed = chkDestroyed1->isChecked();
    input.WithDocuments = chkDocuments1->isChecked();
    return input;
}

// The base class may refuse first. Cancel or any other non-OK result closes without a search. On
// OK, a missing callback keeps the dialog open; otherwise the callback's answer decides.
bool TFinderFrm::CanClose(int modalResult)
{
    if (!TaFrm::CanClose(modalResult))
        return false;
    if (modalResult != QDialog::Accepted)
        return true;
    return m_search && m_search(Where());
}
