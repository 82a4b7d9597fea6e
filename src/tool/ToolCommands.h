#pragma once
// The administrator's command-line tool: exports the archive search to a file, imports
// archives from a spreadsheet, exports the operation log of a time range, backs the register
// up and restores it, checks it, lays a server database down and copies the register to
// another database, each after a login against the operator table and the same right tests
// the program makes (a new server database, which has no operators yet, needs the server login
// only). Nothing here opens a window: every prompt of the libraries below goes to the prompter
// without windows, which writes it to the error stream.
//
// Exit codes: 0 done, 1 failed (a message on the error stream), 2 the command line was not
// understood (a message and the usage text), 3 the document check found faults.

#include "Exceptions.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Tool {

// ExitFaults: the document check ran through and found faults.
enum ExitCode { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2, ExitFaults = 3 };

// A command line that cannot be run; the usage text goes with its message.
class EUsage : public Exception
{
public:
    using Exception::Exception;
};

struct Options
{
    QString Command; // "export", "import", "backup", "restore", "check", "init", "copy" or "log"
    QString Object;  // "archives"
    QString File;
    QString User;
    QString PasswordFile;
    QString Category;
    QString Keyword;
    QString Encoding; // empty: the format's own default
    QString Sheet;    // empty: the first sheet
    bool DryRun = false;
    bool Help = false;
    // init: the server database to prepare, and its login (not an operator of the register)
    QString Provider;
    QString Server;
    QString Port; // empty: 5432
    QString DatabaseName;
    QString DbUser;
    QString DbPasswordFile; // empty: asked on the terminal
    // copy: the target, a PostgreSQL database (the server options above) or a SQLite file
    bool ToPostgreSql = false;
    QString ToSqlite;
    bool Replace = false; // empty a target that holds archives
    bool Switch = false;  // point "cfg.ini" at the target without asking
    // check: the archives' documents and description instead of the database
    bool Documents = false; // check: the documents; export: search their text too
    bool Rebuild = false;   // index: read every document again
    bool Record = false;    // record the digests of documents that have none
    // log export: the first and the last day (both included); unset leaves that end open
    QDate From;
    QDate To;
};

// Reads the arguments after the program name; a command line that cannot be run raises
// EUsage. Options may stand anywhere, as "--name value" or "--name=value".
Options ParseArguments(const QStringList &arguments);

QString UsageText();

// Where the tool talks to: the standard streams and the terminal, or a test's buffers.
struct Io
{
    std::function<void(const QString &)> Out;
    std::function<void(const QString &)> Err;
    // Asks for a password with the prompt, without showing it; nullopt when there is no one
    // to ask.
    std::function<std::optional<QString>(const QString &prompt)> AskPassword;
    // Asks a question to be answered yes or no; nullopt when there is no one to ask.
    std::function<std::optional<bool>(const QString &question)> AskYesNo;
    // Shows how far a long command has come (a line that replaces the one before); may be empty.
    std::function<void(const QString &)> Progress;
};

// The standard streams, and the terminal for passwords, questions and progress when standard
// input (for progress: the error stream) is one.
Io StandardIo();

// Runs one command line. The data module and the services must have been started; the
// connection is opened from "cfg.ini" of the data directory and closed again at the end.
int Run(const QStringList &arguments, const Io &io);

} // namespace Tool
