// Backup and restore on real engines: the settings row, the plan, round trips through real
// backup files (SQLite's backup API, pg_dump and pg_restore), and refusals that leave the
// register untouched.

#include "AdminTest.h"
#include "Backup.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

int ArchiveCount()
{
    return AdminTest::Count(QStringLiteral("archives"));
}

void AddArchives(int first, int count)
{
    for (int id = first; id < first + count; ++id)
        Database->ExecSql(QStringLiteral("insert into archives(Id, Name, Code) values(:Id, :Name, :Code)"),
                          {DBParam(QStringLiteral("Id"), id),
                           DBParam(QStringLiteral("Name"), QStringLiteral("档案%1").arg(id)),
                           DBParam(QStringLiteral("Code"), QStringLiteral("A-%1").arg(id))});
}

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString FailureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Exception &error) {
        return error.Message();
    }
    return {};
}

} // namespace

class TBackupTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;
    std::optional<QTemporaryDir> m_dir;

    bool OpenFresh(const QString &engine)
    {
        const QString name = QStringLiteral("admin_") + QString::fromLatin1(QTest::currentTestFunction()) +
                             QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        return TestDb::OpenFresh(engine, name);
    }

private slots:
    void initTestCase() { m_modules.emplace(ModulesFixture::With::DataOnly); }
    void cleanupTestCase() { m_modules.reset(); }
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        Backup::SetPgToolDir({});
    }
    void cleanup()
    {
        Database->SetConnected(false);
        m_dir.reset();
    }

    void storedDir_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("without separator") << "/srv/backup"
                                           << "/srv/backup/";
        QTest::newRow("with separator") << "/srv/backup/"
                                        << "/srv/backup/";
        QTest::newRow("an older row's separator") << "D:\\backup\\"
                                                  << "D:\\backup\\";
        // Not the root of the file system: an empty directory means the data directory.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("Chinese and blanks") << "/srv/档案 备份"
                                            << "/srv/档案 备份/";
    }
    // The directory is stored as typed with its separator; the row reads back as written.
    void storedDir()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(Backup::StoredDir(typed), stored);
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        Backup::WriteSettings(Backup::PlanMondays, typed);
        const Backup::Settings settings = Backup::ReadSettings();
        QCOMPARE(settings.Plan, int(Backup::PlanMondays));
        QCOMPARE(settings.BackDir, stored);
    }

    void plan_data()
    {
        QTest::addColumn<int>("plan");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("due");
        const QDate monday(2026, 12, 7), tuesday(2026, 12, 8), first(2026, 12, 1), second(2026, 12, 2);
        QTest::newRow("never") << 0 << monday << false;
        QTest::newRow("every exit") << 1 << tuesday << true;
        QTest::newRow("Monday on a Monday") << 2 << monday << true;
        QTest::newRow("Monday on a Tuesday") << 2 << tuesday << false;
        QTest::newRow("first on the first") << 3 << first << true;
        QTest::newRow("first on the second") << 3 << second << false;
        QTest::newRow("unknown plan") << 7 << monday << false;
        QTest::newRow("only the low byte counts") << 256 + 1 << tuesday << true;
    }
    void plan()
    {
        QFETCH(int, plan);
        QFETCH(QDate, day);
        QFETCH(bool, due);
        QCOMPARE(Backup::PlanDue(plan, day), due);
    }

    // The plan's file: directory, "bak", the date, ".bak"; an older row's "\" is a separator.
    void planFileName()
    {
        const QDate day(2026, 3, 1);
        QCOMPARE(Backup::PlanFileName(QStringLiteral("/srv/b/"), day),
                 QStringLiteral("/srv/b/bak20260301.bak"));
        QCOMPARE(Backup::PlanFileName(QStringLiteral("/srv/b\\"), day),
                 QStringLiteral("/srv/b/bak20260301.bak"));
    }

    void roundTrip_data() { TestDb::AddEngineRows(); }
    // A backup holds the register as it was; a restore brings exactly that back, and on the
    // local file a safety copy of what was replaced stays beside the database.
    void roundTrip()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine))
            return;
        AddArchives(1, 25);
        const QString file = m_dir->filePath(QStringLiteral("档案 备份.bak"));
        Backup::BackupDatabase(file);
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(FilesIn(m_dir->path()), QStringList{QStringLiteral("档案 备份.bak")});
        QCOMPARE(QFile::permissions(file) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        Database->ExecSql(QStringLiteral("delete from archives where Id > 5"));
        AddArchives(100, 3);
        QCOMPARE(ArchiveCount(), 8);

        Backup::RestoreDatabase(file);
        QVERIFY(Database->Connected());
        QCOMPARE(ArchiveCount(), 25);
        // The restored register takes writes.
        AddArchives(200, 1);
        QCOMPARE(ArchiveCount(), 26);

        if (engine == QLatin1String("sqlite")) {
            const QString databaseFile = Database->DataSource();
            const QString safety = Backup::SafetyCopyName(databaseFile);
            QVERIFY2(QFileInfo::exists(safety), qPrintable(safety));
            QCOMPARE(Backup::CheckSqliteFile(safety), QStringList());
        }
        QCOMPARE(Backup::CheckOpenDatabase(), QStringList());
    }

    // A backup replaces an older file of the same name (two plan backups on one day).
    void backupReplaces()
    {
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        const QString file = m_dir->filePath(QStringLiteral("same.bak"));
        AddArchives(1, 2);
        Backup::BackupDatabase(file);
        AddArchives(10, 3);
        Backup::BackupDatabase(file);
        Database->ExecSql(QStringLiteral("delete from archives"));
        Backup::RestoreDatabase(file);
        QCOMPARE(ArchiveCount(), 5);
    }

    void backupRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("directory missing") << "missing/x.bak";
        QTest::newRow("directory read-only") << "locked/x.bak";
        QTest::newRow("a directory of that name") << "taken";
    }
    // A backup that cannot be written says so with the failure text and writes nothing.
    void backupRefused()
    {
        QFETCH(QString, target);
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        QDir(m_dir->path()).mkdir(QStringLiteral("locked"));
        QDir(m_dir->path()).mkdir(QStringLiteral("taken"));
        QFile::setPermissions(m_dir->filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner);
        if (target.startsWith(QLatin1String("locked")) &&
            QFileInfo(m_dir->filePath(QStringLiteral("locked"))).isWritable())
            QSKIP("running as a user that writes anywhere");
        const QString message = FailureOf([&] { Backup::BackupDatabase(m_dir->filePath(target)); });
        QVERIFY2(message.startsWith(
                     QStringLiteral("备份时,复制文件失败,请检查备份路径是否正确,或者目标文件已存在.")),
                 qPrintable(message));
        QCOMPARE(FilesIn(m_dir->path()), QStringList());
        QCOMPARE(FilesIn(m_dir->filePath(QStringLiteral("locked"))), QStringList());
        QFile::setPermissions(m_dir->filePath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void restoreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("text file") << "text";
        QTest::newRow("damaged backup") << "damaged";
        QTest::newRow("another program's database") << "foreign";
        QTest::newRow("empty file") << "empty";
    }
    // A file that is not a sound backup of this register is refused before anything changes:
    // no safety copy, the same rows, the connection open.
    void restoreRefused()
    {
        QFETCH(QString, kind);
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        AddArchives(1, 400);
        const QString file = m_dir->filePath(QStringLiteral("in.bak"));
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                text.write("这不是备份文件\n");
        } else if (kind == QLatin1String("damaged")) {
            Backup::BackupDatabase(file);
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            // Overwrite pages past the header: the file still opens, its b-trees are broken.
            const qint64 size = damaged.size();
            QVERIFY(size > 8192);
            for (qint64 at = 4096; at < size; at += 4096) {
                damaged.seek(at + 100);
                damaged.write(QByteArray(300, '\x5a'));
            }
        } else if (kind == QLatin1String("foreign")) {
            {
                QSqlDatabase other =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                other.setDatabaseName(file);
                QVERIFY(other.open());
                QSqlQuery(other).exec(
                    QStringLiteral("create table notes(id integer primary key, body text)"));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        }
        const QString databaseFile = Database->DataSource();
        const QString message = FailureOf([&] { Backup::RestoreDatabase(file); });
        QVERIFY2(message.startsWith(QStringLiteral("所选文件不是本系统的备份文件")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(Backup::SafetyCopyName(databaseFile)));
        QVERIFY(Database->Connected());
        QCOMPARE(ArchiveCount(), 400);
    }

    // The plan runs at exit when it is due, into the stored directory; a failure is shown
    // and goes no further.
    void backupByPlan()
    {
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        ScriptedPrompter prompts;
        const QDate tuesday(2026, 12, 8);
        Backup::WriteSettings(Backup::PlanMondays, m_dir->path());
        Backup::BackupByPlan(tuesday);
        QCOMPARE(FilesIn(m_dir->path()), QStringList());

        Backup::WriteSettings(Backup::PlanEveryExit, m_dir->path());
        Backup::BackupByPlan(tuesday);
        QCOMPARE(FilesIn(m_dir->path()), QStringList{QStringLiteral("bak20261208.bak")});
        QCOMPARE(prompts.Texts(), QStringList());

        Backup::WriteSettings(Backup::PlanEveryExit, m_dir->filePath(QStringLiteral("gone")));
        Backup::BackupByPlan(tuesday);
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(prompts.LastText().contains(QStringLiteral("备份时,复制文件失败")));
    }

    void postgresTools_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("restore of a file that is no dump") << "notadump";
        QTest::newRow("programs missing") << "missing";
    }
    // The PostgreSQL tools' failures come back as messages; the register stays as it was.
    void postgresTools()
    {
        QFETCH(QString, case_);
        if (!OpenFresh(QStringLiteral("postgresql")))
            return;
        AddArchives(1, 4);
        const QString file = m_dir->filePath(QStringLiteral("x.bak"));
        QString message;
        if (case_ == QLatin1String("notadump")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("PGDMP? no.\n");
            text.close();
            message = FailureOf([&] { Backup::RestoreDatabase(file); });
            QVERIFY2(message.startsWith(QStringLiteral("所选文件不是本系统的备份文件")), qPrintable(message));
        } else {
            Backup::SetPgToolDir(m_dir->filePath(QStringLiteral("nowhere")));
            message = FailureOf([&] { Backup::BackupDatabase(file); });
            QVERIFY2(message.contains(QStringLiteral("找不到 PostgreSQL 的程序 pg_dump")),
                     qPrintable(message));
            QVERIFY(!QFileInfo::exists(file));
        }
        QVERIFY(Database->Connected());
        QCOMPARE(ArchiveCount(), 4);
    }
};

PZ_TEST(TBackupTest)
#include "tst_backup.moc"
