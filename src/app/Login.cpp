/*
 * Builds the login dialog: a white heading band with a painted picture, a login-id box filled from
 * the stored operators, and a password box. On OK, CanClose checks the id and password and, only
 * when they match, loads the current operator and stores the id for next time. Login first tries
 * an id and password from the command line and falls back to the dialog.
 */
#include "Login.h"

#include "DBConfig.h"
#include "FormBuilder.h"
#include "Globals.h"
#include "PasswordBox.h"
#include "Settings.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The picture at the right of the heading band: a stack of archive boxes.
QPixmap HeadingPicture(const QSize &size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each box's outline is its colour darkened to 140 percent, and it is filled with a gradient
    // from the colour lightened to 130 percent at the left edge to the plain colour at the right.
    const QColor colours[] = {QColor(0x3d, 0x7e, 0xc1), QColor(0x5b, 0x9b, 0xd5), QColor(0x9c, 0xc3, 0xe6)};
    for (int i = 0; i < 3; ++i) {
        // The boxes grow taller from left to right and all end on the same bottom line. For i=0
        // the box is x 18, y 20, height 32; for i=1 it is x 42, y 16, height 36; for i=2 it is x
        // 66, y 12, height 40. Each bottom lands at 52 and the right edge at 86, inside the 106 by
        // 57 picture, with 4 pixels between boxes.
        const QRectF box(18 + i * 24, 12 + (2 - i) * 4, 20, 40 - (2 - i) * 4);
        QLinearGradient shade(box.topLeft(), box.topRight());
        shade.setColorAt(0, colours[i].lighter(130));
        shade.setColorAt(1, colours[i]);
        painter.setPen(colours[i].darker(140));
        painter.setBrush(shade);
        painter.drawRoundedRect(box, 2, 2);
        painter.setBrush(Qt::white);
        // The white label strip sits 5 pixels in from each side and 6 below the top, 6 pixels
        // high.
        painter.drawRect(QRectF(box.left() + 5, box.top() + 6, box.width() - 10, 6));
    }
    return picture;
}

} // namespace

TLoginFrm::TLoginFrm(QWidget *owner) : TADlgFrm(owner)
{
    setWindowTitle(QStringLiteral("登陆"));
    // With CustomizeWindowHint only the listed hints apply, so the title bar shows the caption
    // without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCentring(Centring::Screen);

    QWidget *heading = BuildHeading();

    edtLoginId1 = Form::Named(new QComboBox, QStringLiteral("edtLoginId1"));
    edtLoginId1->setEditable(true);
    // What is typed is a login id to try, not an item to keep.
    edtLoginId1->setInsertPolicy(QComboBox::NoInsert);
    edtLoginId1->setMinimumWidth(200);
    edtPassword1 = Form::Named(new QLineEdit, QStringLiteral("edtPassword1"));
    ShowPasswordAsStars(edtPassword1);

    auto *fields = new QGridLayout;
    fields->setContentsMargins(29, 16, 40, 12);
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(12);
    fields->addWidget(new QLabel(QStringLiteral("请输入您的用户名和密码:")), 0, 1);
    fields->addWidget(Form::Caption(QStringLiteral("用户名(&U)"), edtLoginId1), 1, 0);
    fields->addWidget(edtLoginId1, 1, 1);
    fields->addWidget(Form::Caption(QStringLiteral("密码(&P)"), edtPassword1), 2, 0);
    fields->addWidget(edtPassword1, 2, 1);
    fields->setColumnStretch(1, 1);

    auto *body = new QVBoxLayout(Body());
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(heading);
    body->addWidget(Form::Bevel());
    body->addLayout(fields);
    body->addStretch(1);
    Form::SetInitialSize(this, 351, 226);

    // The chain starts at the password, so Tab runs password, OK, Cancel, Help and then the login
    // id.
    setTabOrder(edtPassword1, OkBtn1);
    setTabOrder(OkBtn1, CancelBtn1);
    setTabOrder(CancelBtn1, HelpBtn1);
    setTabOrder(HelpBtn1, edtLoginId1);
    // The login id is already filled with the last one used, so typing starts in the password.
    edtPassword1->setFocus();

    connect(edtPassword1, &QLineEdit::returnPressed, OkBtn1, &QPushButton::click);

    {
        TOperatorSet operators;
        const QString ids = operators.JoinValues(operators.UserIdField(), QStringLiteral("\r\n"));
        // An empty joined string is skipped because splitting it would add one blank item to the
        // list.
        if (!ids.isEmpty())
            edtLoginId1->addItems(ids.split(QStringLiteral("\r\n")));
    }
    const QString last = TConfiger::ReadLastLoginId();
    // With no stored login id, the super user's id is offered.
    edtLoginId1->setEditText(last.isEmpty() ? SuperUserId : last);
}

// The white heading band: a picture, the product name, the archive boxes.
QWidget *TLoginFrm::BuildHeading()
{
    auto *heading = new QWidget(Body());
    heading->setAutoFillBackground(true);
    QPalette white = heading->palette();
    white.setColor(QPalette::Window, Qt::white);
    heading->setPalette(white);
    heading->setMinimumHeight(60);
    auto *userPicture = new QLabel(heading);
    userPicture->setAlignment(Qt::AlignCenter);
    userPicture->setPixmap(
        QIcon::fromTheme(QStringLiteral("system-users"), style()->standardIcon(QStyle::SP_ComputerIcon))
            .pixmap(32, 32));
    ProductLabel = Form::Named(new QLabel(ProductName, heading), QStringLiteral("ProductLabel"));
    QFont bold = font();
    bold.setPixelSize(16);
    bold.setBold(true);
    ProductLabel->setFont(bold);
    auto *boxes = new QLabel(heading);
    boxes->setPixmap(HeadingPicture(QSize(106, 57)));
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(10, 1, 2, 1);
    headingRow->addWidget(userPicture);
    headingRow->addWidget(ProductLabel, 1);
    headingRow->addWidget(boxes);
    return heading;
}

bool TLoginFrm::CanClose(int modalResult)
{
    // The base class may refuse first; any close other than OK is then allowed without a login.
    if (!TADlgFrm::CanClose(modalResult))
        return false;
    if (modalResult != QDialog::Accepted)
        return true;
    // A failed login keeps the dialog open with the password selected, so the next typing replaces
    // it.
    if (!m_operator.LogIn(edtLoginId1->currentText(), edtPassword1->text())) {
        edtPassword1->setFocus();
        edtPassword1->selectAll();
        return false;
    }
    // The current operator is loaded by the id held in m_operator after its login, and that id is
    // stored so the next start offers it.
    CurrentOperator->LoadByLoginId(m_operator.LoginId);
    TConfiger::WriteLastLoginId(CurrentOperator->LoginId);
    return true;
}

bool ShowLogin()
{
    TLoginFrm dialog(WindowBehaviour::MainWindow());
    return dialog.ShowModal() == QDialog::Accepted;
}

bool Login(bool commandLineAllowed, const QStringList &arguments)
{
    // Only when allowed and given exactly three arguments; the first two are the login id and
    // password, and the third is not read here.
    if (commandLineAllowed && arguments.size() == 3) {
        const TOperator before = *CurrentOperator;
        if (CurrentOperator->LogIn(arguments[0], arguments[1]))
            return true;
        // Only a successful login changes the current operator.
        *CurrentOperator = before;
    }
    // Reached when the command line is not allowed, has another count, or its login failed; true
    // only when the dialog ends with OK.
    return ShowLogin();
}
