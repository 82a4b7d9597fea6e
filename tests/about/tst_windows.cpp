// The about box, the daily tip window and the feedback form on a real SQLite database: what
// they show, what their links open, the settings their check boxes store at once, the
// feedback sent to a real service on 127.0.0.1, and their layout at normal and large fonts.

#include "AboutBox.h"
#include "AboutTest.h"
#include "CompanyDialog.h"
#include "Controls.h"
#include "Database.h"
#include "Feedback.h"
#include "Gbk.h"
#include "HelpWindow.h"
#include "Http.h"
#include "LayoutCheck.h"
#include "Links.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "Tips.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

#include <optional>

using AboutTest::TFeedbackService;

namespace {

// A fresh database with a company on the process-wide connection, named after the test.
bool OpenWithCompany()
{
    // The test function's name plus a hash of the data tag, so each row of a data-driven test
    // opens its own database instead of reusing one; row "ok" of submit, for example, gives
    // "about_submit" followed by a number.
    const QString name = QStringLiteral("about_") + QString::fromLatin1(QTest::currentTestFunction()) +
                         QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
    if (!TestDb::OpenFresh(QStringLiteral("sqlite"), name))
        return false;
    // Writes the company details that the about box and the feedback form are expected to show.
    Database->ExecSql(QStringLiteral("update Company set CompanyName='青岫档案馆', Manager='周明', "
                                     "Tel='0532-1', Address='青岛市 市南区', Zip='266000' where Id=1"));
    // Reloads Company so that its cached details match the row just written.
    Company->LoadCompany();
    // The settings store caches the table of the database it first read.
    SettingsStore->DataSet()->Close();
    return true;
}

// Reads the Vbool column of the keyvalue row for keyId; it returns a null QVariant when Open
// reports zero rows, and otherwise the first column of the first row. Key 0 holds the feedback
// prompt and key 1 the daily tip prompt.
QVariant StoredSetting(int keyId)
{
    TRecordSet rows;
    if (rows.Open(QStringLiteral("select Vbool from keyvalue where KeyId=%1").arg(keyId)) == 0)
        return {};
    rows.DataSet()->First();
    return rows.DataSet()->Field(0)->Value();
}

// Shows the window and collects LayoutCheck's clipping faults twice, once at the normal font and
// once at the enlarged font, joining both lists; a window that never appears yields the single
// fault "not shown".
QStringList LayoutFaults(QWidget &window)
{
    QStringList faults;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {QStringLiteral("not shown")};
    faults << LayoutCheck::Clipped(&window);
    // processEvents lets the font change take effect, and adjustSize lets the window grow to its
    // new size hint before the second check.
    LayoutCheck::EnlargeFont(window);
    QCoreApplication::processEvents();
    window.adjustSize();
    faults << LayoutCheck::Clipped(&window);
    return faults;
}

} // namespace

// ---- about box ----

class TaboutFrmTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;
    // Name, edition, build and code; the version label joins the edition and the build with one
    // blank, and the layout test lengthens the edition.
    const TProductFacts m_facts{QStringLiteral("青岫档案管理系统"), QStringLiteral("单机版 2013.1.10.0712"),
                                QStringLiteral("Build130712"), QStringLiteral("PZARC100")};
private slots:
    // The modules live from initTestCase to cleanupTestCase, so each of this file's three test
    // classes has its own instance for its own run.
    void initTestCase() { m_modules.emplace(); }
    void cleanupTestCase() { m_modules.reset(); }
    void init() { QVERIFY(OpenWithCompany()); }
    void cleanup() { SetMakerLinks(std::nullopt); }

    void showsTheProduct()
    {
        TaboutFrm about(m_facts);
        QCOMPARE(about.windowTitle(), QStringLiteral("关于..."));
        QCOMPARE(about.HelpTopic(), QStringLiteral("about"));
        // The title bar must not offer a system menu.
        QVERIFY(!(about.windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(Control<QLabel>(about, "LblProductName1")->text(), m_facts.Name);
        // The edition, one blank, then the build.
        QCOMPARE(Control<QLabel>(about, "LblVersion1")->text(),
                 QStringLiteral("单机版 2013.1.10.0712 Build130712"));
        QCOMPARE(Control<QLabel>(about, "LblProductCode1")->text(), m_facts.Code);
        // The tool tips carry the path with native separators.
        QCOMPARE(Control<TLinkLabel>(about, "lblExePath1")->toolTip(),
                 QDir::toNativeSeparators(ProgramDir()));
        QCOMPARE(Control<TLinkLabel>(about, "lblDataDir1")->toolTip(),
                 QDir::toNativeSeparators(Paths::DataDir()));
        // The open database's file, as its connection string names it.
        const QString source = Database->DataSource();
        QVERIFY(source.endsWith(QLatin1String(".db")));
        // Zero-width spaces the label may hold within the path are removed before comparing.
        QCOMPARE(Control<QLabel>(about, "lblDatabase1")->text().remove(QChar(0x200b)), source);
        // cleanup has reset the links, so the label shows the default web site.
        QCOMPARE(Control<TLinkLabel>(about, "Label7")->text(), DefaultMakerLinks().WebSite);

        // The notice reads as text: enabled, in a colour that stands out from the window's.
        auto *notice = about.findChild<QLabel *>(QStringLiteral("lblNotice1"));
        QVERIFY(notice);
        QVERIFY(notice->isEnabled());
        const QColor text = notice->palette().color(QPalette::Active, QPalette::WindowText);
        const QColor window = notice->palette().color(QPalette::Active, QPalette::Window);
        // Lightness runs from 0 to 255; black text on a window of lightness 240, for example,
        // gives a difference of 240, which passes.
        QVERIFY2(qAbs(text.lightness() - window.lightness()) > 120,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), window.name())));
    }

    // Each underlined value opens what it shows; the mails carry their subjects.
    void linksOpen()
    {
        // The links are set before the about box is built, so its labels show these addresses.
        SetMakerLinks(TMakerLinks{QStringLiteral("https://www.example.net/"),
                                  QStringLiteral("help@example.net"), QStringLiteral("buy@example.net"),
                                  QString()});
        TaboutFrm about(m_facts);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        ScriptedPrompter prompts;
        // Each label is cast to QLabel so that the list has one element type; its order fixes the
        // order of the history checked below.
        for (QLabel *label : {static_cast<QLabel *>(Control<TLinkLabel>(about, "lblExePath1")),
                              static_cast<QLabel *>(Control<TLinkLabel>(about, "lblDataDir1")),
                              static_cast<QLabel *>(Control<TLinkLabel>(about, "Label7")),
                              static_cast<QLabel *>(Control<TLinkLabel>(about, "Label10")),
                              static_cast<QLabel *>(Control<TLinkLabel>(about, "Label12"))}) {
            QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(label->font().underline());
            // Every label must show a pointing hand and an underlined font, and each click must
            // record one opened address.
            QTest::mouseClick(label, Qt::LeftButton);
        }
        QStringList opened;
        for (const ScriptedPrompter::Shown &shown : prompts.History())
            opened << shown.text;
        // One entry per click, in the order the labels were clicked.
        QCOMPARE(opened.size(), 5);
        QCOMPARE(QUrl(opened[0]).toLocalFile(), ProgramDir());
        QCOMPARE(QUrl(opened[1]).toLocalFile(), Paths::DataDir());
        QCOMPARE(QUrl(opened[2]), QUrl(QStringLiteral("https://www.example.net/")));
        const QUrl support(opened[3]);
        const QUrl sales(opened[4]);
        // Label10 opens the support mail from the second field and Label12 the sales mail from the
        // third, each with its own subject.
        QCOMPARE(support.path(), QStringLiteral("help@example.net"));
        QCOMPARE(QUrlQuery(support).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("关于技术问题"));
        QCOMPARE(sales.path(), QStringLiteral("buy@example.net"));
        QCOMPARE(QUrlQuery(sales).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("关于销售"));
    }

    // "用户信息" shows the company read-only: its OK cannot save.
    void userInfoIsReadOnly()
    {
        TaboutFrm about(m_facts);
        ScriptedPrompter prompts;
        bool okEnabled = true;
        QString shownName;
        // The callback runs in place of the modal dialog: it records the OK button's state and the
        // shown name, then returns Accepted; the reference dynamic_cast throws if a dialog of
        // another class appears.
        prompts.OnDialog([&](QDialog &dialog) {
            auto &company = dynamic_cast<TCompanyInfoFrm &>(dialog);
            okEnabled = company.OkBtn1->isEnabled();
            shownName = company.CompanyName();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(Control<QPushButton>(about, "btnUserInfo1"), Qt::LeftButton);
        // Exactly one dialog opens, and it is of class TCompanyInfoFrm.
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TCompanyInfoFrm")});
        QVERIFY(!okEnabled);
        QCOMPARE(shownName, QStringLiteral("青岫档案馆"));
    }

    void layout()
    {
        TProductFacts facts = m_facts;
        // A longer edition widens the version label, testing that the layout still fits.
        facts.Edition += QStringLiteral(" 很长的版本说明");
        TaboutFrm about(facts);
        const QStringList faults = LayoutFaults(about);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

// ---- daily tips ----

class TTipsFrmTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;
private slots:
    void initTestCase() { m_modules.emplace(); }
    void cleanupTestCase() { m_modules.reset(); }
    void init() { QVERIFY(OpenWithCompany()); }

    // The delivered tips are real ones: at least thirty Chinese paragraphs, no duplicates.
    void deliveredTips()
    {
        const QStringList tips = ReadTips(TipsFile());
        QVERIFY2(tips.size() >= 30, qPrintable(QString::number(tips.size())));
        // Equal sizes for the set and the list mean no tip appears twice.
        QCOMPARE(QSet<QString>(tips.begin(), tips.end()).size(), tips.size());
        for (const QString &tip : tips) {
            // Each tip needs at least 15 characters and one Han character, and none may start with
            // '#', which would mean a note had been kept as a tip.
            QVERIFY2(tip.size() >= 15 && tip.contains(QRegularExpression(QStringLiteral("\\p{Han}"))),
                     qPrintable(tip));
            QVERIFY2(!tip.startsWith(QLatin1Char('#')), qPrintable(tip));
        }
    }

    // Paragraphs make tips, their lines joined; notes and blank runs are skipped.
    void readTips()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tips.txt"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Expected reading: "# a note" is skipped, "first tip," and "  continued" are joined with
        // the leading blanks dropped, "# another note" is skipped, and the CR of "second\r\n" is
        // removed.
        out.write("# a note\n\n\nfirst tip,\n  continued\n\n# another note\nsecond\r\n\r\n");
        out.close();
        QCOMPARE(ReadTips(file),
                 (QStringList{QStringLiteral("first tip,continued"), QStringLiteral("second")}));
        // A missing file yields an empty list.
        QCOMPARE(ReadTips(dir.filePath(QStringLiteral("none.txt"))), QStringList());
    }

    // Both buttons show another tip at random after two line breaks; without tips they leave
    // the memo as it is.
    void tipButtons()
    {
        TTipsFrm window;
        QCOMPARE(window.windowTitle(), QStringLiteral("每日一贴"));
        QCOMPARE(window.HelpTopic(), QStringLiteral("Tips"));
        const QStringList tips{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        window.SetTips(tips);
        QSet<QString> seen;
        QString previous;
        // Thirty clicks alternate between the two buttons: "btnPrev1" on even i, "btnNext1" on odd
        // i.
        for (int i = 0; i < 30; ++i) {
            QTest::mouseClick(i % 2 ? Control<QPushButton>(window, "btnNext1")
                                    : Control<QPushButton>(window, "btnPrev1"),
                              Qt::LeftButton);
            const QString memo = Control<QPlainTextEdit>(window, "Memo1")->toPlainText();
            QVERIFY(memo.startsWith(QStringLiteral("\n\n")));
            // The memo holds two line breaks and then one of the given tips.
            QVERIFY(tips.contains(memo.mid(2)));
            // A click never shows the same memo twice in a row, and over thirty clicks all three
            // tips must appear.
            QVERIFY(memo != previous);
            previous = memo;
            seen << memo;
        }
        QCOMPARE(seen.size(), 3);

        // With no tips, both buttons leave the memo's text exactly as it is.
        window.SetTips({});
        Control<QPlainTextEdit>(window, "Memo1")->setPlainText(QStringLiteral("原样"));
        QTest::mouseClick(Control<QPushButton>(window, "btnNext1"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(window, "btnPrev1"), Qt::LeftButton);
        QCOMPARE(Control<QPlainTextEdit>(window, "Memo1")->toPlainText(), QStringLiteral("原样"));
    }

    // The window opens on a delivered tip; its check box starts as the setting says and
    // stores each click at once; "关闭" closes with OK.
    void startupCheckBox()
    {
        // Set before the window is built, so the check box starts checked.
        SettingsStore->SetDailyTipPrompt(true);
        TTipsFrm window;
        // mid(2) drops the two leading line breaks.
        QVERIFY(
            ReadTips(TipsFile()).contains(Control<QPlainTextEdit>(window, "Memo1")->toPlainText().mid(2)));
        QVERIFY(Control<QCheckBox>(window, "chkShowOnStart1")->isChecked());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first click unchecks the box and stores false under key 1 at once; the second click
        // checks it and stores true.
        QTest::mouseClick(Control<QCheckBox>(window, "chkShowOnStart1"), Qt::LeftButton);
        QCOMPARE(StoredSetting(1), QVariant(false));
        QVERIFY(!SettingsStore->DailyTipPrompt());
        QTest::mouseClick(Control<QCheckBox>(window, "chkShowOnStart1"), Qt::LeftButton);
        QCOMPARE(StoredSetting(1).toBool(), true);
        // Closing hides the window and sets the result to Accepted.
        QTest::mouseClick(Control<QPushButton>(window, "btnClose1"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    void helpButton()
    {
        TTipsFrm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScriptedPrompter prompts;
        QTest::mouseClick(Control<QPushButton>(window, "HelpBtn1"), Qt::LeftButton);
        // The help button opens the help window on the topic "Tips" and shows no prompt.
        THelpWindow *help = THelpWindow::Of(&window);
        QVERIFY(help);
        QCOMPARE(help->Topic(), QStringLiteral("Tips"));
        QVERIFY(prompts.History().isEmpty());
    }

    void layout()
    {
        TTipsFrm window;
        const QStringList faults = LayoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

// ---- feedback ----

class TFeedbackFrmTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;
    // Kept as a member so that the service outlives the form's request; each call to Service
    // replaces it, and cleanup releases it.
    std::unique_ptr<TFeedbackService> m_service;

    // The feedback service of the test, answering with `status` and `body`.
    TFeedbackService &Service(int status, const QByteArray &body, bool silent = false)
    {
        // A new service answering with status and body; with silent set it accepts the request but
        // never answers.
        m_service = std::make_unique<TFeedbackService>(status, body, silent);
        TMakerLinks links = DefaultMakerLinks();
        // The default links with only the feedback address pointed at this service.
        links.FeedbackUrl = m_service->Url();
        SetMakerLinks(links);
        return *m_service;
    }

private slots:
    void initTestCase() { m_modules.emplace(); }
    void cleanupTestCase() { m_modules.reset(); }
    void init()
    {
        QVERIFY(OpenWithCompany());
        SetProgramCaption(QStringLiteral("青岫档案管理系统"));
    }
    void cleanup()
    {
        SetMakerLinks(std::nullopt);
        // Puts back 15000, the time-out THttper reports by default, after submit shortened it.
        THttper::SetDefaultTimeout(15000);
        m_service.reset();
    }

    // Every label right-aligned in fifteen characters, the note between two rows of 45
    // dashes, CRLF after every line; an empty form still sends all of it.
    void feedbackText_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("noteLines");
        // The empty row keeps a default RFeedback, so every field is empty, yet the labels and
        // both dash rows are still expected.
        QTest::newRow("empty") << ""
                               << "";
        // The note's line break becomes CRLF, and CRLF also follows its last line.
        QTest::newRow("two lines") << "功能很好\n希望加上条码"
                                   << "功能很好\r\n希望加上条码\r\n";
    }
    void feedbackText()
    {
        QFETCH(QString, note);
        QFETCH(QString, noteLines);
        RFeedback feedback;
        if (!note.isEmpty())
            feedback = {QStringLiteral("青岫档案馆"),
                        QStringLiteral("青岛"),
                        QStringLiteral("266000"),
                        QStringLiteral("周明"),
                        QStringLiteral("0532-1"),
                        QStringLiteral("a@b.cn"),
                        note};
        const QString dashes(45, QLatin1Char('-'));
        // Each label with its colon and trailing blank fills fifteen characters; "Zip:", for
        // example, is preceded by ten blanks.
        const QString expected = QStringLiteral("      Company: %1\r\n"
                                                "      Address: %2\r\n"
                                                "          Zip: %3\r\n"
                                                "      Linkman: %4\r\n"
                                                "      LinkTel: %5\r\n"
                                                "        Email: %6\r\n"
                                                "         Note: \r\n")
                                     .arg(feedback.Company, feedback.Address, feedback.Zip, feedback.Linkman,
                                          feedback.LinkTel, feedback.Email) +
                                 dashes + QStringLiteral("\r\n") + noteLines + dashes +
                                 QStringLiteral("\r\n");
        QCOMPARE(FeedbackText(feedback), expected);
    }

    // The form opens on the company's details with the memo and the e-mail empty, the check
    // box as the setting says, and the tab order of the form.
    void opensOnTheCompany()
    {
        // Set before the form is built, so the check box starts checked.
        SettingsStore->SetFeedbackPrompt(true);
        TFeedbackFrm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("用户反馈表"));
        QCOMPARE(form.HelpTopic(), QStringLiteral("Feedback"));
        QCOMPARE(form.OkBtn1->text(), QStringLiteral("提交(&S)"));
        QCOMPARE(Control<QLineEdit>(form, "edtCompany1")->text(), QStringLiteral("青岫档案馆"));
        QCOMPARE(Control<QLineEdit>(form, "edtAddress1")->text(), QStringLiteral("青岛市 市南区"));
        QCOMPARE(Control<QLineEdit>(form, "edtZip1")->text(), QStringLiteral("266000"));
        QCOMPARE(Control<QLineEdit>(form, "edtLinkman1")->text(), QStringLiteral("周明"));
        QCOMPARE(Control<QLineEdit>(form, "edtLinkTel1")->text(), QStringLiteral("0532-1"));
        // The e-mail and the note start empty even though the company row has data.
        QCOMPARE(Control<QLineEdit>(form, "edtEmail1")->text(), QString());
        QCOMPARE(Control<QPlainTextEdit>(form, "MmNote1")->toPlainText(), QString());
        QVERIFY(Control<QCheckBox>(form, "chkAskOnExit1")->isChecked());

        form.show();
        // The form must be active for Tab to move the focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QList<QWidget *> order{Control<QPlainTextEdit>(form, "MmNote1"),
                                     Control<QLineEdit>(form, "edtCompany1"),
                                     Control<QLineEdit>(form, "edtAddress1"),
                                     Control<QLineEdit>(form, "edtZip1"),
                                     Control<QLineEdit>(form, "edtLinkman1"),
                                     Control<QLineEdit>(form, "edtLinkTel1"),
                                     Control<QLineEdit>(form, "edtEmail1"),
                                     form.OkBtn1,
                                     form.CancelBtn1,
                                     form.HelpBtn1,
                                     Control<QCheckBox>(form, "chkAskOnExit1")};
        QCOMPARE(form.focusWidget(), Control<QPlainTextEdit>(form, "MmNote1"));
        // Starts at 1 because the first control's focus was checked just above; each Tab must move
        // to the next control in the list.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
            QCOMPARE(form.focusWidget(), order[i]);
        }
    }

    // Unchecking stores false at once, even when the form is then cancelled; nothing is sent.
    void checkBoxStoresAtOnce()
    {
        // The service is set up so that its empty request list proves that cancelling sends
        // nothing.
        TFeedbackService &service = Service(200, "ok");
        SettingsStore->SetFeedbackPrompt(true);
        TFeedbackFrm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Unchecking and then cancelling still leaves false stored under key 0, while the form's
        // result is Rejected.
        QTest::mouseClick(Control<QCheckBox>(form, "chkAskOnExit1"), Qt::LeftButton);
        QTest::mouseClick(form.CancelBtn1, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(StoredSetting(0), QVariant(false));
        QVERIFY(!SettingsStore->FeedbackPrompt());
        QVERIFY(service.Received.isEmpty());
    }

    // "提交" sends the text as GBK in the field "Data", tells the operator how it went and
    // closes the form with OK either way.
    void submit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("反馈发送失败。\n请检查网络是否畅通，然后再试一次。");
        QTest::newRow("ok") << 200 << QByteArray("ok") << false << ":) 反馈成功！谢谢您的支持！";
        // Any reply other than the exact "ok" is shown verbatim as the message.
        QTest::newRow("OK") << 200 << QByteArray("OK") << false << "OK";
        QTest::newRow("ok and a line break") << 200 << QByteArray("ok\r\n") << false << "ok\r\n";
        QTest::newRow("error status") << 503 << QByteArray("busy") << false << failed;
        // The service never answers, so the post fails once the shortened time-out expires.
        QTest::newRow("silence") << 200 << QByteArray() << true << failed;
    }
    void submit()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        TFeedbackService &service = Service(status, body, silent);
        // A short time-out keeps the silence row brief.
        THttper::SetDefaultTimeout(500);
        TFeedbackFrm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Control<QPlainTextEdit>(form, "MmNote1")->setPlainText(QStringLiteral("希望增加条码打印。\n谢谢！"));
        Control<QLineEdit>(form, "edtEmail1")->setText(QStringLiteral("zhou@example.cn"));
        ScriptedPrompter prompts;
        bool busyAtMessage = true;
        // Records, for each shown message, whether an override cursor is still set at that moment.
        prompts.OnShow = [&](const ScriptedPrompter::Shown &) {
            busyAtMessage = QGuiApplication::overrideCursor() != nullptr;
        };
        QTest::mouseClick(form.OkBtn1, Qt::LeftButton);

        // Exactly one message is shown, with the program caption set in init and no icon.
        QCOMPARE(prompts.Texts(), QStringList{message});
        QCOMPARE(prompts.History().first().caption, QStringLiteral("青岫档案管理系统"));
        QCOMPARE(prompts.History().first().icon, MsgIcon::None);
        // The hourglass while the service is asked, the normal cursor again for the answer.
        QCOMPARE(service.CursorAtRequest, int(Qt::WaitCursor));
        QVERIFY(!busyAtMessage);
        // No override cursor is left behind after the submission.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(!form.isVisible());
        // The form closes with Accepted on success and on failure alike.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(service.Received.size(), 1);
        // The Data field, decoded from GBK, must equal the text FeedbackText builds from the
        // form's current values.
        QCOMPARE(Gbk::Decode(AboutTest::FormValue(service.Received.first().Body, "Data")),
                 FeedbackText(form.Feedback()));
    }

    void layout()
    {
        TFeedbackFrm form;
        // The feedback form must show no clipping at either the normal or the enlarged font.
        const QStringList faults = LayoutFaults(form);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

PZ_TEST(TaboutFrmTest)
PZ_TEST(TTipsFrmTest)
PZ_TEST(TFeedbackFrmTest)
#include "tst_windows.moc"
