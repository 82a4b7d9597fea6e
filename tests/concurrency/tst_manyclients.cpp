// Many clerks on one database at once: separate processes, each with its own
// connection, add, lend, return, edit and delete while reading the whole list. Afterwards
// every row a clerk stored is there as written, no key was handed out twice, and every
// lending belongs to a stored archive.
//
// PZARC_MANY_CLIENTS and PZARC_MANY_CLIENTS_ROWS choose the number of clerks and the archives
// each adds (10 and 40 by default; scripts/many-clients.sh runs the long variant).

#include "Archive.h"
#include "ArchiveGateway.h"
#include "Database.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Answers the variable's value only when it parses as an integer above zero; an unset,
// non-numeric, zero or negative value gives the fallback, so PZARC_MANY_CLIENTS=0 still runs 10
// clerks.
int EnvNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// One "archive <Id> <Code> <Name>" line of a clerk's output, keyed elsewhere by its Id.
struct StoredArchive
{
    QString Code;
    QString Marker; // "档案", or "改" when the clerk edited the name
};

// One "lend <Id> <ArcId> open|returned" line; Returned is true only for the word "returned".
struct StoredLend
{
    int ArcId = 0;
    bool Returned = false;
};

} // namespace

// The fixture brings up the data module, so Database is the process-wide connection that the
// checks below reopen on each fresh database.
class TManyClientsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

private slots:

    // Runs on PostgreSQL only, as a server with separate client processes; the parent reads
    // nothing until every clerk has finished.
    void clerksAddLendEditAndDeleteAtOnce()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        const int clerks = EnvNumber("PZARC_MANY_CLIENTS", 10);
        const int rows = EnvNumber("PZARC_MANY_CLIENTS_ROWS", 40);
        const QString connection =
            TestDb::FreshConnectionString(QStringLiteral("postgresql"), QStringLiteral("manyclients"));

        // Every clerk is started before any is waited for, so all of them work on the database at
        // the same time.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int clerk = 0; clerk < clerks; ++clerk) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(PZARC_CLERK_CLIENT),
                           {connection, QString::number(clerk), QString::number(rows)});
            QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
            processes.push_back(std::move(process));
        }

        QHash<int, StoredArchive> archives; // by Id, as the clerks reported them
        QHash<int, StoredLend> lends;
        for (int clerk = 0; clerk < clerks; ++clerk) {
            QProcess &process = *processes[size_t(clerk)];
            // Waits without a time limit; a clerk's whole output is read only after it has exited.
            QVERIFY(process.waitForFinished(-1));
            const QString errors = QString::fromUtf8(process.readAllStandardError());
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     qPrintable(errors));
            const QStringList lines =
                QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                const QStringList parts = line.split(u' ');
                // Every line has exactly four words because the clerk prints only the first word
                // of the name ("档案" or "改"), which has a space in it.
                QCOMPARE(parts.size(), 4);
                const int id = parts.at(1).toInt();
                if (parts.at(0) == QLatin1String("archive")) {
                    // Each clerk prints each Id once, so an Id already present came from another
                    // clerk: the same key was handed out twice.
                    QVERIFY2(!archives.contains(id),
                             qPrintable(QStringLiteral("archive Id %1 given twice").arg(id)));
                    archives.insert(id, {parts.at(2), parts.at(3)});
                } else {
                    QVERIFY2(!lends.contains(id),
                             qPrintable(QStringLiteral("lending Id %1 given twice").arg(id)));
                    lends.insert(id, {parts.at(2).toInt(), parts.at(3) == QLatin1String("returned")});
                }
            }
        }
        // Per clerk: every fourth archive deleted, every even-numbered one lent.
        QCOMPARE(archives.size(), clerks * (rows - (rows + 1) / 4));
        // With 40 rows, (40 + 1) / 4 = 10 archives (i = 3, 7, …, 39) are deleted, leaving 30, and
        // (40 + 1) / 2 = 20 even indices (0 … 38) are lent; an even index is never deleted, since
        // deletion needs i % 4 == 3.
        QCOMPARE(lends.size(), clerks * ((rows + 1) / 2));

        QVERIFY(Database->Open(connection));
        TRecordSet stored;
        // Open answers the row count; equal counts plus every stored Id being reported below make
        // the stored set exactly the reported set.
        QCOMPARE(stored.Open(QStringLiteral("select Id, Code, Name, Filebyte from archives")),
                 archives.size());
        TDataSet &archiveRows = *stored.DataSet();
        for (archiveRows.First(); !archiveRows.Eof(); archiveRows.Next()) {
            const int id = archiveRows.Field(0)->AsInteger();
            QVERIFY2(archives.contains(id), qPrintable(QStringLiteral("archive Id %1 not reported").arg(id)));
            const StoredArchive &expected = archives.value(id);
            QCOMPARE(archiveRows.Field(1)->AsString(), expected.Code);
            QVERIFY2(archiveRows.Field(2)->AsString().startsWith(expected.Marker + u' '),
                     qPrintable(expected.Code));
            // Clerks store 5,000,000,000 plus a small offset, more than 32 bits hold, so this
            // shows the large value came back whole.
            QVERIFY(archiveRows.Field(3)->AsLargeInt() > 4'000'000'000LL);
        }

        // The same count check for lendings: no stored lending unreported, none reported but
        // missing.
        QCOMPARE(stored.Open(QStringLiteral("select Id, ArcId, Returndate from lends")), lends.size());
        TDataSet &lendRows = *stored.DataSet();
        QHash<int, int> openPerArchive;
        for (lendRows.First(); !lendRows.Eof(); lendRows.Next()) {
            const int id = lendRows.Field(0)->AsInteger();
            QVERIFY(lends.contains(id));
            const StoredLend &expected = lends.value(id);
            QCOMPARE(lendRows.Field(1)->AsInteger(), expected.ArcId);
            QVERIFY2(archives.contains(expected.ArcId), "a lending of an archive that is not stored");
            // A null Returndate is expected exactly when the clerk reported the lending as still
            // open.
            QCOMPARE(lendRows.Field(2)->IsNull(), !expected.Returned);
            if (!expected.Returned)
                ++openPerArchive[expected.ArcId];
        }
        // For each archive with open lendings, the count the gateway loads must match the open
        // rows found here and stay within the archive's copies.
        for (auto it = openPerArchive.cbegin(); it != openPerArchive.cend(); ++it) {
            RArchive archive;
            ArchiveGateway(*Database).LoadArchive(it.key(), archive);
            QCOMPARE(archive.Lends, it.value());
            QVERIFY(archive.Lends <= archive.Copys);
        }

        // Each clerk added one category: distinct keys, none lost.
        QCOMPARE(stored.Open(QStringLiteral("select count(distinct Id) as Ids, count(distinct SlfId) as "
                                            "Slfs, count(0) as Rowcount from catas")),
                 1);
        // Distinct Ids, distinct SlfIds and the row count must all equal the number of clerks, one
        // category each.
        for (int column = 0; column < 3; ++column)
            QCOMPARE(stored.DataSet()->Field(column)->AsInteger(), clerks);
        stored.DataSet()->Close();
        Database->SetConnected(false);
    }

    // Clerks saving the same archive through the form's edit path at once: every accepted
    // save starts from what the previous accepted save wrote, so the notes end up holding
    // exactly the accepted saves, each clerk's in its own order.
    void sameArchiveEditedByManyLosesNothing_data() { TestDb::AddEngineRows(); }
    // Data-driven over the engines, so the same concurrent edits also run against a SQLite file.
    void sameArchiveEditedByManyLosesNothing()
    {
        QFETCH(QString, engine);
        if (!TestDb::RequireEngine(engine))
            return;
        const QString connection = TestDb::FreshConnectionString(engine, QStringLiteral("sameedits"));
        const int clerks = 3;
        // Three clerks are fixed; only the number of edits each tries comes from PZARC_SAME_EDITS,
        // 60 by default.
        const int edits = EnvNumber("PZARC_SAME_EDITS", 60);
        QVERIFY(Database->Open(connection));
        RArchive archive;
        archive.Code = QStringLiteral("SAME");
        archive.Copys = 1;
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        Database->SetConnected(false);

        std::vector<std::unique_ptr<QProcess>> processes;
        for (int clerk = 0; clerk < clerks; ++clerk) {
            auto process = std::make_unique<QProcess>();
            process->start(
                QStringLiteral(PZARC_CLERK_CLIENT),
                {connection, QString::number(clerk), QString::number(edits), QString::number(archive.Id)});
            QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
            processes.push_back(std::move(process));
        }
        QSet<QString> accepted;
        for (auto &process : processes) {
            QVERIFY(process->waitForFinished(-1));
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                     qPrintable(QString::fromUtf8(process->readAllStandardError())));
            for (const QString &line :
                 QString::fromUtf8(process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                accepted.insert(line.section(u' ', 1));
        }
        // At least one save must have gone through, or the checks below would prove nothing.
        QVERIFY(!accepted.isEmpty());

        QVERIFY(Database->Open(connection));
        RArchive stored;
        ArchiveGateway(*Database).LoadArchive(archive.Id, stored);
        // Every token was written with a trailing ";", so skipping empty parts drops the empty
        // piece after the last one.
        const QStringList written = stored.Notes.split(u';', Qt::SkipEmptyParts);
        // Equal sizes together with equal sets mean no accepted token is missing and none appears
        // twice.
        QCOMPARE(written.size(), accepted.size()); // no accepted save was written over
        QCOMPARE(QSet<QString>(written.cbegin(), written.cend()), accepted);
        QHash<QString, int> last;
        // Each clerk's numbers must rise in the order they were written: "c0:2;c1:0;c0:5" passes,
        // "c0:5;c0:2" fails; the default -1 lets a clerk's first token, even 0, pass.
        for (const QString &token : written) {
            const QString clerk = token.section(u':', 0, 0);
            const int n = token.section(u':', 1).toInt();
            QVERIFY2(n > last.value(clerk, -1), qPrintable(token));
            last[clerk] = n;
        }
        Database->SetConnected(false);
    }
};

PZ_TEST(TManyClientsTest)
#include "tst_manyclients.moc"
