#include "Paths.h"

#include "Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace Paths {

namespace {

const QString MovedSuffix = QStringLiteral(".moved");
const QString PartSuffix = QStringLiteral(".part");

bool HasRegister(const QDir &dir)
{
    return dir.exists(QStringLiteral("cfg.ini")) || dir.exists(QStringLiteral("pzarc.db"));
}

bool SameContent(const QString &one, const QString &other)
{
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 Chunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray left = a.read(Chunk);
        if (left.isEmpty() || left != b.read(Chunk))
            return false;
    }
    return b.atEnd();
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

void WriteMovedNote(const QDir &from, const QDir &to, const QStringList &moved)
{
    const QString text =
        QStringLiteral("青岫档案管理系统的数据(设置文件和数据库)已于 %1 移到新的数据目录:\r\n\r\n"
                       "    %2\r\n\r\n"
                       "程序以后只使用新目录中的数据。本目录中以 .moved 结尾的文件是移动前的原件:\r\n\r\n"
                       "    %3\r\n\r\n"
                       "确认新目录中的数据完整无误后,可以删除这些原件和本说明。\r\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 QDir::toNativeSeparators(to.absolutePath()), moved.join(QStringLiteral("\r\n    ")));
    QFile note(from.filePath(MovedNoteName()));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(text.toUtf8());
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
#ifdef PZARC_SOURCE_SHARE_DIR
    return QStringLiteral(PZARC_SOURCE_SHARE_DIR);
#else
    return QDir::cleanPath(program.filePath(QStringLiteral("share")));
#endif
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
    if (!QDir().mkpath(toPath))
        return fail(QStringLiteral("无法建立目录 %1").arg(QDir::toNativeSeparators(toPath)));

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
        if (!SameContent(source, part)) {
            cleanUp();
            return fail(QStringLiteral("复制的 %1 与原文件不一致").arg(QDir::toNativeSeparators(source)));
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
    for (const QString &name : present) {
        const QString target = FreeMovedName(from, name);
        if (QFile::rename(from.filePath(name), target))
            moved << QFileInfo(target).fileName();
    }
    WriteMovedNote(from, to, moved);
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
    };
    for (const auto &reason : known)
        if (systemText.contains(QLatin1String(reason.english), Qt::CaseInsensitive))
            return QString::fromUtf8(reason.chinese);
    return systemText;
}

} // namespace Paths
