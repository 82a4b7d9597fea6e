#pragma once
// Shared by the fixity tests: documents written into a temporary folder, and the digests the
// system's own tools give for them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace FixityTest {

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes no format describes: libmagic calls them "data".
inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    // A random start could look like some format by chance.
    if (size > 0)
        bytes[0] = char(0x8f);
    return bytes;
}

// The first word of a program's output, lower case: the digest of `sha256sum FILE` and of
// `openssl dgst -sm3 -r FILE`.
inline QString ToolDigest(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromLatin1(process.readAllStandardOutput())
        .section(QLatin1Char(' '), 0, 0)
        .trimmed()
        .toLower();
}

inline QString Sha256sum(const QString &path)
{
    return ToolDigest(QStringLiteral("sha256sum"), {path});
}

inline QString OpensslSm3(const QString &path)
{
    return ToolDigest(QStringLiteral("openssl"),
                      {QStringLiteral("dgst"), QStringLiteral("-sm3"), QStringLiteral("-r"), path});
}

// Whether a file whose permissions were taken away can still be read: the tests run as root
// in some containers, and root reads whatever the permissions say.
inline bool PermissionsStopReading(const QString &path)
{
    QFile file(path);
    return !file.open(QIODevice::ReadOnly);
}

} // namespace FixityTest
