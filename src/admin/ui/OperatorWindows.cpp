/*
 * Builds the operator screens on the shared dialog bases. The operator list loads its login ids
 * from a TOperatorSet. Its add, properties and delete commands fill one reused TOperatorEditorFrm,
 * show it through RetryDialog and hand what was typed back to the set. The editor keeps each
 * right's number on its check-list row, so Rights and SetRights translate between checks and the
 * rights string through AppendRight and RightItem, and both need the rights added first by
 * TOperatorsFrm::ShowModal. ChangePasswd runs the password dialog in the same retry loop until the
 * operator's ReplacePasswd accepts it.
 */
#include "OperatorWindows.h"

#include "AdminPictures.h"
#include "DataSet.h"
#include "Exceptions.h"
#include "FormBuilder.h"
#include "Operators.h"
#include "PasswordBox.h"
#include "Prompter.h"
#include "Prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Item data role under which each check-list row keeps its right number, so Rights and SetRights
// read the number from the row rather than from its position.
constexpr int RightNumberRole = Qt::UserRole + 1;

// A named edit box; a masked one goes through ShowPasswordAsStars before it is returned.
QLineEdit *Box(const QString &name, bool masked = false)
{
    auto *box = Form::Named(new QLineEdit, name);
    if (masked)
        ShowPasswordAsStars(box);
    return box;
}

// A box that only shows its value, in the dialog's own colour so that it does not invite
// typing.
void Lock(QLineEdit *box, bool locked)
{
    // Disabling is what stops typing; the palette below only changes how the disabled box looks.
    box->setEnabled(!locked);
    // Starting from the parent's palette means unlocking gives the box the dialog's ordinary
    // colours back instead of keeping the locked ones set on an earlier call.
    QPalette palette = box->parentWidget() ? box->parentWidget()->palette() : box->palette();
    if (locked) {
        palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Window));
        // Shown, not greyed out: the value is what the box is there for.
        palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    }
    box->setPalette(palette);
}

// Runs `attempt` after each OK of the dialog until it succeeds; a refusal is shown with the
// information box and the dialog comes again with what was typed. Anything but OK ends it.
template <class Attempt> bool RetryDialog(TaFrm &dialog, Attempt attempt)
{
    for (;;) {
        // Each pass shows the same dialog again, and nothing here clears its boxes, so a refused
        // attempt comes back with the operator's input still in place.
        if (dialog.ShowModal() != QDialog::Accepted)
            return false;
        // The attempt refuses by throwing; returning normally counts as success. EAbort is passed
        // on unchanged, so it ends the command instead of being shown and retried.
        try {
            attempt();
            return true;
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &error) {
            ShowInfo(error.Message());
        }
    }
}

} // namespace

// ---- TOperatorEditorFrm ----

TOperatorEditorFrm::TOperatorEditorFrm(QWidget *owner) : TADlgFrm(owner)
{
    setObjectName(QStringLiteral("OperatorEditorFrm"));
    setWindowTitle(QStringLiteral("操作员属性"));
    edtUserId1 = Box(QStringLiteral("edtUserId1"));
    edtPassword1 = Box(QStringLiteral("edtPassword1"), true);
    edtPassword2 = Box(QStringLiteral("edtPassword2"), true);
    edtName1 = Box(QStringLiteral("edtName1"));
    edtContact1 = Box(QStringLiteral("edtContact1"));
    edtNote1 = Box(QStringLiteral("edtNote1"));
    // Holds one checkable row per right; it stays empty until the operator list adds the rights in
    // its ShowModal.
    CheckListBox1 = Form::Named(new QListWidget, QStringLiteral("CheckListBox1"));
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setMinimumWidth(220);

    auto *left = new QVBoxLayout;
    left->setSpacing(3);
    auto addBox = [left](const QString &caption, QLineEdit *box) {
        left->addWidget(Form::Caption(caption, box));
        left->addWidget(box);
        left->addSpacing(6);
    };
    addBox(QStringLiteral("登陆名"), edtUserId1);
    addBox(QStringLiteral("密码"), edtPassword1);
    addBox(QStringLiteral("验证密码"), edtPassword2);
    left->addWidget(Form::Bevel(QStringLiteral("Bevel1")));
    left->addSpacing(6);
    addBox(QStringLiteral("姓名"), edtName1);
    addBox(QStringLiteral("联系方式"), edtContact1);
    addBox(QStringLiteral("备注"), edtNote1);
    left->addStretch(1);

    auto *right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(Form::Caption(QStringLiteral("权限"), CheckListBox1));
    right->addWidget(CheckListBox1, 1);

    auto *columns = new QHBoxLayout(Body());
    columns->setContentsMargins(16, 12, 16, 8);
    columns->setSpacing(16);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    Form::SetInitialSize(this, 520, 381);

    // A double click anywhere on a row toggles its mark, not only on the box.
    connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem *item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    // Tab runs down the left column, into the rights list and then across the buttons; the loop
    // starts at 1 and links each pair (i-1, i), which is nine links for ten widgets.
    QWidget *order[] = {edtUserId1, edtPassword1,  edtPassword2, edtName1,   edtContact1,
                        edtNote1,   CheckListBox1, OkBtn1,       CancelBtn1, HelpBtn1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The list is still empty here, so ClearEditor below only empties the boxes, unlocks the login
    // id and gives it the focus.
    CheckListBox1->clear();
    ClearEditor();
}

void TOperatorEditorFrm::AddRight(const QString &caption, int number)
{
    auto *item = new QListWidgetItem(caption, CheckListBox1);
    // Checkable and selectable but not editable, so a caption cannot be renamed in place.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(RightNumberRole, number);
    // Rows a little taller than the text, as a check list has them; they grow with the font.
    item->setSizeHint(QSize(0, qMax(20, CheckListBox1->fontMetrics().height() + 6)));
}

void TOperatorEditorFrm::ClearEditor()
{
    for (QLineEdit *box : {edtUserId1, edtPassword1, edtPassword2, edtName1, edtContact1, edtNote1})
        box->clear();
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    // Unlocks a login box that SetUserId locked for an earlier edit, so an add that follows an
    // edit lets a new login id be typed.
    Lock(edtUserId1, false);
    edtUserId1->setFocus();
}

QString TOperatorEditorFrm::UserId() const
{
    return edtUserId1->text();
}

void TOperatorEditorFrm::SetUserId(const QString &value)
{
    edtUserId1->setText(value);
    // An empty value leaves the lock as it was; it never unlocks the box.
    if (!value.isEmpty())
        Lock(edtUserId1, true);
}

QString TOperatorEditorFrm::Passwd() const
{
    return edtPassword1->text();
}

void TOperatorEditorFrm::SetPasswd(const QString &value)
{
    // Filling the confirmation as well keeps CanClose's equality check passing while the operator
    // leaves the password untouched.
    edtPassword1->setText(value);
    edtPassword2->setText(value);
}

QString TOperatorEditorFrm::EmpName() const
{
    return edtName1->text();
}
void TOperatorEditorFrm::SetEmpName(const QString &value)
{
    edtName1->setText(value);
}
QString TOperatorEditorFrm::EmpTel() const
{
    return edtContact1->text();
}
void TOperatorEditorFrm::SetEmpTel(const QString &value)
{
    edtContact1->setText(value);
}
QString TOperatorEditorFrm::EmpNote() const
{
    return edtNote1->text();
}
void TOperatorEditorFrm::SetEmpNote(const QString &value)
{
    edtNote1->setText(value);
}

QString TOperatorEditorFrm::Rights() const
{
    QString rights;
    // Starts from an empty string and folds in each checked row's number through AppendRight; with
    // nothing checked the result stays empty.
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem *item = CheckListBox1->item(i);
        if (item->checkState() == Qt::Checked)
            rights = AppendRight(rights, item->data(RightNumberRole).toInt());
    }
    return rights;
}

void TOperatorEditorFrm::SetRights(const QString &value)
{
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem *item = CheckListBox1->item(i);
        // A right counts as granted when its RightItem text occurs anywhere in the string. Every
        // row is set either way, so checks left from an earlier operator never linger.
        const bool granted = value.contains(RightItem(item->data(RightNumberRole).toInt()));
        item->setCheckState(granted ? Qt::Checked : Qt::Unchecked);
    }
}

bool TOperatorEditorFrm::CanClose(int modalResult)
{
    // Only OK is checked; any other result may always close. The login id is tested before the
    // passwords, and the first failure keeps the dialog open with the focus on the box to correct.
    if (modalResult != QDialog::Accepted)
        return true;
    if (UserId().isEmpty()) {
        ShowInfo(QStringLiteral("必须填写登陆名."));
        edtUserId1->setFocus();
        return false;
    }
    if (edtPassword1->text() != edtPassword2->text()) {
        ShowInfo(QStringLiteral("两次输入的密码不一样,请重新输入."));
        // Both boxes are emptied on a mismatch, so the password has to be typed twice again.
        edtPassword1->clear();
        edtPassword2->clear();
        edtPassword1->setFocus();
        return false;
    }
    return true;
}

// ---- TOperatorsFrm ----

TOperatorsFrm::TOperatorsFrm(QWidget *owner) : TAInfoDlgFrm(owner)
{
    setObjectName(QStringLiteral("OperatorsFrm"));
    setWindowTitle(QStringLiteral("操作员及权限"));
    // One editor, owned by this window, serves every add and edit; its rights are added in
    // ShowModal.
    m_editor = new TOperatorEditorFrm(this);
    m_operators = new TOperatorSet(this);

    Image1 = Form::Named(new QLabel, QStringLiteral("Image1"));
    Image1->setPixmap(AdminPictures::Draw(AdminPictures::Operator, 32));
    Image1->setFixedSize(32, 32);
    Label1 = Form::Named(new QLabel(QStringLiteral("用户列表")), QStringLiteral("Label1"));
    Button2 = Form::Button(QStringLiteral("添加"), QStringLiteral("Button2"));
    btnProp1 = Form::Button(QStringLiteral("属性"), QStringLiteral("btnProp1"));
    btnDelete1 = Form::Button(QStringLiteral("删除"), QStringLiteral("btnDelete1"));
    // An icon grid with one login id per item and a single selection, which is what
    // SelectedLoginId reads.
    ListView1 = Form::Named(new QListWidget, QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setWordWrap(true);
    ListView1->setSpacing(8);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible when the list loses the focus to a button.
    QPalette palette = ListView1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ListView1->setPalette(palette);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(Image1);
    top->addWidget(Label1);
    top->addStretch(1);
    top->addWidget(Button2);
    top->addWidget(btnProp1);
    top->addWidget(btnDelete1);
    auto *layout = new QVBoxLayout(Body());
    layout->setContentsMargins(12, 12, 12, 8);
    layout->addLayout(top);
    layout->addWidget(ListView1, 1);
    Form::SetInitialSize(this, 620, 431);

    // Every login id in the set becomes one list item, in data-set order.
    TDataSet &rows = *m_operators->DataSet();
    for (rows.First(); !rows.Eof(); rows.Next())
        AddItem(m_operators->UserIdField()->AsString());
    // Puts the cursor back on the first row after the loop; the commands move it again through
    // SelectedLoginId.
    rows.First();

    // The variadic lambdas take whatever arguments a signal carries (clicked's bool, the
    // double-clicked item) and ignore them.
    connect(Button2, &QPushButton::clicked, this, Guarded([this](auto &&...) { AddOperator(); }));
    connect(btnProp1, &QPushButton::clicked, this, Guarded([this](auto &&...) { EditSelected(); }));
    connect(btnDelete1, &QPushButton::clicked, this, Guarded([this](auto &&...) { DeleteSelected(); }));
    connect(ListView1, &QListWidget::itemDoubleClicked, this,
            Guarded([this](auto &&...) { EditSelected(); }));
    // The enabled state changes only on a selection change, so the commands still test
    // SelectedLoginId themselves.
    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] {
        const bool selected = !ListView1->selectedItems().isEmpty();
        btnProp1->setEnabled(selected);
        btnDelete1->setEnabled(selected);
    });
}

TOperatorsFrm::~TOperatorsFrm() = default;

int TOperatorsFrm::ShowModal()
{
    // The first right, clearing data, is the opener's to add.
    const QList<RightCaption> &rights = RightCaptions();
    // The rights are added in RightCaptions order, which is also the order in which Rights()
    // writes the checked ones.
    for (qsizetype i = 1; i < rights.size(); ++i)
        m_editor->AddRight(rights[i].Caption, rights[i].Number);
    return TAInfoDlgFrm::ShowModal();
}

QListWidgetItem *TOperatorsFrm::AddItem(const QString &loginId)
{
    // The item's text is the login id that SelectedLoginId later searches the data set for.
    auto *item =
        new QListWidgetItem(QIcon(AdminPictures::Draw(AdminPictures::Operator, 32)), loginId, ListView1);
    return item;
}

QString TOperatorsFrm::SelectedLoginId() const
{
    const QList<QListWidgetItem *> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return {};
    const QString loginId = selected.first()->text();
    // A successful Locate leaves the data-set cursor on the operator's row, and EditSelected reads
    // the fields from it right after. A login id that is no longer in the set gives an empty
    // result, and the command then does nothing.
    return m_operators->DataSet()->Locate(QStringLiteral("LoginId"), loginId) ? loginId : QString();
}

void TOperatorsFrm::AddOperator()
{
    // Clearing first means no locked login id, checks or password from an earlier edit carry over
    // into a new operator.
    m_editor->ClearEditor();
    TOperatorEditorFrm &editor = *m_editor;
    const bool added = RetryDialog(editor, [&] {
        m_operators->AddOperator(editor.UserId(), editor.Passwd(), editor.Rights(), editor.EmpNote(),
                                 editor.EmpTel(), editor.EmpName());
    });
    // The list gains an item only after the set has accepted the operator; making it current also
    // selects it.
    if (added)
        ListView1->setCurrentItem(AddItem(editor.UserId()));
}

void TOperatorsFrm::EditSelected()
{
    const QString loginId = SelectedLoginId();
    if (loginId.isEmpty())
        return;
    TOperatorEditorFrm &editor = *m_editor;
    // The fields are read from the row where SelectedLoginId's Locate left the cursor.
    editor.SetUserId(m_operators->UserIdField()->AsString());
    // The stored password is never shown: a masked placeholder stands for it and, handed
    // back untouched, keeps it.
    editor.SetPasswd(TOperatorSet::EditorPasswd(m_operators->PasswdField()->AsString()));
    editor.SetEmpName(m_operators->NameField()->AsString());
    editor.SetEmpTel(m_operators->ContactField()->AsString());
    editor.SetEmpNote(m_operators->NoteField()->AsString());
    editor.SetRights(m_operators->RightsField()->AsString());
    // The result is not needed: the list shows only the login id, which SetUserId has locked
    // against change.
    RetryDialog(editor, [&] {
        m_operators->UpdateOperator(editor.UserId(), editor.Passwd(), editor.Rights(), editor.EmpNote(),
                                    editor.EmpTel(), editor.EmpName());
    });
}

void TOperatorsFrm::DeleteSelected()
{
    const QString loginId = SelectedLoginId();
    if (loginId.isEmpty())
        return;
    if (!ConfirmDelete(loginId))
        return;
    // The set row is deleted first, so a throwing DeleteOperator leaves the list item in place;
    // deleting the item takes it out of the list.
    m_operators->DeleteOperator(loginId);
    delete ListView1->selectedItems().first();
}

// ---- TPasswordChangerFrm ----

TPasswordChangerFrm::TPasswordChangerFrm(QWidget *owner) : TADlgFrm(owner)
{
    setObjectName(QStringLiteral("PasswordChangerFrm"));
    setWindowTitle(QStringLiteral("更改密码"));
    edtUserId1 = Box(QStringLiteral("edtUserId1"));
    edtPassword1 = Box(QStringLiteral("edtPassword1"), true);
    edtNewPassword1 = Box(QStringLiteral("edtNewPassword1"), true);
    edtNewPassword2 = Box(QStringLiteral("edtNewPassword2"), true);

    auto *grid = new QGridLayout(Body());
    grid->setContentsMargins(24, 20, 24, 12);
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(10);
    // Each caption goes in column 0 and its box in column 1 of the same grid row.
    const std::pair<const char *, QLineEdit *> rows[] = {
        {"当前用户", edtUserId1},
        {"当前密码", edtPassword1},
        {"新密码", edtNewPassword1},
        {"新密码验证", edtNewPassword2},
    };
    int row = 0;
    for (const auto &[caption, box] : rows) {
        grid->addWidget(Form::Caption(QString::fromUtf8(caption), box), row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    // Column 1 takes the spare width, and the empty row after the last box takes the spare height,
    // which keeps the rows at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
    Lock(edtUserId1, true);

    // The buttons come first in the tab order, the boxes after them.
    setTabOrder(OkBtn1, CancelBtn1);
    setTabOrder(CancelBtn1, HelpBtn1);
    setTabOrder(HelpBtn1, edtPassword1);
    setTabOrder(edtPassword1, edtNewPassword1);
    setTabOrder(edtNewPassword1, edtNewPassword2);
    // The focus starts on the current password, although the tab order begins at the buttons.
    edtPassword1->setFocus();
}

QString TPasswordChangerFrm::UserId() const
{
    return edtUserId1->text();
}

void TPasswordChangerFrm::SetUserId(const QString &value)
{
    edtUserId1->setText(value);
}

QString TPasswordChangerFrm::PrePasswd() const
{
    return edtPassword1->text();
}

QString TPasswordChangerFrm::NewPasswd() const
{
    return edtNewPassword1->text();
}

bool TPasswordChangerFrm::CanClose(int modalResult)
{
    // Only the two new-password boxes are compared here; whether the current password is right is
    // left to ReplacePasswd in ChangePasswd.
    if (modalResult != QDialog::Accepted || edtNewPassword1->text() == edtNewPassword2->text())
        return true;
    Prompter().MessageBox(MsgIcon::None, ProgramCaption(),
                          QStringLiteral("两次输入的新密码不一样,请确认并重新输入."),
                          {QStringLiteral("确定")});
    edtNewPassword1->clear();
    edtNewPassword2->clear();
    edtNewPassword1->setFocus();
    return false;
}

void ChangePasswd(TOperator &who)
{
    // The dialog lives on the stack with the main window as owner, and the retry loop reshows it
    // after each refusal until ReplacePasswd succeeds or the operator cancels.
    TPasswordChangerFrm dialog(TaFrm::MainWindow());
    dialog.SetUserId(who.LoginId);
    RetryDialog(dialog, [&] { who.ReplacePasswd(dialog.PrePasswd(), dialog.NewPasswd()); });
}
