#pragma once
// Shared by the exchange tests: files in a temporary folder, the raw parts of a written
// workbook, and the check that an operation raised the error type with a message.

#include "Exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#include "ZipPackage.h"

#include <zlib.h>

#include <functional>

namespace ExchangeTest {

inline QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool WriteBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text of one part of a workbook package ("xl/worksheets/sheet1.xml"); empty when missing.
inline QString PackagePart(const QString &fileName, const QString &part)
{
    ReaderParts::ZipPackage zip;
    QByteArray bytes;
    if (!zip.Open(fileName) || !zip.Read(part, bytes))
        return {};
    return QString::fromUtf8(bytes);
}

// One entry as a package holds it: the bytes as stored (raw deflate data when Deflated), and
// the size and checksum that the directory states for what they expand to.
struct ZipEntry
{
    QString Name;
    QByteArray Stored;
    bool Deflated = false;
    quint32 Crc = 0;
    quint32 Size = 0;
};

inline ZipEntry StoredEntry(const QString &name, const QByteArray &data)
{
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    return {name, data, false, crc, quint32(data.size())};
}

// An entry deflated from the pieces `next` hands over until it answers an empty piece, without
// ever holding the whole text: a part of hundreds of megabytes costs its compressed size.
inline ZipEntry DeflatedEntry(const QString &name, const std::function<QByteArray()> &next)
{
    ZipEntry entry{name, {}, true, quint32(crc32(0, nullptr, 0)), 0};
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    char out[65536];
    for (;;) {
        const QByteArray piece = next();
        entry.Crc =
            quint32(crc32(entry.Crc, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size())));
        entry.Size += quint32(piece.size());
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(piece.size());
        const int flush = piece.isEmpty() ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            status = deflate(&stream, flush);
            entry.Stored.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (piece.isEmpty())
            break;
    }
    deflateEnd(&stream);
    return entry;
}

// A zip package of the entries as given, for packages no spreadsheet program would write.
inline bool WriteZipEntries(const QString &fileName, const QList<ZipEntry> &entries)
{
    auto u16 = [](QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&u16](QByteArray &out, quint32 v) {
        u16(out, quint16(v & 0xFFFF));
        u16(out, quint16(v >> 16));
    };
    QByteArray body;
    QByteArray directory;
    for (const ZipEntry &entry : entries) {
        const QByteArray rawName = entry.Name.toUtf8();
        const quint16 method = entry.Deflated ? 8 : 0;
        const quint32 offset = quint32(body.size());
        u32(body, 0x04034b50);
        for (quint16 v : {quint16(20), quint16(0x0800), method, quint16(0), quint16(0)})
            u16(body, v);
        u32(body, entry.Crc);
        u32(body, quint32(entry.Stored.size()));
        u32(body, entry.Size);
        u16(body, quint16(rawName.size()));
        u16(body, 0);
        body += rawName + entry.Stored;

        u32(directory, 0x02014b50);
        for (quint16 v : {quint16(20), quint16(20), quint16(0x0800), method, quint16(0), quint16(0)})
            u16(directory, v);
        u32(directory, entry.Crc);
        u32(directory, quint32(entry.Stored.size()));
        u32(directory, entry.Size);
        for (quint16 v : {quint16(rawName.size()), quint16(0), quint16(0), quint16(0), quint16(0)})
            u16(directory, v);
        u32(directory, 0);
        u32(directory, offset);
        directory += rawName;
    }
    QByteArray end;
    u32(end, 0x06054b50);
    for (quint16 v : {quint16(0), quint16(0), quint16(entries.size()), quint16(entries.size())})
        u16(end, v);
    u32(end, quint32(directory.size()));
    u32(end, quint32(body.size()));
    u16(end, 0);
    return WriteBytes(fileName, body + directory + end);
}

// A zip package of stored (uncompressed) entries.
inline bool WriteZip(const QString &fileName, const QList<QPair<QString, QByteArray>> &entries)
{
    QList<ZipEntry> stored;
    for (const auto &[name, data] : entries)
        stored << StoredEntry(name, data);
    return WriteZipEntries(fileName, stored);
}

// The python interpreter that has the module (Debian's python3-openpyxl for .xlsx,
// python3-xlwt for .xls), to write workbooks as another program writes them; empty when there
// is none.
inline QString PythonWith(const QString &module)
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return candidate;
    }
    return {};
}

// Runs a python script with the arguments; the error output when it failed, else empty.
inline QString RunPython(const QString &python, const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    if (!process.waitForFinished(120000))
        return QStringLiteral("python did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError());
    return {};
}

// Every match of the pattern's first group in the text.
inline QStringList Captures(const QString &text, const QString &pattern)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

// The files of a folder, hidden ones included, sorted.
inline QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs the action and answers the message of the error of type E it raised; fails the test
// when it raised nothing or another type.
template <class E> QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const E &error) {
        return error.Message();
    } catch (const Exception &other) {
        return QStringLiteral("<other error> ") + other.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace ExchangeTest
