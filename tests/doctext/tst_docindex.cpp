// The document indexer and the search of the documents' text on real registers (SQLite and
// the test server): what is read, what is found, what is read again after a change, and what
// goes when no archive names it any more.

#include "Archive.h"
#include "DataSet.h"
#include "Database.h"
#include "DocIndexThread.h"
#include "DocText.h"
#include "DocTextTest.h"
#include "Gbk.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utime.h>

using namespace DocTextTest;

namespace {

QString DbName(const char *prefix)
{
    QString name =
        QString::fromLatin1(prefix) + QLatin1Char('_') + QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromUtf8(QTest::currentDataTag());
    return name;
}

int AddArchive(const QString &code, const QString &name, const QString &filepath)
{
    return TestRows::Archive()
        .Code(code)
        .Name(name)
        .Arcdate(QDateTime(QDate(2013, 1, 10), QTime()))
        .Copys(1)
        .Filepath(filepath)
        .Insert();
}

// The codes the keyword box finds, with or without the documents' text, and the passages shown.
QSet<QString> Found(const QString &keyword, bool withDocuments, QHash<QString, QString> *excerpts = nullptr)
{
    TArchiveSet archives;
    archives.Where() = {};
    archives.Where().Keyword = keyword;
    archives.Where().WithDocuments = withDocuments;
    archives.Query();
    const TDataSet &rows = *archives.DataSet();
    QSet<QString> codes;
    for (int row = 0; row < rows.RecordCount(); ++row) {
        const QString code = rows.ValueAt(row, archives.CodeFld()->Index()).toString();
        codes.insert(code);
        if (excerpts)
            excerpts->insert(code, rows.ValueAt(row, archives.DocExcerptFld()->Index()).toString());
    }
    return codes;
}

QSet<QString> Codes(std::initializer_list<const char *> codes)
{
    QSet<QString> set;
    for (const char *code : codes)
        set.insert(QString::fromUtf8(code));
    return set;
}

// Sets a file's modification time, as an editor saving it later would.
void SetModified(const QString &path, const QDateTime &time)
{
    const utimbuf times{time_t(time.toSecsSinceEpoch()), time_t(time.toSecsSinceEpoch())};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

} // namespace

class TDocIndexTest : public QObject
{
    Q_OBJECT
    std::optional<ModulesFixture> m_modules;

private slots:
    void initTestCase() { m_modules.emplace(); }
    void cleanupTestCase() { m_modules.reset(); }

    void indexAndSearch_data() { TestDb::AddEngineRows(); }

    // Documents of every kind, sound and not: the sound ones are read and found by exactly
    // the words they hold; the others are reported and the indexer goes on.
    void indexAndSearch()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("dt")))
            return;
        QTemporaryDir dir;
        const auto path = [&](const char *name) { return dir.filePath(QString::fromUtf8(name)); };
        WriteTextPdf(path("report.pdf"),
                     {QStringLiteral("二〇一三年度审计报告"), QStringLiteral("Annual audit")});
        QVERIFY(WriteDocx(path("letter.docx"), {QStringLiteral("请各部门移交会计凭证。")}));
        // Both words of the longer keyword, but not side by side.
        WriteFile(path("notes.txt"), Gbk::Encode(QStringLiteral("审计工作的年度报告")));
        WriteFile(path("broken.pdf"), "%PDF-1.4 nothing more");
        WriteFile(path("fault.txt"), "any");
        WriteFile(path("drawing.dwg"), "AC1027");
        AddArchive(QStringLiteral("A-1"), QStringLiteral("文件一"), path("report.pdf"));
        AddArchive(QStringLiteral("A-2"), QStringLiteral("文件二"), path("letter.docx"));
        AddArchive(QStringLiteral("A-3"), QStringLiteral("文件三"), path("notes.txt"));
        AddArchive(QStringLiteral("A-4"), QStringLiteral("文件四"), path("broken.pdf"));
        AddArchive(QStringLiteral("A-5"), QStringLiteral("文件五"), path("fault.txt"));
        AddArchive(QStringLiteral("A-6"), QStringLiteral("文件六"), path("drawing.dwg"));
        AddArchive(QStringLiteral("A-7"), QStringLiteral("文件七"), path("gone.pdf"));
        AddArchive(QStringLiteral("A-8"), QStringLiteral("审计档案"), QString());

        qputenv("PZARC_DOC_READER_FAULT", "crash");
        const auto restore = qScopeGuard([] { qunsetenv("PZARC_DOC_READER_FAULT"); });
        DocIndexer indexer(*Database);
        const DocIndexSummary summary = indexer.Run();
        QCOMPARE(summary.Documents, 7);
        QCOMPARE(summary.Read, 3);
        QCOMPARE(summary.Failed, 4);
        QCOMPARE(summary.Problems.size(), 4);
        for (const char *code : {"A-4", "A-5", "A-6", "A-7"})
            QVERIFY2(summary.Problems.filter(QString::fromLatin1(code) + QLatin1Char(':')).size() == 1,
                     qPrintable(summary.Problems.join(QLatin1Char('\n'))));

        struct Case
        {
            const char *keyword;
            QSet<QString> withDocuments;
            QSet<QString> without;
        };
        const Case cases[] = {
            {"审计", Codes({"A-1", "A-3", "A-8"}), Codes({"A-8"})},
            {"审计报告", Codes({"A-1"}), {}},
            {"凭证", Codes({"A-2"}), {}},
            {"计", Codes({"A-1", "A-2", "A-3", "A-8"}), Codes({"A-8"})},
            {"annual AUDIT", Codes({"A-1"}), {}},
            {"销毁", {}, {}},
        };
        for (const Case &c : cases) {
            const QString keyword = QString::fromUtf8(c.keyword);
            QHash<QString, QString> excerpts;
            QCOMPARE(Found(keyword, true, &excerpts), c.withDocuments);
            QCOMPARE(Found(keyword, false), c.without);
            // The passage of each archive found by its document shows the keyword.
            for (auto it = excerpts.cbegin(); it != excerpts.cend(); ++it)
                if (it.key() != QLatin1String("A-8"))
                    QVERIFY2(it.value().contains(keyword, Qt::CaseInsensitive),
                             qPrintable(it.key() + QLatin1Char(' ') + it.value()));
        }

        // A changed document is read again, the others stay; its old words are no longer found.
        WriteFile(path("notes.txt"), QStringLiteral("会议纪要").toUtf8());
        SetModified(path("notes.txt"), QDateTime::currentDateTime().addSecs(60));
        // A document saved again without a change is not read again.
        SetModified(path("report.pdf"), QDateTime::currentDateTime().addSecs(120));
        DocIndexSummary again = DocIndexer(*Database).Run();
        QCOMPARE(again.Read, 1);
        // Two sound documents and three unreadable ones (the missing one is looked for again).
        QCOMPARE(again.Unchanged, 2 + 3);
        QCOMPARE(Found(QStringLiteral("审计"), true), Codes({"A-1", "A-8"}));
        QCOMPARE(Found(QStringLiteral("纪要"), true), Codes({"A-3"}));

        // An archive that no longer names its document, or is deleted, loses its text.
        Database->ExecSql(QStringLiteral("update archives set Filepath='' where Code='A-2'"));
        again = DocIndexer(*Database).Run();
        QCOMPARE(again.Removed, 1);
        QCOMPARE(Found(QStringLiteral("凭证"), true), QSet<QString>());
        TRecordSet rows;
        rows.Open(QStringLiteral("select count(*) from doctext"));
        QCOMPARE(rows.DataSet()->ValueAt(0, 0).toInt(), 6);

        // Read everything again on request.
        DocIndexer rebuild(*Database);
        rebuild.SetRebuild(true);
        again = rebuild.Run();
        QCOMPARE(again.Read, 2);
        QCOMPARE(again.Unchanged, 0);
    }

    void thread_data() { TestDb::AddEngineRows(); }

    // The indexer's thread on a connection of its own: paused before its first document it
    // reads nothing until resumed; stopped while paused it ends with nothing read.
    void thread()
    {
        QFETCH(QString, engine);
        if (!TestDb::RequireEngine(engine))
            return;
        const QString connection = TestDb::FreshConnectionString(engine, DbName("dt"));
        QVERIFY(Database->Open(connection));
        QTemporaryDir dir;
        for (int i = 1; i <= 5; ++i) {
            const QString file = dir.filePath(QStringLiteral("%1.txt").arg(i));
            WriteFile(file, QStringLiteral("第%1份通知").arg(i).toUtf8());
            AddArchive(QStringLiteral("C-%1").arg(i), QStringLiteral("通知"), file);
        }
        const auto stored = [] {
            TRecordSet rows;
            rows.Open(QStringLiteral("select count(*) from doctext"));
            return rows.DataSet()->ValueAt(0, 0).toInt();
        };

        DocIndexThread stopped(connection, false);
        QSignalSpy stoppedEnd(&stopped, &DocIndexThread::Finished);
        stopped.Pause();
        stopped.start();
        QTest::qWait(300);
        QVERIFY(stoppedEnd.isEmpty());
        stopped.Stop();
        QTRY_COMPARE(stoppedEnd.size(), 1);
        QVERIFY(stoppedEnd[0][0].value<DocIndexSummary>().Stopped);
        QCOMPARE(stored(), 0);

        DocIndexThread paused(connection, false);
        QSignalSpy progress(&paused, &DocIndexThread::Progress);
        QSignalSpy end(&paused, &DocIndexThread::Finished);
        paused.Pause();
        paused.start();
        QTest::qWait(300);
        QVERIFY(paused.Paused());
        QVERIFY(end.isEmpty());
        QCOMPARE(stored(), 0);
        paused.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 30000);
        const DocIndexSummary summary = end[0][0].value<DocIndexSummary>();
        QCOMPARE(end[0][1].toString(), QString());
        QCOMPARE(summary.Read, 5);
        QCOMPARE(stored(), 5);
        // One signal before each document and one at the end.
        QCOMPARE(progress.size(), 6);
        QCOMPARE(progress.last()[0].toInt(), 5);
        QCOMPARE(progress.last()[1].toInt(), 5);
    }

    // A register laid down before the documents' text gets its table and index when the
    // program connects, and the search works on it.
    void olderRegister()
    {
        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), DbName("dt")))
            return;
        for (const char *statement :
             {"drop trigger doctext_fts_ai", "drop trigger doctext_fts_ad", "drop trigger doctext_fts_au",
              "drop table doctext_fts", "drop table doctext"})
            Database->ExecSql(QString::fromLatin1(statement));
        Database->SetConnected(false);
        Database->SetConnected(true);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("memo.txt"));
        WriteFile(file, QStringLiteral("档案移交").toUtf8());
        AddArchive(QStringLiteral("B-1"), QStringLiteral("备忘"), file);
        QCOMPARE(DocIndexer(*Database).Run().Read, 1);
        QCOMPARE(Found(QStringLiteral("移交"), true), Codes({"B-1"}));
        QCOMPARE(Found(QStringLiteral("移交"), false), QSet<QString>());
    }
};

PZ_TEST(TDocIndexTest)
#include "tst_docindex.moc"
