// Runs one command line: parses it, logs in and hands it to its command.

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

// Help and init return before any password is asked or the register is opened, and init needs no
// operator login. Every other command gets a password, a connection and a login in that order, and
// each exception type below becomes one exit code.
int Run(const QStringList &arguments, const Io &io)
{
    try {
        const Options options = ParseArguments(arguments);
        if (options.Help) {
            io.Out(UsageText());
            return ExitSuccess;
        }
        if (options.Command == InitCommand) {
            InitDatabase(options, io);
            return ExitSuccess;
        }
        // The password is obtained before anything is connected, so a refused or failed prompt
        // ends the run with no connection to close.
        const QString password = ObtainPassword(options, io);
        QString target;
        // The copy target is settled before the source register is opened; a target that cannot be
        // reached fails before any connection exists.
        if (options.Command == CopyCommand)
            target = options.ToPostgreSql ? ServerConnection(options, io)
                                          : RegisterCopy::FileTarget(options.ToSqlite);
        // From here on the guard disconnects on every way out, including an exception from
        // Connect, LogIn or a command. The null test covers a run in which no database object
        // exists.
        const auto disconnect = qScopeGuard([] {
            if (Database)
                Database->SetConnected(false);
        });
        Connect();
        LogIn(options, password);
        // Index and check return their own code, which may be ExitFaults; the other commands reach
        // ExitSuccess below. Any command not named here reaches one of the two checks.
        if (options.Command == ExportCommand)
            ExportArchives(options, io);
        else if (options.Command == LogCommand)
            ExportLog(options, io);
        else if (options.Command == ImportCommand)
            ImportArchives(options, io);
        else if (options.Command == BackupCommand)
            BackupTo(options, io);
        else if (options.Command == RestoreCommand)
            RestoreFrom(options, io);
        else if (options.Command == CopyCommand)
            CopyRegister(options, target, io);
        else if (options.Command == IndexCommand)
            return IndexDocuments(options, io);
        else if (options.Documents)
            return CheckDocuments(options, io);
        else
            return CheckDatabase(io);
        return ExitSuccess;
    } catch (const EUsage &error) {
        // EUsage derives from Exception, so this handler must stay above the Exception one or a
        // usage error would lose its usage text and exit code.
        io.Err(error.Message());
        io.Err(UsageText());
        return ExitUsage;
    } catch (const EAbort &) {
        // The refusal or the failure has already been reported by the prompter.
        return ExitFailure;
    } catch (const Exception &error) {
        io.Err(QStringLiteral("错误: %1").arg(error.Message().trimmed()));
        return ExitFailure;
    } catch (const std::exception &error) {
        io.Err(QStringLiteral("错误: %1").arg(QString::fromLocal8Bit(error.what())));
        return ExitFailure;
    }
}

} // namespace Tool
