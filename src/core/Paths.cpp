#include "Paths.h"

#include "Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace Paths {

namespace {

const QString MovedSuffix = QStringLiteral(".moved");
const QString PartSuffix = QStringLiteral(".part");

bool HasRegister(const QDir &dir)
{
    return dir.exists(QStringLiteral("cfg.ini")) || dir.exists(QStringLiteral("pzarc.db"));
}

SettingsMover &InstalledSettingsMover()
{
    static SettingsMover mover;
    return mover;
}

// Empty when the copy `other` holds the bytes of `one`, else why not.
QString Difference(const QString &one, const QString &other)
{
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1: %2")
            .arg(QDir::toNativeSeparators(one), FailureReason(a.errorString()));
    if (!b.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1: %2")
            .arg(QDir::toNativeSeparators(other), FailureReason(b.errorString()));
    const QString differs = QStringLiteral("复制的 %1 与原文件不一致(原文件 %2 字节, 副本 %3 字节)")
                                .arg(QDir::toNativeSeparators(one))
                                .arg(a.size())
                                .arg(b.size());
    if (a.size() != b.size())
        return differs;
    constexpr qint64 Chunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray left = a.read(Chunk);
        if (left.isEmpty())
            return QStringLiteral("无法读取 %1: %2")
                .arg(QDir::toNativeSeparators(one), FailureReason(a.errorString()));
        if (left != b.read(Chunk))
            return differs;
    }
    return b.atEnd() ? QString() : differs;
}

// Makes the folder and its parents; empty when it is there, else the system's reason.
QString MakeFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (QFileInfo(path).isDir())
        return {};
    if (!error && QFileInfo::exists(path))
        return FailureReason(QStringLiteral("File exists"));
    return error ? FailureReason(QString::fromLocal8Bit(error.message())) : QStringLiteral("未知原因");
}

// A free name for the original: "cfg.ini.moved", or with a number when an earlier move
// left one there already.
QString FreeMovedName(const QDir &dir, const QString &name)
{
    QString candidate = name + MovedSuffix;
    for (int n = 2; dir.exists(candidate); ++n)
        candidate = name + MovedSuffix + QLatin1Char('-') + QString::number(n);
    return dir.filePath(candidate);
}

void WriteMovedNote(const QDir &from, const QDir &to, const QStringList &moved, const QStringList &kept)
{
    QString text =
        QStringLiteral("青岫档案管理系统的数据(设置文件和数据库)已于 %1 移到新的数据目录:\r\n\r\n"
                       "    %2\r\n\r\n"
                       "程序以后只使用新目录中的数据。本目录中以 .moved 结尾的文件是移动前的原件:\r\n\r\n"
                       "    %3\r\n\r\n"
                       "确认新目录中的数据完整无误后,可以删除这些原件和本说明。\r\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 QDir::toNativeSeparators(to.absolutePath()), moved.join(QStringLiteral("\r\n    ")));
    if (!kept.isEmpty())
        text += QStringLiteral("\r\n下列原件未能改名, 仍在本目录中, 程序不再使用它们:\r\n\r\n    %1\r\n")
                    .arg(kept.join(QStringLiteral("\r\n    ")));
    QFile note(from.filePath(MovedNoteName()));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(text.toUtf8());
}

// The program's folder holds a register beside the one in use: an older version's, left there
// when the data directory had one already. Nothing is moved or changed; the operator is told
// once where both are and how to switch, and a note in the data directory remembers that.
void TellOfIgnoredRegister(const QDir &old, const QDir &data)
{
    static QSet<QString> toldThisStart;
    const QString oldPath = QDir::toNativeSeparators(old.absolutePath());
    QFile note(data.filePath(IgnoredRegisterNoteName()));
    if (toldThisStart.contains(oldPath))
        return;
    toldThisStart.insert(oldPath);
    if (note.open(QIODevice::ReadOnly) && QString::fromUtf8(note.readAll()).contains(oldPath))
        return;
    note.close();

    QStringList files;
    for (const QString &name : RegisterFiles())
        if (old.exists(name))
            files << name;
    const QString text =
        QStringLiteral(
            "程序目录 %1 中有一份较早的数据(%2), 程序没有使用它, 因为数据目录 %3 中已经有数据。\n\n"
            "如果要改用程序目录中的数据: 先退出程序, 把数据目录中的 cfg.ini 和 pzarc.db 移到别处, "
            "再启动程序, 程序会把程序目录中的数据移到数据目录。不再需要它时, "
            "可以删除程序目录中的这些文件。\n\n"
            "本提示只显示一次, 说明另存在数据目录的 %4 中。")
            .arg(oldPath, files.join(QStringLiteral(", ")), QDir::toNativeSeparators(data.absolutePath()),
                 IgnoredRegisterNoteName());
    Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"), text, {QStringLiteral("确定")});
    if (QDir().mkpath(data.absolutePath()) && note.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString entry =
            QStringLiteral("%1\r\n%2\r\n\r\n")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), text);
        entry.replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
            .replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
        note.write(entry.toUtf8());
    }
}

} // namespace

QString ProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString ShareDirFor(const QString &programDir)
{
    const QDir program(programDir);
    // The build tree copies share/ beside the executable; an installation puts it under
    // the prefix's share folder, next to bin/.
    for (const QString &candidate :
         {program.filePath(QStringLiteral("share")), program.filePath(QStringLiteral("../share/pzarc"))}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    // The tests and the benchmark programs run one or two folders below the build tree's
    // share/. Only a folder that holds the help's contents and tips is taken for it, and no
    // path of the machine that built the program is written into it.
    for (const QString &candidate :
         {program.filePath(QStringLiteral("../share")), program.filePath(QStringLiteral("../../share"))}) {
        const QDir share(candidate);
        if (share.exists(QStringLiteral("help/index.htm")) && share.exists(QStringLiteral("help/tips.txt")))
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(program.filePath(QStringLiteral("share")));
}

QString HelperProgram(const QString &name, const QString &buildDir)
{
    QStringList dirs;
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath();
    dirs << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() << buildDir;
    for (const QString &dir : std::as_const(dirs)) {
        const QString candidate = QDir(dir).filePath(name);
        if (!dir.isEmpty() && QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

QString ShareDir()
{
    return ShareDirFor(ProgramDir());
}

QString PortableMarker()
{
    return QStringLiteral("portable");
}

QString MovedNoteName()
{
    return QStringLiteral("数据已移动-说明.txt");
}

QString IgnoredRegisterNoteName()
{
    return QStringLiteral("程序目录中的旧数据-说明.txt");
}

void SetSettingsMover(SettingsMover mover)
{
    InstalledSettingsMover() = std::move(mover);
}

QStringList RegisterFiles()
{
    // The database's journal travels with it: a journal left by an interrupted write is
    // what makes the database whole again.
    return {QStringLiteral("pzarc.db-journal"),  QStringLiteral("pzarc.db-wal"),
            QStringLiteral("pzarc.db-shm"),      QStringLiteral("pzarc.db"),
            QStringLiteral("mssql-aliases.ini"), QStringLiteral("cfg.ini")};
}

bool MoveRegister(const QString &fromPath, const QString &toPath, QString *error)
{
    const QDir from(fromPath);
    const QDir to(toPath);
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (HasRegister(to))
        return fail(QStringLiteral("目标目录中已经有数据: %1").arg(QDir::toNativeSeparators(toPath)));
    if (const QString reason = MakeFolder(toPath); !reason.isEmpty())
        return fail(QStringLiteral("无法建立目录 %1: %2").arg(QDir::toNativeSeparators(toPath), reason));

    QStringList present;
    for (const QString &name : RegisterFiles())
        if (from.exists(name))
            present << name;

    // Every copy is made and checked before any file takes its final name; a failure on the
    // way removes what was made, so the next start finds the target as it was.
    QStringList parts;
    auto cleanUp = [&parts] {
        for (const QString &part : std::as_const(parts))
            QFile::remove(part);
    };
    for (const QString &name : present) {
        const QString source = from.filePath(name);
        const QString part = to.filePath(name + PartSuffix);
        QFile::remove(part);
        QFile original(source);
        if (!original.copy(part)) {
            cleanUp();
            QFile::remove(part);
            return fail(QStringLiteral("无法复制 %1: %2")
                            .arg(QDir::toNativeSeparators(source), FailureReason(original.errorString())));
        }
        parts << part;
        if (const QString difference = Difference(source, part); !difference.isEmpty()) {
            cleanUp();
            return fail(difference);
        }
    }
    // Settings that name the database by its full path in the old folder must name it in
    // the new one: the original is about to be renamed, and a start would find no database.
    const QString settings = QStringLiteral("cfg.ini");
    if (present.contains(settings) && InstalledSettingsMover()) {
        QString reason;
        if (!InstalledSettingsMover()(to.filePath(settings + PartSuffix), from.absolutePath(),
                                      to.absolutePath(), &reason)) {
            cleanUp();
            return fail(QStringLiteral("无法修改设置文件 %1 中的数据库位置: %2")
                            .arg(QDir::toNativeSeparators(from.filePath(settings)), reason));
        }
    }
    QStringList placed;
    for (const QString &name : present) {
        QFile part(to.filePath(name + PartSuffix));
        if (!part.rename(to.filePath(name))) {
            const QString reason = FailureReason(part.errorString());
            for (const QString &done : std::as_const(placed))
                QFile::remove(to.filePath(done));
            cleanUp();
            return fail(QStringLiteral("无法在 %1 中放置 %2: %3")
                            .arg(QDir::toNativeSeparators(toPath), name, reason));
        }
        placed << name;
    }

    // The register is whole in its new place; the originals keep their content under a name
    // that no start will take for a register again.
    QStringList moved;
    QStringList kept;
    for (const QString &name : present) {
        const QString target = FreeMovedName(from, name);
        QFile original(from.filePath(name));
        if (original.rename(target))
            moved << QFileInfo(target).fileName();
        else
            kept << QStringLiteral("%1 (%2)").arg(name, FailureReason(original.errorString()));
    }
    WriteMovedNote(from, to, moved, kept);
    return true;
}

QString DataDirFor(const QString &programDir)
{
    QString dir = qEnvironmentVariable("PZARC_HOME");
    const QFileInfo program(programDir);
    if (dir.isEmpty() && QFileInfo::exists(QDir(programDir).filePath(PortableMarker())) && program.isDir() &&
        program.isWritable())
        dir = program.absoluteFilePath();
    if (dir.isEmpty()) {
        dir =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pzarc");
        const QString old = program.absoluteFilePath();
        if (program.isDir() && QDir(old) != QDir(dir) && HasRegister(QDir(old)) && !HasRegister(QDir(dir))) {
            // A move that failed is not tried again on every file access of this start.
            static QSet<QString> keptInPlace;
            QString reason;
            if (keptInPlace.contains(old)) {
                dir = old;
            } else if (!MoveRegister(old, dir, &reason) && !HasRegister(QDir(dir))) {
                // Unless another start moved it meanwhile, the data stays where it is rather
                // than the program starting on an empty register.
                keptInPlace.insert(old);
                Prompter().MessageBox(
                    MsgIcon::Warning, QStringLiteral("警告"),
                    QStringLiteral("无法把程序目录中的数据移到新的数据目录 %1:\n%2\n\n"
                                   "本次仍使用程序目录 %3 中的数据。")
                        .arg(QDir::toNativeSeparators(dir), reason, QDir::toNativeSeparators(old)),
                    {QStringLiteral("确定")});
                dir = old;
            }
        } else if (program.isDir() && QDir(old) != QDir(dir) && HasRegister(QDir(old))) {
            TellOfIgnoredRegister(QDir(old), QDir(dir));
        }
    }
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

QString DataDir()
{
    return DataDirFor(ProgramDir());
}

QString DataFile(const QString &name)
{
    return DataDir() + QLatin1Char('/') + name;
}

QString FailureReason(const QString &systemText)
{
    // Qt passes the C library's wording on, sometimes inside a sentence of its own.
    static const struct
    {
        const char *english;
        const char *chinese;
    } known[] = {
        {"Permission denied", "没有权限"},
        {"Operation not permitted", "没有权限"},
        {"No such file or directory", "文件不存在"},
        {"No space left on device", "磁盘已满"},
        {"Disk quota exceeded", "磁盘已满"},
        {"Read-only file system", "文件系统只读"},
        {"File exists", "文件已存在"},
        {"Is a directory", "这是一个文件夹"},
        {"Not a directory", "路径中有一个同名的文件, 不是文件夹"},
    };
    for (const auto &reason : known)
        if (systemText.contains(QLatin1String(reason.english), Qt::CaseInsensitive))
            return QString::fromUtf8(reason.chinese);
    return systemText;
}

} // namespace Paths
