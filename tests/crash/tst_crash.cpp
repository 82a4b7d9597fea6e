// Crash tests of the writers: each operation runs in a child process (crash_writer) that is
// killed with SIGKILL at a random moment, many times over; what it leaves must be a sound
// database holding either everything from before or everything from after the operation.
// PZARC_CRASH_ROUNDS sets the kills per operation (scripts/crash-test.sh runs many).

#include "ConnectionString.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

// A connection of its own to one SQLite file, closed with the object. Opening it rolls back
// what a killed writer left in the journal, as the program's next start would.
class RawDb
{
public:
    explicit RawDb(const QString &file) : m_name(QStringLiteral("crash-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
    }
    ~RawDb()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlQuery Run(const QString &statement, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return query;
    }
    void Begin() const { Run(QStringLiteral("begin")); }
    void Commit() const { Run(QStringLiteral("commit")); }

    QString IntegrityCheck() const
    {
        QSqlQuery query = Run(QStringLiteral("pragma integrity_check"));
        QStringList lines;
        while (query.next())
            lines << query.value(0).toString();
        return lines.join(QLatin1Char('\n'));
    }

    // Every row of every stored table, order-independent.
    QByteArray Digest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QSqlQuery tables = Run(QStringLiteral("select name from sqlite_master where type='table' and "
                                              "sql not like 'create virtual%' order by name"));
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery rows = Run(QStringLiteral("select * from \"%1\"").arg(table));
            QStringList lines;
            while (rows.next()) {
                QStringList cells;
                for (int i = 0; i < rows.record().count(); ++i) {
                    // The log's time is the clock's at the writing, different in every run.
                    if (rows.record().fieldName(i).compare(QLatin1String("Optime"), Qt::CaseInsensitive) == 0)
                        continue;
                    cells << (rows.isNull(i) ? QStringLiteral("\\N") : rows.value(i).toString());
                }
                lines << cells.join(QLatin1Char('\t'));
            }
            lines.sort();
            hash.addData(table.toUtf8() + '\n' + lines.join(QLatin1Char('\n')).toUtf8());
        }
        return hash.result().toHex();
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

QString FreshFile(const QString &name)
{
    return ConnStr::Value(ConnStr::Parse(TestDb::FreshConnectionString(QStringLiteral("sqlite"), name)),
                          QStringLiteral("Data Source"));
}

// A tree of 3,010 categories numbered the canonical way (10 top-level, 10 below each, 29
// below those), with 3,000 archives spread over them.
void FillTree(const RawDb &db)
{
    db.Begin();
    int slfId = 0;
    const auto add = [&](int parentSlfId, const QString &parentCode) {
        ++slfId;
        const QString code = parentCode + QStringLiteral("%1.").arg(slfId);
        db.Run(QStringLiteral("insert into catas (Id, Code, Name, SlfId, PrtId) values (?, ?, ?, ?, ?)"),
               {slfId + 100, code, QStringLiteral("分类 %1").arg(slfId), slfId, parentSlfId});
        return std::pair(slfId, code);
    };
    for (int a = 0; a < 10; ++a) {
        const auto [top, topCode] = add(0, QString());
        for (int b = 0; b < 10; ++b) {
            const auto [middle, middleCode] = add(top, topCode);
            for (int c = 0; c < 29; ++c)
                add(middle, middleCode);
        }
    }
    for (int i = 0; i < 3000; ++i)
        db.Run(QStringLiteral("insert into archives (Id, CataId, Code, Name, Copys) values (?, ?, ?, ?, 1)"),
               {i + 1, 101 + i % slfId, QStringLiteral("A-%1").arg(i), QStringLiteral("档案 %1").arg(i)});
    db.Commit();
}

// Rows in every table that clearing data empties; each column gets a value of its type.
void FillPersonnel(const RawDb &db)
{
    db.Begin();
    const QStringList tables = {"gz_accountemp", "certificates", "tests",       "Zpapply",   "Zpjobs",
                                "Trains",        "TrainCourses", "TrainOrgans", "contracts", "postmove",
                                "rewards",       "vacation",     "emptrials",   "empback",   "empjout",
                                "empjoin",       "photo",        "empimages",   "employee",  "department"};
    for (const QString &table : tables) {
        QSqlQuery info = db.Run(QStringLiteral("pragma table_info(\"%1\")").arg(table));
        QStringList columns, kinds;
        while (info.next()) {
            columns << info.value(1).toString();
            kinds << info.value(2).toString().toUpper();
        }
        QVERIFY2(!columns.isEmpty(), qPrintable(table));
        for (int row = 1; row <= 200; ++row) {
            QVariantList values;
            for (const QString &kind : kinds)
                values << (kind.contains(QLatin1String("INT")) ? QVariant(row)
                           : kind.contains(QLatin1String("DATE"))
                               ? QVariant(QStringLiteral("2020-01-01"))
                               : QVariant(QStringLiteral("值%1").arg(row)));
            db.Run(QStringLiteral("insert into \"%1\" (\"%2\") values (%3)")
                       .arg(table, columns.join(QLatin1String("\", \"")),
                            QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                   values);
        }
    }
    db.Commit();
}

int Rounds()
{
    const int rounds = qEnvironmentVariableIntValue("PZARC_CRASH_ROUNDS");
    return rounds > 0 ? rounds : 5;
}

QString WriterPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/crash_writer");
}

// Runs the writer to its end; answers how long it took.
qint64 RunToEnd(const QString &operation, const QString &dir)
{
    QProcess writer;
    QElapsedTimer timer;
    timer.start();
    writer.start(WriterPath(), {operation, dir});
    if (!writer.waitForFinished(120000) || writer.exitCode() != 0)
        qFatal("%s did not finish: %s", qPrintable(operation), writer.readAllStandardError().constData());
    return timer.elapsed();
}

// Starts the writer and kills it after `delay` ms (or lets it finish first).
bool RunAndKill(const QString &operation, const QString &dir, qint64 delay)
{
    QProcess writer;
    writer.start(WriterPath(), {operation, dir});
    if (!writer.waitForStarted())
        qFatal("cannot start %s", qPrintable(WriterPath()));
    if (writer.waitForFinished(int(delay)))
        return false;
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished();
    return true;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CopyOver(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    QFile::remove(to + QStringLiteral("-wal"));
    QFile::remove(to + QStringLiteral("-shm"));
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s", qPrintable(from));
}

} // namespace

class TCrashTest : public QObject
{
    Q_OBJECT
private slots:
    // The database writers: a sound file, all or nothing, however the writer ends.
    void databaseWriters_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("move and renumber 3010 categories") << QStringLiteral("renumber");
        QTest::newRow("delete a branch with archives") << QStringLiteral("delete");
        QTest::newRow("import 2000 archives") << QStringLiteral("import");
        QTest::newRow("clear all personnel data") << QStringLiteral("clear");
    }
    void databaseWriters()
    {
        QFETCH(QString, operation);
        const QString base = FreshFile(QStringLiteral("crash-") + operation);
        {
            RawDb db(base);
            if (operation == QLatin1String("clear"))
                FillPersonnel(db);
            else
                FillTree(db);
        }
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work.db"));
        const QByteArray before = RawDb(base).Digest();
        CopyOver(base, work);
        qint64 full = RunToEnd(operation, dir.path());
        const QByteArray after = RawDb(work).Digest();
        QVERIFY(after != before);

        int killed = 0;
        for (int round = 0; round < Rounds(); ++round) {
            CopyOver(base, work);
            const qint64 delay = QRandomGenerator::global()->bounded(full + 1);
            if (RunAndKill(operation, dir.path(), delay))
                ++killed;
            else
                full = delay; // a faster run than the first (warm caches): aim earlier
            RawDb db(work);
            QCOMPARE(db.IntegrityCheck(), QStringLiteral("ok"));
            const QByteArray state = db.Digest();
            QVERIFY2(state == before || state == after,
                     qPrintable(QStringLiteral("killed after %1 ms: half written").arg(delay)));
        }
        QVERIFY(killed > 0);
    }

    // A backup is written aside and renamed: the chosen name holds the earlier backup or the
    // whole new one, never a part.
    void backupFile()
    {
        const QString base = FreshFile(QStringLiteral("crash-backup"));
        {
            RawDb db(base);
            FillTree(db);
        }
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work.db"));
        const QString backup = dir.filePath(QStringLiteral("register.bak"));
        const QByteArray earlier = "an earlier backup";
        CopyOver(base, work);
        const qint64 full = RunToEnd(QStringLiteral("backup"), dir.path());
        const QByteArray complete = RawDb(backup).Digest();
        QCOMPARE(complete, RawDb(work).Digest());

        for (int round = 0; round < Rounds(); ++round) {
            QFile::remove(backup);
            QFile file(backup);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
            file.close();
            RunAndKill(QStringLiteral("backup"), dir.path(), QRandomGenerator::global()->bounded(full + 1));
            if (ReadAll(backup) == earlier)
                continue;
            RawDb db(backup);
            QCOMPARE(db.IntegrityCheck(), QStringLiteral("ok"));
            QCOMPARE(db.Digest(), complete);
        }
    }

    // The first start lays down the database, then cfg.ini, each whole or not at all; the
    // next start completes what a killed one left.
    void deliveredFiles()
    {
        QTemporaryDir probe;
        const qint64 full = RunToEnd(QStringLiteral("delivered"), probe.path());
        const QByteArray config = ReadAll(probe.filePath(QStringLiteral("cfg.ini")));
        QCOMPARE(config, Schema::DeliveredConfig());
        const QByteArray database = RawDb(probe.filePath(Schema::DefaultDatabaseFileName())).Digest();

        for (int round = 0; round < Rounds(); ++round) {
            QTemporaryDir dir;
            const QString cfg = dir.filePath(QStringLiteral("cfg.ini"));
            const QString db = dir.filePath(Schema::DefaultDatabaseFileName());
            RunAndKill(QStringLiteral("delivered"), dir.path(),
                       QRandomGenerator::global()->bounded(full + 1));
            if (QFile::exists(cfg)) {
                QCOMPARE(ReadAll(cfg), config);
                QVERIFY(QFile::exists(db));
            }
            if (QFile::exists(db)) {
                RawDb raw(db);
                QCOMPARE(raw.IntegrityCheck(), QStringLiteral("ok"));
                QCOMPARE(raw.Digest(), database);
            }
            RunToEnd(QStringLiteral("delivered"), dir.path());
            QCOMPARE(ReadAll(cfg), config);
            QCOMPARE(RawDb(db).Digest(), database);
        }
    }
};

PZ_TEST(TCrashTest)
#include "tst_crash.moc"
