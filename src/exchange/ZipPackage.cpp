#include "ZipPackage.h"

#include <QFile>

#include <zlib.h>

#include <limits>

namespace ReaderParts {

namespace {

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 CentralHeaderSignature = 0x02014b50;
constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 Zip64EndSignature = 0x06064b50;
constexpr quint32 Zip64LocatorSignature = 0x07064b50;

// No part of a workbook that the program can use comes near this; a larger claim is taken
// for a damaged or hostile file rather than allocated.
constexpr quint64 MaxEntrySize = quint64(2) * 1024 * 1024 * 1024 - 1;

class Bytes
{
public:
    explicit Bytes(const QByteArray &data) : m_data(data) {}
    bool Has(quint64 offset, quint64 length) const
    {
        return offset <= quint64(m_data.size()) && length <= quint64(m_data.size()) - offset;
    }
    quint16 U16(quint64 at) const
    {
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData()) + at;
        return quint16(p[0] | (p[1] << 8));
    }
    quint32 U32(quint64 at) const { return quint32(U16(at)) | (quint32(U16(at + 2)) << 16); }
    quint64 U64(quint64 at) const { return quint64(U32(at)) | (quint64(U32(at + 4)) << 32); }
    const char *At(quint64 at) const { return m_data.constData() + at; }

private:
    const QByteArray &m_data;
};

} // namespace

bool ZipPackage::Fail(const QString &error)
{
    m_error = error;
    return false;
}

bool ZipPackage::Open(const QString &fileName)
{
    m_entries.clear();
    m_order.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(file.errorString());
    m_data = file.readAll();
    const Bytes bytes(m_data);
    const quint64 size = quint64(m_data.size());

    // The end record sits in the last 22 bytes plus a comment of up to 65535 bytes.
    qint64 end = -1;
    for (qint64 at = qint64(size) - 22; at >= 0 && at >= qint64(size) - 22 - 65535; --at) {
        if (bytes.U32(quint64(at)) == EndSignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return Fail(QStringLiteral("no end of central directory"));
    quint64 count = bytes.U16(quint64(end) + 10);
    quint64 directorySize = bytes.U32(quint64(end) + 12);
    quint64 directoryOffset = bytes.U32(quint64(end) + 16);
    if (end >= 20 && bytes.U32(quint64(end) - 20) == Zip64LocatorSignature) {
        const quint64 zip64End = bytes.U64(quint64(end) - 20 + 8);
        if (!bytes.Has(zip64End, 56) || bytes.U32(zip64End) != Zip64EndSignature)
            return Fail(QStringLiteral("bad zip64 end record"));
        count = bytes.U64(zip64End + 32);
        directorySize = bytes.U64(zip64End + 40);
        directoryOffset = bytes.U64(zip64End + 48);
    }
    if (!bytes.Has(directoryOffset, directorySize))
        return Fail(QStringLiteral("central directory outside the file"));

    quint64 at = directoryOffset;
    for (quint64 i = 0; i < count; ++i) {
        if (!bytes.Has(at, 46) || bytes.U32(at) != CentralHeaderSignature)
            return Fail(QStringLiteral("bad central directory entry"));
        Entry entry;
        entry.flags = bytes.U16(at + 8);
        entry.method = bytes.U16(at + 10);
        entry.crc = bytes.U32(at + 16);
        entry.compressedSize = bytes.U32(at + 20);
        entry.size = bytes.U32(at + 24);
        const quint16 nameLength = bytes.U16(at + 28);
        const quint16 extraLength = bytes.U16(at + 30);
        const quint16 commentLength = bytes.U16(at + 32);
        entry.localOffset = bytes.U32(at + 42);
        if (!bytes.Has(at + 46, quint64(nameLength) + extraLength + commentLength))
            return Fail(QStringLiteral("central directory entry outside the file"));
        const QByteArray rawName(bytes.At(at + 46), nameLength);
        entry.name = (entry.flags & 0x0800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);

        // Zip64: the fields that read all ones are given in the extra field, in this order.
        quint64 extra = at + 46 + nameLength;
        const quint64 extraEnd = extra + extraLength;
        while (extra + 4 <= extraEnd) {
            const quint16 id = bytes.U16(extra);
            const quint16 length = bytes.U16(extra + 2);
            quint64 field = extra + 4;
            const quint64 fieldEnd = field + length;
            if (fieldEnd > extraEnd)
                break;
            if (id == 0x0001) {
                auto take = [&](quint64 &value) {
                    if (value == 0xFFFFFFFFu && field + 8 <= fieldEnd) {
                        value = bytes.U64(field);
                        field += 8;
                    }
                };
                take(entry.size);
                take(entry.compressedSize);
                take(entry.localOffset);
            }
            extra = fieldEnd;
        }
        m_order << entry.name;
        m_entries.insert(entry.name.toLower(), entry);
        at += 46 + quint64(nameLength) + extraLength + commentLength;
    }
    m_error.clear();
    return true;
}

bool ZipPackage::Contains(const QString &name) const
{
    return m_entries.contains(name.toLower());
}

quint64 ZipPackage::EntrySize(const QString &name) const
{
    const auto found = m_entries.constFind(name.toLower());
    return found == m_entries.constEnd() ? 0 : found->size;
}

namespace {

// A deflated or stored entry read through zlib a piece at a time.
class EntryDevice : public QIODevice
{
public:
    EntryDevice(const QByteArray &package, quint64 offset, quint64 compressedSize, quint64 size, quint32 crc,
                bool deflated)
        : m_package(package), m_at(offset), m_left(compressedSize), m_size(size), m_crc(crc),
          m_deflated(deflated), m_check(crc32(0, nullptr, 0))
    {
        if (m_deflated && inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            Stop(QStringLiteral("zlib cannot start"));
        m_started = m_deflated && !m_failed;
        open(QIODevice::ReadOnly);
    }
    ~EntryDevice() override
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    EntryDevice(const EntryDevice &) = delete;
    EntryDevice &operator=(const EntryDevice &) = delete;

    bool isSequential() const override { return true; }
    bool Failed() const { return m_failed; }

protected:
    qint64 writeData(const char *, qint64) override { return -1; }
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_failed)
            return -1;
        if (m_done || maxSize <= 0)
            return 0;
        qint64 produced = 0;
        if (!m_deflated) {
            produced = qint64(qMin<quint64>(quint64(maxSize), m_left));
            memcpy(data, m_package.constData() + m_at, size_t(produced));
            m_at += quint64(produced);
            m_left -= quint64(produced);
            if (m_left == 0)
                m_done = true;
        } else {
            m_stream.next_out = reinterpret_cast<Bytef *>(data);
            m_stream.avail_out = uInt(qMin<qint64>(maxSize, 1 << 20));
            while (m_stream.avail_out > 0 && !m_done) {
                if (m_stream.avail_in == 0) {
                    if (m_left == 0)
                        return Stop(QStringLiteral("entry ends early"));
                    const uInt piece = uInt(qMin<quint64>(m_left, 1 << 20));
                    m_stream.next_in =
                        reinterpret_cast<Bytef *>(const_cast<char *>(m_package.constData() + m_at));
                    m_stream.avail_in = piece;
                    m_at += piece;
                    m_left -= piece;
                }
                const int status = inflate(&m_stream, Z_NO_FLUSH);
                if (status == Z_STREAM_END)
                    m_done = true;
                else if (status != Z_OK && status != Z_BUF_ERROR)
                    return Stop(QStringLiteral("entry does not inflate"));
                if (status == Z_BUF_ERROR && m_stream.avail_in == 0 && m_left == 0)
                    return Stop(QStringLiteral("entry ends early"));
            }
            produced = qint64(reinterpret_cast<char *>(m_stream.next_out) - data);
        }
        m_out += quint64(produced);
        // More than the directory said: a damaged entry, or one built to fill the memory.
        if (m_out > m_size)
            return Stop(QStringLiteral("entry grows past its size"));
        m_check = crc32_z(m_check, reinterpret_cast<const Bytef *>(data), size_t(produced));
        if (m_done && (m_out != m_size || quint32(m_check) != m_crc))
            return Stop(QStringLiteral("entry fails its checksum"));
        return produced;
    }

private:
    qint64 Stop(const QString &why)
    {
        m_failed = true;
        setErrorString(why);
        return -1;
    }

    QByteArray m_package; // shared with the package, not copied
    quint64 m_at;
    quint64 m_left;
    quint64 m_size;
    quint32 m_crc;
    bool m_deflated;
    uLong m_check;
    z_stream m_stream{};
    quint64 m_out = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_failed = false;
};

// No part of a workbook expands this much: a sheet of text cells shrinks to a tenth or a
// twentieth, and even a sheet of empty rows stays well below. A larger claim is a zip bomb,
// refused before anything is inflated.
constexpr quint64 MaxExpansionRatio = 250;
// Parts smaller than this are never refused for their ratio (a tiny part may shrink to
// almost nothing).
constexpr quint64 RatioCheckedFrom = quint64(16) * 1024 * 1024;

} // namespace

std::unique_ptr<QIODevice> ZipPackage::OpenEntry(const QString &name)
{
    const auto found = m_entries.constFind(name.toLower());
    if (found == m_entries.constEnd()) {
        Fail(QStringLiteral("no entry %1").arg(name));
        return nullptr;
    }
    const Entry &entry = *found;
    const auto refuse = [this](const QString &why) {
        Fail(why);
        return std::unique_ptr<QIODevice>();
    };
    if (entry.flags & 0x0001)
        return refuse(QStringLiteral("entry %1 is encrypted").arg(name));
    if (entry.size > MaxEntrySize || entry.compressedSize > MaxEntrySize)
        return refuse(QStringLiteral("entry %1 is too large").arg(name));
    if (entry.size > RatioCheckedFrom &&
        entry.size / qMax<quint64>(entry.compressedSize, 1) > MaxExpansionRatio)
        return refuse(QStringLiteral("entry %1 expands too much").arg(name));
    const Bytes bytes(m_data);
    if (!bytes.Has(entry.localOffset, 30) || bytes.U32(entry.localOffset) != LocalHeaderSignature)
        return refuse(QStringLiteral("bad local header of %1").arg(name));
    const quint64 dataOffset =
        entry.localOffset + 30 + bytes.U16(entry.localOffset + 26) + bytes.U16(entry.localOffset + 28);
    if (!bytes.Has(dataOffset, entry.compressedSize))
        return refuse(QStringLiteral("entry %1 outside the file").arg(name));
    if (entry.method == 0 && entry.compressedSize != entry.size)
        return refuse(QStringLiteral("stored entry %1 has two sizes").arg(name));
    if (entry.method != 0 && entry.method != 8)
        return refuse(QStringLiteral("entry %1 uses compression method %2").arg(name).arg(entry.method));
    auto device = std::make_unique<EntryDevice>(m_data, dataOffset, entry.compressedSize, entry.size,
                                                entry.crc, entry.method == 8);
    if (device->Failed())
        return refuse(device->errorString());
    return device;
}

bool ZipPackage::EntryFailed(const QIODevice &entry)
{
    const auto *device = dynamic_cast<const EntryDevice *>(&entry);
    return device && device->Failed();
}

bool ZipPackage::Read(const QString &name, QByteArray &out)
{
    const std::unique_ptr<QIODevice> entry = OpenEntry(name);
    if (!entry)
        return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        const qint64 got = entry->read(buffer, sizeof buffer);
        if (got < 0 || EntryFailed(*entry))
            return Fail(QStringLiteral("entry %1: %2").arg(name, entry->errorString()));
        if (got == 0)
            break;
        out.append(buffer, got);
    }
    return true;
}

} // namespace ReaderParts
