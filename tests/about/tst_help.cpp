// The help pages: every window of the program, built as the program builds it, has a page
// for its own help topic, reached from the contents page; every link of every page leads
// somewhere; F1 opens the window's page in the program's help window.

#include "AboutBox.h"
#include "ArchiveEdit.h"
#include "BackupWindows.h"
#include "BatchUpdate.h"
#include "CategoryWindow.h"
#include "ClearDataWindow.h"
#include "CompanyDialog.h"
#include "Controls.h"
#include "DataExporter.h"
#include "DataImport.h"
#include "DataSet.h"
#include "DocIndexWindow.h"
#include "Feedback.h"
#include "FilterDialog.h"
#include "Finder.h"
#include "HelpWindow.h"
#include "LendEdit.h"
#include "LendQueryWindow.h"
#include "Login.h"
#include "MainFrm.h"
#include "ModulesFixture.h"
#include "OperatorWindows.h"
#include "RegisterCopyFrm.h"
#include "ReportChooser.h"
#include "ScriptedPrompter.h"
#include "SharedImages.h"
#include "TestDb.h"
#include "TestMain.h"
#include "Tips.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include <optional>

namespace {

// Returns the whole file decoded as UTF-8, or an empty string when the file cannot be opened, so
// callers treat an empty result as a missing page.
QString ReadPage(const QString &file)
{
    QFile page(file);
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

// The targets of a page's links, without their anchors.
QStringList Links(const QString &html)
{
    QStringList links;
    // Group 1 takes everything after href=" up to the first quote or '#', and the rest of the
    // attribute is consumed, so href="Tips.htm#top" yields "Tips.htm" and href="#top" yields an
    // empty string.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)[^\"]*\""));
    for (auto match = href.globalMatch(html); match.hasNext();)
        links << match.next().captured(1);
    return links;
}

} // namespace

// Builds each window of the program in turn and checks its help topic against the help pages on
// disk, then checks the pages' links and the F1 key.
class THelpPagesTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
    // Created once in initTestCase and destroyed in cleanupTestCase, so it spans every test
    // function and row of this class.
    std::unique_ptr<TPubFrm> m_images;
    // A member rather than a local so that the exporter window built in a row's factory can hold a
    // reference to it for as long as the test object lives.
    TDataSet m_dataSet;

private slots:
    void initTestCase() { m_images = std::make_unique<TPubFrm>(); }
    void cleanupTestCase() { m_images.reset(); }
    void init()
    {
        // Each test function and each data row starts on a freshly opened SQLite database and then
        // loads the operator "sa" into CurrentOperator, so the database must be open before that
        // load.
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("about_help")));
        CurrentOperator->LoadByLoginId(QStringLiteral("sa"));
    }

    // Each window's topic is its window name without its last three characters; the page of
    // that topic exists, is a Chinese page with a title, and the contents page links to it.
    void everyWindowHasItsPage_data()
    {
        // The column holds a factory rather than a window, so each window is built inside the test
        // function with the prompter in scope, and only for the row being run.
        QTest::addColumn<std::function<QWidget *()>>("make");
        QTest::addColumn<QString>("topic");
        // The row's tag and the expected topic are the same string, so a failing row is reported
        // under the topic it checks.
        auto row = [](const char *topic, std::function<QWidget *()> make) {
            QTest::newRow(topic) << make << QString::fromLatin1(topic);
        };
        row("main", [] { return new TmainFrm; });
        row("Login", [] { return new TLoginFrm; });
        row("ArchiveEdit", [] { return new TArchiveEditFrm; });
        // The factory returns a unique_ptr, and release() hands ownership to the unique_ptr in the
        // test function.
        row("CataRelEdit", [] { return TCataRelEditFrm::CreateSettings(nullptr).release(); });
        row("LendEdit", [] { return new TLendEditFrm; });
        row("LendQry", [] { return new TLendQryFrm; });
        // The predicate accepts every condition, since only the window's help topic is under test
        // here.
        row("Finder", [] {
            return TFinderFrm::CreateFinder(nullptr, [](const RArchiveWhere &) { return true; }).release();
        });
        row("DataImport", [] { return new TDataImportFrm; });
        // Captures this so the window can take m_dataSet, which outlives the window.
        row("DataExporter", [this] { return new TDataExporterFrm(m_dataSet); });
        row("BatchUpdate", [] { return new TBatchUpdateFrm; });
        row("FltrDlg", [] { return new TFltrDlgFrm; });
        row("Reporter", [] { return new TReporterFrm; });
        row("CompanyInfo", [] { return new TCompanyInfoFrm; });
        row("Operators", [] { return new TOperatorsFrm; });
        row("OperatorEditor", [] { return new TOperatorEditorFrm; });
        row("PasswordChanger", [] { return new TPasswordChangerFrm; });
        row("FrmBac", [] { return new TFrmBackup; });
        row("DirPicker", [] { return new TDirPickerFrm; });
        row("ClearData", [] { return new TClearDataFrm; });
        row("RegisterCopy", [] { return new TRegisterCopyFrm; });
        // The about box is built with default-constructed product facts, since only its topic is
        // read.
        row("about", [] { return new TaboutFrm({}); });
        row("Tips", [] { return new TTipsFrm; });
        row("Feedback", [] { return new TFeedbackFrm; });
        row("DocIndex", [] {
            // Static, so the runner outlives every window built from it, and later calls reuse the
            // same runner.
            static DocIndexRunner runner;
            return new TDocIndexFrm(runner);
        });
    }
    void everyWindowHasItsPage()
    {
        QFETCH(std::function<QWidget *()>, make);
        QFETCH(QString, topic);
        // Declared before the window, so it is still in scope while the window is built and while
        // the unique_ptr destroys the window.
        ScriptedPrompter prompts;
        const std::unique_ptr<QWidget> window(make());
        // The dynamic_cast yields null for a window that does not derive from WindowBehaviour, and
        // that null fails the row here.
        auto *behaviour = dynamic_cast<WindowBehaviour *>(window.get());
        QVERIFY(behaviour);
        QCOMPARE(behaviour->HelpTopic(), topic);

        const QString page = ReadPage(THelpWindow::PageFile(topic));
        // An empty read means the page is missing or unreadable, and the failure message names the
        // path that was tried.
        QVERIFY2(!page.isEmpty(), qPrintable(THelpWindow::PageFile(topic)));
        QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // The title must begin with a Han character right after the opening tag and may then hold
        // anything up to the next '<'.
        static const QRegularExpression title(QStringLiteral("<title>\\p{Han}[^<]*</title>"));
        QVERIFY2(title.match(page).hasMatch(), qPrintable(topic));
        // Links strips anchors, so a contents link such as "Feedback.htm#top" still counts as a
        // link to that page.
        QVERIFY(Links(ReadPage(THelpWindow::PageFile(THelpWindow::IndexTopic()))).contains(topic + ".htm"));
    }

    // No page links to a page that is not there.
    void linksLeadSomewhere()
    {
        // The help folder is taken to be the folder that holds the contents page.
        const QDir help(QFileInfo(THelpWindow::PageFile(THelpWindow::IndexTopic())).absolutePath());
        // Only *.htm files directly in this folder are listed, and subfolders are not scanned.
        const QStringList pages = help.entryList({QStringLiteral("*.htm")}, QDir::Files);
        // Guards against a wrong or empty folder, in which an empty page list would let the test
        // pass with nothing checked.
        QVERIFY(pages.contains(QStringLiteral("index.htm")));
        // Collects every broken link, as "page -> link", instead of stopping at the first one.
        QStringList broken;
        for (const QString &page : pages)
            for (const QString &link : Links(ReadPage(help.filePath(page))))
                if (!link.isEmpty() && !link.contains(QLatin1Char(':')) && !help.exists(link))
                    broken << page + QStringLiteral(" -> ") + link;
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // F1 in one of these windows opens its page in the program's help window.
    void f1OpensThePage()
    {
        ScriptedPrompter prompts;
        TFeedbackFrm form;
        form.show();
        // Key clicks reach a widget only once its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // F1 is sent to a child field rather than to the form, so the help request has to start
        // from inside the window.
        QTest::keyClick(Control<QLineEdit>(form, "edtEmail1"), Qt::Key_F1);
        THelpWindow *help = THelpWindow::Of(&form);
        QVERIFY(help);
        QCOMPARE(help->Topic(), QStringLiteral("Feedback"));
        QCOMPARE(help->Browser()->documentTitle(), QStringLiteral("用户反馈表"));
        // An empty history shows that no message box or external opener was used for the help.
        QVERIFY(prompts.History().isEmpty());
    }
};

PZ_TEST(THelpPagesTest)
#include "tst_help.moc"
