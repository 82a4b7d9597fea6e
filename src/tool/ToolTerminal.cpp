// The terminal: passwords without echo, questions, progress and the standard streams.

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

// ---- the terminal ----

std::optional<QString> AskTerminalPassword(const QString &prompt)
{
    // Answers nullopt when stdin is not a terminal; ObtainPassword turns that into the usage error
    // about --password-file. The prompt goes to stderr so that stdout carries only results.
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios shown{};
    // Echo is turned off only if the current settings could be read, and the guard restores them
    // only in that same case.
    const bool quiet = tcgetattr(STDIN_FILENO, &shown) == 0;
    if (quiet) {
        termios hidden = shown;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        // Without flushing: a password typed ahead is still read.
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    // The echo comes back even when reading fails, or the operator's shell stays blind.
    const auto restore = qScopeGuard([&] {
        // Enter was not echoed, so the newline is written here to move the next output off the
        // prompt line.
        if (quiet)
            tcsetattr(STDIN_FILENO, TCSANOW, &shown);
        std::fputs("\n", stderr);
    });
    std::string line;
    // End of input throws instead of returning an empty password. The guard still restores the
    // echo.
    if (!std::getline(std::cin, line))
        throw Exception(QStringLiteral("没有读到密码."));
    // Removes a carriage return left by CRLF input.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

// Answers nullopt without a terminal. End of input counts as no. After trimming and lowering case,
// only "y", "yes" or "是" mean yes, so an empty line is no.
std::optional<bool> AskTerminalYesNo(const QString &question)
{
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs((question + QLatin1Char(' ')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line))
        return false;
    const QString answer = QString::fromLocal8Bit(line.data(), qsizetype(line.size())).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes") || answer == QStringLiteral("是");
}

// One line on the terminal that each report overwrites; an empty text clears it.
void ShowTerminalProgress(const QString &text)
{
    // "\r" returns to the start of the line and ESC[K erases to its end, so each report replaces
    // the last. An empty text leaves the line blank.
    std::fputs((QStringLiteral("\r\033[K") + text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void WriteLine(FILE *stream, const QString &text)
{
    // Each line is flushed at once, so its order against the progress line on stderr holds.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

Io StandardIo()
{
    Io io;
    io.Out = [](const QString &text) { WriteLine(stdout, text); };
    io.Err = [](const QString &text) { WriteLine(stderr, text); };
    io.AskPassword = AskTerminalPassword;
    io.AskYesNo = AskTerminalYesNo;
    // Progress is set only when stderr is a terminal, so redirected stderr never receives the
    // control sequences. The password and yes/no functions check stdin themselves.
    if (isatty(STDERR_FILENO))
        io.Progress = ShowTerminalProgress;
    return io;
}

} // namespace Tool
