// The connection form over a real "cfg.ini", and the start-up connect loop on a real SQLite
// file (and PostgreSQL when configured).

#include "ConfigFixture.h"
#include "ConnectionDialog.h"
#include "Controls.h"
#include "Database.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "Schema.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using LayoutCheck::EnlargeFont;

namespace {
// Start of every connection failure message from the connect loop: connectLoop counts a prompt as
// a failure when its text begins with this, and refusesDatabaseWithoutTables checks that the
// reason comes right after it.
const QString OpenFailurePrefix = QStringLiteral("\r\n连接时失败,提示如下:\r\n");

} // namespace

using namespace ConfigFixture;

// The tests write cfg.ini with TConfiger::Save and read it back with ReadAll(CfgFile()) or a fresh
// TConfiger, so each TDBConfigFrm built afterwards starts from what was saved in that same test;
// formWithoutFile depends on no file having been saved yet.
class TConnectionDialogTest : public PerTestHome
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

private slots:

    void formWithoutFile()
    {
        // Built with no configuration saved, so every value checked below is one of the form's own
        // defaults.
        TDBConfigFrm form;
        // An empty caption: a blank, so that the window system does not put the program's
        // name there.
        QCOMPARE(form.windowTitle(), QStringLiteral(" "));
        // Opens at its designed size, or larger where its layout needs more.
        QVERIFY(form.width() >= 516 && form.height() >= 368);
        // The combo index and the stacked page move together: index 0 shows the page whose
        // objectName is "mssql".
        QCOMPARE(Control<QComboBox>(form, "ComboBox1")->currentIndex(), 0);
        QCOMPARE(Control<QStackedWidget>(form, "Notebook1")->currentWidget()->objectName(),
                 QStringLiteral("mssql"));
        QCOMPARE(Control<QLineEdit>(form, "mssqlPortEdit1")->text(), QStringLiteral("1433"));
        QCOMPARE(Control<QLineEdit>(form, "pgPortEdit1")->text(), QStringLiteral("5432"));
        // A ticked default-file box disables the file edit; enablingRule checks the same pairing
        // for all three SQLite edits and the browse button.
        QCOMPARE(Control<QCheckBox>(form, "jetDefaultCheckBox1")->isChecked(), true);
        QCOMPARE(Control<QLineEdit>(form, "jetfileEdit1")->isEnabled(), false);
        // "&Y" makes Y the keyboard mnemonic of the OK button.
        QCOMPARE(Control<QPushButton>(form, "Button1")->text(), QStringLiteral("确定(&Y)"));
        QCOMPARE(Control<QPushButton>(form, "Button2")->text(), QStringLiteral("取消"));
        // The order matters: combo indices 0 to 3 are the values stored as providerIdx (PgProvider
        // is 3, LocalFileProvider is 1) and the order the stacked pages follow.
        QStringList items;
        for (int i = 0; i < Control<QComboBox>(form, "ComboBox1")->count(); ++i)
            items << Control<QComboBox>(form, "ComboBox1")->itemText(i);
        QCOMPARE(items, (QStringList{"Microsoft OLE DB Provider for Sql Server", "SQLite 本地数据库文件",
                                     "PzSoft Dip Provider for Sql Server", "PostgreSQL 数据库服务器"}));
        // Each of the three password edits must mask what is typed.
        for (QLineEdit *secret :
             {Control<QLineEdit>(form, "mssqlPwEdit1"), Control<QLineEdit>(form, "jetPwEdit1"),
              Control<QLineEdit>(form, "pgPwEdit1")})
            QCOMPARE(secret->echoMode(), QLineEdit::Password);
    }

    // Settings saved before the form is built appear in the fields of every page, not only on the
    // selected provider's page.
    void formShowsSettings()
    {
        {
            // Filled and saved in its own block, so the form below can only get these values from
            // cfg.ini.
            TConfiger c;
            // FillAll sets the field values checked below; the next lines then override the
            // provider, the default-file flag and smart connection.
            FillAll(c);
            c.providerIdx = TConfiger::PgProvider;
            c.defaultCon = false;
            // Saved as true, yet CheckBox1 is expected unticked: the form does not restore this
            // flag.
            c.SmartConnect = true;
            c.Save();
        }
        TDBConfigFrm form;
        // PgProvider is combo index 3, so the stored provider opens the form on the "pgsql" page.
        QCOMPARE(Control<QComboBox>(form, "ComboBox1")->currentIndex(), 3);
        QCOMPARE(Control<QStackedWidget>(form, "Notebook1")->currentWidget()->objectName(),
                 QStringLiteral("pgsql"));
        const QList<QPair<QLineEdit *, QString>> expected{
            {Control<QLineEdit>(form, "mssqlServerEdit1"), "db.example"},
            {Control<QLineEdit>(form, "mssqlPortEdit1"), "1500"},
            {Control<QLineEdit>(form, "mssqlDbEdit1"), "档案"},
            {Control<QLineEdit>(form, "mssqlUserEdit1"), "sa"},
            {Control<QLineEdit>(form, "mssqlPwEdit1"), "secret"},
            {Control<QLineEdit>(form, "jetfileEdit1"), "/srv/档案.db"},
            {Control<QLineEdit>(form, "jetUserEdit1"), "张三"},
            {Control<QLineEdit>(form, "jetPwEdit1"), "密码"},
            {Control<QLineEdit>(form, "edtDipUrl1"), "http://dip.example/conn"},
            {Control<QLineEdit>(form, "edtDipUser1"), "u1"},
            {Control<QLineEdit>(form, "pgServerEdit1"), "pg.example"},
            {Control<QLineEdit>(form, "pgPortEdit1"), "5433"},
            {Control<QLineEdit>(form, "pgDbEdit1"), "arc"},
            {Control<QLineEdit>(form, "pgUserEdit1"), "pz"},
            {Control<QLineEdit>(form, "pgPwEdit1"), "secret"}};
        // Every edit must show exactly the stored text, including the non-ASCII values and the
        // passwords.
        for (const auto &[edit, text] : expected)
            QCOMPARE(edit->text(), text);
        // Smart connection is a choice made at each save, never read back.
        QCOMPARE(Control<QCheckBox>(form, "CheckBox1")->isChecked(), false);
        // defaultCon was saved false, so the box comes back unticked and the SQLite edits stay
        // enabled.
        QCOMPARE(Control<QCheckBox>(form, "jetDefaultCheckBox1")->isChecked(), false);
        // The form's connection string must equal the one StoredConnStr gives for the saved
        // settings.
        QCOMPARE(form.ConnectionString(), StoredConnStr());
    }

    // One row per combo index, with the objectName of the page that index must show.
    void providerPages_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("page");
        QTest::newRow("SQL Server") << 0 << "mssql";
        QTest::newRow("SQLite") << 1 << "jet4";
        QTest::newRow("DIP") << 2 << "pzdip";
        QTest::newRow("PostgreSQL") << 3 << "pgsql";
    }
    void providerPages()
    {
        QFETCH(int, index);
        QFETCH(QString, page);
        TDBConfigFrm form;
        // Exactly four pages, one for each combo entry.
        QCOMPARE(Control<QStackedWidget>(form, "Notebook1")->count(), 4);
        // A different index is selected first so the next call really changes the selection and
        // the change handler runs, even for the index the form opened on; for index 0 the combo
        // goes 3 then 0, for index 2 it goes 1 then 2.
        Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(3 - index);
        Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(index);
        QCOMPARE(Control<QStackedWidget>(form, "Notebook1")->currentWidget()->objectName(), page);
    }

    // The SQLite file, user and password edits and the browse button follow the default-file box:
    // enabled and painted with the base colour while it is unticked, disabled and painted with the
    // button colour while it is ticked.
    void enablingRule()
    {
        {
            TConfiger c;
            c.defaultCon = false;
            c.Save();
        }
        TDBConfigFrm form;
        // The two palette colours the edits must switch between; the check that follows requires
        // them to differ, otherwise the colour comparisons could not tell the two states apart.
        const QColor window = form.palette().color(QPalette::Base);
        const QColor buttonFace = form.palette().color(QPalette::Button);
        QVERIFY(window != buttonFace);
        // Checks all four controls against one expected state; it is called once before the clicks
        // and once after each click.
        auto check = [&](bool enabled, const QColor &colour) {
            for (QLineEdit *edit :
                 {Control<QLineEdit>(form, "jetfileEdit1"), Control<QLineEdit>(form, "jetUserEdit1"),
                  Control<QLineEdit>(form, "jetPwEdit1")}) {
                QCOMPARE(edit->isEnabled(), enabled);
                QCOMPARE(edit->palette().color(QPalette::Base), colour);
            }
            QCOMPARE(Control<QPushButton>(form, "jetFileButton1")->isEnabled(), enabled);
        };
        check(true, window);
        // click() toggles the box and emits clicked as well as toggled, as a user's click would,
        // so the form's handler runs.
        Control<QCheckBox>(form, "jetDefaultCheckBox1")->click();
        check(false, buttonFace);
        Control<QCheckBox>(form, "jetDefaultCheckBox1")->click();
        check(true, window);
    }

    // The browse button asks for a file through the prompter: a cancelled answer leaves the edit
    // as it was, and a chosen path replaces it.
    void fileChooser()
    {
        {
            TConfiger c;
            c.defaultCon = false;
            c.jetfile = QStringLiteral("/old.db");
            c.Save();
        }
        TDBConfigFrm form;
        // Each queued Answer is used by the next prompt, so every answer is queued right before
        // the click it belongs to.
        ScriptedPrompter prompts;
        prompts.Answer(QVariant()); // cancelled
        Control<QPushButton>(form, "jetFileButton1")->click();
        QCOMPARE(Control<QLineEdit>(form, "jetfileEdit1")->text(), QStringLiteral("/old.db"));
        prompts.Answer(QStringLiteral("/数据/档案.db"));
        Control<QPushButton>(form, "jetFileButton1")->click();
        QCOMPARE(Control<QLineEdit>(form, "jetfileEdit1")->text(), QStringLiteral("/数据/档案.db"));
        // Both clicks reached the prompter, and the last prompt was recorded with kind "open".
        QCOMPARE(prompts.History().size(), 2);
        QCOMPARE(prompts.History().last().kind, QStringLiteral("open"));
    }

    // OK on a valid form accepts the dialog without showing any message, saves the fields of every
    // page to cfg.ini, and builds the connection string from the selected provider alone.
    void okSaves()
    {
        TDBConfigFrm form;
        ScriptedPrompter prompts;
        Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(3);
        Control<QLineEdit>(form, "pgServerEdit1")->setText(QStringLiteral("127.0.0.1"));
        Control<QLineEdit>(form, "pgPortEdit1")->setText(QStringLiteral("6543"));
        Control<QLineEdit>(form, "pgDbEdit1")->setText(QStringLiteral("档案"));
        Control<QLineEdit>(form, "pgUserEdit1")->setText(QStringLiteral("pz"));
        Control<QLineEdit>(form, "pgPwEdit1")->setText(QStringLiteral("密码"));
        // A field on a page that is not selected is saved as well, as back.mssqlServer shows
        // below.
        Control<QLineEdit>(form, "mssqlServerEdit1")->setText(QStringLiteral("ms"));
        Control<QCheckBox>(form, "jetDefaultCheckBox1")->setChecked(false);
        Control<QPushButton>(form, "Button1")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.History().size(), 0);
        // Keys in order: Provider, Data Source, Port, Initial Catalog, User ID, Password; the SQL
        // Server value typed above does not appear in it.
        const QString pg = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=6543;Initial "
                                          "Catalog=档案;User ID=pz;Password=密码");
        QCOMPARE(form.ConnectionString(), pg);
        // A new TConfiger reads cfg.ini again, which shows the values reached the file and not
        // only the form's copy.
        TConfiger back;
        QCOMPARE(back.providerIdx, 3);
        QCOMPARE(back.pgPort, 6543);
        QCOMPARE(back.pgPw, QStringLiteral("密码"));
        QCOMPARE(back.mssqlServer, QStringLiteral("ms"));
        QCOMPARE(back.defaultCon, false);
        QCOMPARE(back.ConnectionString(), pg);
    }

    // A port containing a letter and an empty port, each of which must be rejected as not a valid
    // integer.
    void okWithBadPort_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::newRow("SQL Server port") << "mssqlPortEdit1"
                                         << "14x3";
        QTest::newRow("empty PostgreSQL port") << "pgPortEdit1"
                                               << "";
    }
    void okWithBadPort()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        {
            TConfiger c;
            FillAll(c);
            c.Save();
        }
        // Byte snapshot of cfg.ini, so the test can show that the rejected OK wrote nothing.
        const QByteArray before = ReadAll(CfgFile());
        TDBConfigFrm form;
        ScriptedPrompter prompts;
        // SQLite is selected, yet the bad port is on another page: ports are checked even when
        // their provider is not the one chosen.
        Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(1);
        // findChild by name, because which edit gets the text comes from the data row.
        form.findChild<QLineEdit *>(edit)->setText(text);
        Control<QPushButton>(form, "Button1")->click();
        // The message quotes the text as typed, giving '14x3' for the first row and '' for the
        // empty port.
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("'%1' 不是有效的整数").arg(text)});
        QCOMPARE(prompts.History().first().icon, MsgIcon::Error);
        // The dialog still reports Accepted after the error box, but the checks that follow show
        // that nothing was saved and that the form's configuration keeps provider 0 rather than
        // the SQLite index 1 just chosen.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(ReadAll(CfgFile()), before);
        QCOMPARE(form.Configer().providerIdx, 0);
    }

    // Enter moves the focus to the next control instead of closing the dialog; the last row shows
    // that the edits on hidden pages are skipped, going from CheckBox1 straight to Button1.
    void enterMovesFocus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("provider list") << "ComboBox1"
                                       << "mssqlServerEdit1";
        QTest::newRow("edit") << "mssqlServerEdit1"
                              << "mssqlPortEdit1";
        QTest::newRow("password") << "mssqlPwEdit1"
                                  << "CheckBox1";
        QTest::newRow("check box, past the hidden pages") << "CheckBox1"
                                                          << "Button1";
    }
    void enterMovesFocus()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TDBConfigFrm form;
        // The focus is only reported once the window is shown and active, so the test waits for
        // that before setting it.
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *start = form.findChild<QWidget *>(from);
        start->setFocus();
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(start, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.findChild<QWidget *>(to));
        // Still visible with result 0: Enter neither accepted nor rejected the dialog.
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), 0);
    }

    // A focused button takes Enter itself instead of passing it on to move the focus.
    void enterPressesAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "Button1" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "Button2" << int(QDialog::Rejected);
    }
    void enterPressesAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        TDBConfigFrm form;
        ScriptedPrompter prompts;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *pressed = form.findChild<QPushButton *>(button);
        pressed->setFocus();
        // -1 matches neither Accepted (1) nor Rejected (0), so the check below fails unless
        // finished was emitted.
        int finished = -1;
        // finished carries the dialog's result code when it ends.
        connect(&form, &QDialog::finished, &form, [&finished](int code) { finished = code; });
        QTest::keyClick(pressed, Qt::Key_Return);
        QCOMPARE(finished, result);
        // The button's action also closed the dialog.
        QVERIFY(!form.isVisible());
    }

    // Each provider's page clips no caption or control at the form's font and, once shown,
    // when that font grows by half: the form grows with its layout.
    void pagesClipNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("SQL Server") << 0;
        QTest::newRow("SQLite") << 1;
        QTest::newRow("DIP") << 2;
        QTest::newRow("PostgreSQL") << 3;
    }
    void pagesClipNothing()
    {
        QFETCH(int, index);
        TDBConfigFrm form;
        // The page is selected before the form is shown, so the first layout is made with that
        // page current.
        Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(index);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Clipped describes each caption or control that does not fit; the joined list becomes the
        // failure message.
        QStringList clipped = LayoutCheck::Clipped(&form);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        // The size before the font change: the form may grow with its layout but must not shrink.
        const QSize before = form.size();
        EnlargeFont(form);
        // Lets the font change and the layout it triggers take effect before measuring again.
        QCoreApplication::processEvents();
        clipped = LayoutCheck::Clipped(&form);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        QVERIFY(form.width() >= before.width() && form.height() >= before.height());
    }

    // ---- the start-up connect loop ----

    void connectLoop_data()
    {
        QTest::addColumn<bool>("configured"); // a cfg.ini naming a missing typed file
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("pages"); // page showing as each form opens
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("failures"); // connection failure messages
        QTest::addColumn<int>("errors");   // error boxes
        // With a cfg.ini naming the missing file the form opens on the SQLite page "jet4"; without
        // cfg.ini it opens on the first provider page, "mssql".
        QTest::newRow("missing file, then the default file")
            << true << QStringList{"default"} << QStringList{"jet4"} << true << 1 << 0;
        QTest::newRow("no cfg.ini, then the default file")
            << false << QStringList{"default"} << QStringList{"mssql"} << true << 1 << 0;
        QTest::newRow("cancelled") << true << QStringList{"cancel"} << QStringList{"jet4"} << false << 1 << 0;
        // With no handler queued the form still opens once, which the prompter records, and the
        // loop ends unconnected after one failure.
        QTest::newRow("no form handler") << true << QStringList{} << QStringList{} << false << 1 << 0;
        // OK with the same settings retries the missing file, which fails again, so two rounds
        // give two failure messages.
        QTest::newRow("OK unchanged, then cancelled")
            << true << QStringList{"ok", "cancel"} << QStringList{"jet4", "jet4"} << false << 2 << 0;
        // The form keeps what was typed: the second round only mends the port.
        QTest::newRow("bad port, then mended")
            << true << QStringList{"badport", "mendport"} << QStringList{"jet4", "jet4"} << true << 2 << 1;
    }
    void connectLoop()
    {
        QFETCH(bool, configured);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, pages);
        QFETCH(bool, connected);
        QFETCH(int, failures);
        QFETCH(int, errors);
        // The default database is made in every row, so choosing the default file always finds a
        // database with the system's tables.
        const QString defaultFile = Paths::DataFile(Schema::DefaultDatabaseFileName());
        Schema::CreateDeliveredDatabase(defaultFile);
        if (configured) {
            TConfiger c;
            c.providerIdx = TConfiger::LocalFileProvider;
            c.defaultCon = false;
            // A path in the home directory that is never created, so the first attempt always
            // fails.
            c.jetfile = HomeFile(QStringLiteral("missing.db"));
            c.Save();
        }
        ScriptedPrompter prompts;
        QStringList shownPages;
        // One handler per step, used in order each time the loop opens the form; step is captured
        // by value because the handler runs after this loop has finished.
        for (const QString &step : steps) {
            prompts.OnDialog([&shownPages, step](QDialog &dialog) {
                auto &form = dynamic_cast<TDBConfigFrm &>(dialog);
                // Recorded before anything changes, so shownPages lists the page each opening
                // showed.
                shownPages << Control<QStackedWidget>(form, "Notebook1")->currentWidget()->objectName();
                if (step == QLatin1String("default")) {
                    Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(TConfiger::LocalFileProvider);
                    Control<QCheckBox>(form, "jetDefaultCheckBox1")->setChecked(true);
                    Control<QPushButton>(form, "Button1")->click();
                } else if (step == QLatin1String("mendport")) {
                    Control<QLineEdit>(form, "mssqlPortEdit1")->setText(QStringLiteral("1433"));
                    Control<QPushButton>(form, "Button1")->click();
                } else if (step == QLatin1String("ok")) {
                    Control<QPushButton>(form, "Button1")->click();
                } else if (step == QLatin1String("badport")) {
                    Control<QLineEdit>(form, "mssqlPortEdit1")->setText(QStringLiteral("x"));
                    Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(TConfiger::LocalFileProvider);
                    Control<QCheckBox>(form, "jetDefaultCheckBox1")->setChecked(true);
                    Control<QPushButton>(form, "Button1")->click();
                } else {
                    // Any other step, here "cancel", presses Cancel.
                    Control<QPushButton>(form, "Button2")->click();
                }
                // The form's own result goes back to the prompter as the outcome of the opening.
                return form.result();
            });
        }
        // ConnectDatabase's return value and Database->Connected() must agree.
        QCOMPARE(ConnectDatabase(), connected);
        QCOMPARE(Database->Connected(), connected);
        QCOMPARE(shownPages, pages);
        // One TDBConfigFrm per page recorded, plus one when no step was queued, because that form
        // opened but no handler recorded its page; for "no form handler" this is 0 + 1 = one
        // entry.
        QCOMPARE(prompts.Dialogs(), QStringList(pages.size() + (steps.isEmpty() ? 1 : 0), "TDBConfigFrm"));
        int failuresShown = 0;
        int errorsShown = 0;
        // Failures are recognised by the prefix and error boxes by their icon; the size check
        // below shows that no other prompt appeared.
        for (const auto &shown : prompts.History()) {
            failuresShown += shown.text.startsWith(OpenFailurePrefix) ? 1 : 0;
            errorsShown += shown.icon == MsgIcon::Error ? 1 : 0;
        }
        QCOMPARE(failuresShown, failures);
        QCOMPARE(errorsShown, errors);
        QCOMPARE(prompts.History().size(), failures + errors);
        // Every connecting row ends on the default SQLite file, saved as provider 1 with the
        // default box ticked.
        if (connected) {
            QCOMPARE(Database->DataSource(), defaultFile);
            TConfiger saved;
            QCOMPARE(saved.providerIdx, 1);
            QCOMPARE(saved.defaultCon, true);
        }
    }

    // A database without the system's tables fails like a connection that does not open:
    // the failure, then the form, whose default file then connects.
    void refusesDatabaseWithoutTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty file") << "empty"
                                    << "数据库中没有本系统的数据表";
        QTest::newRow("another program's database") << "foreign"
                                                    << "数据库中没有本系统的数据表";
        QTest::newRow("a table missing") << "partial"
                                         << "数据库缺少数据表: backup";
    }
    void refusesDatabaseWithoutTables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString typed = HomeFile(QStringLiteral("typed.db"));
        // "partial" starts from a full delivered database and then drops one table; the other
        // kinds start from an empty file.
        if (kind == QLatin1String("partial")) {
            Schema::CreateDeliveredDatabase(typed);
        } else {
            QFile empty(typed);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        // The file is opened under its own connection name so the program's database connection is
        // untouched; "foreign" adds an unrelated table, which makes the file a working database
        // that has none of the system's tables.
        if (kind != QLatin1String("empty")) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("typed"));
            db.setDatabaseName(typed);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(kind == QLatin1String("partial")
                                           ? QStringLiteral("drop table backup")
                                           : QStringLiteral("create table notes (id integer)")));
            // The handle is cleared before removeDatabase, since Qt warns and keeps the connection
            // while a QSqlDatabase still refers to it.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("typed"));
        }
        // The default file the form's choice will connect to.
        Schema::CreateDeliveredDatabase(Paths::DataFile(Schema::DefaultDatabaseFileName()));
        {
            TConfiger c;
            c.providerIdx = TConfiger::LocalFileProvider;
            c.defaultCon = false;
            c.jetfile = typed;
            c.Save();
        }
        ScriptedPrompter prompts;
        // The form opens once: tick the default file and press OK.
        prompts.OnDialog([](QDialog &dialog) {
            auto &form = dynamic_cast<TDBConfigFrm &>(dialog);
            Control<QCheckBox>(form, "jetDefaultCheckBox1")->setChecked(true);
            Control<QPushButton>(form, "Button1")->click();
            return form.result();
        });
        QVERIFY(ConnectDatabase());
        QCOMPARE(prompts.Dialogs(), QStringList{"TDBConfigFrm"});
        // Exactly one message, the refusal, shown as information rather than as an error box.
        QCOMPARE(prompts.Texts().size(), 1);
        const QString failure = prompts.Texts().first();
        // The reason follows the prefix directly, for example "数据库缺少数据表: backup" for the partial
        // row.
        QVERIFY2(failure.startsWith(OpenFailurePrefix + reason), qPrintable(failure));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Information);
        QCOMPARE(Database->DataSource(), Paths::DataFile(Schema::DefaultDatabaseFileName()));
        // The refused file is left as it was.
        QVERIFY(QFileInfo(typed).isFile());
    }

    // The default file missing is asked about before each try: another database leads to the
    // form (without a connection failure), a new register is laid down and connects.
    void missingDefaultFileAsksEachTime()
    {
        {
            // The default file is configured but never created before the loop runs.
            TConfiger c;
            c.providerIdx = TConfiger::LocalFileProvider;
            c.defaultCon = true;
            c.Save();
        }
        const QString file = Paths::DataFile(Schema::DefaultDatabaseFileName());
        ScriptedPrompter prompts;
        // Answers to the two questions in order: at the first try the missing default file leads
        // to another database, meaning the form; at the second try, after the form's OK, a new
        // database is created.
        prompts.Answer(QStringLiteral("选择其他数据库"));
        prompts.Answer(QStringLiteral("新建"));
        prompts.OnDialog([&](QDialog &dialog) {
            auto &form = dynamic_cast<TDBConfigFrm &>(dialog);
            // Still no file while the form shows.
            if (QFileInfo::exists(file))
                return int(QDialog::Rejected);
            // OK without changes keeps the default file, so the loop asks about the missing file
            // again.
            Control<QPushButton>(form, "Button1")->click();
            return form.result();
        });
        QVERIFY(ConnectDatabase());
        QCOMPARE(prompts.Dialogs(), QStringList{"TDBConfigFrm"});
        // Only the two questions appear; no connection failure message comes between them.
        QCOMPARE(prompts.History().size(), 2);
        for (const auto &question : prompts.History()) {
            QCOMPARE(question.icon, MsgIcon::Question);
            // Both questions name the file with the platform's path separators.
            QVERIFY(question.text.contains(QDir::toNativeSeparators(file)));
        }
        QCOMPARE(Database->DataSource(), file);
        // The newly created file has all the system's tables.
        QVERIFY(Schema::MissingTables(Database->Connection()).isEmpty());
    }

    // Returns at once unless a PostgreSQL server is available to the tests.
    void connectLoopToPostgreSQL()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        // Key/value items of a fresh test database's connection string, which the handler copies
        // into the form's PostgreSQL page.
        const auto items =
            ConnStr::Parse(TestDb::FreshConnectionString(QStringLiteral("postgresql"), "dbconfig"));
        auto value = [&](const char *key) { return ConnStr::Value(items, QLatin1String(key)); };
        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &form = dynamic_cast<TDBConfigFrm &>(dialog);
            Control<QComboBox>(form, "ComboBox1")->setCurrentIndex(TConfiger::PgProvider);
            Control<QLineEdit>(form, "pgServerEdit1")->setText(value("Data Source"));
            const QString port = value("Port");
            // A missing Port key falls back to 5432, the form's own default.
            Control<QLineEdit>(form, "pgPortEdit1")->setText(port.isEmpty() ? QStringLiteral("5432") : port);
            Control<QLineEdit>(form, "pgDbEdit1")->setText(value("Initial Catalog"));
            Control<QLineEdit>(form, "pgUserEdit1")->setText(value("User ID"));
            Control<QLineEdit>(form, "pgPwEdit1")->setText(value("Password"));
            Control<QPushButton>(form, "Button1")->click();
            return form.result();
        });
        QVERIFY(ConnectDatabase());
        QCOMPARE(Database->Provider(), QStringLiteral("PostgreSQL"));
        QCOMPARE(prompts.Dialogs(), QStringList{"TDBConfigFrm"});
        // Saved: the next start connects without the form.
        Database->SetConnected(false);
        // The history is cleared so the check below counts only the second start, which must show
        // no prompt at all.
        prompts.Clear();
        QVERIFY(ConnectDatabase());
        QCOMPARE(prompts.History().size(), 0);
    }

    // A server database without any of the tables is offered them: yes lays every table down
    // and connects; no leaves the database untouched and goes to the form. One with only some
    // of them is refused by name, without the offer.
    void emptyServerDatabaseOffersTables_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("answer"); // empty: no question expected
        QTest::addColumn<bool>("connected");
        QTest::newRow("none, yes") << Schema::TableNames() << "是" << true;
        QTest::newRow("none, no") << Schema::TableNames() << "否" << false;
        QTest::newRow("some") << QStringList{"lends"} << QString() << false;
    }
    void emptyServerDatabaseOffersTables()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, answer);
        QFETCH(bool, connected);
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        // A fresh server database with the listed tables dropped; an empty string means it could
        // not be made.
        const QString connection = TestDb::FreshServerWithout(QStringLiteral("dbconfig_empty"), dropped);
        QVERIFY(!connection.isEmpty());
        const auto items = ConnStr::Parse(connection);
        auto value = [&](const char *key) { return ConnStr::Value(items, QLatin1String(key)); };
        {
            TConfiger c;
            c.providerIdx = TConfiger::PgProvider;
            c.pgServer = value("Data Source");
            // The same port fallback as the form: 5432 when the string has no Port.
            c.pgPort = value("Port").isEmpty() ? 5432 : value("Port").toInt();
            c.pgDb = value("Initial Catalog");
            c.pgUser = value("User ID");
            c.pgPw = value("Password");
            c.Save();
        }
        ScriptedPrompter prompts;
        // Rows with no answer queue nothing, since a database with some of the tables must not be
        // asked about.
        if (!answer.isEmpty())
            prompts.Answer(answer);
        // Every opening of the form is cancelled, so a "no" or a refusal ends the loop
        // unconnected.
        prompts.OnDialog([](QDialog &) { return int(QDialog::Rejected); });
        QCOMPARE(ConnectDatabase(), connected);
        // "Yes" connects without the form; "no" and the partial case each reach the form once.
        QCOMPARE(prompts.Dialogs().size(), connected ? 0 : 1);
        // Exactly one prompt either way: the question naming the database, or the refusal naming
        // lends.
        QCOMPARE(prompts.History().size(), 1);
        const auto &shown = prompts.History().first();
        if (answer.isEmpty()) {
            QCOMPARE(shown.icon, MsgIcon::Information);
            QVERIFY2(shown.text.contains(QStringLiteral("数据库缺少数据表: lends")), qPrintable(shown.text));
        } else {
            QCOMPARE(shown.icon, MsgIcon::Question);
            QVERIFY2(shown.text.contains(value("Initial Catalog")), qPrintable(shown.text));
        }

        // The database is opened again directly so its tables can be inspected afterwards.
        QVERIFY(Database->Open(connection));
        const QStringList missing = Schema::MissingTables(Database->Connection());
        QCOMPARE(missing.isEmpty(), connected);
        if (!connected)
            QCOMPARE(missing.size(), dropped.size() == 1 ? 1 : Schema::OwnTableNames().size());
        // Leaves the database unconnected for the next row.
        Database->SetConnected(false);
    }
};

PZ_TEST(TConnectionDialogTest)
#include "tst_connectiondialog.moc"
