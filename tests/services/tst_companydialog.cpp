// The company dialog on a real SQLite database: what it shows, what it saves, the
// read-only view, and the dialog coming back after the database refused a save.

#include "CompanyDialog.h"
#include "Controls.h"
#include "ModulesFixture.h"
#include "ServicesTest.h"
#include "Settings.h"
#include "TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using ServicesTest::Scalar;

namespace {

// Reads the name straight from the table, without TCompany, so a test sees what was actually
// written.
QString StoredName()
{
    return Scalar(QStringLiteral("select CompanyName from Company")).toString();
}

// Clicks OK and returns -1 while the dialog stays open, as when OK is disabled or the save is
// refused; otherwise it returns the dialog's result. The value is what each OnDialog callback
// returns.
int ClickOk(TCompanyInfoFrm &dialog)
{
    QTest::mouseClick(dialog.OkBtn1, Qt::LeftButton);
    return dialog.isVisible() ? -1 : dialog.result();
}

// Same as ClickOk for Cancel: -1 if the dialog is still showing, else its result.
int ClickCancel(TCompanyInfoFrm &dialog)
{
    QTest::mouseClick(dialog.CancelBtn1, Qt::LeftButton);
    return dialog.isVisible() ? -1 : dialog.result();
}

} // namespace

class TCompanyFrmTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:
    void init()
    {
        // Built from the test function and a hash of the data tag, so every data row opens its own
        // fresh database.
        const QString name = QStringLiteral("companyfrm_") +
                             QString::fromLatin1(QTest::currentTestFunction()) +
                             QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        ScriptedPrompter prompts;
        QVERIFY(ServicesTest::OpenFresh(QStringLiteral("sqlite"), name));
        // The delivered row Id 1 gets known values before every test, and the checks compare
        // against these. FondsNo is not set, so its box shows empty.
        Database->ExecSql(QStringLiteral("update Company set CompanyName='青岫档案馆', Manager='周', "
                                         "Tel='0532-1', Fax='0532-2', Address='青岛', Zip='266000', "
                                         "Profile='简介' where Id=1"));
    }

    void editSaves_data()
    {
        QTest::addColumn<bool>("emptyTable");
        QTest::newRow("the delivered row") << false;
        QTest::newRow("an empty table") << true;
    }
    // The dialog opens on the record and, on OK, every box goes into the record and the
    // database; an empty table gets its row inserted with the record's Id.
    void editSaves()
    {
        QFETCH(bool, emptyTable);
        if (emptyTable)
            Database->ExecSql(QStringLiteral("delete from Company"));
        TCompany company;
        company.LoadCompany();

        ScriptedPrompter prompts;
        QStringList shown;
        // Runs when the dialog is shown. It first reads every box into shown, then types new
        // values and presses OK.
        prompts.OnDialog([&](QDialog &base) {
            auto &dialog = dynamic_cast<TCompanyInfoFrm &>(base);
            shown << dialog.windowTitle() << Control<QLineEdit>(dialog, "EdtCompany1")->text()
                  << Control<QLineEdit>(dialog, "EdtLawMan1")->text()
                  << Control<QLineEdit>(dialog, "EdtTel1")->text()
                  << Control<QLineEdit>(dialog, "EdtFax1")->text()
                  << Control<QLineEdit>(dialog, "EdtAddress1")->text()
                  << Control<QLineEdit>(dialog, "edtZip1")->text()
                  << Control<QPlainTextEdit>(dialog, "MemIntrol1")->toPlainText();
            // findChild rather than Control, so a dialog without the fonds box records "<no box>"
            // instead of failing.
            auto *fonds = dialog.findChild<QLineEdit *>(QStringLiteral("edtFondsNo1"));
            shown << (fonds ? fonds->text() : QStringLiteral("<no box>"));
            if (fonds)
                fonds->setText(QStringLiteral(" 0012 "));
            Control<QLineEdit>(dialog, "EdtCompany1")->setText(QStringLiteral("崂山档案管理中心"));
            Control<QLineEdit>(dialog, "EdtLawMan1")->setText(QStringLiteral("吴"));
            Control<QLineEdit>(dialog, "EdtTel1")->setText(QStringLiteral("1"));
            // Fax is cleared and stored as an empty string, not kept at its old value.
            Control<QLineEdit>(dialog, "EdtFax1")->setText(QString());
            Control<QLineEdit>(dialog, "EdtAddress1")->setText(QStringLiteral("崂山区"));
            Control<QLineEdit>(dialog, "edtZip1")->setText(QStringLiteral("266100"));
            Control<QPlainTextEdit>(dialog, "MemIntrol1")->setPlainText(QStringLiteral("第一行\n第二行"));
            return ClickOk(dialog);
        });
        // true means OK saved; the record passed in then holds the typed values.
        QVERIFY(ShowCompanyInfo(company, false));

        // An empty table gives the title and nine empty entries, fonds box included.
        if (emptyTable)
            QCOMPARE(shown, (QStringList{"公司信息", "", "", "", "", "", "", "", ""}));
        else
            QCOMPARE(shown, (QStringList{"公司信息", "青岫档案馆", "周", "0532-1", "0532-2", "青岛", "266000",
                                         "简介", ""}));
        // A successful save raises no message.
        QCOMPARE(prompts.Texts(), QStringList());
        QCOMPARE(company.CompanyName, QStringLiteral("崂山档案管理中心"));
        TCompany stored;
        stored.LoadCompany();
        // The insert into the empty table uses Id 0, the Id the record loaded with.
        QCOMPARE(stored.Id, emptyTable ? 0 : 1);
        QCOMPARE((QStringList{stored.CompanyName, stored.Manager, stored.Tel, stored.Fax, stored.Address,
                              stored.Zip, stored.Profile}),
                 (QStringList{"崂山档案管理中心", "吴", "1", "", "崂山区", "266100", "第一行\n第二行"}));
        QCOMPARE(stored.FondsNo, QStringLiteral("0012"));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from Company")).toInt(), 1);
    }

    // Tab in the profile moves on to OK and leaves the profile as it was.
    void tabLeavesProfile()
    {
        TCompany company;
        company.LoadCompany();
        ScriptedPrompter prompts;
        bool active = false;
        QString focused;
        QString profile;
        prompts.OnDialog([&](QDialog &base) {
            auto &dialog = dynamic_cast<TCompanyInfoFrm &>(base);
            // Focus and key events only reach the dialog once it is the active window; active
            // records whether that happened.
            active = QTest::qWaitForWindowActive(&dialog);
            Control<QPlainTextEdit>(dialog, "MemIntrol1")->setFocus(Qt::TabFocusReason);
            // A QPlainTextEdit inserts a tab character on Tab by default. Here focus moves to
            // OkBtn1 and the profile keeps "简介".
            QTest::keyClick(Control<QPlainTextEdit>(dialog, "MemIntrol1"), Qt::Key_Tab);
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            profile = Control<QPlainTextEdit>(dialog, "MemIntrol1")->toPlainText();
            return ClickCancel(dialog);
        });
        QVERIFY(!ShowCompanyInfo(company, false));
        QVERIFY(active);
        QCOMPARE(focused, QStringLiteral("OkBtn1"));
        QCOMPARE(profile, QStringLiteral("简介"));
    }

    // Read-only, OK cannot be pressed and the boxes take no typing; nothing is written.
    void readOnly()
    {
        TCompany company;
        company.LoadCompany();
        ScriptedPrompter prompts;
        bool okEnabled = true;
        bool stillOpen = false;
        bool boxesLocked = false;
        prompts.OnDialog([&](QDialog &base) {
            auto &dialog = dynamic_cast<TCompanyInfoFrm &>(base);
            // Read before any typing or clicking, so the flags describe the dialog as opened
            // read-only.
            okEnabled = dialog.OkBtn1->isEnabled();
            boxesLocked = Control<QLineEdit>(dialog, "EdtCompany1")->isReadOnly() &&
                          Control<QPlainTextEdit>(dialog, "MemIntrol1")->isReadOnly();
            // Typing into the locked name box must change nothing, as the stored name checked
            // below shows.
            QTest::keyClicks(Control<QLineEdit>(dialog, "EdtCompany1"), QStringLiteral("x"));
            // OK is disabled, so the click leaves the dialog open and ClickOk gives -1; Cancel
            // then closes it.
            stillOpen = ClickOk(dialog) == -1;
            return ClickCancel(dialog);
        });
        // The second argument opens the read-only view, and closing it returns false.
        QVERIFY(!ShowCompanyInfo(company, true));
        QVERIFY(!okEnabled);
        QVERIFY(boxesLocked);
        QVERIFY(stillOpen);
        QCOMPARE(company.CompanyName, QStringLiteral("青岫档案馆"));
        QCOMPARE(StoredName(), QStringLiteral("青岫档案馆"));
    }

    // Cancel keeps the record and the database as they were, whatever was typed.
    void cancelKeeps()
    {
        TCompany company;
        company.LoadCompany();
        ScriptedPrompter prompts;
        prompts.OnDialog([](QDialog &base) {
            auto &dialog = dynamic_cast<TCompanyInfoFrm &>(base);
            // The typed name must reach neither the record nor the table once Cancel is pressed.
            Control<QLineEdit>(dialog, "EdtCompany1")->setText(QStringLiteral("别的名称"));
            return ClickCancel(dialog);
        });
        QVERIFY(!ShowCompanyInfo(company, false));
        QCOMPARE(company.CompanyName, QStringLiteral("青岫档案馆"));
        QCOMPARE(StoredName(), QStringLiteral("青岫档案馆"));
    }

    void retryAfterFailedSave_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("then given up") << false;
        QTest::newRow("then saved") << true;
    }
    // A refused save shows the database's message; the dialog comes back with what was
    // typed while the record holds the stored values again.
    void retryAfterFailedSave()
    {
        QFETCH(bool, retry);
        // An SQLite trigger aborts every update of Company with its own message, so the first OK's
        // save fails.
        Database->ExecSql(QStringLiteral("create trigger company_locked before update on Company "
                                         "begin select raise(abort, 'company row locked'); end"));
        TCompany company;
        company.LoadCompany();
        ScriptedPrompter prompts;
        // The first callback handles the first showing: it types a new name and phone and presses
        // OK into the failing save.
        prompts.OnDialog([](QDialog &base) {
            auto &dialog = dynamic_cast<TCompanyInfoFrm &>(base);
            Control<QLineEdit>(dialog, "EdtCompany1")->setText(QStringLiteral("崂山档案管理中心"));
            Control<QLineEdit>(dialog, "EdtTel1")->setText(QStringLiteral("88"));
            return ClickOk(dialog);
        });
        QStringList shownAgain;
        QString recordDuringRetry;
        // The second callback handles the dialog shown again after the error message. It reads the
        // boxes and the record, then gives up or saves.
        prompts.OnDialog([&](QDialog &base) {
            auto &dialog = dynamic_cast<TCompanyInfoFrm &>(base);
            shownAgain << Control<QLineEdit>(dialog, "EdtCompany1")->text()
                       << Control<QLineEdit>(dialog, "EdtTel1")->text();
            // While the dialog is back, the record already holds the stored name again, not the
            // one typed.
            recordDuringRetry = company.CompanyName;
            if (!retry)
                return ClickCancel(dialog);
            // Dropping the trigger before OK lets the second save go through.
            Database->ExecSql(QStringLiteral("drop trigger company_locked"));
            return ClickOk(dialog);
        });
        QCOMPARE(ShowCompanyInfo(company, false), retry);

        QCOMPARE(prompts.Dialogs().size(), 2);
        // Exactly one message is raised, and it carries the trigger's text from the database.
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY2(prompts.Texts().first().contains(QStringLiteral("company row locked")),
                 qPrintable(prompts.Texts().first()));
        QCOMPARE(prompts.History().first().caption, QStringLiteral("信息"));
        QCOMPARE(shownAgain, (QStringList{"崂山档案管理中心", "88"}));
        QCOMPARE(recordDuringRetry, QStringLiteral("青岫档案馆"));
        const QString expected = retry ? QStringLiteral("崂山档案管理中心") : QStringLiteral("青岫档案馆");
        QCOMPARE(company.CompanyName, expected);
        // Given up, the record's Tel is back to the stored "0532-1"; saved, it holds the typed
        // "88".
        QCOMPARE(company.Tel, retry ? QStringLiteral("88") : QStringLiteral("0532-1"));
        QCOMPARE(StoredName(), expected);
    }
};

PZ_TEST(TCompanyFrmTest)
#include "tst_companydialog.moc"
