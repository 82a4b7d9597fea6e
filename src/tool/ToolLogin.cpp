// The tool's login: the password, the connection and the operator's rights.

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

QString ReadPasswordFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("无法读取密码文件 %1: %2")
                             .arg(fileName, Paths::FailureReason(file.errorString())));
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString ObtainPassword(const Options &options, const Io &io)
{
    if (!options.PasswordFile.isEmpty())
        return ReadPasswordFile(options.PasswordFile);
    std::optional<QString> typed =
        io.AskPassword ? io.AskPassword(QStringLiteral("操作员 %1 的密码: ").arg(options.User))
                       : std::nullopt;
    if (!typed)
        throw EUsage(QStringLiteral("没有可输入密码的终端: 请用 --password-file 给出密码文件."));
    return *typed;
}

void Connect()
{
    // The program lays down a new register on its first start; the tool never does, so that
    // a data directory named by mistake is not silently given an empty register.
    if (!QFileInfo::exists(TConfiger::FileName()))
        throw Exception(QStringLiteral("数据目录中没有设置文件 %1: 请先启动一次程序, 设置数据库连接.")
                            .arg(TConfiger::FileName()));
    const TConfiger settings;
    const QString connection = settings.ConnectionString();
    if (connection.isEmpty())
        throw Exception(QStringLiteral("没有可用的数据库连接设置: %1").arg(TConfiger::FileName()));
    // A failed open has already told why.
    if (!Database->Open(connection))
        Abort();
    const QStringList missing = Schema::MissingTables(Database->Connection());
    if (!missing.isEmpty())
        throw Exception(QStringLiteral("数据库缺少数据表: %1").arg(missing.join(QStringLiteral(", "))));
}

void LogIn(const Options &options, const QString &password)
{
    if (!CurrentOperator->LogIn(options.User, password)) {
        throw Exception(QStringLiteral("登录名或密码不正确."));
    }
}

} // namespace Tool
