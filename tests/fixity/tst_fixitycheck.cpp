// The check of documents and description on real registers (SQLite and the test server), and
// the digests a save and an import record.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "ArchiveImporter.h"
#include "DataSet.h"
#include "Database.h"
#include "FixityCheck.h"
#include "FixityStore.h"
#include "FixityTest.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <set>

using namespace FixityTest;

namespace {

// Tests FixityCheck, and the digests that ArchiveGateway saves and TArchiveImporter imports
// record, against each engine row that TestDb::AddEngineRows adds. Each test opens a fresh
// database named from a prefix, the test function and the data tag (spaces turned into
// underscores), so rows and functions do not share one. The file-level helpers save archives
// through the gateway, add categories, and reduce a fault list to the set of kinds for one archive
// id. A typical test saves rows and documents, then alters documents on disk, then runs a check
// and compares its faults, summary counts and log entries. Each class keeps a ModulesFixture alive
// from initTestCase to cleanupTestCase.
QString DbName(const char *prefix)
{
    QString name =
        QString::fromLatin1(prefix) + QLatin1Char('_') + QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('_') +
                QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

// Saves an archive through the gateway, as the form and the list do.
int SaveArchive(const QString &code, const QString &filepath, const QVariant &cataId = {},
                const QString &name = QStringLiteral("文档"))
{
    // Filebyte is set only when the path is a regular file, so an empty path or a folder leaves it
    // unset. A failed save aborts the whole run through qFatal rather than failing one test. The
    // id the gateway assigned to archive.Id is returned.
    RArchive archive;
    archive.CataId = cataId;
    archive.Code = code;
    archive.Name = name;
    archive.Arcdate = QDateTime(QDate(2013, 1, 10), QTime());
    archive.Copys = 1;
    archive.Filepath = filepath;
    if (QFileInfo(filepath).isFile())
        archive.Filebyte = QFileInfo(filepath).size();
    if (!ArchiveGateway(*Database).SaveArchive(archive))
        qFatal("archive %s not saved", qPrintable(code));
    return archive.Id;
}

int AddCategory(const QString &name)
{
    // AddCata fills in cata.Id, which is returned. A failure aborts the run.
    RCata cata{0, {}, name, {}, {}, 0, 0};
    if (!CategoryGateway(*Database).AddCata(cata))
        qFatal("category not added");
    return cata.Id;
}

QString CategoryCode(int id)
{
    // The code is read back from catas because AddCategory yields only the id, while SetCategory
    // takes the code.
    TRecordSet rows;
    rows.Open(QStringLiteral("select Code from catas where Id=%1").arg(id));
    return rows.DataSet()->ValueAt(0, 0).toString();
}

std::set<FixityFault::Kind> KindsOf(const QList<FixityFault> &faults, int arcId)
{
    // A set collapses repeated faults of one kind and ignores their order. An archive with no
    // faults gives an empty set, which is what the "intact" case expects.
    std::set<FixityFault::Kind> kinds;
    for (const FixityFault &fault : faults)
        if (fault.ArcId == arcId)
            kinds.insert(fault.kind);
    return kinds;
}

QStringList KindNames(const std::set<FixityFault::Kind> &kinds)
{
    // Used only to build the failure message, so a mismatch shows the kinds that were actually
    // found.
    QStringList names;
    for (const FixityFault::Kind kind : kinds)
        names << FaultKindText(kind);
    return names;
}

} // namespace

class TFixityCheckTest : public QObject
{
    Q_OBJECT
    std::optional<ModulesFixture> m_modules;

private slots:
    // The fixture sits in an optional so it is built here and destroyed in cleanupTestCase, rather
    // than living as long as the QObject.
    void initTestCase() { m_modules.emplace(); }
    void cleanupTestCase() { m_modules.reset(); }

    void documentFaults_data() { TestDb::AddEngineRows(); }

    // A prepared folder with one document per kind of fault, each made on disk after the
    // archive was saved with its digests; the check finds exactly the fault of each.
    void documentFaults()
    {
        QFETCH(QString, engine);
        // When OpenFresh returns false, the test returns without running any of its checks.
        if (!TestDb::OpenFresh(engine, DbName("fx")))
            return;
        QTemporaryDir dir;
        const int cata = AddCategory(QStringLiteral("文书档案"));
        const auto path = [&](const QString &name) { return dir.filePath(name); };
        using Kinds = std::set<FixityFault::Kind>;
        struct Case
        {
            const char *name;
            QByteArray bytes;                           // the document as saved
            std::function<void(const QString &)> after; // what happens to it afterwards
            Kinds expected;
        };
        // The line is 28 UTF-8 bytes (nine three-byte characters and a newline), so the document
        // is 56000 bytes. Index 100 is therefore in range, and "truncated" halves it to 28000.
        const QByteArray text = QStringLiteral("二〇一三年工作总结\n").toUtf8().repeated(2000);
        const Case cases[] = {
            {"intact", text, [](const QString &) {}, {}},
            {"missing", text, [](const QString &p) { QFile::remove(p); }, {FixityFault::Missing}},
            {"renamed",
             text,
             [](const QString &p) { QFile::rename(p, p + QStringLiteral(".old")); },
             {FixityFault::Missing}},
            {"changed byte",
             text,
             [](const QString &p) {
                 QByteArray bytes = ReadFile(p);
                 // Overwriting one byte keeps the size, so only the digest differs and SizeChanged
                 // must not be reported.
                 bytes[100] = 'X';
                 WriteFile(p, bytes);
             },
             {FixityFault::DigestChanged}},
            {"truncated",
             text,
             [](const QString &p) { QFile::resize(p, QFileInfo(p).size() / 2); },
             {FixityFault::SizeChanged}},
            {"unknown format", RandomBytes(5000, 11), [](const QString &) {}, {FixityFault::UnknownFormat}},
            {"emptied",
             text,
             [](const QString &p) { WriteFile(p, {}); },
             {FixityFault::SizeChanged, FixityFault::UnknownFormat}},
        };
        // Maps each saved archive id to its case, so faults can be matched after the alterations.
        // QHash order is arbitrary, but each case is checked on its own.
        QHash<int, const Case *> byArchive;
        // One counter runs through the seven cases, the archive without digests and the folder,
        // giving codes WS-0001 to WS-0009. They are distinct and consecutive, and the expected
        // sets contain no NumberGap or DuplicateCode.
        int number = 1;
        for (const Case &c : cases) {
            const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
            WriteFile(file, c.bytes);
            const int id =
                SaveArchive(QStringLiteral("WS-%1").arg(number++, 4, 10, QLatin1Char('0')), file, cata);
            // The digest row exists straight after the save, before anything changes on disk.
            QCOMPARE(FixityStore(*Database).Load(id).ArcId, id);
            byArchive.insert(id, &c);
        }
        // An archive written by another program, without digests, and one whose document is a folder.
        const QString plain = path(QStringLiteral("plain.txt"));
        WriteFile(plain, text);
        // TestRows inserts the row directly, bypassing the gateway, so no digest is stored and the
        // check reports NoDigest.
        const int noDigest = TestRows::Archive()
                                 .CataId(cata)
                                 .Code(QStringLiteral("WS-%1").arg(number++, 4, 10, QLatin1Char('0')))
                                 .Name(QStringLiteral("旧档案"))
                                 .Arcdate(QDateTime(QDate(2012, 1, 1), QTime()))
                                 .Filepath(plain)
                                 .Filebyte(qint64(text.size()))
                                 .Insert();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const int folder = SaveArchive(QStringLiteral("WS-%1").arg(number++, 4, 10, QLatin1Char('0')),
                                       path(QStringLiteral("folder")), cata);
        // The folder is saved through the gateway, but no digest row is kept for it; ArcId 0 is
        // what Load gives for an absent row.
        QCOMPARE(FixityStore(*Database).Load(folder).ArcId, 0);
        // The alterations run only after every save, so the stored digests describe the original
        // bytes.
        for (auto it = byArchive.cbegin(); it != byArchive.cend(); ++it)
            it.value()->after(path(QString::fromLatin1(it.value()->name) + QStringLiteral(".txt")));

        FixityCheck check(*Database);
        int calls = 0;
        const FixitySummary summary = check.Run([&](int done, int total) {
            ++calls;
            return done <= total;
        });
        for (auto it = byArchive.cbegin(); it != byArchive.cend(); ++it)
            QVERIFY2(KindsOf(check.Faults(), it.key()) == it.value()->expected,
                     qPrintable(QStringLiteral("%1: %2").arg(
                         QString::fromLatin1(it.value()->name),
                         KindNames(KindsOf(check.Faults(), it.key())).join(','))));
        QVERIFY(KindsOf(check.Faults(), noDigest) == Kinds{FixityFault::NoDigest});
        QVERIFY(KindsOf(check.Faults(), folder) == Kinds{FixityFault::Unreadable});
        // Seven cases plus the archive without digests and the folder make nine archives. Each has
        // one document, so the callback runs nine times.
        QCOMPARE(summary.Archives, int(byArchive.size()) + 2);
        QCOMPARE(summary.Documents, summary.Archives);
        QCOMPARE(calls, summary.Documents);
        QCOMPARE(summary.Faults(), int(check.Faults().size()));
        // Two Missing faults come from "missing" and "renamed"; the renamed file no longer sits at
        // its stored path.
        QCOMPARE(summary.Counts.value(FixityFault::Missing), 2);
        QVERIFY(!summary.Cancelled);
        QVERIFY(summary.Text().contains(QStringLiteral("发现问题 %1 个").arg(summary.Faults())));

        // Recording the missing digests settles the archive without them, and only it.
        FixityCheck recording(*Database);
        // With recording on, the archive that had no digest gets one, so its NoDigest fault
        // disappears. The other eight faults remain, and the folder stays Unreadable.
        recording.SetRecordMissing(true);
        const FixitySummary recorded = recording.Run();
        QCOMPARE(recorded.Recorded, 1);
        QVERIFY(KindsOf(recording.Faults(), noDigest).empty());
        QCOMPARE(FixityStore(*Database).Load(noDigest).Sha256, Sha256sum(plain));
        QCOMPARE(FixityStore(*Database).Load(noDigest).Sm3, OpensslSm3(plain));
        QCOMPARE(recorded.Faults(), summary.Faults() - 1);
        // Each check is logged with its result, the recording one with the archive it settled.
        TRecordSet log;
        // The first run and the recording run each add one oplog entry, so there are two. The
        // stopped run below comes after this query.
        log.Open(
            QStringLiteral("select Action, NewValues from oplog where TableName='docfixity' order by Id"));
        TDataSet &entries = *log.DataSet();
        QCOMPARE(entries.RecordCount(), 2);
        // The last entry by Id is the recording run, whose NewValues list the settled archive ids.
        entries.Last();
        QCOMPARE(entries.Field(0)->AsString(), QStringLiteral("档案检测"));
        QVERIFY2(entries.Field(1)->AsString().contains(QStringLiteral("\"Recorded\":[%1]").arg(noDigest)),
                 qPrintable(entries.Field(1)->AsString()));

        // A check stopped after the first document reports what it found so far.
        FixityCheck stopped(*Database);
        // Returning false on the first call stops the run after one document. Cancelled is set,
        // and the summary text notes the stop.
        const FixitySummary partial = stopped.Run([](int, int) { return false; });
        QVERIFY(partial.Cancelled);
        QVERIFY(partial.Text().contains(QStringLiteral("中止")));
    }

    // Permissions that stop reading make the document unreadable; root reads anyway.
    void unreadableDocument()
    {
        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), DbName("fx")))
            return;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("locked.txt"));
        WriteFile(file, "会议纪要\n");
        const int id = SaveArchive(QStringLiteral("L-1"), file);
        // Clearing every permission bit blocks reading for a non-root user. The guard below
        // restores owner read and write so QTemporaryDir can remove the file, even after QSKIP.
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        if (!PermissionsStopReading(file))
            QSKIP("running as root: permissions do not stop reading");
        FixityCheck check(*Database);
        check.Run();
        QVERIFY(KindsOf(check.Faults(), id) == std::set<FixityFault::Kind>{FixityFault::Unreadable});
    }

    void registerFaults_data() { TestDb::AddEngineRows(); }

    // Missing description, duplicate codes and gaps in the numbering, within a category and
    // for the category the check is limited to.
    void registerFaults()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("fx")))
            return;
        // Category wenshu gets codes 1, 2, 4 and 9, giving gaps 3 and 5 to 8. Category kuaiji gets
        // KJ-7, KJ-8 and KJ-10, giving gap KJ-9.
        const int wenshu = AddCategory(QStringLiteral("文书"));
        const int kuaiji = AddCategory(QStringLiteral("会计"));
        for (const char *code : {"WS-2012-0001", "WS-2012-0002", "WS-2012-0004", "WS-2012-0009"})
            SaveArchive(QString::fromLatin1(code), {}, wenshu);
        // The same running numbers in another category are that category's own.
        for (const char *code : {"WS-2012-0003", "KJ-7", "KJ-8", "KJ-10"})
            SaveArchive(QString::fromLatin1(code), {}, kuaiji);
        // The same code in two categories marks both archives as DuplicateCode, so duplicates are
        // found across categories.
        const int first = SaveArchive(QStringLiteral("DUP-A"), {}, kuaiji);
        const int second = SaveArchive(QStringLiteral("DUP-A"), {}, wenshu);
        // An empty code, a name of spaces and no Arcdate give one NoDescription fault that lists
        // all three.
        const int bare =
            TestRows::Archive().CataId(kuaiji).Code(QString()).Name(QStringLiteral("  ")).Insert();

        FixityCheck check(*Database);
        const FixitySummary summary = check.Run();
        QStringList gaps;
        for (const FixityFault &fault : check.Faults())
            if (fault.kind == FixityFault::NumberGap)
                gaps << QStringLiteral("%1|%2|%3").arg(fault.CataName, fault.Code, fault.Detail);
        gaps.sort();
        QCOMPARE(gaps,
                 (QStringList{
                     QStringLiteral("会计|KJ-9|缺少编号 KJ-9"),
                     QStringLiteral("文书|WS-2012-0003|缺少编号 WS-2012-0003"),
                     QStringLiteral("文书|WS-2012-0005|缺少编号 WS-2012-0005 至 WS-2012-0008, 共 4 个")}));
        QVERIFY(KindsOf(check.Faults(), first) == std::set<FixityFault::Kind>{FixityFault::DuplicateCode});
        QVERIFY(KindsOf(check.Faults(), second) == std::set<FixityFault::Kind>{FixityFault::DuplicateCode});
        QVERIFY(KindsOf(check.Faults(), bare) == std::set<FixityFault::Kind>{FixityFault::NoDescription});
        for (const FixityFault &fault : check.Faults())
            if (fault.ArcId == bare)
                QCOMPARE(fault.Detail, QStringLiteral("缺少档案编号、档案名称、归档日期"));
        // No archive here has a file path, so no document is read.
        QCOMPARE(summary.Documents, 0);
        // Three gaps, two duplicates and one missing description make six faults.
        QCOMPARE(summary.Faults(), 6);

        // Limited to one category, the other's findings are not reported.
        FixityCheck limited(*Database);
        limited.SetCategory(CategoryCode(wenshu));
        const FixitySummary one = limited.Run();
        // Wenshu holds its four numbered archives plus the DUP-A saved there. Its partner in
        // kuaiji is out of scope, so no DuplicateCode is reported.
        QCOMPARE(one.Archives, 5);
        QCOMPARE(one.Counts.value(FixityFault::NumberGap), 2);
        QCOMPARE(one.Counts.value(FixityFault::DuplicateCode), 0);
        QCOMPARE(one.Counts.value(FixityFault::NoDescription), 0);
        QVERIFY(one.Text().contains(CategoryCode(wenshu)));
    }

    void numberGaps_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("gaps");
        QTest::newRow("none") << QStringList{"A-1", "A-2", "A-3"} << QStringList{};
        // Each expected entry is First|Last|Count. The empty lead and the four-digit padding are
        // kept in the missing code.
        QTest::newRow("one padded") << QStringList{"-0001", "-0002", "-0004"} << QStringList{"-0003|-0003|1"};
        // Order does not matter, and a repeated X5 is neither a gap nor counted twice: X1, X3, X5
        // are missing X2 and X4.
        QTest::newRow("unordered, repeated")
            << QStringList{"X5", "X1", "X5", "X3"} << QStringList{"X2|X2|1", "X4|X4|1"};
        // Numbers run per lead, so B-1 does not close the gap A-2.
        QTest::newRow("two leads") << QStringList{"A-1", "A-3", "B-1", "B-2"} << QStringList{"A-2|A-2|1"};
        // Z-0098 to Z-0102 are missing 99, 100 and 101: a range from Z-0099 to Z-0101 with Count
        // 3.
        QTest::newRow("range") << QStringList{"Z-0098", "Z-0102"} << QStringList{"Z-0099|Z-0101|3"};
        // Codes without digits, including the empty one, take no part in the numbering.
        QTest::newRow("no digits") << QStringList{"合同", "协议", ""} << QStringList{};
    }

    void numberGaps()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, gaps);
        QStringList found;
        for (const FixityCheck::Gap &gap : FixityCheck::NumberGaps(codes))
            found << QStringLiteral("%1|%2|%3").arg(gap.First, gap.Last).arg(gap.Count);
        QCOMPARE(found, gaps);
    }
};

class TFixitySaveTest : public QObject
{
    Q_OBJECT
    std::optional<ModulesFixture> m_modules;

private slots:
    void initTestCase() { m_modules.emplace(); }
    void cleanupTestCase() { m_modules.reset(); }

    void saveRecordsDigests_data() { TestDb::AddEngineRows(); }

    // The digests a save records, keeps, replaces and drops.
    void saveRecordsDigests()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("fs")))
            return;
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("合同.pdf"));
        // About 300 KB of random bytes behind a PDF header, so the digests cover a document of
        // some size.
        WriteFile(first, QByteArray("%PDF-1.4\n") + RandomBytes(300000, 5));
        RArchive archive;
        archive.Code = QStringLiteral("HT-1");
        archive.Name = QStringLiteral("采购合同");
        archive.Filepath = first;
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        RDocFixity stored = FixityStore(*Database).Load(archive.Id);
        QCOMPARE(stored.ArcId, archive.Id);
        QCOMPARE(stored.Filepath, first);
        QCOMPARE(stored.Filebyte, QFileInfo(first).size());
        QCOMPARE(stored.Sha256, Sha256sum(first));
        QCOMPARE(stored.Sm3, OpensslSm3(first));
        // The stored modification time has its milliseconds dropped, so the comparison drops them
        // from the file's time too.
        QCOMPARE(stored.Modified,
                 QFileInfo(first).lastModified().addMSecs(-QFileInfo(first).lastModified().time().msec()));
        QVERIFY(stored.Recorded.isValid());

        // The document changes on disk; a save of the same path keeps the digests of attaching,
        // so the check still finds the change.
        const QString before = stored.Sha256;
        QByteArray bytes = ReadFile(first);
        // Flipping one bit keeps the size. Because the path is unchanged, the save keeps the
        // earlier digest instead of hashing the altered bytes.
        bytes[2000] = char(bytes[2000] ^ 1);
        WriteFile(first, bytes);
        archive.Notes = QStringLiteral("改了备注");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        QCOMPARE(FixityStore(*Database).Load(archive.Id).Sha256, before);

        // Another document: its digests replace the old ones.
        const QString second = dir.filePath(QStringLiteral("合同-签字.txt"));
        WriteFile(second, "签字页\n");
        archive.Filepath = second;
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        QCOMPARE(FixityStore(*Database).Load(archive.Id).Sha256, Sha256sum(second));
        QCOMPARE(FixityStore(*Database).Load(archive.Id).Filepath, second);

        // A path that cannot be read: the archive is saved, without digests, and without error.
        archive.Filepath = dir.filePath(QStringLiteral("不在了.txt"));
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        RArchive loaded;
        ArchiveGateway(*Database).LoadArchive(archive.Id, loaded);
        QCOMPARE(loaded.Filepath, archive.Filepath);
        QCOMPARE(FixityStore(*Database).Load(archive.Id).ArcId, 0);

        // Deleting the archive takes its digests along.
        archive.Filepath = second;
        // Saving the readable path again restores a digest row, so the delete below has one to
        // remove.
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        QCOMPARE(FixityStore(*Database).Load(archive.Id).ArcId, archive.Id);
        QVERIFY(ArchiveGateway(*Database).DeleteArchive(archive.Id));
        QCOMPARE(FixityStore(*Database).Load(archive.Id).ArcId, 0);
    }

    void importRecordsDigests_data() { TestDb::AddEngineRows(); }

    // Imported rows with a readable document get its digests; the others are imported without.
    void importRecordsDigests()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("fs")))
            return;
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("导入.txt"));
        WriteFile(document, QStringLiteral("导入的文档\n").toUtf8());
        TArchiveImporter importer;
        TArchiveSet &review = *importer.ReviewList();
        TDataSet &rows = *review.DataSet();
        // Rows 1 and 4 name the same readable document. Row 2 has no path, and row 3 names a file
        // that does not exist, so exactly two digest rows are expected.
        const QStringList paths = {document, QString(), dir.filePath(QStringLiteral("没有.txt")), document};
        for (int i = 0; i < paths.size(); ++i) {
            rows.Append();
            importer.SetTargetValue(review.CodeFld(), QStringLiteral("IM-%1").arg(i + 1));
            importer.SetTargetValue(review.NameFld(), QStringLiteral("导入档案"));
            importer.SetTargetValue(rows.FieldByName(QStringLiteral("Filepath")), paths[i]);
            rows.Post();
        }
        QVERIFY(importer.SaveRows());
        const QHash<int, RDocFixity> stored = FixityStore(*Database).LoadAll();
        QCOMPARE(stored.size(), 2);
        TRecordSet ids;
        ids.Open(QStringLiteral("select Id, Code, Filebyte from archives order by Id"));
        const TDataSet &archives = *ids.DataSet();
        QCOMPARE(archives.RecordCount(), 4);
        // Rows ordered by Id are matched to paths by position, which assumes the ids ascend in the
        // order the rows were posted.
        for (int row = 0; row < archives.RecordCount(); ++row) {
            const int id = archives.ValueAt(row, 0).toInt();
            const bool withDocument = paths[row] == document;
            QCOMPARE(stored.contains(id), withDocument);
            if (withDocument) {
                QCOMPARE(stored.value(id).Sha256, Sha256sum(document));
                QCOMPARE(stored.value(id).Sm3, OpensslSm3(document));
                // The import also fills Filebyte from the document it hashed.
                QCOMPARE(archives.ValueAt(row, 2).toLongLong(), QFileInfo(document).size());
            }
        }
    }
};

PZ_TEST(TFixityCheckTest)
PZ_TEST(TFixitySaveTest)
#include "tst_fixitycheck.moc"
