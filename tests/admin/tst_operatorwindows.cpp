// The operator screens on a real database: the editor's rights and checks, adding, changing
// and deleting through the list, and the password change of the logged-in operator.

#include "Controls.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "OperatorWindows.h"
#include "Operators.h"
#include "Passwords.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <optional>

namespace {

QString Stored(const QString &column, const QString &loginId)
{
    TRecordSet rows;
    if (rows.Open(QStringLiteral("select %1 from operator where LoginId=:LoginId").arg(column),
                  {DBParam(QStringLiteral("LoginId"), loginId)}) == 0)
        return QStringLiteral("<none>");
    // Only the first row's value is read; the login id is expected to pick out a single operator.
    rows.DataSet()->First();
    return rows.DataSet()->Field(0)->AsString();
}

// Fills the editor's check list with every RightCaptions entry in that order. The expected order
// of read rights and the row numbers the tests check depend on this order.
void AddAllRights(TOperatorEditorFrm &editor)
{
    for (const RightCaption &right : RightCaptions())
        editor.AddRight(right.Caption, right.Number);
}

// Answers nullptr when no item has exactly this text, and the first one when several do.
QListWidgetItem *ItemOf(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Texts in row order, so a whole list can be compared with one QCOMPARE.
QStringList ItemTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The editor as a user fills it and presses OK; answers its result (-1: still open).
int FillAndOk(QDialog &dialog, const QString &loginId, const QString &passwd, const QString &confirm,
              const QList<int> &checkRows)
{
    // A reference dynamic_cast throws when the shown dialog is of another class, so a handler that
    // reaches the wrong dialog fails loudly.
    auto &editor = dynamic_cast<TOperatorEditorFrm &>(dialog);
    // The login id box is disabled for an existing operator, so it is typed only when enabled.
    // Passing an empty string then clears it, which is how the missing-login case is made.
    if (Control<QLineEdit>(editor, "edtUserId1")->isEnabled())
        Control<QLineEdit>(editor, "edtUserId1")->setText(loginId);
    // A null passwd leaves both password boxes as they are, so an edited operator keeps what the
    // editor filled in. An empty but non-null string would overwrite them.
    if (!passwd.isNull()) {
        Control<QLineEdit>(editor, "edtPassword1")->setText(passwd);
        Control<QLineEdit>(editor, "edtPassword2")->setText(confirm);
    }
    Control<QLineEdit>(editor, "edtName1")->setText(QStringLiteral("王芳"));
    // Rows are only ever checked here, on top of whatever the editor already checked; nothing is
    // unchecked.
    for (int row : checkRows)
        Control<QListWidget>(editor, "CheckListBox1")->item(row)->setCheckState(Qt::Checked);
    // OK runs the editor's checks. If they refuse, the dialog stays visible and -1 is answered, so
    // the same handler can try again on the still-open dialog.
    QTest::mouseClick(editor.OkBtn1, Qt::LeftButton);
    return editor.isVisible() ? -1 : editor.result();
}

} // namespace

// Each test opens its own fresh SQLite database; the services fixture lives as long as the test
// object.
class TOperatorWindowsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::Services};

private slots:
    void init()
    {
        // The database is named after the test function, so each test starts from its own fresh
        // register.
        const QString name = QStringLiteral("opwin_") + QString::fromLatin1(QTest::currentTestFunction());
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), name));
        // Each test runs with the SuperUserId operator as the current operator.
        CurrentOperator->LoadByLoginId(SuperUserId);
    }
    // Closes the connection so the next init opens a new database rather than reusing this one.
    void cleanup() { Database->SetConnected(false); }

    // Columns: the rights text written, the captions expected to be checked, and the text Rights
    // then reads back.
    void rights_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("read");
        QTest::newRow("one right") << ",10000," << QStringList{"公司信息设置"} << ",10000,";
        QTest::newRow("100 and 100001")
            << ",100,,100001," << QStringList{"清除数据", "操作员及权限管理"} << ",100,,100001,";
        // The given text names 10007 before 10002, but the read text puts 10002 first because
        // Rights walks the check list, where that item comes first.
        QTest::newRow("order of the list, not of the text")
            << ",10007,,10002," << QStringList{"打印", "工具菜单设置"} << ",10002,,10007,";
        QTest::newRow("none") << "" << QStringList() << "";
    }
    // Writing checks exactly the items the list holds; reading lists the checked items in
    // check-list order with "%s,%d,".
    void rights()
    {
        QFETCH(QString, given);
        QFETCH(QStringList, checked);
        QFETCH(QString, read);
        TOperatorEditorFrm editor;
        AddAllRights(editor);
        // A different set is written first, so each row also shows that the second SetRights
        // unchecks what the first one checked. The "none" row must end with nothing checked at
        // all.
        editor.SetRights(QStringLiteral(",1,,10003,"));
        editor.SetRights(given);
        QStringList marked;
        // Captions are gathered in list order, matching the order of each row's expected list.
        for (int i = 0; i < Control<QListWidget>(editor, "CheckListBox1")->count(); ++i)
            if (Control<QListWidget>(editor, "CheckListBox1")->item(i)->checkState() == Qt::Checked)
                marked << Control<QListWidget>(editor, "CheckListBox1")->item(i)->text();
        QCOMPARE(marked, checked);
        QCOMPARE(editor.Rights(), read);
    }

    // The editor refuses OK without a login id and with passwords that differ; the login id
    // of an existing operator is locked until the editor is cleared.
    void editorChecks()
    {
        TOperatorEditorFrm editor;
        AddAllRights(editor);
        // The handler runs when the editor is shown modally, and its answer becomes ShowModal's
        // result.
        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &dialog) {
            // Matching passwords isolate the missing-login check. Its message is captured before
            // the next attempt replaces LastText.
            const int noLogin = FillAndOk(dialog, QString(), QStringLiteral("a"), QStringLiteral("a"), {});
            const QString noLoginText = prompts.LastText();
            const int differ =
                FillAndOk(dialog, QStringLiteral("li"), QStringLiteral("abc"), QStringLiteral("abC"), {});
            // QCOMPARE and QVERIFY return from the enclosing function on failure. An immediately
            // called void lambda keeps that return out of the handler, which must still answer an
            // int, and the failure is still recorded.
            [&] {
                QCOMPARE(noLogin, -1);
                QCOMPARE(noLoginText, QStringLiteral("\r\n必须填写登陆名.\t"));
                QCOMPARE(differ, -1);
                QCOMPARE(prompts.LastText(), QStringLiteral("\r\n两次输入的密码不一样,请重新输入.\t"));
                QVERIFY(Control<QLineEdit>(editor, "edtPassword1")->text().isEmpty() &&
                        Control<QLineEdit>(editor, "edtPassword2")->text().isEmpty());
                // After a mismatch both password boxes are emptied and focus goes back to the
                // first one.
                QCOMPARE(QApplication::focusWidget(),
                         static_cast<QWidget *>(Control<QLineEdit>(editor, "edtPassword1")));
            }();
            // The third attempt is valid; it closes the editor, so ShowModal answers Accepted.
            return FillAndOk(dialog, QStringLiteral("li"), QStringLiteral("abc"), QStringLiteral("abc"), {});
        });
        QCOMPARE(editor.ShowModal(), int(QDialog::Accepted));

        // Giving a user id locks its box. ClearEditor must both unlock it and empty the id.
        editor.SetUserId(QStringLiteral("li"));
        QVERIFY(!Control<QLineEdit>(editor, "edtUserId1")->isEnabled());
        editor.ClearEditor();
        QVERIFY(Control<QLineEdit>(editor, "edtUserId1")->isEnabled());
        QVERIFY(editor.UserId().isEmpty());
    }

    // Adding through the list stores the operator with a hashed password and his rights and
    // adds his item; a duplicate login id is refused by the database, shown, and the editor
    // comes back with what was typed.
    void addOperator()
    {
        ScriptedPrompter prompts;
        TOperatorsFrm window;
        // The handler below expects this right as item 0 of 11, so it is placed ahead of the
        // entries the window adds itself.
        window.EditorFrm()->AddRight(QStringLiteral("清除数据"), RightClearData);
        QStringList retyped;
        // Handlers are taken in order: this one for the list window, the next for the first
        // AddOperator's editor, the third for the second AddOperator's editor, and the last for
        // the editor that comes back after the duplicate is refused.
        prompts.OnDialog([&](QDialog &list) {
            auto &operators = dynamic_cast<TOperatorsFrm &>(list);
            [&] {
                QCOMPARE(Control<QListWidget>(operators.EditorFrm(), "CheckListBox1")->count(), 11);
                QCOMPARE(Control<QListWidget>(operators.EditorFrm(), "CheckListBox1")->item(0)->text(),
                         QStringLiteral("清除数据"));
            }();
            // The first add stores "wang"; the second uses the same login id, so the database
            // refuses it.
            operators.AddOperator();
            operators.AddOperator();
            // Rejecting closes the list window and lets ShowModal below return.
            return int(QDialog::Rejected);
        });
        prompts.OnDialog([](QDialog &dialog) {
            // Checking rows 0 and 2 of this list gives the ",100,,100001," read back from the
            // database afterwards.
            return FillAndOk(dialog, QStringLiteral("wang"), QStringLiteral("秘密1"), QStringLiteral("秘密1"),
                             {0, 2});
        });
        prompts.OnDialog([](QDialog &dialog) {
            return FillAndOk(dialog, QStringLiteral("wang"), QString(), QString(), {});
        });
        prompts.OnDialog([&](QDialog &dialog) {
            // The returning editor must still hold the login id that was typed before the refusal.
            retyped << dynamic_cast<TOperatorEditorFrm &>(dialog).UserId();
            return int(QDialog::Rejected);
        });
        window.ShowModal();

        // The password is tested through Passwords::Matches and not as text, because the stored
        // form is not the typed password.
        QCOMPARE(Stored(QStringLiteral("Rights"), QStringLiteral("wang")), QStringLiteral(",100,,100001,"));
        QCOMPARE(Stored(QStringLiteral("Name"), QStringLiteral("wang")), QStringLiteral("王芳"));
        QVERIFY(Passwords::Matches(Stored(QStringLiteral("[Password]"), QStringLiteral("wang")),
                                   QStringLiteral("秘密1")));
        // Only one item: the refused duplicate adds nothing to the list.
        QCOMPARE(ItemTexts(Control<QListWidget>(window, "ListView1")), QStringList{QStringLiteral("wang")});
        QCOMPARE(retyped, QStringList{QStringLiteral("wang")});
        QCOMPARE(prompts.History().last().icon, MsgIcon::Information);
    }

    // Properties show the stored password masked; OK without touching it keeps it. Delete
    // asks first; "属性" and "删除" do nothing without a selection.
    void editAndDelete()
    {
        // The operator is stored directly, bypassing the windows; its digest is kept to show that
        // editing leaves it unchanged.
        TOperatorSet().AddOperator(QStringLiteral("zhao"), QStringLiteral("pw"), QStringLiteral(",10002,"),
                                   {}, {}, {});
        const QString digest = Stored(QStringLiteral("[Password]"), QStringLiteral("zhao"));
        ScriptedPrompter prompts;
        TOperatorsFrm window;
        window.EditorFrm()->AddRight(QStringLiteral("清除数据"), RightClearData);
        // Edit and delete are tried first with no selection. The two-dialog count checked
        // afterwards proves that neither one opened anything.
        prompts.OnDialog([&](QDialog &) {
            window.EditSelected();
            window.DeleteSelected();
            Control<QListWidget>(window, "ListView1")
                ->setCurrentItem(ItemOf(Control<QListWidget>(window, "ListView1"), QStringLiteral("zhao")));
            window.EditSelected();
            // Queues the button index for the next question, which is the delete confirmation.
            prompts.Answer(1); // delete: Cancel
            window.DeleteSelected();
            return int(QDialog::Rejected);
        });
        prompts.OnDialog([&](QDialog &dialog) {
            auto &editor = dynamic_cast<TOperatorEditorFrm &>(dialog);
            [&] {
                QVERIFY(!Control<QLineEdit>(editor, "edtUserId1")->isEnabled());
                // The password box is filled, but not with any part of the stored digest.
                QVERIFY(!Control<QLineEdit>(editor, "edtPassword1")->text().isEmpty());
                QVERIFY(!digest.contains(Control<QLineEdit>(editor, "edtPassword1")->text()));
                // Item 3 is the stored right's row in this list (the added right comes first).
                QCOMPARE(Control<QListWidget>(editor, "CheckListBox1")->item(3)->checkState(), Qt::Checked);
            }();
            // The login id is ignored because its box is disabled. Null passwords keep the box's
            // text, and checking row 1 adds a right, which gives ",10000,,10002,".
            return FillAndOk(dialog, {}, QString(), QString(), {1});
        });
        window.ShowModal();
        // Two dialogs: the list window and one editor. An editor or a delete prompt opened without
        // a selection would add to the count.
        QCOMPARE(prompts.Dialogs().size(), 2);
        QCOMPARE(Stored(QStringLiteral("[Password]"), QStringLiteral("zhao")), digest);
        QCOMPARE(Stored(QStringLiteral("Rights"), QStringLiteral("zhao")), QStringLiteral(",10000,,10002,"));
        QCOMPARE(ItemTexts(Control<QListWidget>(window, "ListView1")), QStringList{QStringLiteral("zhao")});

        // The window is no longer shown, but DeleteSelected still works. This time the
        // confirmation is answered with button 0.
        prompts.Answer(0);
        Control<QListWidget>(window, "ListView1")
            ->setCurrentItem(ItemOf(Control<QListWidget>(window, "ListView1"), QStringLiteral("zhao")));
        window.DeleteSelected();
        QCOMPARE(Stored(QStringLiteral("Name"), QStringLiteral("zhao")), QStringLiteral("<none>"));
        QCOMPARE(ItemTexts(Control<QListWidget>(window, "ListView1")), QStringList());
    }

    // A wrong current password is told and the dialog comes again; a cancel then changes
    // nothing. After a change the next one needs the new password.
    void changePasswd()
    {
        // The operator is loaded once and reused for every call. The last change shows that the
        // same object then requires the newest password.
        TOperatorSet().AddOperator(QStringLiteral("sun"), QStringLiteral("old"), {}, {}, {}, {});
        TOperator who;
        who.LoadByLoginId(QStringLiteral("sun"));
        const QString before = Stored(QStringLiteral("[Password]"), QStringLiteral("sun"));
        ScriptedPrompter prompts;
        // Makes a handler that fills the three boxes and presses OK. It answers -1 while the
        // dialog stays open, as FillAndOk does.
        auto type = [](const QString &current, const QString &first, const QString &second) {
            return [=](QDialog &dialog) {
                auto &changer = dynamic_cast<TPasswordChangerFrm &>(dialog);
                Control<QLineEdit>(changer, "edtPassword1")->setText(current);
                Control<QLineEdit>(changer, "edtNewPassword1")->setText(first);
                Control<QLineEdit>(changer, "edtNewPassword2")->setText(second);
                QTest::mouseClick(changer.OkBtn1, Qt::LeftButton);
                return changer.isVisible() ? -1 : changer.result();
            };
        };
        prompts.OnDialog([&](QDialog &dialog) {
            auto &changer = dynamic_cast<TPasswordChangerFrm &>(dialog);
            [&] {
                QCOMPARE(Control<QLineEdit>(changer, "edtUserId1")->text(), QStringLiteral("sun"));
                QVERIFY(!Control<QLineEdit>(changer, "edtUserId1")->isEnabled());
            }();
            // New passwords that differ keep the dialog open.
            const int stayed =
                type(QStringLiteral("old"), QStringLiteral("n1"), QStringLiteral("n2"))(dialog);
            [&] {
                QCOMPARE(stayed, -1);
                QCOMPARE(prompts.LastText(), QStringLiteral("两次输入的新密码不一样,请确认并重新输入."));
            }();
            // A wrong current password closes this showing; ChangePasswd tells so and shows the
            // dialog again.
            return type(QStringLiteral("wrong"), QStringLiteral("n1"), QStringLiteral("n1"))(dialog);
        });
        ChangePasswd(who);
        QCOMPARE(prompts.Texts().last(), QStringLiteral("\r\n当前密码验证失败,请确认并重新输入.\t"));
        // Two showings: the second had no handler queued, and the digest stays as it was.
        QCOMPARE(prompts.Dialogs().size(), 2);
        QCOMPARE(Stored(QStringLiteral("[Password]"), QStringLiteral("sun")), before);

        prompts.OnDialog(type(QStringLiteral("old"), QStringLiteral("新的"), QStringLiteral("新的")));
        ChangePasswd(who);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n密码更改成功! 下次登陆时请使用新密码.\t"));
        // "old" is no longer the password, so this attempt fails and the dialog comes again for
        // the next handler.
        prompts.OnDialog(type(QStringLiteral("old"), QStringLiteral("x"), QStringLiteral("x")));
        prompts.OnDialog(type(QStringLiteral("新的"), QStringLiteral("第三"), QStringLiteral("第三")));
        ChangePasswd(who);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n密码更改成功! 下次登陆时请使用新密码.\t"));
        // A freshly loaded operator proves that the new password reached the database.
        TOperator again;
        again.LoadByLoginId(QStringLiteral("sun"));
        QVERIFY(again.CheckPasswd(QStringLiteral("第三")));
    }

    // Every password box hides what is typed behind one "*" a character.
    void passwordsShowStars()
    {
        TOperatorEditorFrm editor;
        TPasswordChangerFrm changer;
        for (QLineEdit *box :
             {Control<QLineEdit>(editor, "edtPassword1"), Control<QLineEdit>(editor, "edtPassword2"),
              Control<QLineEdit>(changer, "edtPassword1"), Control<QLineEdit>(changer, "edtNewPassword1"),
              Control<QLineEdit>(changer, "edtNewPassword2")}) {
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            // Every box reports '*' while the application style does not, so the star is set on
            // these boxes themselves.
            QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
        }
        QVERIFY(QApplication::style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter) != int('*'));
    }

    // Tab order and nothing clipped, at the normal and a larger font.
    void layout()
    {
        TOperatorsFrm list;
        TOperatorEditorFrm editor;
        AddAllRights(editor);
        TPasswordChangerFrm changer;
        editor.show();
        // TabWalk follows focus from a start widget for the given number of steps and lists the
        // object names visited.
        QCOMPARE(LayoutCheck::TabWalk(Control<QLineEdit>(editor, "edtUserId1"), 10),
                 QStringList({"edtUserId1", "edtPassword1", "edtPassword2", "edtName1", "edtContact1",
                              "edtNote1", "CheckListBox1", "OkBtn1", "CancelBtn1", "HelpBtn1"}));
        changer.show();
        // In the changer, the walk starts at OK and wraps around to the password boxes.
        QCOMPARE(LayoutCheck::TabWalk(changer.OkBtn1, 6),
                 QStringList({"OkBtn1", "CancelBtn1", "HelpBtn1", "edtPassword1", "edtNewPassword1",
                              "edtNewPassword2"}));
        // Each window is checked and then hidden.
        for (QWidget *window : {static_cast<QWidget *>(&list), static_cast<QWidget *>(&editor),
                                static_cast<QWidget *>(&changer)}) {
            QCOMPARE(LayoutCheck::ClippedAtBothSizes(*window), QString());
            window->hide();
        }
    }
};

PZ_TEST(TOperatorWindowsTest)
#include "tst_operatorwindows.moc"
