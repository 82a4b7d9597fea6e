#pragma once
// The pieces of the command-line tool, shared by its files: the command names, the file
// kinds, and one function per command. Not part of the tool's interface.

#include "ToolCommands.h"

#include "TextExport.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace Tool {

enum class ExportKind { Workbook, Tab, Csv, Html };

inline const QString ExportCommand = QStringLiteral("export");
inline const QString ImportCommand = QStringLiteral("import");
inline const QString ArchivesObject = QStringLiteral("archives");
inline const QString BackupCommand = QStringLiteral("backup");
inline const QString RestoreCommand = QStringLiteral("restore");
inline const QString CheckCommand = QStringLiteral("check");
inline const QString InitCommand = QStringLiteral("init");
inline const QString CopyCommand = QStringLiteral("copy");
inline const QString LogCommand = QStringLiteral("log");
inline const QString IndexCommand = QStringLiteral("index");

// ---- files ----
QString Suffix(const QString &file);
ExportKind ExportKindOf(const QString &file);
bool IsImportFile(const QString &file);

// ---- arguments ----
void ParseInit(Options &options, const QStringList &positional, const QStringList &given);
void ParseCopy(const Options &options, const QStringList &positional, const QStringList &given);
void ParseExchange(Options &options, const QStringList &positional, const QStringList &given);
void ParseLog(Options &options, const QStringList &positional, const QStringList &given);
// The text encoding of an exported text file: the one asked for, else the format's own.
Exchange::TextEncoding EncodingFor(const Options &options, ExportKind kind);
// Writes the header and rows into the file in the format its extension names; answers the
// number of rows written.
qint64 WriteExport(const QString &file, const Options &options, const QStringList &header,
                   const Exchange::RowSource &rows, const Exchange::ProgressProc &progress = {});
// How far a long step has come, on the terminal's progress line ("what done/total"); nothing
// when the tool does not run on a terminal.
Exchange::ProgressProc ProgressLine(const Io &io, const QString &what, qint64 total);
// Clears the progress line when the command ends, however it ends.
class ProgressLineClearer
{
public:
    explicit ProgressLineClearer(const Io &io) : m_io(io) {}
    ~ProgressLineClearer();
    ProgressLineClearer(const ProgressLineClearer &) = delete;
    ProgressLineClearer &operator=(const ProgressLineClearer &) = delete;

private:
    const Io &m_io;
};

// ---- login ----
// The first line of the file, which only its owner may read.
QString ReadPasswordFile(const QString &fileName);
QString ObtainPassword(const Options &options, const Io &io);
void Connect();
void LogIn(const Options &options, const QString &password);

// ---- archives to and from files ----
// Raises unless a category has the code (the fixed codes "sys-all" and "sys-nulled" pass).
void CheckCategory(const QString &code);
void ExportArchives(const Options &options, const Io &io);
void ImportArchives(const Options &options, const Io &io);

// ---- the operation log to a file ----
void ExportLog(const Options &options, const Io &io);

// ---- the register: backup, restore, check, a server database, moving ----
void BackupTo(const Options &options, const Io &io);
void RestoreFrom(const Options &options, const Io &io);
int CheckDatabase(const Io &io);
// ---- the archives' documents and description ----
int CheckDocuments(const Options &options, const Io &io);
// Reads the text of the documents that are new or changed (all with --rebuild).
int IndexDocuments(const Options &options, const Io &io);
QString ServerConnection(const Options &options, const Io &io);
void InitDatabase(const Options &options, const Io &io);
void CheckServerOptions(const Options &options);
void CopyRegister(const Options &options, const QString &target, const Io &io);

// ---- the terminal ----
std::optional<QString> AskTerminalPassword(const QString &prompt);
std::optional<bool> AskTerminalYesNo(const QString &question);
void ShowTerminalProgress(const QString &text);
void WriteLine(FILE *stream, const QString &text);

} // namespace Tool
