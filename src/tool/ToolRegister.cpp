// The register as a whole: backup, restore, the check, a new server database and the move to another
// database.

#include "ToolParts.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "Backup.h"
#include "ConnectionString.h"
#include "DBConfig.h"
#include "DataSet.h"
#include "Database.h"
#include "Paths.h"
#include "RegisterCopy.h"
#include "Schema.h"
#include "Settings.h"
#include "SheetImport.h"
#include "TextExport.h"
#include "WorkbookReader.h"
#include "WorkbookWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace Tool {

namespace {

// Prints a header and then one line per table. A negative width pads on the right, so the text
// columns are left-aligned and the counts right-aligned. A table that agrees shows its source
// checksum and "一致". One that differs shows the source checksum followed by the target's row count
// and checksum in parentheses, then "不一致". The caller chooses the stream: io.Err for a mismatch,
// io.Out for success.
void PrintChecks(const QList<RegisterCopy::TableCheck> &checks,
                 const std::function<void(const QString &)> &print)
{
    print(QStringLiteral("%1 %2 %3")
              .arg(QStringLiteral("数据表"), -13)
              .arg(QStringLiteral("行数"), 10)
              .arg(QStringLiteral("校验值 (SHA-256)")));
    for (const RegisterCopy::TableCheck &check : checks) {
        print(QStringLiteral("%1 %2 %3 %4")
                  .arg(check.Table, -16)
                  .arg(check.Rows, 12)
                  .arg(check.Agrees() ? check.SourceChecksum
                                      : QStringLiteral("%1 (目标 %2 行, %3)")
                                            .arg(check.SourceChecksum)
                                            .arg(check.TargetRows)
                                            .arg(check.TargetChecksum))
                  .arg(check.Agrees() ? QStringLiteral("一致") : QStringLiteral("不一致")));
    }
}

// Rewrites the program's own connection setting to the target and says so. Both --switch and a "y"
// answer come through here.
void SwitchTo(const QString &target, const Io &io)
{
    RegisterCopy::SwitchConfiguration(target);
    io.Out(QStringLiteral("已把程序的数据库连接改为 %1; 程序下次启动时使用它.")
               .arg(RegisterCopy::Describe(target)));
}

} // namespace

// Requires the backup right before touching anything. The path is made absolute so the message
// names the file wherever the tool was started.
void BackupTo(const Options &options, const Io &io)
{
    CurrentOperator->CheckRight(RightBackupSettings);
    const QString file = QFileInfo(options.File).absoluteFilePath();
    Backup::BackupDatabase(file);
    io.Out(QStringLiteral("已备份到 %1").arg(file));
}

void RestoreFrom(const Options &options, const Io &io)
{
    CurrentOperator->CheckRight(RightBackupSettings);
    const QString file = QFileInfo(options.File).absoluteFilePath();
    // An empty answer means there is no earlier copy to report, so only the restore line is
    // printed.
    const QString safety = Backup::RestoreDatabase(file);
    io.Out(QStringLiteral("已从 %1 恢复.").arg(file));
    if (!safety.isEmpty())
        io.Out(QStringLiteral("恢复前的数据库保存在 %1").arg(safety));
}

// There is no right check here. An empty list of problems means success on stdout; otherwise each
// problem goes to stderr and the exit code is ExitFailure.
int CheckDatabase(const Io &io)
{
    const QStringList problems = Backup::CheckOpenDatabase();
    if (problems.isEmpty()) {
        io.Out(QStringLiteral("数据库完好."));
        return ExitSuccess;
    }
    for (const QString &problem : problems)
        io.Err(problem);
    return ExitFailure;
}

// ---- preparing a server database ----

// The connection string of the server database named on the command line; the server
// login's password comes from its file or the terminal.
QString ServerConnection(const Options &options, const Io &io)
{
    QString password;
    // A password file takes precedence over the terminal. Without one, a missing AskPassword or a
    // nullopt answer (no terminal) becomes a usage error rather than an empty password.
    if (!options.DbPasswordFile.isEmpty()) {
        password = ReadPasswordFile(options.DbPasswordFile);
    } else {
        std::optional<QString> typed =
            io.AskPassword ? io.AskPassword(QStringLiteral("数据库登录名 %1 的密码: ").arg(options.DbUser))
                           : std::nullopt;
        if (!typed)
            throw EUsage(QStringLiteral("没有可输入数据库密码的终端: 请用 --db-password-file 给出密码文件."));
        password = *typed;
    }
    // Each pair is written as key=value, with the value passed through ConnStr::QuoteValue before
    // the pairs are joined with semicolons.
    const auto item = [](const char *key, const QString &value) {
        return QLatin1String(key) + QLatin1Char('=') + ConnStr::QuoteValue(value);
    };
    // With no --port, 5432 is used. For example, --server db1 --database arc --db-user u gives
    // Provider, Data Source db1, Port 5432, Initial Catalog arc, User ID u and the password, in
    // that order.
    return QStringList{item("Provider", QStringLiteral("PostgreSQL")),
                       item("Data Source", options.Server),
                       item("Port", options.Port.isEmpty() ? QStringLiteral("5432") : options.Port),
                       item("Initial Catalog", options.DatabaseName),
                       item("User ID", options.DbUser),
                       item("Password", password)}
        .join(QLatin1Char(';'));
}

// Lays the tables down on a database that has none of them; a database with some of them is
// left as it is, and one with all of them needs nothing.
void InitDatabase(const Options &options, const Io &io)
{
    // The connection string is built before opening, so any password prompt comes first.
    const QString connection = ServerConnection(options, io);
    // Disconnects on every way out: an early return, a thrown refusal, or the end.
    const auto disconnect = qScopeGuard([] { Database->SetConnected(false); });
    // A failed open has already told why.
    if (!Database->Open(connection))
        Abort();
    const QStringList missing = Schema::MissingTables(Database->Connection());
    if (missing.isEmpty()) {
        io.Out(QStringLiteral("数据库 %1 中已有全部数据表, 没有改动.").arg(options.DatabaseName));
        return;
    }
    // There are three cases. Nothing missing changes nothing. Some but not all missing is refused.
    // All missing creates the tables. For example, with 20 own tables, 3 missing gives 3 < 20 and
    // a refusal, while 20 missing falls through to creation.
    if (missing.size() < Schema::OwnTableNames().size())
        throw Exception(QStringLiteral("数据库 %1 中只有部分数据表, 缺少: %2. 不是完整的档案数据库, "
                                       "也不是空数据库, 没有改动; 请换用一个空数据库.")
                            .arg(options.DatabaseName, missing.join(QStringLiteral(", "))));
    QSqlDatabase db = Database->Connection();
    Schema::CreateTables(db, Schema::Engine::PostgreSQL);
    io.Out(QStringLiteral("已在数据库 %1 中创建全部数据表. 登录名为 sa, 密码为空, 请登录后及时修改.")
               .arg(options.DatabaseName));
}

// The server database of --server, --database, --db-user and --port.
void CheckServerOptions(const Options &options)
{
    // Only presence and the port's form are checked here; nothing is connected.
    if (options.Server.isEmpty())
        throw EUsage(QStringLiteral("缺少 --server 数据库服务器."));
    if (options.DatabaseName.isEmpty())
        throw EUsage(QStringLiteral("缺少 --database 数据库名."));
    if (options.DbUser.isEmpty())
        throw EUsage(QStringLiteral("缺少 --db-user 数据库登录名."));
    // The port is optional. When it is given, it must parse as a whole integer from 1 to 65535, so
    // "0", "70000" and "80a" are all refused.
    if (!options.Port.isEmpty()) {
        bool ok = false;
        const int port = options.Port.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw EUsage(QStringLiteral("端口须为 1 到 65535 之间的整数: %1").arg(options.Port));
    }
}

// Copies the open register to the target after the right test, then offers to point
// "cfg.ini" at it.
void CopyRegister(const Options &options, const QString &target, const Io &io)
{
    // The right test comes before any request is built or any copying starts.
    CurrentOperator->CheckRight(RightBackupSettings);
    RegisterCopy::Request request;
    request.Target = target;
    request.Replace = options.Replace;
    // Progress is reported only when the Io has a progress line. Each report names the stage (复制
    // or 核对) and the table, with done/total.
    if (io.Progress) {
        request.Progress = [&](const QString &table, qint64 done, qint64 total, RegisterCopy::Stage stage) {
            io.Progress(QStringLiteral("%1 %2: %3/%4")
                            .arg(stage == RegisterCopy::Stage::Copying ? QStringLiteral("复制")
                                                                       : QStringLiteral("核对"),
                                 table)
                            .arg(done)
                            .arg(total));
        };
    }
    QList<RegisterCopy::TableCheck> checks;
    try {
        // The progress line goes before anything else is written, whatever happens.
        const auto clear = qScopeGuard([&] {
            if (io.Progress)
                io.Progress({});
        });
        checks = RegisterCopy::Copy(request);
    } catch (const RegisterCopy::ETargetHoldsArchives &refused) {
        throw Exception(refused.Message() +
                        QStringLiteral(" 如要用当前数据库的数据替换目标中的全部数据, 请加上 --replace."));
    } catch (const RegisterCopy::EMismatch &mismatch) {
        PrintChecks(mismatch.Checks(), io.Err);
        throw;
    }
    PrintChecks(checks, io.Out);
    io.Out(QStringLiteral("已把全部 %1 个数据表复制到 %2, 逐表核对一致.")
               .arg(checks.size())
               .arg(RegisterCopy::Describe(target)));

    // --switch skips the question entirely.
    if (options.Switch) {
        SwitchTo(target, io);
        return;
    }
    const std::optional<bool> answer =
        io.AskYesNo ? io.AskYesNo(QStringLiteral("是否把程序的数据库连接改为复制的目标? (y/N)"))
                    : std::nullopt;
    // A nullopt comes from a missing AskYesNo or from stdin not being a terminal. The original
    // connection stays, and the message explains how to switch.
    if (!answer) {
        io.Out(QStringLiteral("程序仍使用原来的数据库. 如要改用复制的目标, 请在终端上运行本命令并回答 y, "
                              "或加上 --switch 再运行一次(目标中已有档案时还须加上 --replace)."));
        return;
    }
    if (*answer)
        SwitchTo(target, io);
    else
        io.Out(QStringLiteral("程序仍使用原来的数据库."));
}

} // namespace Tool
