// The check window on a real SQLite register: how it opens, a check with its findings and
// summary, the offer to record missing digests, and printing through its report group.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "Controls.h"
#include "DataGrids.h"
#include "DataSet.h"
#include "Database.h"
#include "FixityStore.h"
#include "FixityWindow.h"
#include "ModulesFixture.h"
#include "Operators.h"
#include "ReportChooser.h"
#include "ReportStore.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the file or empties an existing one, then writes the given bytes.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Saves an archive through ArchiveGateway and returns the Id that SaveArchive fills in. The check
// later treats archives saved this way as having digests, unlike WS-3, which init inserts
// directly.
int Save(const QString &code, const QString &path)
{
    RArchive archive;
    archive.Code = code;
    archive.Name = QStringLiteral("会议纪要");
    archive.Arcdate = QDateTime(QDate(2013, 1, 10), QTime());
    archive.Filepath = path;
    ArchiveGateway(*Database).SaveArchive(archive);
    return archive.Id;
}

// Reads the named field of every row as a string, in row order; the name must exist, since the
// field FieldByName returns is used without a check.
QStringList Column(const TDataSet &rows, const char *name)
{
    QStringList values;
    const int index = rows.FieldByName(QLatin1String(name))->Index();
    for (int row = 0; row < rows.RecordCount(); ++row)
        values << rows.ValueAt(row, index).toString();
    return values;
}

} // namespace

// init rebuilds the database before each test, so digests recorded in one test never reach the
// next, while the documents stay in m_dir for the whole class.
class TFixityWindowTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
    // Holds the document files; it lives as long as the test object.
    QTemporaryDir m_dir;
    // Id of WS-2, whose document is deleted after it is saved, so the check reports it as missing.
    int m_missing = 0;
    // Id of WS-3, the only archive without recorded digests, which the check offers to record.
    int m_withoutDigests = 0;

private slots:
    // Report windows are installed once, so that printing opens a TReporterFrm dialog the prints
    // test can catch.
    void initTestCase() { InstallReportWindows(); }
    void init()
    {
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("fixitywin")));
        // The checks run as the super user.
        CurrentOperator->LoadByLoginId(SuperUserId);
        // A single category is added; it becomes the third entry in the window's category box.
        RCata cata{0, {}, QStringLiteral("文书档案"), {}, {}, 0, 0};
        QVERIFY(CategoryGateway(*Database).AddCata(cata));
        Write(m_dir.filePath(QStringLiteral("a.txt")), "first document\n");
        Write(m_dir.filePath(QStringLiteral("b.txt")), "second document\n");
        Write(m_dir.filePath(QStringLiteral("c.txt")), "third document\n");
        Save(QStringLiteral("WS-1"), m_dir.filePath(QStringLiteral("a.txt")));
        m_missing = Save(QStringLiteral("WS-2"), m_dir.filePath(QStringLiteral("b.txt")));
        // The file is removed only after its archive has been saved, so the archive still points
        // at a path that no longer exists.
        QFile::remove(m_dir.filePath(QStringLiteral("b.txt")));
        m_withoutDigests = TestRows::Archive()
                               .Code(QStringLiteral("WS-3"))
                               .Name(QStringLiteral("旧档案"))
                               .Arcdate(QDateTime(QDate(2012, 1, 1), QTime()))
                               .Filepath(m_dir.filePath(QStringLiteral("c.txt")))
                               .Insert();
    }

    void opens()
    {
        ScriptedPrompter prompts;
        QPointer<TFixityFrm> window = new TFixityFrm;
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral("档案检测"));
        // The box lists all archives first, then unclassified ones, then the categories; the third
        // entry is only checked for ending with the category's name.
        QCOMPARE(Control<QComboBox>(window, "edtCategory1")->itemText(0), QStringLiteral("全部档案"));
        QCOMPARE(Control<QComboBox>(window, "edtCategory1")->itemText(1), QStringLiteral("未分类"));
        QVERIFY(Control<QComboBox>(window, "edtCategory1")->itemText(2).endsWith(QStringLiteral("文书档案")));
        // Before any check only "check" is enabled: there is nothing to stop, print or record yet.
        QVERIFY(Control<QAction>(window, "tbCheck1")->isEnabled());
        QVERIFY(!Control<QAction>(window, "tbStop1")->isEnabled());
        QVERIFY(!Control<QAction>(window, "tbPrint1")->isEnabled());
        QVERIFY(!Control<QAction>(window, "tbRecord1")->isEnabled());
        QCOMPARE(window->Faults()->RecordCount(), 0);
        window->close();
        // Opening and closing the window shows no message box.
        QVERIFY(prompts.History().isEmpty());
    }

    // A check lists the findings, sums them up and offers to record the missing digests;
    // accepted, the document's digests are stored and its finding leaves the list.
    void checkAndRecord()
    {
        ScriptedPrompter prompts;
        // Answers the first button, "是", to the offer to record.
        prompts.Answer(0); // "是"
        QPointer<TFixityFrm> window = new TFixityFrm;
        window->show();
        // The check finishes inside trigger(), since both messages are already there on the next
        // line.
        Control<QAction>(window, "tbCheck1")->trigger();
        // The offer counts one document without digests (WS-3), and the confirmation counts the
        // one recorded.
        QCOMPARE(prompts.Texts(), (QStringList{QStringLiteral("有 1 个电子文档尚未记录摘要. 是否现在记录?"),
                                               QStringLiteral("已记录 1 个电子文档的摘要.")}));
        // Once stored, the loaded digests carry the archive's Id; without stored digests ArcId is
        // 0, as declineRecording shows.
        QCOMPARE(FixityStore(*Database).Load(m_withoutDigests).ArcId, m_withoutDigests);
        const TDataSet &faults = *window->Faults();
        // Only the missing document of WS-2 is left, because WS-3's finding is removed once its
        // digests are recorded.
        QCOMPARE(Column(faults, "Kind"), QStringList{QStringLiteral("文档缺失")});
        QCOMPARE(Column(faults, "Code"), QStringList{QStringLiteral("WS-2")});
        QCOMPARE(window->LastSummary().Recorded, 1);
        QVERIFY2(Control<QLabel>(window, "lblSummary1")
                     ->text()
                     .contains(QStringLiteral("发现问题 1 个: 文档缺失 1.")),
                 qPrintable(Control<QLabel>(window, "lblSummary1")->text()));
        // With findings listed, print and export are offered; record is not, as no document is
        // left without digests.
        QVERIFY(Control<QAction>(window, "tbPrint1")->isEnabled());
        QVERIFY(Control<QAction>(window, "tbExport1")->isEnabled());
        QVERIFY(!Control<QAction>(window, "tbRecord1")->isEnabled());
        window->close();
    }

    // Declined, the finding stays and "记录摘要" stays offered.
    void declineRecording()
    {
        ScriptedPrompter prompts;
        // Answers the second button, "否", so nothing is recorded.
        prompts.Answer(1); // "否"
        QPointer<TFixityFrm> window = new TFixityFrm;
        // The window is never shown here; triggering the action still runs the check.
        Control<QAction>(window, "tbCheck1")->trigger();
        // Only the offer appears; a declined offer gives no confirmation.
        QCOMPARE(prompts.Texts().size(), 1);
        QCOMPARE(FixityStore(*Database).Load(m_withoutDigests).ArcId, 0);
        // Both findings stay: the missing document first, then the document without digests.
        QCOMPARE(Column(*window->Faults(), "Kind"),
                 (QStringList{QStringLiteral("文档缺失"), QStringLiteral("未记录摘要")}));
        QVERIFY(Control<QAction>(window, "tbRecord1")->isEnabled());
        window->close();
    }

    // The findings and the summary go to the report chooser of the check's group, which holds
    // the delivered template.
    void prints()
    {
        ScriptedPrompter prompts;
        // Declines recording so that the check finishes without writing digests before printing.
        prompts.Answer(1);
        QPointer<TFixityFrm> window = new TFixityFrm;
        Control<QAction>(window, "tbCheck1")->trigger();
        QList<TDataSet *> handed;
        int group = 0;
        prompts.OnDialog([&](QDialog &shown) {
            // The reference dynamic_cast throws if the dialog shown is not the report chooser.
            auto &chooser = dynamic_cast<TReporterFrm &>(shown);
            handed = chooser.Reper()->DataSets();
            group = chooser.GroupId();
            return int(QDialog::Rejected);
        });
        Control<QAction>(window, "tbPrint1")->trigger();
        QCOMPARE(group, FixityReportGroup);
        QCOMPARE(handed.size(), 2);
        // The first data set is the window's own findings set, the same object and not a copy of
        // its rows.
        QCOMPARE(handed[0], window->Faults());
        // The second data set carries the summary text in its Summary field.
        QCOMPARE(handed[1]->FieldByName(QStringLiteral("Summary"))->AsString(), window->LastSummary().Text());
        TRepSet templates;
        // OpenGroup reports one template in the check's report group, and that template is opened
        // so its title can be read.
        QCOMPARE(templates.OpenGroup(FixityReportGroup), 1);
        QCOMPARE(templates.TitleField()->AsString(), QStringLiteral("档案检测报告"));
        window->close();
    }
};

PZ_TEST(TFixityWindowTest)
#include "tst_fixitywindow.moc"
