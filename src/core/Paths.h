#pragma once
// Where the program finds its delivered files and where it writes its own.

#include <QString>
#include <QStringList>

#include <functional>

namespace Paths {
// Directory of the executable.
QString ProgramDir();
// Read-only delivered files (help pages, report templates, readme, tips, the sample workbook).
QString ShareDir();
// The share folder of a program in `programDir`: "share" beside it (the build tree), else
// "../share/pzarc" (an installed program), else the build tree's share/ one or two folders up
// (a test or benchmark program), else "share" beside it (which then does not exist).
QString ShareDirFor(const QString &programDir);

// A helper program the executables start (the .xls and document readers): beside the running
// executable (an installation, the build tree's top folder), else in `buildDir` (where the
// build tree puts it, for a test program of another folder); empty when it is in neither.
QString HelperProgram(const QString &name, const QString &buildDir = {});

// Where "cfg.ini", the default database and the alias store live; created on demand.
QString DataDir();
// The data directory of a program in `programDir`: $PZARC_HOME when set; with a "portable"
// file beside the program, the program directory when it is writable; otherwise
// $XDG_DATA_HOME/pzarc (~/.local/share/pzarc). On the way to the latter, a register that an
// earlier version kept in the program directory is moved over once (MoveRegister); when that
// move fails, the operator is told and the program directory is used for this start.
QString DataDirFor(const QString &programDir);
// DataDir() joined with a file name.
QString DataFile(const QString &name);
// The name of the marker file that keeps the data beside the program.
QString PortableMarker();

// The files of a register, settings last: what MoveRegister carries over.
QStringList RegisterFiles();
// Moves the register in `from` into `to`, which must hold none of it yet: every file is
// copied beside its final name, compared with its original byte for byte and only then
// renamed into place, settings last; the originals are then renamed with ".moved" and a note
// saying where the register went is left beside them. Nothing in `from` is touched until
// every copy is in place. Answers false with the reason in `error` (and `to` as it was) when
// the move could not be made.
bool MoveRegister(const QString &from, const QString &to, QString *error = nullptr);
// The note left in a folder the register was moved out of.
QString MovedNoteName();
// Makes the copied settings file `settingsFile` (not yet in its place) name the database files
// of `from` by their new place in `to`; answers false with the reason in `error`. The settings'
// format belongs to the data layer, which installs the one the move uses
// (SetSettingsMover); without one the settings move as they are.
using SettingsMover =
    std::function<bool(const QString &settingsFile, const QString &from, const QString &to, QString *error)>;
void SetSettingsMover(SettingsMover mover);
// The note left in the data directory once the operator has been told that the program's
// folder still holds an older register that is not used.
QString IgnoredRegisterNoteName();

// The reason a file operation failed, for a message: the common reasons the system reports
// in English (no permission, no such file, a full disk and the like) in Chinese, any other
// text as it stands.
QString FailureReason(const QString &systemText);
} // namespace Paths
