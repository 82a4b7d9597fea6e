#include "Backup.h"

#include "ConnectionString.h"
#include "DataSet.h"
#include "Database.h"
#include "Exceptions.h"
#include "Paths.h"
#include "Prompts.h"
#include "QuerySets.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sqlite3.h>

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Backup {

namespace {

const QString BackupFailedText =
    QStringLiteral("备份时,复制文件失败,请检查备份路径是否正确,或者目标文件已存在.");
const QString RestoreFailedText = QStringLiteral("恢复时,复制文件失败,请检查数据文件是否正在使用.");
const QString NotABackupText = QStringLiteral("所选文件不是本系统的备份文件,或者已经损坏,数据没有恢复:");

const QString ReadStatement = QStringLiteral("select * from [backup]");
const QString WriteStatement = QStringLiteral("update [backup] set TypeId=:TypeId, BackDir=:BackDir");

QString g_pgToolDir;

ConnStr::QtSettings CurrentSettings()
{
    return ConnStr::ToQt(Database->ConnectionString(), ConnStr::DefaultAliasFile());
}

// ---- files ----

// A name beside `target` that no other writer picks; the part is renamed onto the target
// once complete, so the target never holds half a file.
QString PartName(const QString &target)
{
    return QStringLiteral("%1.part-%2")
        .arg(target)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Flushes a complete file to the disk, so that the rename that follows never publishes a
// name whose contents are still only in memory.
void SyncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void SyncDirectoryOf(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the complete part the target's name, replacing what the target held.
void Publish(const QString &part, const QString &target)
{
    SyncFile(part);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = Paths::FailureReason(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(part);
        throw EFileError(reason);
    }
    SyncDirectoryOf(target);
}

// A directory that cannot take the backup, in the words of the file system; empty when it can.
QString DirectoryProblem(const QString &target)
{
    const QFileInfo dir(QFileInfo(target).absolutePath());
    if (!dir.exists())
        return QStringLiteral("目录不存在: %1").arg(dir.absoluteFilePath());
    if (!dir.isDir())
        return QStringLiteral("不是目录: %1").arg(dir.absoluteFilePath());
    if (!dir.isWritable())
        return QStringLiteral("没有写入该目录的权限: %1").arg(dir.absoluteFilePath());
    if (QFileInfo(target).isDir())
        return QStringLiteral("已有同名的目录: %1").arg(target);
    return {};
}

// ---- SQLite ----

sqlite3 *OpenConnectionHandle()
{
    const QVariant handle = Database->Connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("数据库连接不可用."));
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    if (!db)
        throw EDatabaseError(QStringLiteral("数据库连接不可用."));
    return db;
}

QString SqliteMessage(sqlite3 *db, int rc)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

// Copies every page of `source` into `destination` in one step. Raises EDatabaseError with
// SQLite's reason.
void CopyPages(sqlite3 *destination, sqlite3 *source)
{
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        throw EDatabaseError(SqliteMessage(destination, SQLITE_ERROR));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errstr(stepped)));
    if (finished != SQLITE_OK)
        throw EDatabaseError(SqliteMessage(destination, finished));
}

// Writes a consistent copy of the open SQLite connection to `target` (owner-only), through a
// part file renamed when complete. Raises EFileError or EDatabaseError with the reason.
void CopySqliteTo(sqlite3 *source, const QString &target)
{
    if (const QString problem = DirectoryProblem(target); !problem.isEmpty())
        throw EFileError(problem);
    const QString part = PartName(target);
    auto removePart = qScopeGuard([&] { QFile::remove(part); });
    sqlite3 *copy = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(part).constData(), &copy,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto closeCopy = qScopeGuard([&] { sqlite3_close(copy); });
    if (opened != SQLITE_OK)
        throw EFileError(SqliteMessage(copy, opened));
    CopyPages(copy, source);
    closeCopy.dismiss();
    if (sqlite3_close(copy) != SQLITE_OK)
        throw EFileError(QStringLiteral("无法关闭备份文件."));
    // The register holds password digests: the copy is as private as the database.
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    Publish(part, target);
    removePart.dismiss();
}

void BackupSqlite(const QString &fileName)
{
    try {
        CopySqliteTo(OpenConnectionHandle(), fileName);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        throw Exception(BackupFailedText + QStringLiteral("\r\n") + error.Message());
    }
}

void RestoreSqlite(const QString &fileName)
{
    const QStringList problems = CheckSqliteFile(fileName);
    if (!problems.isEmpty())
        throw Exception(NotABackupText + QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n")));
    if (Database->InTransaction())
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + QStringLiteral("有未完成的事务."));

    const QString databaseFile = QFileInfo(CurrentSettings().databaseName).absoluteFilePath();
    try {
        CopySqliteTo(OpenConnectionHandle(), SafetyCopyName(databaseFile));
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("无法写入恢复前的安全副本 %1,数据没有恢复.\r\n%2")
                            .arg(SafetyCopyName(databaseFile), error.Message()));
    }

    // The connection closes so that no statement of its own holds the file; it opens again
    // whatever happens below.
    Database->SetConnected(false);
    QString failure;
    {
        sqlite3 *target = nullptr;
        sqlite3 *source = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &target, SQLITE_OPEN_READWRITE,
                                 nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(target, 5000);
            rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &source, SQLITE_OPEN_READONLY,
                                 nullptr);
            if (rc == SQLITE_OK) {
                try {
                    CopyPages(target, source);
                } catch (const Exception &error) {
                    failure = error.Message();
                }
            } else {
                failure = SqliteMessage(source, rc);
            }
        } else {
            failure = SqliteMessage(target, rc);
        }
        sqlite3_close(source);
        sqlite3_close(target);
    }
    Database->SetConnected(true);
    if (!failure.isEmpty())
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + failure);
}

// ---- PostgreSQL ----

QString PgProgram(const QString &name)
{
    if (!g_pgToolDir.isEmpty())
        return QDir(g_pgToolDir).filePath(name);
    return QStandardPaths::findExecutable(name);
}

// The connection's server, port, user and database as the tools' options, and the password
// for their environment only.
struct PgTarget
{
    QStringList Options;
    QString Database;
    QString Password;
};

PgTarget CurrentPgTarget()
{
    const ConnStr::QtSettings settings = CurrentSettings();
    PgTarget target;
    target.Options << QStringLiteral("--no-password");
    if (!settings.host.isEmpty())
        target.Options << QStringLiteral("--host=%1").arg(settings.host);
    if (settings.port > 0)
        target.Options << QStringLiteral("--port=%1").arg(settings.port);
    if (!settings.user.isEmpty())
        target.Options << QStringLiteral("--username=%1").arg(settings.user);
    target.Database = settings.databaseName;
    target.Password = settings.password;
    return target;
}

// Runs one of the tools to its end. Raises Exception with the tool's own message when it is
// missing, cannot start or fails; answers its standard output.
QByteArray RunPgTool(const QString &name, const QStringList &arguments, const QString &password)
{
    const QString program = PgProgram(name);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw Exception(QStringLiteral("找不到 PostgreSQL 的程序 %1,请安装 postgresql-client.").arg(name));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw Exception(QStringLiteral("无法启动 %1: %2").arg(program, process.errorString()));
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(QStringLiteral("%1 执行失败(退出代码 %2):\r\n%3")
                            .arg(name)
                            .arg(process.exitCode())
                            .arg(errors.isEmpty() ? process.errorString() : errors));
    return process.readAllStandardOutput();
}

void BackupPostgres(const QString &fileName)
{
    if (const QString problem = DirectoryProblem(fileName); !problem.isEmpty())
        throw Exception(BackupFailedText + QStringLiteral("\r\n") + problem);
    const PgTarget target = CurrentPgTarget();
    const QString part = PartName(fileName);
    auto removePart = qScopeGuard([&] { QFile::remove(part); });
    RunPgTool(QStringLiteral("pg_dump"),
              target.Options + QStringList{QStringLiteral("--format=custom"),
                                           QStringLiteral("--file=%1").arg(part), target.Database},
              target.Password);
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    try {
        Publish(part, fileName);
    } catch (const Exception &error) {
        throw Exception(BackupFailedText + QStringLiteral("\r\n") + error.Message());
    }
    removePart.dismiss();
}

// A dump's table of contents must hold the program's own tables.
void CheckPgDump(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw Exception(NotABackupText + QStringLiteral("\r\n") +
                        QStringLiteral("文件不存在: %1").arg(fileName));
    QByteArray contents;
    try {
        contents = RunPgTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), fileName}, {});
    } catch (const Exception &error) {
        throw Exception(NotABackupText + QStringLiteral("\r\n") + error.Message());
    }
    QStringList missing;
    const QString listing = QString::fromUtf8(contents);
    for (const QString &table : Schema::OwnTableNames()) {
        const QRegularExpression entry(QStringLiteral("\\bTABLE \\S+ %1 ").arg(table.toLower()));
        if (!listing.contains(entry))
            missing << table;
    }
    if (!missing.isEmpty())
        throw Exception(NotABackupText + QStringLiteral("\r\n") +
                        QStringLiteral("缺少本系统的数据表: %1").arg(missing.join(QStringLiteral(", "))));
}

void RestorePostgres(const QString &fileName)
{
    CheckPgDump(fileName);
    if (Database->InTransaction())
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + QStringLiteral("有未完成的事务."));
    const PgTarget target = CurrentPgTarget();
    // Closed so that none of the connection's own statements holds a table the restore drops.
    Database->SetConnected(false);
    auto reopen = qScopeGuard([] { Database->SetConnected(true); });
    RunPgTool(QStringLiteral("pg_restore"),
              target.Options + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                           QStringLiteral("--single-transaction"),
                                           QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"),
                                           QStringLiteral("--no-privileges"),
                                           QStringLiteral("--dbname=%1").arg(target.Database), fileName},
              target.Password);
}

// ---- SQL Server ----

QString CurrentServerDatabase()
{
    QSqlQuery query(Database->Connection());
    if (!query.exec(QStringLiteral("select db_name()")) || !query.next())
        throw EDatabaseError(query.lastError().text());
    return query.value(0).toString();
}

// ---- checks ----

// What SQLite's integrity check says of a connection, empty when "ok". A file that is not a
// database fails the check's statement itself.
QStringList IntegrityProblems(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("pragma integrity_check")))
        return {QStringLiteral("不是数据库文件: %1").arg(query.lastError().databaseText())};
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    if (found == QStringList{QStringLiteral("ok")})
        return {};
    return {QStringLiteral("数据库已损坏: %1").arg(found.mid(0, 5).join(QStringLiteral("; ")))};
}

QStringList TableProblems(const QSqlDatabase &db)
{
    const QStringList missing = Schema::MissingTables(db);
    if (missing.isEmpty())
        return {};
    return {QStringLiteral("缺少本系统的数据表: %1").arg(missing.join(QStringLiteral(", ")))};
}

} // namespace

QStringList PlanCaptions()
{
    return {QStringLiteral("不备份"), QStringLiteral("每次系统退出时备份"), QStringLiteral("每周星期一备份"),
            QStringLiteral("每月一号备份")};
}

Settings ReadSettings()
{
    Settings settings;
    TRecordSet rows;
    if (rows.Open(ReadStatement) > 0) {
        TDataSet *data = rows.DataSet();
        data->First();
        settings.Plan = data->FieldByName(QStringLiteral("TypeId"))->AsInteger() & 0xFF;
        settings.BackDir = data->FieldByName(QStringLiteral("BackDir"))->AsString();
    }
    return settings;
}

void WriteSettings(int plan, const QString &typedDir)
{
    Database->ExecSql(WriteStatement, {DBParam(QStringLiteral("TypeId"), plan & 0xFF),
                                       DBParam(QStringLiteral("BackDir"), StoredDir(typedDir))});
}

QString StoredDir(const QString &typed)
{
    // An empty box stays empty: with a separator it would name the root of the file system,
    // where no backup belongs; empty means the data directory.
    if (typed.isEmpty())
        return typed;
    if (typed.endsWith(QLatin1Char('/')) || typed.endsWith(QLatin1Char('\\')))
        return typed;
    return typed + QLatin1Char('/');
}

bool PlanDue(int plan, const QDate &day)
{
    switch (plan & 0xFF) {
    case PlanEveryExit:
        return true;
    case PlanMondays:
        return day.dayOfWeek() == Qt::Monday;
    case PlanFirstOfMonth:
        return day.day() == 1;
    default:
        return false;
    }
}

QString ResolveDir(const QString &dir)
{
    QString path = dir;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return QDir(Paths::DataDir()).absolutePath() + QLatin1Char('/');
    const QString absolute = QDir(Paths::DataDir()).absoluteFilePath(path);
    return absolute.endsWith(QLatin1Char('/')) ? absolute : absolute + QLatin1Char('/');
}

QString PlanFileName(const QString &backDir, const QDate &day)
{
    return QStringLiteral("%1bak%2.bak").arg(ResolveDir(backDir), day.toString(QStringLiteral("yyyyMMdd")));
}

QString SafetyCopyName(const QString &databaseFile)
{
    return databaseFile + QStringLiteral(".before-restore");
}

void SetPgToolDir(const QString &dir)
{
    g_pgToolDir = dir;
}

void BackupDatabase(const QString &fileName)
{
    Database->EnsureOpen();
    switch (Database->Engine()) {
    case SqlEngine::SQLite:
        BackupSqlite(fileName);
        break;
    case SqlEngine::PostgreSQL:
        BackupPostgres(fileName);
        break;
    case SqlEngine::SqlServer:
        Database->Execute(QStringLiteral("backup database %1 to disk='%2' WITH FORMAT")
                              .arg(CurrentServerDatabase(), fileName));
        break;
    }
}

void RestoreDatabase(const QString &fileName)
{
    Database->EnsureOpen();
    switch (Database->Engine()) {
    case SqlEngine::SQLite:
        RestoreSqlite(fileName);
        break;
    case SqlEngine::PostgreSQL:
        RestorePostgres(fileName);
        break;
    case SqlEngine::SqlServer: {
        const QString name = CurrentServerDatabase();
        Database->Execute(QStringLiteral("use Master"));
        // The program's own database is current again also when the server refuses.
        auto back = qScopeGuard([&] { Database->Execute(QStringLiteral("use %1").arg(name)); });
        Database->Execute(QStringLiteral("restore database %1 from disk='%2'").arg(name, fileName));
        break;
    }
    }
}

void BackupByPlan(const QDate &today)
{
    try {
        const Settings settings = ReadSettings();
        if (!PlanDue(settings.Plan, today))
            return;
        BackupDatabase(PlanFileName(settings.BackDir, today));
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        ShowInfo(error.Message());
    }
}

QStringList CheckSqliteFile(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return {QStringLiteral("文件不存在: %1").arg(fileName)};
    static int counter = 0;
    const QString name = QStringLiteral("pzarc-check-%1").arg(++counter);
    QStringList problems;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            problems << db.lastError().text();
        } else {
            problems = IntegrityProblems(db);
            // The tables are read only from a file that is a database at all.
            if (problems.isEmpty())
                problems = TableProblems(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return problems;
}

QStringList CheckOpenDatabase()
{
    Database->EnsureOpen();
    const QSqlDatabase db = Database->Connection();
    QStringList problems;
    if (Database->Engine() == SqlEngine::SQLite)
        problems = IntegrityProblems(db);
    return problems + TableProblems(db);
}

} // namespace Backup
