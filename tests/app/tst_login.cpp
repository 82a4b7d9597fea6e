// The login on a real SQLite database: the dialog as it opens, the credentials it accepts
// and refuses (staying open with the password selected), the command-line rule of three
// arguments, the remembered login id and the help page.

#include "AppTest.h"
#include "Controls.h"
#include "DBConfig.h"
#include "Globals.h"
#include "HelpWindow.h"
#include "Login.h"
#include "ModulesFixture.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QTextBrowser>
#include <optional>

// Every test shares the SQLite database and the two operators that initTestCase adds once; init
// gives each test its own THome and an empty current operator, so no login carries over from one
// test to the next.
class TLoginTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // The credential and command-line rows rely on these two operators: "zhang" with password
    // "pw1" and only RightPrint, and "li" with an empty password. If the database fails to open,
    // the prompter's last text becomes the failure message.
    void initTestCase()
    {
        SetProductGlobals();
        ScriptedPrompter prompts;
        QVERIFY2(
            Database->Open(TestDb::FreshConnectionString(QStringLiteral("sqlite"), QStringLiteral("login"))),
            qPrintable(prompts.LastText()));
        TOperatorSet operators;
        operators.AddOperator(QStringLiteral("zhang"), QStringLiteral("pw1"), RightItem(RightPrint), {}, {},
                              QStringLiteral("张三"));
        operators.AddOperator(QStringLiteral("li"), QString(), QString(), {}, {}, QStringLiteral("李四"));
    }
    void init()
    {
        m_home = std::make_unique<AppTest::THome>();
        // Tests compare LoginId with an empty string when a login is refused, so each test must
        // start with it cleared.
        CurrentOperator->Clear();
    }
    void cleanup() { m_home.reset(); }

    void dialogOpensReady()
    {
        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &shown) {
            auto &dialog = static_cast<TLoginFrm &>(shown);
            // QCOMPARE and QVERIFY expand to a bare return, which cannot compile inside a handler
            // that returns int. The immediately called lambda holds the checks, so a failure
            // leaves only the lambda and the dialog is still rejected.
            [&] {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("登陆"));
                QCOMPARE(Control<QLabel>(dialog, "ProductLabel")->text(), QStringLiteral("青岫档案管理系统"));
                QCOMPARE(Control<QComboBox>(dialog, "edtLoginId1")->currentText(), QStringLiteral("sa"));
                QStringList items;
                for (int i = 0; i < Control<QComboBox>(dialog, "edtLoginId1")->count(); ++i)
                    items << Control<QComboBox>(dialog, "edtLoginId1")->itemText(i);
                items.sort();
                QCOMPARE(items, (QStringList{QStringLiteral("li"), QStringLiteral("zhang")}));

                // The password box first, then the buttons, then the login id, and round again.
                QCOMPARE(dialog.focusWidget(), Control<QLineEdit>(dialog, "edtPassword1"));
                const QList<QWidget *> order{dialog.OkBtn1, dialog.CancelBtn1, dialog.HelpBtn1,
                                             Control<QComboBox>(dialog, "edtLoginId1"),
                                             Control<QLineEdit>(dialog, "edtPassword1")};
                for (QWidget *expected : order) {
                    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
                    QWidget *focused = dialog.focusWidget();
                    // Focus may land on a child of the expected widget, such as the line edit
                    // inside the editable login combo box, so the parent is accepted too.
                    QVERIFY2(focused == expected || focused->parentWidget() == expected,
                             qPrintable(focused->objectName()));
                }
            }();
            return int(QDialog::Rejected);
        });
        QVERIFY(!ShowLogin());
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TLoginFrm")});
    }

    // A typed password shows one '*' per character.
    void passwordShowsStars()
    {
        ScriptedPrompter prompts;
        QString shown;
        prompts.OnDialog([&](QDialog &base) {
            auto &dialog = static_cast<TLoginFrm &>(base);
            QTest::keyClicks(Control<QLineEdit>(dialog, "edtPassword1"), QStringLiteral("pw1"));
            shown = Control<QLineEdit>(dialog, "edtPassword1")->displayText();
            return int(QDialog::Rejected);
        });
        QVERIFY(!ShowLogin());
        QCOMPARE(shown, QStringLiteral("***"));
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("sa with its empty password") << "sa"
                                                    << "" << true;
        QTest::newRow("an operator from the list") << "zhang"
                                                   << "pw1" << true;
        QTest::newRow("an operator without password") << "li"
                                                      << "" << true;
        // "PW1" differs from the stored "pw1" only in case, so this refusal shows the comparison
        // is case-sensitive.
        QTest::newRow("password case matters") << "zhang"
                                               << "PW1" << false;
        // "zhang" has a password, so an empty one is refused even though "li" and "sa" log in with
        // empty ones.
        QTest::newRow("empty for a password") << "zhang"
                                              << "" << false;
        QTest::newRow("sa with a password") << "sa"
                                            << "x" << false;
        QTest::newRow("unknown login id") << "wang"
                                          << "" << false;
    }
    // Enter in the password box asks to close with OK; a refusal keeps the dialog open with
    // the password selected and changes nothing.
    void credentials()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &shown) {
            auto &dialog = static_cast<TLoginFrm &>(shown);
            Control<QComboBox>(dialog, "edtLoginId1")->setEditText(loginId);
            QTest::keyClicks(Control<QLineEdit>(dialog, "edtPassword1"), password);
            QTest::keyClick(Control<QLineEdit>(dialog, "edtPassword1"), Qt::Key_Return);
            if (!accepted) {
                [&] {
                    QVERIFY(dialog.isVisible());
                    QCOMPARE(dialog.focusWidget(), Control<QLineEdit>(dialog, "edtPassword1"));
                    QCOMPARE(Control<QLineEdit>(dialog, "edtPassword1")->selectedText(), password);
                    // QLineEdit reports -1 when nothing is selected. For an empty password there
                    // is no selection to make, while "PW1" is selected from 0.
                    QCOMPARE(Control<QLineEdit>(dialog, "edtPassword1")->selectionStart(),
                             password.isEmpty() ? -1 : 0);
                    QVERIFY(CurrentOperator->LoginId.isEmpty());
                    // A missing settings file counts the same as a file with no remembered login
                    // id.
                    QVERIFY(!QFile::exists(TConfiger::FileName()) || TConfiger::ReadLastLoginId().isEmpty());
                }();
                // Escape rejects the dialog so that ShowLogin returns false for the refused rows.
                QTest::keyClick(Control<QLineEdit>(dialog, "edtPassword1"), Qt::Key_Escape);
            }
            // The handler answers -1 while the dialog is still visible, and the dialog's own
            // result once it has closed.
            return dialog.isVisible() ? -1 : dialog.result();
        });
        QCOMPARE(ShowLogin(), accepted);
        // A refusal shows no message box; it is shown only through the focus and the selection.
        QVERIFY(prompts.Texts().isEmpty());
        QCOMPARE(CurrentOperator->LoginId, accepted ? loginId : QString());
        // Only an accepted dialog login stores the id, so for refused rows the stored id must
        // still be empty.
        QCOMPARE(TConfiger::ReadLastLoginId(), accepted ? loginId : QString());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<QString>("loggedIn");
        // Exactly three arguments with the command line allowed log in without a dialog. The third
        // argument's value is not checked: both "x" and "任意" pass.
        QTest::newRow("three arguments") << QStringList{"sa", "", "x"} << true << false << "sa";
        QTest::newRow("an operator's three")
            << QStringList{"zhang", "pw1", "任意"} << true << false << "zhang";
        // A wrong password, two or four arguments, or a disallowed command line each fall back to
        // the login dialog.
        QTest::newRow("wrong password") << QStringList{"zhang", "bad", "x"} << true << true << "";
        QTest::newRow("two arguments") << QStringList{"sa", ""} << true << true << "";
        QTest::newRow("four arguments") << QStringList{"sa", "", "x", "y"} << true << true << "";
        QTest::newRow("command line not allowed") << QStringList{"sa", "", "x"} << false << true << "";
    }
    // The dialog, when it comes, is cancelled; a command-line login never writes the last id.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, allowed);
        QFETCH(bool, dialogShown);
        QFETCH(QString, loggedIn);
        ScriptedPrompter prompts;
        // Login answers true exactly when the row expects an operator to be logged in.
        QCOMPARE(Login(allowed, arguments), !loggedIn.isEmpty());
        QCOMPARE(prompts.Dialogs(), dialogShown ? QStringList{QStringLiteral("TLoginFrm")} : QStringList());
        QCOMPARE(CurrentOperator->LoginId, loggedIn);
        QCOMPARE(TConfiger::ReadLastLoginId(), QString());
    }

    // The next login proposes the last operator; a cancelled re-login keeps him and his rights.
    void reloginKeepsOrProposes()
    {
        ScriptedPrompter prompts;
        prompts.OnDialog([](QDialog &shown) {
            auto &dialog = static_cast<TLoginFrm &>(shown);
            Control<QComboBox>(dialog, "edtLoginId1")->setEditText(QStringLiteral("zhang"));
            // setText and a click on OK, unlike the Return key used in credentials, also reach
            // acceptance.
            Control<QLineEdit>(dialog, "edtPassword1")->setText(QStringLiteral("pw1"));
            QTest::mouseClick(dialog.OkBtn1, Qt::LeftButton);
            return dialog.result();
        });
        // Passing false keeps the command line out of the login.
        QVERIFY(Login(false));

        QString proposed;
        prompts.OnDialog([&](QDialog &shown) {
            auto &dialog = static_cast<TLoginFrm &>(shown);
            // The text is read before Cancel is clicked, so it is the proposal and not anything
            // typed.
            proposed = Control<QComboBox>(dialog, "edtLoginId1")->currentText();
            QTest::mouseClick(dialog.CancelBtn1, Qt::LeftButton);
            return dialog.isVisible() ? -1 : dialog.result();
        });
        QVERIFY(!Login(false));
        QCOMPARE(proposed, QStringLiteral("zhang"));
        QCOMPARE(CurrentOperator->LoginId, QStringLiteral("zhang"));
        // Only RightPrint was granted to "zhang" in initTestCase, so the kept operator must hold
        // it and lack RightDataExport.
        QVERIFY(CurrentOperator->HasRight(RightPrint));
        QVERIFY(!CurrentOperator->HasRight(RightDataExport));
    }

    void helpPage_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("F1 in the password box") << true;
        QTest::newRow("the help button") << false;
    }
    void helpPage()
    {
        QFETCH(bool, byKey);
        ScriptedPrompter prompts;
        QString topic;
        QString title;
        bool stayedOpen = false;
        prompts.OnDialog([&](QDialog &shown) {
            auto &dialog = static_cast<TLoginFrm &>(shown);
            if (byKey)
                QTest::keyClick(Control<QLineEdit>(dialog, "edtPassword1"), Qt::Key_F1);
            else
                QTest::mouseClick(dialog.HelpBtn1, Qt::LeftButton);
            // This is read right after the key or click, so it shows that opening help leaves the
            // login dialog open.
            stayedOpen = dialog.isVisible();
            // If no help window belongs to the dialog, topic and title stay empty and the
            // comparisons below fail.
            if (THelpWindow *help = THelpWindow::Of(&dialog)) {
                topic = help->Topic();
                title = help->Browser()->documentTitle();
            }
            return int(QDialog::Rejected);
        });
        // The login result does not matter here, since the handler always rejects the dialog.
        ShowLogin();
        QVERIFY(prompts.Texts().isEmpty());
        QVERIFY(stayedOpen);
        QCOMPARE(topic, QStringLiteral("Login"));
        QCOMPARE(title, QStringLiteral("登陆"));
    }

private:
    // This is created in init and destroyed in cleanup, so it lives exactly as long as one test
    // function.
    std::unique_ptr<AppTest::THome> m_home;
};

PZ_TEST(TLoginTest)
#include "tst_login.moc"
