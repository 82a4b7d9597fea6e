/*
 * Runs the data-clearing window and the restart that follows it. The user picks the detail records
 * only, or all data. CanClose lets OK close the window only after a choice is made and the delete
 * is confirmed. It then runs ClearData::Run for that scope, tells the user, and calls
 * RestartProgram. RestartProgram closes the main window and starts the program again with the
 * arguments RestartArguments keeps.
 */
#include "ClearDataWindow.h"

#include "AdminPictures.h"
#include "ClearData.h"
#include "FormBuilder.h"
#include "Prompter.h"
#include "Prompts.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Makes a bold label coloured through the palette's WindowText role, which is the role a QLabel's
// text is painted with.
QLabel *Bold(const QString &text, const QColor &colour, const QString &name)
{
    auto *label = Form::Named(new QLabel(text), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

TClearDataFrm::TClearDataFrm(QWidget *owner) : TaFrm(owner)
{
    setObjectName(QStringLiteral("ClearDataFrm"));
    setWindowTitle(QStringLiteral("数据清理"));
    setSizeGripEnabled(true);

    MakeControls();
    LayOutForm();
    Form::SetInitialSize(this, 546, 361);

    // Each choice is a tab stop of its own, so the two are kept exclusive by hand.
    for (QRadioButton *choice : {RadioButton1, RadioButton2})
        choice->setAutoExclusive(false);
    // Checking one choice unchecks the other. The resulting toggled(false) is ignored, so the
    // handlers do not call each other back and forth. Both choices start unchecked.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2->setChecked(false);
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1->setChecked(false);
    });
    // As the default button, OK answers Enter.
    OkBtn1->setDefault(true);
    connect(OkBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(CancelBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // Tab goes from OK to Cancel, then to the "all data" choice, then to the detail choice.
    setTabOrder(OkBtn1, CancelBtn1);
    setTabOrder(CancelBtn1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton1);
    OkBtn1->setFocus();
}

void TClearDataFrm::MakeControls()
{
    Image1 = Form::Named(new QLabel, QStringLiteral("Image1"));
    Image1->setPixmap(AdminPictures::Draw(AdminPictures::Warning, 64));
    Image1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Image1->setMinimumWidth(80);
    Label1 = Form::Named(new QLabel(QStringLiteral("请选择清除范围:")), QStringLiteral("Label1"));
    RadioButton1 =
        Form::Named(new QRadioButton(QStringLiteral("仅明细数据，包括：")), QStringLiteral("RadioButton1"));
    Label2 = Form::Named(new QLabel(QStringLiteral("调职记录、休假记录等")), QStringLiteral("Label2"));
    RadioButton2 = Form::Named(new QRadioButton(QStringLiteral("所有数据，包括职员记录部份")),
                               QStringLiteral("RadioButton2"));
    Label3 = Form::Named(
        new QLabel(QStringLiteral("除以上的各类明细数据外，还包括清除职员记录，部门设置等所有用户数据")),
        QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label4 = Bold(QStringLiteral("警告："), Qt::red, QStringLiteral("Label4"));
    Label5 = Bold(QStringLiteral("数据清除之后将不可恢复！"), QColor(128, 0, 0), QStringLiteral("Label5"));
    OkBtn1 = Form::Button(QStringLiteral("确定"), QStringLiteral("OkBtn1"));
    CancelBtn1 = Form::Button(QStringLiteral("取消"), QStringLiteral("CancelBtn1"));
}

// The warning picture at the left; the choices, the warning and the buttons at the right.
void TClearDataFrm::LayOutForm()
{
    auto *choices = new QGridLayout;
    choices->setVerticalSpacing(6);
    // Column 0 is at least 24 wide. This indents the explanation labels in column 1 under their
    // radio buttons' text.
    choices->setColumnMinimumWidth(0, 24);
    choices->addWidget(Label1, 0, 0, 1, 2);
    choices->addWidget(RadioButton1, 1, 0, 1, 2);
    choices->addWidget(Label2, 2, 1);
    choices->addWidget(RadioButton2, 3, 0, 1, 2);
    choices->addWidget(Label3, 4, 1);
    choices->setColumnStretch(1, 1);
    // Row 3 is at least 30 high, which separates the second choice from the first one's
    // explanation.
    choices->setRowMinimumHeight(3, 30);

    auto *warning = new QHBoxLayout;
    warning->addWidget(Label4);
    warning->addWidget(Label5, 1);

    auto *right = new QVBoxLayout;
    right->addLayout(choices);
    right->addStretch(1);
    right->addLayout(warning);
    right->addSpacing(8);
    right->addLayout(Form::ButtonRow({}, {OkBtn1, CancelBtn1}));

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(16, 16, 16, 12);
    columns->setSpacing(16);
    columns->addWidget(Image1);
    columns->addLayout(right, 1);
}

bool TClearDataFrm::CanClose(int modalResult)
{
    // Cancel and other results close the window with no checks.
    if (modalResult != QDialog::Accepted)
        return true;
    if (!RadioButton1->isChecked() && !RadioButton2->isChecked()) {
        ShowInfo(QStringLiteral("必须选择要清除的数据范围!"));
        return false;
    }
    // A declined confirmation keeps the window open with the choice kept.
    if (!ConfirmDelete(QStringLiteral("所选中的数据")))
        return false;
    // A failure rolls back and goes on to the error box; the window then stays open.
    ClearData::Run(RadioButton2->isChecked() ? ClearData::Scope::All : ClearData::Scope::Detail);
    ShowInfo(QStringLiteral("操作已完成,软件将需要重新启动!"));
    RestartProgram();
    // The window closes on OK once the restart has been started or refused.
    return true;
}

QStringList RestartArguments(const QStringList &arguments)
{
    // Three arguments are a command-line login: the login id, the password and a third that
    // must be there. Without the password they would not log in anyway; the login window
    // asks instead.
    if (arguments.size() == 3)
        return {};
    return arguments;
}

void RestartProgram()
{
    // When the main window refuses to close, there is no restart. With no main window, the program
    // is started directly.
    if (QWidget *main = WindowBehaviour::MainWindow()) {
        if (!main->close())
            return;
    }
    Prompter().StartProgram(QCoreApplication::applicationFilePath(),
                            RestartArguments(QCoreApplication::arguments().mid(1)));
}
