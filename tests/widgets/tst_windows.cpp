// The base windows: placement around the cursor, edge hit zones, help topics, the band
// buttons with their results, the close query, first-showing centring and the
// self-destroying tool window. Every modal window is driven through the scripted prompter.

#include "BaseDialog.h"
#include "BaseWindow.h"
#include "Controls.h"
#include "Exceptions.h"
#include "HelpWindow.h"
#include "InfoDialog.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"
#include "ToolWindow.h"
#include "WindowSizes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

// Test windows live outside any namespace: their class names are their window names.

// Records the topics the window was asked to show instead of opening the viewer.
template <class Base> class TRecordingFrm : public Base
{
public:
    using Base::Base;
    // Each topic the window asked for, in order; the tests compare it against a one-item list, so
    // a second request would show up as a failure.
    QStringList Asked;
    // Overrides the viewer call so no help window opens. An empty argument means the window's own
    // topic, so that case stores HelpTopic() rather than an empty string.
    void ShowHelp(const QString &topic = {}) override
    {
        Asked << (topic.isEmpty() ? this->HelpTopic() : topic);
    }
};

// Dialog whose expected topic is "FrmBac": the helpTopics rule applied to the class name without
// its leading T.
class TFrmBackup : public TRecordingFrm<TADlgFrm>
{
    Q_OBJECT
public:
    using TRecordingFrm::TRecordingFrm;
};

// Information window whose expected topic is "Operators", found the same way from its class name.
class TOperatorsFrm : public TRecordingFrm<TAInfoDlgFrm>
{
    Q_OBJECT
public:
    using TRecordingFrm::TRecordingFrm;
};

// A window whose topic has no page in the help.
class TNoPageThereFrm : public TADlgFrm
{
    Q_OBJECT
public:
    using TADlgFrm::TADlgFrm;
};

// Refuses OK while its box is unchecked; Cancel always passes.
class TCheckedDlgFrm : public TADlgFrm
{
    Q_OBJECT
public:
    explicit TCheckedDlgFrm(QWidget *owner = nullptr) : TADlgFrm(owner)
    {
        // Created after the base constructor so it sits on top of the band the base builds. It
        // starts unchecked, which makes the first OK refused.
        Agreed = new QCheckBox(QStringLiteral("同意"), this);
        Agreed->move(20, 20);
    }
    // Owned by the dialog through the Qt parent, so it is never deleted by hand.
    QCheckBox *Agreed;
    // Counts every call to CanClose, refused or not, so the tests can tell that each close attempt
    // reached the query.
    int Queries = 0;

protected:
    // Any result other than Accepted passes. For example, closing through the window's close box
    // gives Rejected and is allowed even with the box unchecked.
    bool CanClose(int modalResult) override
    {
        ++Queries;
        return modalResult != QDialog::Accepted || Agreed->isChecked();
    }
};

// Tool window with nothing added; its class name supplies the "LendQryFrm" settings group read in
// sizesRemembered.
class TLendQryFrm : public TWinFrm
{
    Q_OBJECT
public:
    using TWinFrm::TWinFrm;
};

namespace {
// Finds a band button by object name; findChild returns null when no child has that name, and
// clicking null then fails the test.
QPushButton *Button(QDialog &dialog, const QString &name)
{
    return dialog.findChild<QPushButton *>(name);
}
} // namespace

class TWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    // Expected rules, traced on a 1024 x 768 screen with a 400 x 300 window. The window is centred
    // on the cursor: 512 - 200 = 312 and 384 - 150 = 234. A negative position becomes 20, but
    // exactly 0 stays 0. A right edge past the screen pulls back to 1024 - 400 - 20 = 604. A
    // bottom edge past the screen pulls back to 768 - 300 - 50 = 418.
    void cursorPlacement_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize screen(1024, 768);
        const QSize window(400, 300);
        QTest::newRow("near the left edge") << QPoint(100, 384) << window << screen << QPoint(20, 234);
        QTest::newRow("100 from the right edge") << QPoint(924, 384) << window << screen << QPoint(604, 234);
        QTest::newRow("in the middle") << QPoint(512, 384) << window << screen << QPoint(312, 234);
        QTest::newRow("exactly at the left") << QPoint(200, 384) << window << screen << QPoint(0, 234);
        QTest::newRow("exactly at the right margin")
            << QPoint(804, 384) << window << screen << QPoint(604, 234);
        QTest::newRow("near the top") << QPoint(512, 100) << window << screen << QPoint(312, 20);
        QTest::newRow("near the bottom") << QPoint(512, 700) << window << screen << QPoint(312, 418);
        // Integer halving: 199 / 2 = 99 gives 100 - 99 = 1, and 301 / 2 = 150 gives 200 - 150 =
        // 50.
        QTest::newRow("odd size halves toward zero")
            << QPoint(100, 200) << QSize(199, 301) << screen << QPoint(1, 50);
        // 10 - 550 = -540 is negative, so x becomes 20 even though the window still runs past the
        // right edge.
        QTest::newRow("window wider than the screen")
            << QPoint(10, 384) << QSize(1100, 300) << screen << QPoint(20, 234);
    }
    // CursorPlacement takes the cursor in screen coordinates with the screen's origin at 0,0;
    // firstShowingIsCentred shifts real coordinates to match.
    void cursorPlacement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QSize, window);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(CursorPlacement(cursor, window, screen), expected);
    }

    // Edge bands are 5 pixels deep: x 0 to 4 is left, x 196 and up is right on a width of 200.
    // Corners reach 10 pixels in, so (9,9) is a corner but (10,2) is only the top edge.
    void edgeHitTest_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("edges");
        // Stored as plain ints so the flags can be OR-ed and compared with the int cast of
        // EdgeHitTest's result.
        const int top = Qt::TopEdge, left = Qt::LeftEdge, right = Qt::RightEdge, bottom = Qt::BottomEdge;
        // A 200 x 100 window.
        QTest::newRow("top-left corner") << QPoint(9, 9) << (top | left);
        QTest::newRow("top-right corner") << QPoint(191, 9) << (top | right);
        QTest::newRow("bottom-right corner") << QPoint(191, 91) << (bottom | right);
        QTest::newRow("bottom-left corner") << QPoint(9, 91) << (bottom | left);
        QTest::newRow("left edge") << QPoint(4, 50) << left;
        QTest::newRow("just inside the left") << QPoint(5, 50) << 0;
        QTest::newRow("top edge") << QPoint(100, 4) << top;
        QTest::newRow("right edge") << QPoint(196, 50) << right;
        QTest::newRow("just inside the right") << QPoint(195, 50) << 0;
        QTest::newRow("bottom edge") << QPoint(100, 96) << bottom;
        QTest::newRow("inside") << QPoint(100, 50) << 0;
        QTest::newRow("top edge beyond the corner") << QPoint(10, 2) << top;
    }
    void edgeHitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(int, edges);
        QCOMPARE(int(EdgeHitTest(point, QSize(200, 100))), edges);
    }

    // The topic is the window name without its last three characters. For example, "LoginFrm"
    // gives "Login", "FrmBackup" gives "FrmBac", and "Frm" gives the empty string.
    void helpTopics_data()
    {
        QTest::addColumn<QString>("windowName");
        QTest::addColumn<QString>("topic");
        QTest::newRow("main") << "mainFrm"
                              << "main";
        QTest::newRow("login") << "LoginFrm"
                               << "Login";
        QTest::newRow("backup keeps its odd name") << "FrmBackup"
                                                   << "FrmBac";
        QTest::newRow("about") << "aboutFrm"
                               << "about";
        QTest::newRow("too short") << "Frm"
                                   << "";
    }
    void helpTopics()
    {
        QFETCH(QString, windowName);
        QFETCH(QString, topic);
        QCOMPARE(HelpTopicOf(windowName), topic);
    }

    // F1 anywhere in the window and the help buttons ask for the window's own topic.
    void helpKeyAndButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("topic");
        QTest::newRow("dialog F1 in an edit") << "dialog"
                                              << "F1"
                                              << "FrmBac";
        QTest::newRow("dialog help button") << "dialog"
                                            << "button"
                                            << "FrmBac";
        QTest::newRow("info window F1 in an edit") << "info"
                                                   << "F1"
                                                   << "Operators";
        QTest::newRow("info window help button") << "info"
                                                 << "button"
                                                 << "Operators";
    }
    // The same test runs for a plain dialog and an information window, since both inherit the F1
    // and help-button handling.
    void helpKeyAndButton()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QFETCH(QString, topic);
        ScriptedPrompter prompts;
        // Owns either kind of window through the common TaFrm base. The edit below is parented to
        // the window, so it goes with it.
        std::unique_ptr<TaFrm> window;
        // Points into the concrete window's Asked list, which the base-class pointer cannot reach.
        QStringList *asked = nullptr;
        if (kind == QLatin1String("dialog")) {
            auto *dialog = new TFrmBackup;
            asked = &dialog->Asked;
            window.reset(dialog);
        } else {
            auto *info = new TOperatorsFrm;
            asked = &info->Asked;
            window.reset(info);
        }
        auto *edit = new QLineEdit(window.get());
        edit->move(30, 30);
        // Runs while the modal window is shown. Its return value becomes ShowModal's result, so 7
        // marks "still visible after asking for help" and -1 marks "closed".
        prompts.OnDialog([&](QDialog &shown) {
            if (how == QLatin1String("F1")) {
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_F1);
            } else {
                QTest::mouseClick(Button(shown, QStringLiteral("HelpBtn1")), Qt::LeftButton);
            }
            // Asking for help does not close the window.
            return shown.isVisible() ? 7 : -1;
        });
        QCOMPARE(window->ShowModal(), 7);
        QCOMPARE(*asked, QStringList{topic});
        // Nothing went through the prompter, so asking for help raised no message.
        QVERIFY(prompts.Texts().isEmpty());
    }

    // The help window closes by its own button and by Escape, and goes with its owner.
    void helpWindowCloses_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Escape") << true;
        QTest::newRow("button") << false;
    }
    void helpWindowCloses()
    {
        QFETCH(bool, byKey);
        QWidget owner;
        owner.show();
        // An empty topic still opens a window. Holding it in a QPointer lets the test see its
        // deletion.
        QPointer<THelpWindow> help = THelpWindow::ShowTopic(&owner, QString());
        QVERIFY(help);
        QVERIFY(help->isVisible());
        // The window must be active before keys are sent, or Escape may go elsewhere.
        QApplication::setActiveWindow(help);
        QVERIFY(QTest::qWaitForWindowActive(help));
        if (byKey) {
            help->Browser()->setFocus();
            QTest::keyClick(help->Browser(), Qt::Key_Escape);
        } else {
            auto *closer = help->findChild<QToolButton *>(QStringLiteral("btnClose1"));
            QVERIFY(closer && closer->isVisible());
            // The button caption is checked as shown text, not just by object name.
            QCOMPARE(closer->text(), QStringLiteral("关闭"));
            QTest::mouseClick(closer, Qt::LeftButton);
        }
        // Deletion happens later through the event loop, so QTRY_VERIFY polls until the pointer is
        // nulled. Closing the help window must leave its owner shown.
        QTRY_VERIFY(!help);
        QVERIFY(owner.isVisible());
    }

    void missingHelpPage()
    {
        ScriptedPrompter prompts;
        TNoPageThereFrm dialog;
        prompts.OnDialog([&](QDialog &shown) {
            // F1 sent to the dialog itself, with no child focused, must still reach the help
            // handling.
            QTest::keyClick(&shown, Qt::Key_F1);
            return int(QDialog::Rejected);
        });
        dialog.ShowModal();
        // Exactly one message: the missing page is reported once, naming the topic in quotes and
        // the page file it looked for.
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY2(prompts.LastText().contains(QStringLiteral("“NoPageThere”")),
                 qPrintable(prompts.LastText()));
        QVERIFY(prompts.LastText().contains(THelpWindow::PageFile(QStringLiteral("NoPageThere"))));
        // The failed lookup must leave no help window attached to the dialog.
        QCOMPARE(THelpWindow::Of(&dialog), nullptr);
    }

    // The closes column says whether the window must be hidden after the action. The result column
    // is what ShowModal returns. Actions that do not close leave the starting result, Rejected.
    void bandButtons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("result");
        QTest::newRow("dialog OK") << "dialog"
                                   << "OkBtn1" << true << int(QDialog::Accepted);
        QTest::newRow("dialog cancel") << "dialog"
                                       << "CancelBtn1" << true << int(QDialog::Rejected);
        QTest::newRow("dialog Escape") << "dialog"
                                       << "Escape" << true << int(QDialog::Rejected);
        // Return in an edit must not act as a default OK button; the dialog stays open.
        QTest::newRow("dialog Enter is no OK") << "dialog"
                                               << "Enter" << false << int(QDialog::Rejected);
        QTest::newRow("dialog help") << "dialog"
                                     << "HelpBtn1" << false << int(QDialog::Rejected);
        QTest::newRow("info close") << "info"
                                    << "CloseBtn1" << true << int(QDialog::Rejected);
        QTest::newRow("info Escape") << "info"
                                     << "Escape" << true << int(QDialog::Rejected);
        QTest::newRow("info help") << "info"
                                   << "HelpBtn1" << false << int(QDialog::Rejected);
    }
    void bandButtons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(bool, closes);
        QFETCH(int, result);
        ScriptedPrompter prompts;
        std::unique_ptr<TaFrm> window;
        if (kind == QLatin1String("dialog"))
            window = std::make_unique<TFrmBackup>();
        else
            window = std::make_unique<TOperatorsFrm>();
        auto *edit = new QLineEdit(window.get());
        edit->move(30, 30);
        bool stillShown = false;
        // The callback returns the dialog's own result, so the final comparison checks what the
        // button or key set rather than a value the test chooses.
        prompts.OnDialog([&](QDialog &shown) {
            edit->setFocus();
            if (action == QLatin1String("Escape"))
                QTest::keyClick(edit, Qt::Key_Escape);
            else if (action == QLatin1String("Enter"))
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(Button(shown, action), Qt::LeftButton);
            stillShown = shown.isVisible();
            return shown.result();
        });
        QCOMPARE(window->ShowModal(), result);
        QCOMPARE(stillShown, !closes);
    }

    // The band keeps its place along the bottom, buttons at the right, whatever the size.
    void bandFollowsTheSize()
    {
        // A size well above the default shows the layout follows a resize and does not stay at
        // fixed positions.
        TFrmBackup dialog;
        dialog.resize(600, 400);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect ok = dialog.OkBtn1->geometry();
        const QRect cancel = dialog.CancelBtn1->geometry();
        const QRect help = dialog.HelpBtn1->geometry();
        // Left-to-right order is OK, Cancel, Help on one row, with Help within 20 pixels of the
        // right and bottom edges.
        QVERIFY(ok.right() < cancel.left() && cancel.right() < help.left());
        QCOMPARE(ok.top(), help.top());
        QVERIFY(dialog.width() - help.right() < 20);
        QVERIFY(dialog.height() - help.bottom() < 20);
        // The bevel spans the full width and ends above the buttons.
        QVERIFY(Control<QFrame>(dialog, "BgBevel1")->geometry().bottom() < ok.top());
        QCOMPARE(Control<QFrame>(dialog, "BgBevel1")->width(), dialog.width());
        // The captions fit their buttons.
        for (QPushButton *button : {dialog.OkBtn1, dialog.CancelBtn1, dialog.HelpBtn1})
            QVERIFY(button->width() >= button->sizeHint().width());
    }

    void closeQueryKeepsTheDialogOpen()
    {
        ScriptedPrompter prompts;
        // One dialog is reused across both showings, so Queries keeps counting: two from the OK
        // clicks, then one more from the close.
        TCheckedDlgFrm dialog;
        prompts.OnDialog([&](QDialog &shown) {
            // The first OK is refused because the box is unchecked. The window staying visible is
            // what lets the callback continue.
            QTest::mouseClick(dialog.OkBtn1, Qt::LeftButton);
            if (!shown.isVisible())
                return -1;
            // The close box asks too, and closing with Cancel is allowed.
            dialog.Agreed->setChecked(true);
            QTest::mouseClick(dialog.OkBtn1, Qt::LeftButton);
            // -2 flags an OK that still did not close after the box was checked.
            return shown.isVisible() ? -2 : shown.result();
        });
        QCOMPARE(dialog.ShowModal(), int(QDialog::Accepted));
        QCOMPARE(dialog.Queries, 2);

        // Unchecked again, to show that a close-box close, which arrives as Rejected, passes
        // without agreement.
        dialog.Agreed->setChecked(false);
        prompts.OnDialog([&](QDialog &shown) {
            shown.close();
            return shown.isVisible() ? -1 : shown.result();
        });
        QCOMPARE(dialog.ShowModal(), int(QDialog::Rejected));
        QCOMPARE(dialog.Queries, 3);
    }

    void errorInTheCloseQueryKeepsItOpen()
    {
        // Local class with no Q_OBJECT, so its metaobject is TADlgFrm's.
        class TFailingFrm : public TADlgFrm
        {
        protected:
            // Every close attempt throws, for any result.
            bool CanClose(int) override { throw Exception(QStringLiteral("不能关闭")); }
        };
        ScriptedPrompter prompts;
        TFailingFrm dialog;
        bool stillShown = false;
        prompts.OnDialog([&](QDialog &shown) {
            // The exception must be caught inside the window: it is shown as a message, and the
            // dialog stays open rather than failing the modal loop.
            QTest::mouseClick(dialog.OkBtn1, Qt::LeftButton);
            stillShown = shown.isVisible();
            // The returned 0 ends the scripted showing; ShowModal's value is not checked here.
            return 0;
        });
        dialog.ShowModal();
        QVERIFY(stillShown);
        // The message text is exactly the exception's text, with nothing added.
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("不能关闭")});
    }

    // Centred on the owner the first time, at the cursor afterwards.
    void firstShowingIsCentred()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen->geometry();
        QWidget owner;
        owner.setGeometry(area.left() + 10, area.top() + 10, 600, 500);
        owner.show();
        // Placed near the screen's top-left so cursor placement differs clearly from centring on
        // the owner.
        QCursor::setPos(area.topLeft() + QPoint(40, 40));
        // Some window systems ignore setPos; the second half of the test cannot run without it.
        if (QCursor::pos() != area.topLeft() + QPoint(40, 40))
            QSKIP("the window system does not let the cursor be placed");

        ScriptedPrompter prompts;
        TFrmBackup dialog(&owner);
        QPoint shownAt;
        auto where = [&](QDialog &shown) {
            shownAt = shown.frameGeometry().topLeft();
            return 0;
        };
        prompts.OnDialog(where);
        dialog.ShowModal();
        const QRect ownerFrame = owner.frameGeometry();
        const QSize size = dialog.frameGeometry().size();
        // Centred on the owner's frame, including decorations, with integer halving of the size
        // difference.
        QCOMPARE(shownAt, QPoint(ownerFrame.left() + (ownerFrame.width() - size.width()) / 2,
                                 ownerFrame.top() + (ownerFrame.height() - size.height()) / 2));

        prompts.OnDialog(where);
        dialog.ShowModal();
        // Cursor and screen are shifted to a 0,0 origin for CursorPlacement, and the result is
        // shifted back.
        QCOMPARE(shownAt,
                 CursorPlacement(QCursor::pos() - area.topLeft(), size, area.size()) + area.topLeft());
    }

    // A window taller and wider than its owner at the screen's corner is centred on it only as
    // far as the screen lets it: its top-left corner stays on the screen.
    void centredWindowStaysOnTheScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        // The available geometry leaves out areas such as task bars, so the owner sits at the
        // first usable pixel.
        const QRect room = screen->availableGeometry();
        QWidget owner;
        owner.setGeometry(room.left(), room.top(), 200, 120);
        owner.show();

        ScriptedPrompter prompts;
        TFrmBackup dialog(&owner);
        QPoint shownAt;
        QSize size;
        prompts.OnDialog([&](QDialog &shown) {
            shownAt = shown.frameGeometry().topLeft();
            size = shown.frameGeometry().size();
            return 0;
        });
        dialog.ShowModal();
        // Taller than the owner, centring would give a negative offset above the owner. The
        // expected corner shows that offset is clamped to the usable area.
        QVERIFY(size.height() > owner.frameGeometry().height());
        QCOMPARE(shownAt, room.topLeft());
    }

    void toolWindowDestroysItself()
    {
        // The window is created without a parent and never deleted by the test, so a nulled
        // pointer proves it deleted itself.
        QPointer<TLendQryFrm> first = new TLendQryFrm;
        QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!first->isModal());
        // The default size, before any remembered size exists for this class.
        QCOMPARE(first->size(), QSize(638, 437));
        first->show();
        QVERIFY(first->close());
        // Deletion after close is deferred; delivering the pending deferred deletes makes it
        // happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        // Opening the same kind again makes a new window, which again goes when closed.
        QPointer<TLendQryFrm> second = new TLendQryFrm;
        // Clearing the attribute before showing does not stop the deletion; the second window
        // still goes on close.
        second->setAttribute(Qt::WA_DeleteOnClose, false);
        second->show();
        QVERIFY(second->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());
    }

    // The size a clerk gives a window is the size it opens at next time, for dialogs and tool
    // windows alike, but never beyond the screen; fixed and maximized sizes are not kept.
    void sizesRemembered()
    {
        ScriptedPrompter prompts;
        // The bound the test expects for restored sizes: the usable screen less 40 by 60.
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(40, 60);
        {
            TFrmBackup dialog;
            prompts.OnDialog([](QDialog &shown) {
                shown.resize(shown.size() + QSize(120, 80));
                return 0;
            });
            dialog.ShowModal();
        }
        // Sizes are kept in an INI file under the class name without its T, in a "size" key.
        const QSize kept = QSettings(WindowSizes::File(), QSettings::IniFormat)
                               .value(QStringLiteral("FrmBackup/size"))
                               .toSize();
        QVERIFY(kept.isValid());
        {
            TFrmBackup again;
            QSize shown;
            prompts.OnDialog([&](QDialog &dialog) {
                shown = dialog.size();
                return 0;
            });
            again.ShowModal();
            // The second instance opens at exactly the kept size, not the default.
            QCOMPARE(shown, kept);
        }

        auto *tool = new TLendQryFrm;
        tool->show();
        // Resized after show, so the closing size, not the opening one, is what gets saved.
        tool->resize(700, 500);
        QVERIFY(tool->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QPointer<TLendQryFrm> reopened = new TLendQryFrm;
        reopened->show();
        // The reopened window's size is the saved one, limited to the room.
        QCOMPARE(reopened->size(), QSize(700, 500).boundedTo(room));
        // A size from a larger screen is cut to this one.
        reopened->resize(room + QSize(500, 500));
        QVERIFY(reopened->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QPointer<TLendQryFrm> bounded = new TLendQryFrm;
        bounded->show();
        QVERIFY(bounded->width() <= room.width() && bounded->height() <= room.height());
        // Maximized is the window system's size, not the clerk's: what was kept stays.
        const QSize before = QSettings(WindowSizes::File(), QSettings::IniFormat)
                                 .value(QStringLiteral("LendQryFrm/size"))
                                 .toSize();
        bounded->showMaximized();
        QVERIFY(bounded->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QSettings(WindowSizes::File(), QSettings::IniFormat)
                     .value(QStringLiteral("LendQryFrm/size"))
                     .toSize(),
                 before);

        // Removes any entry from an earlier run, so the absence checked below comes from this
        // showing alone.
        QSettings(WindowSizes::File(), QSettings::IniFormat).remove(QStringLiteral("CheckedDlgFrm"));
        TCheckedDlgFrm fixed;
        // A fixed size must not be saved even though the dialog is shown and closed normally.
        fixed.setFixedSize(300, 200);
        prompts.OnDialog([](QDialog &) { return 0; });
        fixed.ShowModal();
        QVERIFY(!QSettings(WindowSizes::File(), QSettings::IniFormat)
                     .contains(QStringLiteral("CheckedDlgFrm/size")));
    }
};

PZ_TEST(TWindowsTest)
#include "tst_windows.moc"
