// Backup and restore on real engines: the settings row, the plan, round trips through real
// backup files (SQLite's backup API, pg_dump and pg_restore), and refusals that leave the
// register untouched.

#include "AdminTest.h"
#include "Backup.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "QuerySets.h"
#include "RegisterCopy.h"
#include "Schema.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

namespace {

// Row count of archives as the database itself reports it; the tests compare it before and after a
// backup or restore to see which rows survived.
int ArchiveCount()
{
    return AdminTest::Count(QStringLiteral("archives"));
}

// Inserts archives with ids first to first+count-1, each with a name and code built from its id;
// AddArchives(100, 3) adds ids 100, 101 and 102. The callers start each later batch at a higher id
// (100, 200) so that no batch repeats an id already present.
void AddArchives(int first, int count)
{
    for (int id = first; id < first + count; ++id)
        TestRows::Archive(id)
            .Name(QStringLiteral("档案%1").arg(id))
            .Code(QStringLiteral("A-%1").arg(id))
            .Insert();
}

// Plain files only, hidden ones included and subdirectories left out, sorted by name so two lists
// compare equal whatever order the files were made in; used to prove that no stray file, such as a
// partial backup or an extra safety copy, was left.
QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs body and returns the Message of an Exception it throws, or an empty string when it returns
// normally, so a test can assert on the refusal text; exceptions of other types are not caught
// here.
QString FailureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Exception &error) {
        return error.Message();
    }
    return {};
}

// Runs statements on the open register, failing the test on the first refusal.
bool Run(const QStringList &statements)
{
    // Each statement gets its own query on the register's connection; the first one that fails is
    // logged with its error and ends the loop, so later statements never run and earlier ones stay
    // applied.
    for (const QString &statement : statements) {
        QSqlQuery query(Database->Connection());
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
    }
    return true;
}

// Each result row becomes its values joined by '|', so a single count reads back as {"0"}; a
// statement that fails yields one 'failed: ' entry instead of an empty list, which makes any
// comparison against expected rows fail and show the error.
QStringList Rows(const QString &statement)
{
    QStringList rows;
    QSqlQuery query(Database->Connection());
    if (!query.exec(statement))
        return {QStringLiteral("failed: ") + query.lastError().text()};
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// What the open register is: on SQLite the file's bytes; on a server every row's checksum and
// every object of its schema.
QStringList Fingerprint()
{
    // A SQLite register is one file, so a SHA-256 of all its bytes catches any change, including
    // changes in page layout that no query would show.
    if (Database->Engine() == SqlEngine::SQLite) {
        QFile file(Database->DataSource());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable")};
        return {QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())};
    }
    // A server has no file to hash, so the print joins each table's row count and checksum with
    // the schema's relations, columns, user triggers and rules; every list is ordered, so two
    // prints of the same state match line for line.
    QStringList print;
    for (const RegisterCopy::TableSum &sum : RegisterCopy::OpenDatabaseChecksums())
        print << QStringLiteral("%1 %2 %3").arg(sum.Table).arg(sum.Rows).arg(sum.Checksum);
    print << Rows(QStringLiteral("select c.relname, c.relkind from pg_class c join pg_namespace n on n.oid = "
                                 "c.relnamespace where n.nspname = current_schema() order by 1"))
          << Rows(QStringLiteral(
                 "select table_name, column_name, data_type, is_nullable from "
                 "information_schema.columns where table_schema = current_schema() order by 1, 2"))
          << Rows(QStringLiteral("select tgname from pg_trigger where not tgisinternal order by 1"))
          << Rows(QStringLiteral(
                 "select rulename from pg_rules where schemaname = current_schema() order by 1"));
    return print;
}

} // namespace

// Each test function opens its own register and gets a new temporary directory; init and cleanup
// reset the Backup module's tool directory and lock time-out so values set by one test do not
// carry into the next.
class TBackupTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
    // Created anew by init and destroyed by cleanup, which removes every backup and safety copy a
    // test wrote under it.
    std::optional<QTemporaryDir> m_dir;

    // The backup directory of the open register, stored in its settings row.
    QString BackupDir()
    {
        // Creates the directory and records it in the open register's settings with no plan, so a
        // restore has a place for its safety copy; the settings live in the register, so this must
        // run after the register is opened.
        const QString dir = m_dir->filePath(QStringLiteral("backups"));
        QDir().mkpath(dir);
        Backup::WriteSettings(Backup::PlanNever, dir);
        return dir;
    }

    // Named after the test function plus a hash of the data tag, so each data row of each test
    // gets its own fresh register rather than one left over from another row.
    bool OpenFresh(const QString &engine)
    {
        const QString name = QStringLiteral("admin_") + QString::fromLatin1(QTest::currentTestFunction()) +
                             QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        return TestDb::OpenFresh(engine, name);
    }

private slots:
    // The empty tool directory and the 10000 ms lock time-out undo what postgresTools and
    // lockedRegister set.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        Backup::SetPgToolDir({});
        Backup::SetLockTimeout(10000);
    }
    void cleanup()
    {
        // Disconnects before the temporary directory and everything in it are removed.
        Database->SetConnected(false);
        m_dir.reset();
    }

    void storedDir_data()
    {
        // A trailing separator is added only when missing; a backslash ending counts as a
        // separator already, and an empty entry stays empty rather than becoming '/'.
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
        // StoredDir is checked on its own first, then through WriteSettings and ReadSettings, so
        // the settings row must hold the normalised directory and give it back together with the
        // plan.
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
        // The days are chosen for their weekday and their day of the month: a Monday, a Tuesday,
        // the first and the second of a month.
        const QDate monday(2026, 12, 7), tuesday(2026, 12, 8), first(2026, 12, 1), second(2026, 12, 2);
        // Plans 0 to 3 are never, every exit, Mondays and the first of the month; 7 matches none
        // of them and is never due.
        QTest::newRow("never") << 0 << monday << false;
        QTest::newRow("every exit") << 1 << tuesday << true;
        QTest::newRow("Monday on a Monday") << 2 << monday << true;
        QTest::newRow("Monday on a Tuesday") << 2 << tuesday << false;
        QTest::newRow("first on the first") << 3 << first << true;
        QTest::newRow("first on the second") << 3 << second << false;
        QTest::newRow("unknown plan") << 7 << monday << false;
        // Only the low byte of the plan is compared: 256 + 1 = 257 has low byte 1, so it behaves
        // as every exit and is due on a Tuesday.
        QTest::newRow("only the low byte counts") << 256 + 1 << tuesday << true;
    }
    void plan()
    {
        QFETCH(int, plan);
        QFETCH(QDate, day);
        QFETCH(bool, due);
        // PlanDue takes the plan and the day and says whether a backup is due; no register is
        // needed for this check.
        QCOMPARE(Backup::PlanDue(plan, day), due);
    }

    // The plan's file: directory, "bak", the date, ".bak"; an older row's "\" is a separator.
    void planFileName()
    {
        // The expected name is the directory, 'bak', the day's year, month and day as eight
        // digits, then '.bak'; a trailing backslash is replaced by '/', so both directory forms
        // give the same path.
        const QDate day(2026, 3, 1);
        QCOMPARE(Backup::PlanFileName(QStringLiteral("/srv/b/"), day),
                 QStringLiteral("/srv/b/bak20260301.bak"));
        QCOMPARE(Backup::PlanFileName(QStringLiteral("/srv/b\\"), day),
                 QStringLiteral("/srv/b/bak20260301.bak"));
    }

    // One data row per engine from TestDb; roundTrip returns without failing when OpenFresh cannot
    // open that engine.
    void roundTrip_data() { TestDb::AddEngineRows(); }
    // A backup holds the register as it was; a restore brings exactly that back and keeps what
    // it replaced as a dated safety copy in the backup directory, one per restore.
    void roundTrip()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine))
            return;
        // The backup directory is stored before the backup is made, so the restore below has a
        // place for its safety copy.
        const QString backups = BackupDir();
        AddArchives(1, 25);
        // A file name with Chinese characters and a blank checks that such paths survive the
        // backup unchanged.
        const QString file = m_dir->filePath(QStringLiteral("档案 备份.bak"));
        Backup::BackupDatabase(file);
        QVERIFY(QFileInfo(file).size() > 0);
        // The backup leaves exactly the named file beside it, with no temporary files, and the
        // file is not readable by group or others.
        QCOMPARE(FilesIn(m_dir->path()), QStringList{QStringLiteral("档案 备份.bak")});
        QCOMPARE(QFile::permissions(file) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        // Trace: 25 archives are backed up; deleting ids above 5 leaves 5, three more make 8, so a
        // correct restore shows up as 8 going back to 25.
        Database->ExecSql(QStringLiteral("delete from archives where Id > 5"));
        AddArchives(100, 3);
        QCOMPARE(ArchiveCount(), 8);

        // RestoreDatabase returns the path of the safety copy it wrote of the register it
        // replaced.
        const QString safety = Backup::RestoreDatabase(file);
        QVERIFY(Database->Connected());
        QCOMPARE(ArchiveCount(), 25);
        // The restored register takes writes.
        AddArchives(200, 1);
        QCOMPARE(ArchiveCount(), 26);
        // CheckOpenDatabase gives an empty list when the open register has the expected shape.
        QCOMPARE(Backup::CheckOpenDatabase(), QStringList());

        // The safety copy sits directly in the stored backup directory and is named after the
        // moment of the restore; the optional numeric suffix lets two restores within the same
        // second keep separate files.
        QCOMPARE(QFileInfo(safety).absolutePath(), QFileInfo(backups).absoluteFilePath());
        QVERIFY2(QFileInfo(safety).fileName().contains(
                     QRegularExpression(QStringLiteral("^before-restore-\\d{8}-\\d{6}(-\\d+)?\\.bak$"))),
                 qPrintable(safety));
        QCOMPARE(QFile::permissions(safety) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // On SQLite the safety copy is also checked as a sound register file.
        if (engine == QLatin1String("sqlite"))
            QCOMPARE(Backup::CheckSqliteFile(safety), QStringList());

        // The safety copy is a backup: restoring it brings back the 8 archives, and this
        // restore's own safety copy does not replace the first.
        const QString second = Backup::RestoreDatabase(safety);
        // The safety copy held the 8-row state, so restoring it brings back 8 archives; it also
        // writes a new safety copy of the 26-row state under another name, so the directory holds
        // two files.
        QCOMPARE(ArchiveCount(), 8);
        QVERIFY(second != safety);
        QCOMPARE(FilesIn(backups).size(), 2);
        QVERIFY(QFileInfo::exists(safety) && QFileInfo::exists(second));
    }

    // A backup replaces an older file of the same name (two plan backups on one day).
    void backupReplaces()
    {
        // Trace: 2 archives are backed up, 3 more are added and the same name is backed up again;
        // after all rows are deleted and the file restored, 5 archives prove the second backup
        // replaced the first.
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
        // Three ways the target cannot be written: its directory does not exist, its directory has
        // no write permission, or the path is itself an existing directory.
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
        // 'locked' keeps only read and search permission for its owner, so no file can be created
        // in it.
        QFile::setPermissions(m_dir->filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner);
        // When the current user can write into 'locked' anyway, the read-only case cannot be
        // tested and is skipped.
        if (target.startsWith(QLatin1String("locked")) &&
            QFileInfo(m_dir->filePath(QStringLiteral("locked"))).isWritable())
            QSKIP("running as a user that writes anywhere");
        // Every target must give the same message prefix for a failed copy.
        const QString message = FailureOf([&] { Backup::BackupDatabase(m_dir->filePath(target)); });
        QVERIFY2(message.startsWith(
                     QStringLiteral("备份时,复制文件失败,请检查备份路径是否正确,或者目标文件已存在.")),
                 qPrintable(message));
        // Nothing is left in the temporary directory or in 'locked'; FilesIn skips directories, so
        // 'locked' and 'taken' themselves do not count.
        QCOMPARE(FilesIn(m_dir->path()), QStringList());
        QCOMPARE(FilesIn(m_dir->filePath(QStringLiteral("locked"))), QStringList());
        // Write permission is given back so the temporary directory can be removed with its
        // contents.
        QFile::setPermissions(m_dir->filePath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void restoreRefused_data()
    {
        // Missing, plain text, a damaged backup, a valid SQLite file of another program, and a
        // zero-byte file.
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
        // 400 archives give a count that would change if any row were lost or replaced.
        AddArchives(1, 400);
        const QString file = m_dir->filePath(QStringLiteral("in.bak"));
        // 'empty' opens the file for writing and writes nothing, leaving zero bytes; 'missing'
        // creates no file at all.
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                text.write("这不是备份文件\n");
        } else if (kind == QLatin1String("damaged")) {
            // A real backup is damaged by writing 300 bytes of 0x5a at offset 100 of every
            // 4096-byte block after the first, at 4196, 8292 and so on, so the first block with
            // the file header stays intact.
            Backup::BackupDatabase(file);
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            // Overwrite pages past the header: the file still opens, its b-trees are broken.
            const qint64 size = damaged.size();
            // More than 8192 bytes makes sure at least one whole block past the header is
            // overwritten.
            QVERIFY(size > 8192);
            for (qint64 at = 4096; at < size; at += 4096) {
                damaged.seek(at + 100);
                damaged.write(QByteArray(300, '\x5a'));
            }
        } else if (kind == QLatin1String("foreign")) {
            {
                // A separately named connection writes a valid SQLite file holding an unrelated
                // table; the inner scope ends the QSqlDatabase handle before removeDatabase, which
                // Qt requires for the connection to be released.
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
        // The backup directory is stored only after the file is prepared, so any safety copy a
        // restore wrote would show up as the directory's only file.
        const QString backups = BackupDir();
        const QString message = FailureOf([&] { Backup::RestoreDatabase(file); });
        // Every kind, even a missing file, must give the same refusal prefix.
        QVERIFY2(message.startsWith(QStringLiteral("所选文件不是本系统的备份文件")), qPrintable(message));
        QCOMPARE(FilesIn(backups), QStringList());
        QVERIFY(Database->Connected());
        QCOMPARE(ArchiveCount(), 400);
    }

    void hostileBackup_data()
    {
        // Each row gives the engine, statements that alter a source register before its backup, a
        // file treatment ('truncated', 'sparse', 'live', or empty for none) and the text the
        // refusal must contain.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        const QString sqlite = QStringLiteral("sqlite"), pg = QStringLiteral("postgresql");
        // The cases shared by both engines are added once per engine with an engine tag, so data
        // tags stay unique; the truncated case has an empty reason, so only its refusal prefix is
        // checked.
        for (const QString &engine : {sqlite, pg}) {
            const QString tag =
                engine == sqlite ? QStringLiteral("SQLite: ") : QStringLiteral("PostgreSQL: ");
            // newRow hands back a reference to the row QTest keeps; the lambda returns its address
            // so that each *row(...) streams into that same row.
            auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(tag + QLatin1String(name)));
            };
            *row("missing column") << engine
                                   << QStringList{QStringLiteral("alter table archives drop column Notes")}
                                   << QString() << QStringLiteral("数据表 archives 缺少字段 notes");
            *row("operator without Rights")
                << engine << QStringList{QStringLiteral("alter table operator drop column Rights")}
                << QString() << QStringLiteral("数据表 operator 缺少字段 rights");
            *row("extra column") << engine
                                 << QStringList{QStringLiteral("alter table archives add column Secret text")}
                                 << QString() << QStringLiteral("多出本系统不使用的字段 secret");
            *row("extra table") << engine << QStringList{QStringLiteral("create table notes(id int)")}
                                << QString() << QStringLiteral("多出本系统不使用的数据表 notes");
            *row("column of another kind")
                << engine
                << QStringList{QStringLiteral("alter table lends drop column Notes"),
                               QStringLiteral("alter table lends add column Notes integer")}
                << QString() << QStringLiteral("字段 lends.notes 的类型");
            *row("view in place of archives")
                << engine
                << QStringList{QStringLiteral("drop table archives%1")
                                   .arg(engine == pg ? QStringLiteral(" cascade") : QString()),
                               QStringLiteral("create view archives as select * from catas")}
                << QString() << QStringLiteral("视图 archives");
            *row("unique index") << engine
                                 << QStringList{QStringLiteral(
                                        "create unique index ix_name on archives(Name)")}
                                 << QString() << QStringLiteral("索引 ix_name");
            *row("truncated file") << engine << QStringList() << QStringLiteral("truncated") << QString();
        }
        // The SQLite trigger is a single statement; the PostgreSQL one below needs its function
        // created first, and the reason names the trigger in both.
        QTest::newRow("SQLite: trigger")
            << sqlite
            << QStringList{QStringLiteral(
                   "create trigger wipe after insert on archives begin update operator set "
                   "Password=''; delete from lends; end")}
            << QString() << QStringLiteral("触发器 wipe");
        // 'sparse' grows the backup by 1 << 30 bytes of zeros after its end, and the refusal must
        // name the file size.
        QTest::newRow("SQLite: stretched with a hole (sparse)")
            << sqlite << QStringList() << QStringLiteral("sparse") << QStringLiteral("文件大小");
        // 'live' aims backup and restore at the open register file itself, under its own path and
        // under other names.
        QTest::newRow("SQLite: the live register itself")
            << sqlite << QStringList() << QStringLiteral("live") << QStringLiteral("正在使用的数据库文件");
        QTest::newRow("PostgreSQL: trigger with its function")
            << pg
            << QStringList{QStringLiteral(
                               "create function wipe() returns trigger language plpgsql as $$ begin "
                               "update operator set password = ''; delete from lends; return new; end "
                               "$$"),
                           QStringLiteral("create trigger wipe after insert on archives for each row execute "
                                          "function wipe()")}
            << QString() << QStringLiteral("触发器 wipe");
        // A function, a rule and a sequence are PostgreSQL objects the register does not use; the
        // refusal names each by its kind and name.
        QTest::newRow("PostgreSQL: function")
            << pg
            << QStringList{QStringLiteral("create function evil() returns int language sql as 'select 1'")}
            << QString() << QStringLiteral("函数 evil");
        QTest::newRow("PostgreSQL: rule")
            << pg << QStringList{QStringLiteral("create rule quiet as on insert to lends do instead nothing")}
            << QString() << QStringLiteral("规则 quiet");
        QTest::newRow("PostgreSQL: sequence default")
            << pg
            << QStringList{QStringLiteral("create sequence ids"),
                           QStringLiteral("alter table lends alter column Id set default nextval('ids')")}
            << QString() << QStringLiteral("序列 ids");
    }
    // A backup of another shape than the register's (made here from an altered register), or a
    // damaged one, is refused with the difference named; the register stays exactly as it was
    // (its bytes, or every row and schema object on the server), and no safety copy is written
    // or removed.
    void hostileBackup()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, change);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        // Returns without failing when the row's engine is not available.
        if (!TestDb::RequireEngine(engine))
            return;
        const QString backup = m_dir->filePath(QStringLiteral("hostile.bak"));
        // Except for 'live', the backup comes from a separate source register carrying the change,
        // so the file has the wrong shape while the register restored over never had it.
        if (file != QLatin1String("live")) {
            ScriptedPrompter prompts;
            QVERIFY(Database->Open(
                TestDb::FreshConnectionString(engine, QStringLiteral("admin_hostile_source"))));
            AddArchives(1, 30);
            QVERIFY(Run(change));
            Backup::BackupDatabase(backup);
            QFile bytes(backup);
            QVERIFY(bytes.open(QIODevice::ReadWrite));
            if (file == QLatin1String("truncated"))
                QVERIFY(bytes.resize(bytes.size() - qMin<qint64>(4096, bytes.size() / 2)));
            if (file == QLatin1String("sparse"))
                QVERIFY(bytes.resize(bytes.size() + (qint64(1) << 30)));
        }
        // The register under test is a fresh one with 12 archives; every check below refers to it,
        // not to the 30-row source.
        QVERIFY(OpenFresh(engine));
        AddArchives(1, 12);
        const QString backups = BackupDir();
        // An older safety copy is planted, a copy of the register file on SQLite or of the backup
        // on a server, so the test can see that a refused restore neither removes nor adds one.
        const QString earlier = QDir(backups).filePath(QStringLiteral("before-restore-20260101-080000.bak"));
        QFile::copy(Database->Engine() == SqlEngine::SQLite ? Database->DataSource() : backup, earlier);
        const QStringList kept = FilesIn(backups);
        // Taken after the planting, so this is the state every refused call must leave exactly as
        // it is.
        const QStringList before = Fingerprint();

        QString message;
        if (file == QLatin1String("live")) {
            const QString live = Database->DataSource();
            const QString hardLink = m_dir->filePath(QStringLiteral("hard.bak"));
            const QString symbolic = m_dir->filePath(QStringLiteral("soft.bak"));
            // A hard link and a symbolic link give the live register two more names besides its
            // own path.
            QVERIFY(::link(QFile::encodeName(live).constData(), QFile::encodeName(hardLink).constData()) ==
                    0);
            QVERIFY(QFile::link(live, symbolic));
            // The register's path, both links and its journal name are each refused as a backup
            // target with the same reason, and the register must be unchanged after every attempt.
            for (const QString &target : {live, hardLink, symbolic, live + QStringLiteral("-journal")}) {
                message = FailureOf([&] { Backup::BackupDatabase(target); });
                QVERIFY2(message.startsWith(QStringLiteral("备份时,复制文件失败")) &&
                             message.contains(reason),
                         qPrintable(target + QLatin1Char(' ') + message));
                QCOMPARE(Fingerprint(), before);
            }
            // Aiming a backup at the journal name must not leave a journal file behind.
            QVERIFY(!QFileInfo::exists(live + QStringLiteral("-journal")));
            // The hard link is then offered as a restore source, which must be refused for being
            // the file in use.
            message = FailureOf([&] { Backup::RestoreDatabase(hardLink); });
        } else {
            message = FailureOf([&] { Backup::RestoreDatabase(backup); });
        }
        QVERIFY2(message.startsWith(QStringLiteral("所选文件不是本系统的备份文件")), qPrintable(message));
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY(Database->Connected());
        QCOMPARE(Fingerprint(), before);
        // The planted safety copy is still the only file in the backup directory.
        QCOMPARE(FilesIn(backups), kept);
        QCOMPARE(ArchiveCount(), 12);
    }

    // One data row per engine; olderRegister returns without failing when the engine cannot be
    // opened.
    void olderRegister_data() { TestDb::AddEngineRows(); }
    // A register of an earlier version, without the keyword index, the operation log and the
    // document digests (and on the server with 32-bit document sizes), is restored and brought
    // up to date as a connection does.
    void olderRegister()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine))
            return;
        AddArchives(1, 40);
        // Dropping tables, indexes and columns added by later versions turns the fresh register
        // into an earlier one; the indexes on archives are dropped before its columns.
        QVERIFY(Run({QStringLiteral("drop table oplog"), QStringLiteral("drop table docfixity"),
                     QStringLiteral("drop table destroybatch"), QStringLiteral("drop table destroyitem"),
                     QStringLiteral("drop index ix_archives_retention"),
                     QStringLiteral("drop index ix_archives_keepuntil"),
                     QStringLiteral("alter table archives drop column KeepUntil"),
                     QStringLiteral("alter table archives drop column Retention"),
                     QStringLiteral("alter table archives drop column DestroyId"),
                     QStringLiteral("alter table catas drop column CodeRule"),
                     QStringLiteral("alter table Company drop column FondsNo")}));
        // On SQLite the keyword index is its own table and user_version 0 marks the file as
        // unversioned; on the server the keyword index is an ordinary index and Filebyte goes back
        // to a 32-bit integer.
        if (engine == QLatin1String("sqlite"))
            QVERIFY(
                Run({QStringLiteral("drop table archives_fts"), QStringLiteral("pragma user_version = 0")}));
        else
            QVERIFY(Run({QStringLiteral("drop index ix_archives_keyword"),
                         QStringLiteral("alter table archives alter column Filebyte type integer")}));
        const QString file = m_dir->filePath(QStringLiteral("older.bak"));
        Backup::BackupDatabase(file);

        QVERIFY(OpenFresh(engine));
        BackupDir();
        // The restore upgrades the older file; FinishKeywordIndex then completes the keyword index
        // before it is checked.
        Backup::RestoreDatabase(file);
        Database->FinishKeywordIndex();
        QCOMPARE(ArchiveCount(), 40);
        // The restored register's log tells of the restore (on the server a backup without a log
        // leaves the one the database had).
        QCOMPARE(Rows(QStringLiteral("select Action from oplog order by Id")).last(),
                 QStringLiteral("恢复数据"));
        // The tables and columns added during the upgrade exist but are empty, so each of these
        // counts must come to 0.
        QCOMPARE(Rows(QStringLiteral("select count(*) from docfixity")), QStringList{QStringLiteral("0")});
        QCOMPARE(Rows(QStringLiteral(
                     "select count(Retention) + count(DestroyId) + count(KeepUntil) from archives")),
                 QStringList{QStringLiteral("0")});
        // The cross join has Company rows times destroybatch rows, so count(*) is 0 only when
        // destroybatch is empty, and the query only runs if FondsNo exists again.
        QCOMPARE(Rows(QStringLiteral("select count(FondsNo) + count(*) from Company, destroybatch")),
                 QStringList{QStringLiteral("0")});
        // The appraisal list's indexes are laid down again.
        QCOMPARE(
            Rows(engine == QLatin1String("sqlite")
                     ? QStringLiteral("select name from sqlite_master where name in "
                                      "('ix_archives_retention', 'ix_archives_keepuntil') order by name")
                     : QStringLiteral(
                           "select indexname from pg_indexes where tablename = 'archives' and indexname "
                           "in ('ix_archives_retention', 'ix_archives_keepuntil') order by indexname")),
            (QStringList{QStringLiteral("ix_archives_keepuntil"), QStringLiteral("ix_archives_retention")}));
        if (engine == QLatin1String("sqlite")) {
            QVERIFY(Database->KeywordIndexReady());
        } else {
            // On the server the keyword index is laid down again and Filebyte is widened to
            // bigint.
            QCOMPARE(Rows(QStringLiteral("select indexname from pg_indexes where tablename = 'archives' and "
                                         "indexname = 'ix_archives_keyword'")),
                     QStringList{QStringLiteral("ix_archives_keyword")});
            QCOMPARE(
                Rows(QStringLiteral("select data_type from information_schema.columns where table_schema = "
                                    "current_schema() and table_name = 'archives' and column_name = "
                                    "'filebyte'")),
                QStringList{QStringLiteral("bigint")});
        }
        // The upgraded register must match the current shape exactly.
        QCOMPARE(Backup::CheckOpenDatabase(), QStringList());
    }

    // A register whose keyword index an earlier version made (keeping each row's count of
    // tokens) passes the check as it is; restored, it gets the index as made now.
    void earlierKeywordIndex()
    {
        if (!OpenFresh(QStringLiteral("sqlite")))
            return;
        AddArchives(1, 40);
        // Replaces the current keyword table with the earlier layout, fills it with the 'rebuild'
        // command, and marks the file as version 4.
        QStringList earlier{QStringLiteral("drop table archives_fts")};
        earlier << Schema::EarlierKeywordIndexTables()
                << QStringLiteral("insert into archives_fts(archives_fts) values('rebuild')")
                << QStringLiteral("pragma user_version = 4");
        QVERIFY(Run(earlier));
        // archives_fts_docsize exists only in the earlier layout, so it marks which layout the
        // file holds.
        QCOMPARE(
            Rows(QStringLiteral("select count(*) from sqlite_master where name = 'archives_fts_docsize'")),
            QStringList{QStringLiteral("1")});
        // The earlier layout passes the check before any backup is made.
        QCOMPARE(Backup::CheckOpenDatabase(), QStringList());
        const QString file = m_dir->filePath(QStringLiteral("earlier-index.bak"));
        Backup::BackupDatabase(file);

        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        BackupDir();
        Backup::RestoreDatabase(file);
        Database->FinishKeywordIndex();
        QVERIFY(Database->KeywordIndexReady());
        QCOMPARE(ArchiveCount(), 40);
        // After the restore the marker table is gone and the version reads 5, so the index was
        // made again rather than carried over.
        QCOMPARE(
            Rows(QStringLiteral("select count(*) from sqlite_master where name = 'archives_fts_docsize'")),
            QStringList{QStringLiteral("0")});
        QCOMPARE(Rows(QStringLiteral("pragma user_version")), QStringList{QStringLiteral("5")});
        QCOMPARE(Backup::CheckOpenDatabase(), QStringList());
    }

    void lockedRegister_data() { TestDb::AddEngineRows(); }
    // Another session reading the register holds the restore off; past the lock time-out the
    // restore gives up with a message and changes nothing.
    void lockedRegister()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine))
            return;
        AddArchives(1, 10);
        const QString backups = BackupDir();
        const QString file = m_dir->filePath(QStringLiteral("good.bak"));
        Backup::BackupDatabase(file);
        AddArchives(100, 5);
        const QStringList before = Fingerprint();

        const QString other = QStringLiteral("admin-locker");
        {
            // A second connection cloned from the register's settings opens a session of its own.
            QSqlDatabase reader = QSqlDatabase::cloneDatabase(Database->Connection(), other);
            QVERIFY(reader.open());
            QSqlQuery hold(reader);
            // An open transaction that has read lends holds a read lock that the restore has to
            // wait for; next() makes sure the read has actually run.
            QVERIFY(hold.exec(QStringLiteral("begin")));
            QVERIFY(hold.exec(QStringLiteral("select count(*) from lends")) && hold.next());
            // With a 1000 ms time-out the restore gives up after one second, and its message
            // reports that same second.
            Backup::SetLockTimeout(1000);
            const QString message = FailureOf([&] { Backup::RestoreDatabase(file); });
            QVERIFY2(message.contains(QStringLiteral("等待数据库锁超过 1 秒")), qPrintable(message));
            // Rolling back, dropping the query and closing the reader all come before
            // removeDatabase, which needs the connection out of use.
            hold.exec(QStringLiteral("rollback"));
            hold = QSqlQuery();
            reader.close();
        }
        QSqlDatabase::removeDatabase(other);
        QVERIFY(Database->Connected());
        QCOMPARE(Fingerprint(), before);
        // No safety copy is written when the restore gives up.
        QCOMPARE(FilesIn(backups), QStringList());
    }

    // The plan runs at exit when it is due, into the stored directory; a failure is shown
    // and goes no further.
    void backupByPlan()
    {
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        ScriptedPrompter prompts;
        const QDate tuesday(2026, 12, 8);
        // A Mondays plan is not due on a Tuesday, so no file appears.
        Backup::WriteSettings(Backup::PlanMondays, m_dir->path());
        Backup::BackupByPlan(tuesday);
        QCOMPARE(FilesIn(m_dir->path()), QStringList());

        Backup::WriteSettings(Backup::PlanEveryExit, m_dir->path());
        // Every exit is due on any day; the file gets PlanFileName's name in the stored directory,
        // and success shows no prompt.
        Backup::BackupByPlan(tuesday);
        QCOMPARE(FilesIn(m_dir->path()), QStringList{QStringLiteral("bak20261208.bak")});
        QCOMPARE(prompts.Texts(), QStringList());

        // A stored directory that does not exist makes the backup fail; BackupByPlan does not
        // throw but shows exactly one prompt with the failure text.
        Backup::WriteSettings(Backup::PlanEveryExit, m_dir->filePath(QStringLiteral("gone")));
        Backup::BackupByPlan(tuesday);
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(prompts.LastText().contains(QStringLiteral("备份时,复制文件失败")));
    }

    void postgresTools_data()
    {
        // 'notadump' restores a plain text file; 'missing' points the tool directory where no
        // programs are.
        QTest::addColumn<QString>("case_");
        QTest::newRow("restore of a file that is no dump") << "notadump";
        QTest::newRow("programs missing") << "missing";
    }
    // The PostgreSQL tools' failures come back as messages; the register stays as it was.
    void postgresTools()
    {
        QFETCH(QString, case_);
        // Runs only on PostgreSQL and returns without failing when it is unavailable.
        if (!OpenFresh(QStringLiteral("postgresql")))
            return;
        AddArchives(1, 4);
        const QString file = m_dir->filePath(QStringLiteral("x.bak"));
        QString message;
        if (case_ == QLatin1String("notadump")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            // A short text file is offered as a dump; the restore must refuse it with the usual
            // prefix.
            text.write("PGDMP? no.\n");
            text.close();
            message = FailureOf([&] { Backup::RestoreDatabase(file); });
            QVERIFY2(message.startsWith(QStringLiteral("所选文件不是本系统的备份文件")), qPrintable(message));
        } else {
            // A tool directory that does not exist leaves pg_dump unfound; the backup must fail
            // before it creates the target file.
            Backup::SetPgToolDir(m_dir->filePath(QStringLiteral("nowhere")));
            message = FailureOf([&] { Backup::BackupDatabase(file); });
            QVERIFY2(message.contains(QStringLiteral("找不到 PostgreSQL 的程序 pg_dump")),
                     qPrintable(message));
            QVERIFY(!QFileInfo::exists(file));
        }
        QVERIFY(Database->Connected());
        // In both cases the register keeps its 4 archives and its connection.
        QCOMPARE(ArchiveCount(), 4);
    }
};

PZ_TEST(TBackupTest)
#include "tst_backup.moc"
