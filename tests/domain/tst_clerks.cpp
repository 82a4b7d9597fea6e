// Two clerks on one register, interleaved on purpose: another clerk's connection (in a thread
// of its own) changes a row and holds it locked, uncommitted, while this clerk saves what the
// form read earlier; the other clerk commits a moment later. This clerk's write waits for the
// lock, sees the change, and is refused: nothing is written over. The same on SQLite, where
// the other program holds the file's write lock.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "ConnectionString.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "OtherClerk.h"
#include "TestMain.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <optional>

using namespace DomainTest;

namespace {

QString StoredText(const QString &statement)
{
    TDataSet rows;
    Database->OpenQuery(statement, {}, rows, true);
    rows.First();
    return rows.Field(0)->AsString();
}

RArchive NewArchive(int copys)
{
    RArchive archive;
    archive.Code = QStringLiteral("A-1");
    archive.Name = QStringLiteral("原名");
    archive.Copys = copys;
    return archive;
}

} // namespace

class TClerksTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

private slots:

    // Each row: what the other clerk does to the row this clerk read, and which refusal this
    // clerk's save meets once the other commits.
    void editOfARowAnotherClerkChanged_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("kind");
        for (const char *engine : AllEngines) {
            for (const char *kind : {"archive changed", "archive deleted", "lending changed",
                                     "category renumbered", "category deleted"})
                QTest::addRow("%s: %s", engine, kind) << engine << kind;
        }
    }
    void editOfARowAnotherClerkChanged()
    {
        QFETCH(QString, engine);
        QFETCH(QString, kind);
        if (!OpenFresh(engine, RowDbName("clerks")))
            return;
        ScriptedPrompter prompts;
        RCata cata;
        cata.Name = QStringLiteral("文书");
        QVERIFY(CategoryGateway(*Database).AddCata(cata));
        RArchive archive = NewArchive(2);
        archive.CataId = cata.Id;
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        RLend lend;
        lend.ArcId = archive.Id;
        lend.Borrower = QStringLiteral("张三");
        QVERIFY(LendGateway(*Database).SaveLend(lend));

        QString other;
        SaveResult::Kind expected = SaveResult::Changed;
        std::function<SaveResult()> save;
        QString check;
        QString kept;
        if (kind.startsWith(QLatin1String("archive"))) {
            RArchive read;
            ArchiveGateway(*Database).LoadArchive(archive.Id, read);
            other = kind.endsWith(QLatin1String("changed"))
                        ? QStringLiteral("update archives set Name='甲' where Id=%1").arg(archive.Id)
                        : QStringLiteral("delete from archives where Id=%1").arg(archive.Id);
            expected = kind.endsWith(QLatin1String("changed")) ? SaveResult::Changed : SaveResult::Gone;
            save = [read]() mutable {
                RArchive edited = read;
                edited.Name = QStringLiteral("乙");
                return ArchiveGateway(*Database).SaveArchive(edited, &read);
            };
            check = QStringLiteral("select count(0) from archives where Name='乙'");
            kept = QStringLiteral("0");
        } else if (kind.startsWith(QLatin1String("lending"))) {
            const RLend read = lend;
            other = QStringLiteral("update lends set Borrower='甲' where Id=%1").arg(lend.Id);
            save = [read] {
                RLend edited = read;
                edited.Borrower = QStringLiteral("乙");
                return LendGateway(*Database).SaveLend(edited, &read);
            };
            check = QStringLiteral("select Borrower from lends where Id=%1").arg(lend.Id);
            kept = QStringLiteral("甲");
        } else {
            const RCata read = cata;
            other = kind.endsWith(QLatin1String("renumbered"))
                        ? QStringLiteral("update catas set Code='.9.', SlfId=9 where Id=%1").arg(cata.Id)
                        : QStringLiteral("delete from catas where Id=%1").arg(cata.Id);
            expected = kind.endsWith(QLatin1String("renumbered")) ? SaveResult::Changed : SaveResult::Gone;
            save = [read] {
                RCata edited = read;
                edited.Name = QStringLiteral("乙");
                return CategoryGateway(*Database).UpdateCata(edited, &read);
            };
            check = QStringLiteral("select count(0) from catas where Name='乙'");
            kept = QStringLiteral("0");
        }

        OtherClerk clerk(Database->ConnectionString(), {other}, 400);
        QVERIFY2(clerk.Hold(), qPrintable(clerk.Error()));
        const SaveResult result = save();
        clerk.wait();
        QCOMPARE(int(result.kind), int(expected));
        QCOMPARE(StoredText(check), kept);
    }

    // The other clerk lends the last copy and holds the archive until it commits; this
    // clerk's lending of the same copy waits and is refused.
    void lastCopyIsLentOnce_data() { TestDb::AddEngineRows(); }
    void lastCopyIsLentOnce()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("clerks")))
            return;
        RArchive archive = NewArchive(1);
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        QVERIFY(ArchiveGateway(*Database).CanLendArchive(archive.Id)); // as the form checks on opening

        QStringList other;
        if (engine == QLatin1String("postgresql"))
            other << QStringLiteral("select Id from archives where Id=%1 for update").arg(archive.Id);
        other
            << QStringLiteral("insert into lends(Id, ArcId, Borrower) values (50, %1, '甲')").arg(archive.Id);
        OtherClerk clerk(Database->ConnectionString(), other, 400);
        QVERIFY2(clerk.Hold(), qPrintable(clerk.Error()));
        RLend lend;
        lend.ArcId = archive.Id;
        lend.Borrower = QStringLiteral("乙");
        const SaveResult result = LendGateway(*Database).SaveLend(lend);
        clerk.wait();
        QCOMPARE(int(result.kind), int(SaveResult::NoCopy));
        QCOMPARE(StoredText(QStringLiteral("select count(0) from lends where ReturnDate is null")),
                 QStringLiteral("1"));

        // Returned, the copy is free again; a returned lending reopened takes it back.
        Database->ExecSql(QStringLiteral("update lends set Returndate=:Day where Id=50"),
                          {DBParam(QStringLiteral("Day"), QDateTime(QDate(2013, 3, 2), QTime(0, 0)))});
        QVERIFY(LendGateway(*Database).SaveLend(lend));
        TDataSet rows;
        Database->OpenQuery(QStringLiteral("select * from lends where Id=50"), {}, rows, true);
        rows.First();
        RLend returned;
        returned.Id = 50;
        returned.ArcId = archive.Id;
        returned.Borrower = QStringLiteral("甲");
        returned.Returndate = rows.FieldByName(QStringLiteral("Returndate"))->Value();
        RLend reopened = returned;
        reopened.Returndate = QVariant();
        QCOMPARE(int(LendGateway(*Database).SaveLend(reopened).kind), int(SaveResult::NoCopy));
    }

    // A new archive filed under a category another clerk is deleting: the save waits for the
    // delete and then refuses to file under a category that is gone.
    void noArchiveUnderACategoryBeingDeleted_data() { TestDb::AddEngineRows(); }
    void noArchiveUnderACategoryBeingDeleted()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("clerks")))
            return;
        RCata cata;
        cata.Name = QStringLiteral("文书");
        QVERIFY(CategoryGateway(*Database).AddCata(cata));
        OtherClerk clerk(Database->ConnectionString(),
                         {QStringLiteral("delete from catas where Id=%1").arg(cata.Id)}, 400);
        QVERIFY2(clerk.Hold(), qPrintable(clerk.Error()));
        RArchive archive = NewArchive(1);
        archive.CataId = cata.Id;
        const SaveResult result = ArchiveGateway(*Database).SaveArchive(archive);
        clerk.wait();
        QCOMPARE(int(result.kind), int(SaveResult::NoCategory));
        QCOMPARE(StoredText(QStringLiteral("select count(0) from archives")), QStringLiteral("0"));
    }

    // A row held past the wait: the save gives up with a Chinese sentence, writes nothing, and
    // the other clerk's change stands.
    void aRowHeldTooLongIsReportedInChinese_data() { TestDb::AddEngineRows(); }
    void aRowHeldTooLongIsReportedInChinese()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("clerks")))
            return;
        RArchive archive = NewArchive(1);
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        const RArchive read = archive;
        Database->SetLockWaitMs(300);
        int waits = 0;
        const QMetaObject::Connection told =
            QObject::connect(Database, &TDatabase::LockWaitBegins, [&waits] { ++waits; });
        const auto restore = qScopeGuard([told] {
            Database->SetLockWaitMs(8000);
            QObject::disconnect(told);
        });
        OtherClerk clerk(Database->ConnectionString(),
                         {QStringLiteral("update archives set Name='甲' where Id=%1").arg(archive.Id)}, -1);
        QVERIFY2(clerk.Hold(), qPrintable(clerk.Error()));
        QString message;
        try {
            archive.Name = QStringLiteral("乙");
            ArchiveGateway(*Database).SaveArchive(archive, &read);
        } catch (const EDatabaseError &e) {
            message = e.Message();
        }
        clerk.Release();
        clerk.wait();
        QVERIFY2(message.startsWith(engine == QLatin1String("sqlite")
                                        ? QStringLiteral("数据库正被另一个程序使用")
                                        : QStringLiteral("另一位操作员正在修改同一条记录")),
                 qPrintable(message));
        QCOMPARE(StoredText(QStringLiteral("select Name from archives")), QStringLiteral("甲"));
        QVERIFY(!Database->InTransaction());
        // On the file the program was told that the wait began (the window shows it), once.
        QCOMPARE(waits, engine == QLatin1String("sqlite") ? 1 : 0);
    }

    // After the server ended the connection (a restart), the next write and the next read
    // each open a new connection by themselves instead of failing.
    void aLostServerConnectionIsOpenedAgain()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")) ||
            !OpenFresh(QStringLiteral("postgresql"), RowDbName("clerks")))
            return;
        const QString name = QStringLiteral("terminator");
        const auto terminate = [&name] {
            const QString pid = StoredText(QStringLiteral("select pg_backend_pid()"));
            {
                QSqlDatabase db = ConnStr::AddConnection(
                    ConnStr::ToQt(Database->ConnectionString(), ConnStr::DefaultAliasFile()), name);
                QVERIFY(db.open());
                QSqlQuery query(db);
                QVERIFY(query.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            QThread::msleep(200);
        };
        terminate();
        RArchive archive = NewArchive(1);
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive)); // a transaction first
        terminate();
        archive.Name = QStringLiteral("改");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive)); // a statement of its own
        terminate();
        QCOMPARE(StoredText(QStringLiteral("select Name from archives")), QStringLiteral("改"));
    }

    // Texts are held to the sizes of the server's columns on every engine, before anything
    // is written.
    void textsLongerThanTheirColumnsAreRefused_data() { TestDb::AddEngineRows(); }
    void textsLongerThanTheirColumnsAreRefused()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("clerks")))
            return;
        RArchive archive = NewArchive(1);
        archive.Name = QString(255, QChar(0x6863));
        archive.Filepath = QStringLiteral("/") + QString(1023, u'd');
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive)); // exactly the limits
        archive.Name += QLatin1Char('x');
        try {
            ArchiveGateway(*Database).SaveArchive(archive);
            QFAIL("a name of 256 characters was stored");
        } catch (const ETextTooLong &e) {
            QCOMPARE(e.Caption(), QStringLiteral("档案名称"));
            QVERIFY2(e.Message().contains(QLatin1String("255")), qPrintable(e.Message()));
        }
        QCOMPARE(StoredText(QStringLiteral("select count(0) from archives where length(Name) > 255")),
                 QStringLiteral("0"));
        RLend lend;
        lend.ArcId = archive.Id;
        lend.Notes = QString(256, u'n');
        QVERIFY_THROWS_EXCEPTION(ETextTooLong, LendGateway(*Database).SaveLend(lend));
        RCata cata;
        cata.Name = QString(256, u'c');
        QVERIFY_THROWS_EXCEPTION(ETextTooLong, CategoryGateway(*Database).AddCata(cata));
        QCOMPARE(StoredText(QStringLiteral("select count(0) from lends")), QStringLiteral("0"));
        QCOMPARE(StoredText(QStringLiteral("select count(0) from catas")), QStringLiteral("0"));
    }
};

PZ_TEST(TClerksTest)
#include "tst_clerks.moc"
