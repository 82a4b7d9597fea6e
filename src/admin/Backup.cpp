#include "Backup.h"

#include "ConnectionString.h"
#include "DataSet.h"
#include "Database.h"
#include "Exceptions.h"
#include "OperationLog.h"
#include "Paths.h"
#include "Prompts.h"
#include "QuerySets.h"
#include "Schema.h"
#include "SchemaCheck.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <functional>
#include <optional>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Backup {

namespace {

const QString BackupFailedText =
    QStringLiteral("备份时,复制文件失败,请检查备份路径是否正确,或者目标文件已存在.");
const QString RestoreFailedText = QStringLiteral("恢复时,复制文件失败,请检查数据文件是否正在使用.");
const QString NotABackupText = QStringLiteral("所选文件不是本系统的备份文件,或者已经损坏,数据没有恢复:");

const QString ReadStatement = QStringLiteral("select * from [backup]");
const QString WriteStatement = QStringLiteral("update [backup] set TypeId=:TypeId, BackDir=:BackDir");

// Parts of backups and safety copies being written, and the copy of a backup a restore checks
// and then reads its pages from.
const QString BackupPartMark = QStringLiteral(".backup-part-");
const QString RestorePartMark = QStringLiteral(".restore-part-");

QString g_pgToolDir;
int g_lockTimeoutMs = 10000;

ConnStr::QtSettings CurrentSettings()
{
    return ConnStr::ToQt(Database->ConnectionString(), ConnStr::DefaultAliasFile());
}

QString SystemReason()
{
    return Paths::FailureReason(QString::fromLocal8Bit(std::strerror(errno)));
}

QString LockTimeoutText()
{
    return QStringLiteral(
               "恢复时等待数据库锁超过 %1 秒: 其他用户或程序正在使用数据库,数据没有恢复,请稍后再试.")
        .arg(qMax(1, g_lockTimeoutMs / 1000));
}

// ---- files ----

// The register file of the open connection, or empty when the register is on a server.
QString LiveDatabaseFile()
{
    if (Database->Engine() != SqlEngine::SQLite)
        return {};
    return QFileInfo(CurrentSettings().databaseName).absoluteFilePath();
}

// Whether two names reach the same file: the same name, a hard link, a symbolic link.
bool SameFile(const QString &a, const QString &b)
{
    struct stat first
    {
    }, second{};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether `target` names the live register or one of SQLite's files beside it (a backup
// written as its journal would be taken for a hot journal and rolled into the register).
bool IsLiveRegister(const QString &target, const QString &databaseFile)
{
    if (databaseFile.isEmpty())
        return false;
    const QFileInfo info(target);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString liveDir = QFileInfo(QFileInfo(databaseFile).absolutePath()).canonicalFilePath();
    const QString liveName = QFileInfo(databaseFile).fileName();
    const QString name = info.fileName();
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!dir.isEmpty() && dir == liveDir && name == liveName + suffix)
            return true;
        if (SameFile(target, databaseFile + suffix))
            return true;
    }
    return false;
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

// A file being written beside its final name: owner-only from its first byte (it holds
// password digests), and locked for as long as this process writes it, so that a later
// backup can tell the part of a killed one (unlocked) from one another process is writing.
// Removed unless published.
class PartFile
{
public:
    PartFile(const QString &target, const QString &mark)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_path = QStringLiteral("%1%2%3")
                         .arg(target, mark)
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            const QByteArray name = QFile::encodeName(m_path);
            m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd < 0) {
                if (errno == EEXIST)
                    continue;
                throw EFileError(SystemReason());
            }
            // A backup removing stale parts may have taken the name between the creation and
            // the lock; then the name is no longer this file.
            struct stat opened
            {
            }, named{};
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd, &opened) == 0 &&
                ::stat(name.constData(), &named) == 0 && opened.st_ino == named.st_ino &&
                opened.st_dev == named.st_dev) {
                ::fchmod(m_fd, 0600);
                return;
            }
            ::close(m_fd);
            m_fd = -1;
        }
        throw EFileError(QStringLiteral("无法在 %1 中创建临时文件").arg(QFileInfo(target).absolutePath()));
    }
    ~PartFile()
    {
        if (!m_published) {
            ::unlink(QFile::encodeName(m_path).constData());
            ::unlink(QFile::encodeName(m_path + QStringLiteral("-journal")).constData());
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    const QString &Path() const { return m_path; }
    int Descriptor() const { return m_fd; }

    // Gives the complete part the target's name. `replace`: over an existing file (a backup
    // written again); otherwise an existing name is refused (false) and nothing changes.
    bool Publish(const QString &target, bool replace)
    {
        ::fsync(m_fd);
        const QByteArray from = QFile::encodeName(m_path);
        const QByteArray to = QFile::encodeName(target);
        if (replace) {
            if (std::rename(from.constData(), to.constData()) != 0)
                throw EFileError(SystemReason());
        } else {
            if (::link(from.constData(), to.constData()) != 0) {
                if (errno == EEXIST)
                    return false;
                throw EFileError(SystemReason());
            }
            ::unlink(from.constData());
        }
        m_published = true;
        SyncDirectoryOf(target);
        return true;
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_published = false;
};

// Removes the parts that killed backups and restores left in `dir`: those nobody holds
// locked, with the journal SQLite may have left beside them.
void RemoveStaleParts(const QString &dir)
{
    static const QRegularExpression partName(
        QStringLiteral("(\\.backup-part-|\\.restore-part-)[0-9a-f]{8}(-journal)?$"));
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = partName.match(name);
        if (!match.hasMatch())
            continue;
        const QString path = QDir(dir).filePath(name);
        if (!match.captured(2).isEmpty()) {
            // A journal whose part is gone belongs to nobody.
            if (!QFileInfo::exists(path.chopped(8)))
                QFile::remove(path);
            continue;
        }
        const QByteArray encoded = QFile::encodeName(path);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened
        {
        }, named{};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::getuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(encoded.constData(), &named) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
            ::unlink(encoded.constData());
            ::unlink(QFile::encodeName(path + QStringLiteral("-journal")).constData());
        }
        ::close(fd);
    }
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

// The directory the backups are kept in: the stored backup directory (the data directory
// when none is stored).
QString BackupDirectory()
{
    QString stored;
    try {
        stored = ReadSettings().BackDir;
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &) {
    }
    return ResolveDir(stored);
}

// A dated name for the safety copy of a restore, not yet taken in `dir`.
QString FreeSafetyCopyName(const QString &dir, int attempt)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString name = attempt == 0
                             ? QStringLiteral("before-restore-%1.bak").arg(stamp)
                             : QStringLiteral("before-restore-%1-%2.bak").arg(stamp).arg(attempt + 1);
    return QDir(dir).filePath(name);
}

// Writes a part with `write` and gives it a dated safety-copy name in the backup directory,
// never over an existing file. Answers the name.
QString WriteSafetyCopy(const std::function<void(PartFile &)> &write)
{
    const QString dir = BackupDirectory();
    try {
        if (const QString problem = DirectoryProblem(QDir(dir).filePath(QStringLiteral("x")));
            !problem.isEmpty())
            throw EFileError(problem);
        RemoveStaleParts(dir);
        PartFile part(QDir(dir).filePath(QStringLiteral("before-restore")), BackupPartMark);
        write(part);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = FreeSafetyCopyName(dir, attempt);
            if (part.Publish(name, false))
                return name;
        }
        throw EFileError(QStringLiteral("没有可用的文件名"));
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        throw Exception(
            QStringLiteral("无法在 %1 中写入恢复前的安全副本,数据没有恢复.\r\n%2").arg(dir, error.Message()));
    }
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

// Copies every page of `source` into `destination` in one step. Answers SQLite's result code;
// `message` says why when it is not SQLITE_OK.
int CopyPages(sqlite3 *destination, sqlite3 *source, QString &message)
{
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup) {
        message = SqliteMessage(destination, SQLITE_ERROR);
        return sqlite3_errcode(destination);
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) {
        message = QString::fromUtf8(sqlite3_errstr(stepped));
        return stepped;
    }
    if (finished != SQLITE_OK) {
        message = SqliteMessage(destination, finished);
        return finished;
    }
    return SQLITE_OK;
}

// Writes a consistent copy of the open SQLite connection into the part.
void CopySqliteInto(sqlite3 *source, PartFile &part)
{
    sqlite3 *copy = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(part.Path()).constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    auto closeCopy = qScopeGuard([&] { sqlite3_close(copy); });
    if (opened != SQLITE_OK)
        throw EFileError(SqliteMessage(copy, opened));
    QString message;
    if (CopyPages(copy, source, message) != SQLITE_OK)
        throw EDatabaseError(message);
    closeCopy.dismiss();
    if (sqlite3_close(copy) != SQLITE_OK)
        throw EFileError(QStringLiteral("无法关闭备份文件."));
}

void BackupSqlite(const QString &fileName)
{
    try {
        if (const QString problem = DirectoryProblem(fileName); !problem.isEmpty())
            throw EFileError(problem);
        if (IsLiveRegister(fileName, LiveDatabaseFile()))
            throw EFileError(
                QStringLiteral("目标就是正在使用的数据库文件 %1,备份不能写在它上面.").arg(fileName));
        RemoveStaleParts(QFileInfo(fileName).absolutePath());
        PartFile part(fileName, BackupPartMark);
        CopySqliteInto(OpenConnectionHandle(), part);
        part.Publish(fileName, true);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        throw Exception(BackupFailedText + QStringLiteral("\r\n") + error.Message());
    }
}

quint32 BigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// A file whose size is not its header's page size times its page count is a damaged or
// altered file (truncated, or stretched with a hole); it is refused before SQLite reads it.
QString SqliteSizeProblem(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile())
        return QStringLiteral("文件不存在: %1").arg(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件: %1").arg(Paths::FailureReason(file.errorString()));
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("不是数据库文件");
    quint32 pageSize = BigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 changeCounter = BigEndian(header, 24, 4);
    const quint32 pages = BigEndian(header, 28, 4);
    const quint32 validFor = BigEndian(header, 92, 4);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || pages == 0 || validFor != changeCounter)
        return QStringLiteral("文件头已损坏,无法确定数据库的大小");
    const qint64 expected = qint64(pageSize) * pages;
    if (file.size() != expected)
        return QStringLiteral("文件大小 %1 字节与文件头记载的 %2 页 × %3 字节 = %4 字节不符")
            .arg(file.size())
            .arg(pages)
            .arg(pageSize)
            .arg(expected);
    return {};
}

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

// The checks of a SQLite file, each problem named after the check that found it: the file's
// size, SQLite's integrity check, the shape, and (on a file opened for writing) the keyword
// index's own check. Empty when the file is a sound register.
QStringList SqliteFileProblems(const QString &fileName, bool writable)
{
    if (const QString problem = SqliteSizeProblem(fileName); !problem.isEmpty())
        return {problem};
    const ConnStr::OwnedConnection connection(QStringLiteral("pzarc-check"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.Name());
    db.setDatabaseName(fileName);
    if (!writable)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return {db.lastError().text()};
    QStringList problems = IntegrityProblems(db);
    // The shape is read only from a file that is a database at all.
    if (problems.isEmpty())
        problems = Schema::SqliteDifferences(db);
    if (problems.isEmpty() && writable)
        problems = Schema::SqliteKeywordIndexProblems(db);
    return problems;
}

// Copies the backup's bytes into the part, owner-only, without SQLite reading them.
void CopyBytes(const QString &fileName, PartFile &part)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(Paths::FailureReason(in.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            throw EFileError(Paths::FailureReason(in.errorString()));
        if (got == 0)
            break;
        qint64 done = 0;
        while (done < got) {
            const ssize_t written = ::write(part.Descriptor(), buffer.constData() + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw EFileError(SystemReason());
            done += written;
        }
    }
}

QString RestoreSqlite(const QString &fileName)
{
    if (Database->InTransaction())
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + QStringLiteral("有未完成的事务."));
    const QString databaseFile = LiveDatabaseFile();
    if (SameFile(fileName, databaseFile))
        throw Exception(NotABackupText + QStringLiteral("\r\n") +
                        QStringLiteral("所选文件就是正在使用的数据库文件."));
    if (const QString problem = SqliteSizeProblem(fileName); !problem.isEmpty())
        throw Exception(NotABackupText + QStringLiteral("\r\n") + problem);

    // The backup is checked, and its pages later read, from a private copy: what was checked
    // is what comes back, however the chosen file changes meanwhile.
    RemoveStaleParts(QFileInfo(databaseFile).absolutePath());
    std::optional<PartFile> staging;
    try {
        staging.emplace(databaseFile, RestorePartMark);
        CopyBytes(fileName, *staging);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + error.Message());
    }
    if (const QStringList problems = SqliteFileProblems(staging->Path(), true); !problems.isEmpty())
        throw Exception(NotABackupText + QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n")));

    sqlite3 *live = OpenConnectionHandle();
    const QString safety = WriteSafetyCopy([live](PartFile &part) { CopySqliteInto(live, part); });

    // The connection closes so that no statement of its own holds the file; it opens again
    // whatever happens below, and with it the keyword index is laid down when the backup
    // lacks it.
    Database->SetConnected(false);
    QString failure;
    int rc = SQLITE_OK;
    {
        sqlite3 *target = nullptr;
        sqlite3 *source = nullptr;
        rc = sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &target, SQLITE_OPEN_READWRITE,
                             nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(target, g_lockTimeoutMs);
            rc = sqlite3_open_v2(QFile::encodeName(staging->Path()).constData(), &source,
                                 SQLITE_OPEN_READONLY, nullptr);
            if (rc == SQLITE_OK)
                rc = CopyPages(target, source, failure);
            else
                failure = SqliteMessage(source, rc);
        } else {
            failure = SqliteMessage(target, rc);
        }
        sqlite3_close(source);
        sqlite3_close(target);
    }
    Database->SetConnected(true);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        // Nothing was replaced: the copy of the unchanged register would only mislead.
        QFile::remove(safety);
        throw Exception(LockTimeoutText());
    }
    if (!failure.isEmpty())
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + failure +
                        QStringLiteral("\r\n恢复前的数据库保存在 %1").arg(safety));
    return safety;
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

struct PgRun
{
    QString Password;
    // The session's name on the server (application_name), for the lock watch.
    QString SessionName;
    // Each line of the tool's standard output, as it comes.
    std::function<void(const QByteArray &line)> OnLine;
    // Called every moment while the tool runs.
    std::function<void()> OnTick;
};

// Runs one of the tools to its end. Raises Exception with the tool's own message when it is
// missing, cannot start or fails; answers its standard output unless the lines were taken.
QByteArray RunPgTool(const QString &name, const QStringList &arguments, const PgRun &run = {})
{
    const QString program = PgProgram(name);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw Exception(QStringLiteral("找不到 PostgreSQL 的程序 %1,请安装 postgresql-client.").arg(name));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!run.Password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), run.Password);
    if (!run.SessionName.isEmpty())
        environment.insert(QStringLiteral("PGAPPNAME"), run.SessionName);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw Exception(QStringLiteral("无法启动 %1: %2").arg(program, process.errorString()));
    process.closeWriteChannel();
    QByteArray output;
    auto takeLines = [&](bool all) {
        if (!run.OnLine)
            return;
        while (process.canReadLine()) {
            QByteArray line = process.readLine();
            line.chop(line.endsWith('\n') ? 1 : 0);
            run.OnLine(line);
        }
        if (all && process.bytesAvailable() > 0)
            run.OnLine(process.readAll());
    };
    while (!process.waitForFinished(100)) {
        if (process.state() != QProcess::Running)
            break;
        takeLines(false);
        if (run.OnTick)
            run.OnTick();
    }
    takeLines(true);
    if (!run.OnLine)
        output = process.readAllStandardOutput();
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(QStringLiteral("%1 执行失败(退出代码 %2):\r\n%3")
                            .arg(name)
                            .arg(process.exitCode())
                            .arg(errors.isEmpty() ? process.errorString() : errors));
    return output;
}

// pg_dump of the register into a part, waiting at most the lock time-out for a table.
void DumpPostgres(const PgTarget &target, PartFile &part)
{
    RunPgTool(QStringLiteral("pg_dump"),
              target.Options + QStringList{QStringLiteral("--format=custom"),
                                           QStringLiteral("--lock-wait-timeout=%1").arg(g_lockTimeoutMs),
                                           QStringLiteral("--file=%1").arg(part.Path()), target.Database},
              {target.Password, {}, {}, {}});
}

void BackupPostgres(const QString &fileName)
{
    try {
        if (const QString problem = DirectoryProblem(fileName); !problem.isEmpty())
            throw EFileError(problem);
        RemoveStaleParts(QFileInfo(fileName).absolutePath());
        PartFile part(fileName, BackupPartMark);
        DumpPostgres(CurrentPgTarget(), part);
        part.Publish(fileName, true);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        throw Exception(BackupFailedText + QStringLiteral("\r\n") + error.Message());
    }
}

QString CurrentSchema()
{
    QSqlQuery query(Database->Connection());
    if (!query.exec(QStringLiteral("select current_schema()")) || !query.next() || query.value(0).isNull())
        return QStringLiteral("public");
    return query.value(0).toString();
}

// The options the restore runs pg_restore with; the check reads the script of the same
// options, so that what is checked is what runs.
const QStringList PgRestoreOptions = {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                      QStringLiteral("--no-owner"), QStringLiteral("--no-privileges")};

// Every statement the restore would run must be one of the program's own register.
void CheckPgDump(const QString &fileName, const QString &schema)
{
    if (!QFileInfo(fileName).isFile())
        throw Exception(NotABackupText + QStringLiteral("\r\n") +
                        QStringLiteral("文件不存在: %1").arg(fileName));
    Schema::PgScriptCheck check(schema);
    try {
        RunPgTool(QStringLiteral("pg_restore"),
                  PgRestoreOptions + QStringList{QStringLiteral("--file=-"), fileName},
                  {{}, {}, [&check](const QByteArray &line) { check.Line(line); }, {}});
    } catch (const Exception &error) {
        throw Exception(NotABackupText + QStringLiteral("\r\n") + error.Message());
    }
    if (const QStringList differences = check.Finish(); !differences.isEmpty())
        throw Exception(NotABackupText + QStringLiteral("\r\n") + differences.join(QStringLiteral("\r\n")));
}

// Watches the restore's session on a connection of its own and cancels its statement once it
// has waited for a lock longer than the time-out: the restore runs in one transaction, which
// is then rolled back whole. (pg_restore sets lock_timeout to 0 for its session itself.)
class LockWatch
{
public:
    explicit LockWatch(const QString &sessionName)
        : m_sessionName(sessionName), m_connection(QStringLiteral("pzarc-lockwatch"))
    {
        QSqlDatabase db = ConnStr::AddConnection(CurrentSettings(), m_connection.Name());
        db.open();
    }

    void Tick()
    {
        QSqlDatabase db = m_connection.Db();
        if (!db.isOpen())
            return;
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "select pg_cancel_backend(pid) from pg_stat_activity where application_name = ? and "
            "wait_event_type = 'Lock' and clock_timestamp() - query_start > ? * interval '1 millisecond'"));
        query.addBindValue(m_sessionName);
        query.addBindValue(g_lockTimeoutMs);
        if (query.exec() && query.next())
            m_timedOut = true;
    }
    bool TimedOut() const { return m_timedOut; }

private:
    QString m_sessionName;
    ConnStr::OwnedConnection m_connection;
    bool m_timedOut = false;
};

QString RestorePostgres(const QString &fileName)
{
    if (Database->InTransaction())
        throw Exception(RestoreFailedText + QStringLiteral("\r\n") + QStringLiteral("有未完成的事务."));
    CheckPgDump(fileName, CurrentSchema());
    const PgTarget target = CurrentPgTarget();
    const QString safety = WriteSafetyCopy([&target](PartFile &part) { DumpPostgres(target, part); });

    // Closed so that none of the connection's own statements holds a table the restore drops;
    // opened again after it, which widens and indexes an older register as any connection does.
    Database->SetConnected(false);
    auto reopen = qScopeGuard([] { Database->SetConnected(true); });
    const QString sessionName = QStringLiteral("pzarc-restore-") + QUuid::createUuid().toString(QUuid::Id128);
    LockWatch watch(sessionName);
    try {
        RunPgTool(QStringLiteral("pg_restore"),
                  target.Options + PgRestoreOptions +
                      QStringList{QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                  QStringLiteral("--dbname=%1").arg(target.Database), fileName},
                  {target.Password, sessionName, {}, [&watch] { watch.Tick(); }});
    } catch (const Exception &error) {
        if (watch.TimedOut()) {
            QFile::remove(safety);
            throw Exception(LockTimeoutText());
        }
        throw Exception(error.Message() + QStringLiteral("\r\n恢复前的数据库保存在 %1").arg(safety));
    }
    return safety;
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

QStringList TableProblems(const QSqlDatabase &db)
{
    const QStringList missing = Schema::MissingTables(db);
    if (missing.isEmpty())
        return {};
    return {QStringLiteral("缺少本系统的数据表: %1").arg(missing.join(QStringLiteral(", ")))};
}

QStringList Labelled(const QString &check, const QStringList &problems)
{
    QStringList labelled;
    for (const QString &problem : problems)
        labelled << QStringLiteral("%1: %2").arg(check, problem);
    return labelled;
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
    OperationLog::Together(*Database, [&] {
        QJsonObject before;
        if (SharedRecordSet->Open(ReadStatement) > 0) {
            TDataSet *rows = SharedRecordSet->DataSet();
            rows->First();
            before = {{QStringLiteral("TypeId"), rows->FieldByName(QStringLiteral("TypeId"))->AsInteger()},
                      {QStringLiteral("BackDir"), rows->FieldByName(QStringLiteral("BackDir"))->AsString()}};
        }
        Database->ExecSql(WriteStatement, {DBParam(QStringLiteral("TypeId"), plan & 0xFF),
                                           DBParam(QStringLiteral("BackDir"), StoredDir(typedDir))});
        QJsonObject after = {{QStringLiteral("TypeId"), plan & 0xFF},
                             {QStringLiteral("BackDir"), StoredDir(typedDir)}};
        OperationLog::KeepDifferences(before, after);
        OperationLog::Write(*Database,
                            {OperationLog::Edited, QStringLiteral("backup"), {}, {}, {}, before, after});
    });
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

void SetLockTimeout(int milliseconds)
{
    g_lockTimeoutMs = milliseconds > 0 ? milliseconds : 10000;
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

namespace {

QString RestoreOnEngine(const QString &fileName)
{
    switch (Database->Engine()) {
    case SqlEngine::SQLite:
        return RestoreSqlite(fileName);
    case SqlEngine::PostgreSQL:
        return RestorePostgres(fileName);
    case SqlEngine::SqlServer: {
        const QString name = CurrentServerDatabase();
        Database->Execute(QStringLiteral("use Master"));
        // The program's own database is current again also when the server refuses.
        auto back = qScopeGuard([&] { Database->Execute(QStringLiteral("use %1").arg(name)); });
        Database->Execute(QStringLiteral("restore database %1 from disk='%2'").arg(name, fileName));
        break;
    }
    }
    return {};
}

} // namespace

QString RestoreDatabase(const QString &fileName)
{
    Database->EnsureOpen();
    const QString safetyCopy = RestoreOnEngine(fileName);
    // The restored register replaces the log with its own, which then tells of the restore.
    // The register cannot be put back in the same transaction as a row, so a log that refuses
    // the entry is reported after the fact.
    try {
        OperationLog::Write(*Database, {OperationLog::Restored,
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {{QStringLiteral("File"), QFileInfo(fileName).absoluteFilePath()},
                                         {QStringLiteral("SafetyCopy"), safetyCopy}}});
    } catch (const EDatabaseError &error) {
        throw Exception(QStringLiteral("数据已恢复,但操作日志无法记下这次恢复: %1").arg(error.Message()));
    }
    return safetyCopy;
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
    return SqliteFileProblems(fileName, false);
}

QStringList CheckOpenDatabase()
{
    Database->EnsureOpen();
    const QSqlDatabase db = Database->Connection();
    switch (Database->Engine()) {
    case SqlEngine::SQLite: {
        if (const QStringList problems = IntegrityProblems(db); !problems.isEmpty())
            return Labelled(QStringLiteral("完整性检查(integrity_check)失败"), problems);
        return Labelled(QStringLiteral("结构检查发现不同"), Schema::SqliteDifferences(db)) +
               Labelled(QStringLiteral("关键词索引检查(integrity-check)失败"),
                        Schema::SqliteKeywordIndexProblems(db));
    }
    case SqlEngine::PostgreSQL: {
        // The register's own schema as pg_dump prints it, read as a backup's is.
        Schema::PgScriptCheck check(CurrentSchema());
        const PgTarget target = CurrentPgTarget();
        try {
            RunPgTool(QStringLiteral("pg_dump"),
                      target.Options +
                          QStringList{QStringLiteral("--schema-only"), QStringLiteral("--no-owner"),
                                      QStringLiteral("--no-privileges"),
                                      QStringLiteral("--lock-wait-timeout=%1").arg(g_lockTimeoutMs),
                                      target.Database},
                      {target.Password, {}, [&check](const QByteArray &line) { check.Line(line); }, {}});
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &error) {
            return Labelled(QStringLiteral("结构检查无法进行"), {error.Message()});
        }
        return Labelled(QStringLiteral("结构检查发现不同"), check.Finish());
    }
    case SqlEngine::SqlServer:
        break;
    }
    return Labelled(QStringLiteral("结构检查发现不同"), TableProblems(db));
}

} // namespace Backup
