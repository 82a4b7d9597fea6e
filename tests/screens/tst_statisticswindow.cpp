// The statistics window: each table of the choice counted and charted, the year used where a
// table has one, the table printed through its report group with its title and captions, and
// the chart saved as a picture and as a PDF file.

#include "Controls.h"
#include "DataGrids.h"
#include "Database.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "Operators.h"
#include "Paths.h"
#include "ReportChooser.h"
#include "ReportEngine.h"
#include "ReportStore.h"
#include "ScriptedPrompter.h"
#include "StatisticsWindow.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "Item: n1 n2 ..." for each row, the visible number columns only.
QStringList Rows(TDataSet &rows)
{
    // The data set is walked from First to Eof, which moves its current record.
    QStringList texts;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QStringList numbers;
        // Field 0 is the item and is written before the colon. Only visible fields after it are
        // counted, so "文书: 2 3" has two number columns.
        for (int i = 1; i < rows.FieldCount(); ++i) {
            if (rows.Field(i)->Visible())
                numbers << rows.Field(i)->AsString();
        }
        texts << rows.Field(0)->AsString() + QStringLiteral(": ") + numbers.join(QLatin1Char(' '));
    }
    return texts;
}

} // namespace

// All test functions share one database filled once in initTestCase.
class TStatisticsWindowTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
    // This folder is shared by savesTheChart and exportsTheTable. savesTheChart is declared first,
    // so its count of two files sees only the PNG and the PDF.
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("statisticswindow")));
        CurrentOperator->LoadByLoginId(SuperUserId);
        // A single category holds A-1 and A-2; A-3 is inserted without one.
        TestRows::Cata(1).Code("1.").Name("文书").SlfId(1).PrtId(0).Insert();
        // A-1 is from 2023, marked 秘密, with 2 copies. A-2 is from 2024 with an empty level and 1
        // copy. A-3 is from 2024, marked 秘密, with 1 copy.
        TestRows::Archive(1)
            .CataId(1)
            .Code("A-1")
            .Arcdate(QDate(2023, 3, 1))
            .Security("秘密")
            .Copys(2)
            .Insert();
        TestRows::Archive(2).CataId(1).Code("A-2").Arcdate(QDate(2024, 5, 2)).Security("").Copys(1).Insert();
        TestRows::Archive(3).Code("A-3").Arcdate(QDate(2024, 5, 9)).Security("秘密").Copys(1).Insert();
        // A-1 and A-2 get retention 'Y'. The expected by-retention rows count them under 永久 as 2
        // items and 3 copies, and A-3 under 未定.
        Database->ExecSql(QStringLiteral("update archives set Retention='Y' where Id in (1, 2)"));
        // Lend 1 starts in May, is due May 20 and is never returned. Lend 2 starts in June and is
        // returned June 10.
        TestRows::Lend(1)
            .ArcId(1)
            .Borrower("张三")
            .Lendate(QDate(2024, 5, 3))
            .Headline(QDate(2024, 5, 20))
            .Insert();
        TestRows::Lend(2)
            .ArcId(2)
            .Borrower("李四")
            .Lendate(QDate(2024, 6, 1))
            .Headline(QDate(2024, 6, 30))
            .Returndate(QDate(2024, 6, 10))
            .Insert();
    }

    // Each choice shows its table and a chart with one bar set per number column; the year box
    // is open only for the tables that have a year.
    void everyTable_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("yearOpen");
        QTest::addColumn<QStringList>("rows");
        // 文书 holds A-1 and A-2, so 2 items and 2+1=3 copies. The uncategorised A-3 gives 1 and 1.
        QTest::newRow("by category") << 0 << false << QStringList{"文书: 2 3", "未分类: 1 1"};
        // 2023 has A-1 alone with 2 copies. 2024 has A-2 and A-3 with one copy each.
        QTest::newRow("by year") << 1 << false << QStringList{"2023: 1 2", "2024: 2 2"};
        QTest::newRow("by retention")
            << 2 << false << QStringList{"永久: 2 3", "定期30年: 0 0", "定期10年: 0 0", "未定: 1 1"};
        QTest::newRow("by security") << 3 << false << QStringList{"未填: 1 1", "秘密: 2 3"};
        // With the year box open, this row gives one row per month of 2024, each with five number
        // columns.
        QTest::newRow("months") << 4 << true
                                << QStringList{"1月: 0 0 0 0 0",  "2月: 0 0 0 0 0",  "3月: 0 0 0 0 0",
                                               "4月: 0 0 0 0 0",  "5月: 2 1 0 1 0",  "6月: 0 1 1 1 0",
                                               "7月: 0 0 0 1 0",  "8月: 0 0 0 1 0",  "9月: 0 0 0 1 0",
                                               "10月: 0 0 0 1 0", "11月: 0 0 0 1 0", "12月: 0 0 0 1 0"};
        QTest::newRow("years") << 5 << false << QStringList{"2023年: 1 0 0 0 0", "2024年: 2 2 1 1 0"};
        // The year report has one number column per row.
        QTest::newRow("year report") << 6 << true << QStringList{"年末馆藏(件): 3",     "本年新增(件): 2",
                                                                 "本年销毁(件): 0",     "借阅(次): 2",
                                                                 "借阅档案(件): 2",     "归还(次): 1",
                                                                 "年末逾期未还(次): 1", "利用人数(人): 2"};
    }
    void everyTable()
    {
        QFETCH(int, choice);
        QFETCH(bool, yearOpen);
        QFETCH(QStringList, rows);
        ScriptedPrompter prompts;
        TStatisticsFrm window;
        auto *table = window.findChild<QComboBox *>(QStringLiteral("cmbTable1"));
        auto *year = window.findChild<QSpinBox *>(QStringLiteral("edtYear1"));
        auto *chart = window.findChild<QChartView *>(QStringLiteral("chtFigures1"));
        QVERIFY(table && year && chart);
        // The seven choices correspond to data rows 0 to 6.
        QCOMPARE(table->count(), 7);
        // The year is set before the choice so that tables using the year are computed for 2024.
        year->setValue(2024);
        table->setCurrentIndex(choice);
        QCOMPARE(year->isEnabled(), yearOpen);
        QCOMPARE(Rows(*window.Figures()), rows);
        // The grid shows the table's own columns under their captions.
        QAbstractItemModel *model = Control<TpzDBGrid>(window, "DBGrid1")->model();
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!Control<TpzDBGrid>(window, "DBGrid1")->isColumnHidden(column))
                headers << model->headerData(column, Qt::Horizontal).toString();
        }
        // Counting spaces in the first expected row gives the number columns, because ": " holds
        // one space too. "文书: 2 3" has 2 spaces, so there are 3 visible headers including the item
        // column.
        QCOMPARE(headers.size(), rows.first().count(QLatin1Char(' ')) + 1);
        QCOMPARE(headers.first(), window.Figures()->Field(0)->DisplayLabel());
        // There is one bar series, with one bar set per number column. Each set holds one value
        // per row: by category gives 2 sets of 2 values.
        const auto series = chart->chart()->series();
        QCOMPARE(series.size(), 1);
        auto *bars = qobject_cast<QBarSeries *>(series.first());
        QVERIFY(bars);
        QCOMPARE(bars->count(), rows.first().count(QLatin1Char(' ')));
        QCOMPARE(bars->barSets().first()->count(), rows.size());
        QVERIFY(prompts.Texts().isEmpty());
    }

    // "打印" hands the table and its heading to the chooser of the statistics group, whose
    // delivered template prints the title, the captions and the figures.
    void printsThroughItsReportGroup()
    {
        ScriptedPrompter prompts;
        TStatisticsFrm window;
        // Choice 3 is the by-security table.
        window.findChild<QComboBox *>(QStringLiteral("cmbTable1"))->setCurrentIndex(3);
        QList<TDataSet *> handed;
        int group = 0;
        QStringList titles;
        prompts.OnDialog([&](QDialog &shown) {
            auto &chooser = dynamic_cast<TReporterFrm &>(shown);
            handed = chooser.Reper()->DataSets();
            group = chooser.GroupId();
            for (int i = 0; i < Control<QListWidget>(chooser, "ListBox1")->count(); ++i)
                titles << Control<QListWidget>(chooser, "ListBox1")->item(i)->text();
            return int(QDialog::Rejected);
        });
        Control<QAction>(window, "tbPrint1")->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TReporterFrm")});
        QCOMPARE(group, StatisticsReportGroup);
        QCOMPARE(titles, QStringList{QStringLiteral("档案统计")});
        // Two data sets are handed over: the figures first, and a second one that the template
        // reads as d1.
        QCOMPARE(handed.size(), 2);
        QCOMPARE(handed.first(), window.Figures());

        TReportEngine engine;
        QString error;
        QVERIFY2(engine.LoadFromFile(Paths::ShareDir() + QStringLiteral("/reports/statistics.pzr"), &error),
                 qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), handed[0]);
        engine.AddDataSet(QStringLiteral("d1"), handed[1]);
        // Variables starting with "u_", in any case, get a fixed unit name; all other names are
        // left unhandled.
        engine.OnGetValue = [](const QString &name, bool &handled) {
            handled = name.startsWith(QLatin1String("u_"), Qt::CaseInsensitive);
            return QVariant(QStringLiteral("青岫档案室"));
        };
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const QStringList texts = engine.PageTexts(0);
        for (const QString &expected :
             {QStringLiteral("馆藏档案按保密级别统计"), QStringLiteral("保密级别"), QStringLiteral("件数"),
              QStringLiteral("份数"), QStringLiteral("秘密"), QStringLiteral("未填"), QStringLiteral("3")})
            QVERIFY2(texts.contains(expected),
                     qPrintable(expected + QStringLiteral(" / ") + texts.join('|')));
    }

    // The chart goes to a PNG picture and to a PDF file under the names the operator gives;
    // cancelling the file dialog writes nothing.
    void savesTheChart()
    {
        QVERIFY(m_files.isValid());
        ScriptedPrompter prompts;
        TStatisticsFrm window;
        // After sizing the window to 900 by 560, the saved picture is expected to be at least 800
        // by 500.
        window.resize(900, 560);
        const QString png = m_files.filePath(QStringLiteral("统计.png"));
        const QString pdf = m_files.filePath(QStringLiteral("统计.pdf"));
        // The queued answer is the file name the save dialog returns.
        prompts.Answer(png);
        Control<QAction>(window, "tbPicture1")->trigger();
        QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 800 && image.height() >= 500);
        prompts.Answer(pdf);
        Control<QAction>(window, "tbPdf1")->trigger();
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF file starts with the bytes "%PDF-".
        QVERIFY(file.read(5) == "%PDF-");
        // A null answer cancels the dialog, so no third file is written and the folder still holds
        // two.
        prompts.Answer(QVariant());
        Control<QAction>(window, "tbPicture1")->trigger();
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files).size(), 2);
        QVERIFY(prompts.Texts().isEmpty());
    }

    // The grid's export writes the table as a workbook.
    void exportsTheTable()
    {
        ScriptedPrompter prompts;
        TStatisticsFrm window;
        const QString xlsx = m_files.filePath(QStringLiteral("统计.xlsx"));
        // The file name is queued first, then 1 as the answer to the prompt that follows it.
        prompts.Answer(xlsx);
        prompts.Answer(1);
        Control<QAction>(window, "tbExcel1")->trigger();
        // A file of size greater than zero shows the export wrote the workbook.
        QVERIFY(QFileInfo(xlsx).size() > 0);
    }

    void nothingClipped()
    {
        TStatisticsFrm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(LayoutCheck::Clipped(&window).isEmpty(),
                 qPrintable(LayoutCheck::Clipped(&window).join('\n')));
        LayoutCheck::EnlargeFont(window);
        // The layout is checked again after the font is enlarged, so larger text must also fit.
        QVERIFY2(LayoutCheck::Clipped(&window).isEmpty(),
                 qPrintable(LayoutCheck::Clipped(&window).join('\n')));
    }
};

PZ_TEST(TStatisticsWindowTest)
#include "tst_statisticswindow.moc"
