#include "XlsStructure.h"

#include <QBitArray>
#include <QByteArrayView>
#include <QSet>

#include <cmath>
#include <cstring>
#include <iconv.h>

namespace ReaderParts {

namespace {

using Flaw = XlsStructure::Flaw;

// Ends the examination at the first flaw found.
struct Refusal
{
    Flaw Found;
};

void Require(bool condition, Flaw flaw)
{
    if (!condition)
        throw Refusal{flaw};
}

// Little-endian fields; the callers have checked that the bytes are there.
quint16 Word(QByteArrayView bytes, qsizetype at)
{
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

quint32 Long(QByteArrayView bytes, qsizetype at)
{
    return quint32(Word(bytes, at)) | quint32(Word(bytes, at + 2)) << 16;
}

double Real(QByteArrayView bytes, qsizetype at)
{
    const quint64 bits = quint64(Long(bytes, at)) | quint64(Long(bytes, at + 4)) << 32;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK value: a whole number or the upper half of a double, either perhaps in hundredths.
double RkNumber(quint32 rk)
{
    double value = 0;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// ---- The compound file ----

constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
// Streams below this size live in the mini stream, in sectors of 64 bytes.
constexpr quint32 MiniStreamCutoff = 4096;
constexpr quint32 MiniSectorSize = 64;
// The allocation table sectors the header lists itself; the rest are listed in DIFAT sectors.
constexpr int HeaderTableSectors = 109;
constexpr int DirectoryEntrySize = 128;

class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray &file);
    // The workbook stream, the bytes FreeXL reads as it.
    QByteArray WorkbookStream() const;

private:
    QByteArrayView Sector(quint32 index) const
    {
        return QByteArrayView(m_file).sliced(qsizetype(index + 1) * m_sectorSize, m_sectorSize);
    }
    // The `length` sectors of a chain from `start`, which must end there.
    QList<quint32> Chain(quint32 start, quint64 length, Flaw flaw) const;
    QByteArray Gather(const QList<quint32> &sectors, quint32 size) const;

    const QByteArray &m_file;
    qsizetype m_sectorSize = 512;
    quint32 m_sectors = 0; // the whole sectors after the header
    quint32 m_directoryStart = 0;
    quint32 m_miniTableStart = 0;
    quint32 m_miniTableSectors = 0;
    QList<quint32> m_table;
};

CompoundFile::CompoundFile(const QByteArray &file) : m_file(file)
{
    Require(file.size() >= 512 && file.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)),
            Flaw::NotCompoundFile);
    const QByteArrayView head(file.constData(), 512);
    const int shift = Word(head, 30);
    Require(Word(head, 28) == 0xFFFE && (shift == 9 || shift == 12) && Word(head, 32) == 6 &&
                Long(head, 56) == MiniStreamCutoff,
            Flaw::NotCompoundFile);
    m_sectorSize = qsizetype(1) << shift;
    Require(file.size() >= m_sectorSize, Flaw::NotCompoundFile);
    m_sectors = quint32(qMin<qint64>((file.size() - m_sectorSize) / m_sectorSize, EndOfChain - 1));
    const quint32 tableSectors = Long(head, 44);
    m_directoryStart = Long(head, 48);
    m_miniTableStart = Long(head, 60);
    m_miniTableSectors = Long(head, 64);
    const quint32 difatStart = Long(head, 68);
    const quint32 difatSectors = Long(head, 72);
    Require(tableSectors >= 1 && tableSectors <= m_sectors, Flaw::AllocationTable);
    Require((tableSectors > HeaderTableSectors) == (difatSectors > 0), Flaw::AllocationTable);

    // FreeXL reads every listed table sector that is not marked free, in order, wherever the
    // list says its end is: the list holds exactly the table's sectors, then free marks.
    QList<quint32> listed;
    const auto list = [&](quint32 sector) {
        if (quint32(listed.size()) < tableSectors) {
            Require(sector < m_sectors, Flaw::AllocationTable);
            listed << sector;
        } else {
            Require(sector == FreeSector, Flaw::AllocationTable);
        }
    };
    for (int i = 0; i < HeaderTableSectors; ++i)
        list(Long(head, 76 + 4 * i));
    QBitArray seen{qsizetype(m_sectors)};
    quint32 difat = difatStart;
    const int perSector = int(m_sectorSize / 4);
    for (quint32 i = 0; i < difatSectors; ++i) {
        Require(difat < m_sectors && !seen.testBit(difat), Flaw::AllocationTable);
        seen.setBit(difat);
        const QByteArrayView entries = Sector(difat);
        for (int j = 0; j < perSector - 1; ++j)
            list(Long(entries, 4 * j));
        difat = Long(entries, 4 * (perSector - 1));
    }
    Require(quint32(listed.size()) == tableSectors, Flaw::AllocationTable);
    m_table.reserve(qsizetype(tableSectors) * perSector);
    for (const quint32 sector : listed) {
        const QByteArrayView entries = Sector(sector);
        for (int j = 0; j < perSector; ++j)
            m_table << Long(entries, 4 * j);
    }
}

QList<quint32> CompoundFile::Chain(quint32 start, quint64 length, Flaw flaw) const
{
    QList<quint32> sectors;
    QBitArray seen{qsizetype(m_sectors)};
    quint32 sector = start;
    while (quint64(sectors.size()) < length) {
        Require(sector < m_sectors && sector < quint32(m_table.size()) && !seen.testBit(sector), flaw);
        seen.setBit(sector);
        sectors << sector;
        sector = m_table[sector];
    }
    Require(sector == EndOfChain, flaw);
    return sectors;
}

QByteArray CompoundFile::Gather(const QList<quint32> &sectors, quint32 size) const
{
    QByteArray bytes;
    bytes.reserve(sectors.size() * m_sectorSize);
    for (const quint32 sector : sectors)
        bytes.append(Sector(sector));
    bytes.truncate(size);
    return bytes;
}

// A directory entry's name, to its first null.
QString EntryName(QByteArrayView entry)
{
    QString name;
    for (int at = 0; at + 1 < qMin<int>(Word(entry, 64), 64); at += 2) {
        const QChar c(Word(entry, at));
        if (c.isNull())
            break;
        name += c;
    }
    return name;
}

QByteArray CompoundFile::WorkbookStream() const
{
    // FreeXL looks for the workbook in the directory's first sector only, takes the first
    // entry named "Workbook" ("Book" in older versions), and converts each name for as many
    // bytes as its entry states.
    Require(m_directoryStart < m_sectors, Flaw::Directory);
    const QByteArrayView directory = Sector(m_directoryStart);
    qsizetype workbook = -1;
    for (qsizetype at = 0; at < directory.size(); at += DirectoryEntrySize) {
        const QByteArrayView entry = directory.sliced(at, DirectoryEntrySize);
        const quint16 nameBytes = Word(entry, 64);
        Require(nameBytes <= 64 && nameBytes % 2 == 0, Flaw::Directory);
        const QString name = EntryName(entry);
        // The root entry, found by its name, says where the mini stream lies.
        Require(at == 0 || name != QLatin1String("Root Entry"), Flaw::Directory);
        if (workbook < 0 && (name == QLatin1String("Workbook") || name == QLatin1String("Book")))
            workbook = at;
    }
    Require(workbook >= 0, Flaw::Directory);
    const QByteArrayView entry = directory.sliced(workbook, DirectoryEntrySize);
    Require(entry[66] == 2, Flaw::Directory);
    const quint32 start = Long(entry, 116);
    const quint32 size = Long(entry, 120);
    Require(size > 0, Flaw::WorkbookStream);
    if (m_miniTableSectors == 0 || size > MiniStreamCutoff)
        return Gather(Chain(start, (quint64(size) + m_sectorSize - 1) / m_sectorSize, Flaw::WorkbookStream),
                      size);

    // FreeXL reads a workbook stream of up to 4096 bytes from the beginning of the mini
    // stream, without following the mini stream's own chain: it must lie there, in order. A
    // stream of exactly 4096 bytes lies in the big sectors, where FreeXL does not look.
    Require(size < MiniStreamCutoff && start == 0, Flaw::WorkbookStream);
    const QByteArrayView root = directory.first(DirectoryEntrySize);
    Require(root[66] == 5 && EntryName(root) == QLatin1String("Root Entry"), Flaw::Directory);
    const quint32 miniSectors = (size + MiniSectorSize - 1) / MiniSectorSize;
    const quint32 miniStreamSize = Long(root, 120);
    Require(quint64(miniSectors) * MiniSectorSize <= miniStreamSize, Flaw::WorkbookStream);
    const QList<quint32> miniTable = Chain(m_miniTableStart, m_miniTableSectors, Flaw::AllocationTable);
    Require(quint64(miniTable.size()) * (m_sectorSize / 4) >= miniSectors, Flaw::WorkbookStream);
    for (quint32 i = 0; i < miniSectors; ++i) {
        const quint32 next =
            Long(Sector(miniTable[qsizetype(i / (m_sectorSize / 4))]), qsizetype(i % (m_sectorSize / 4)) * 4);
        Require(next == (i + 1 < miniSectors ? i + 1 : EndOfChain), Flaw::WorkbookStream);
    }
    const QByteArray miniStream =
        Gather(Chain(Long(root, 116), (quint64(miniStreamSize) + m_sectorSize - 1) / m_sectorSize,
                     Flaw::WorkbookStream),
               miniStreamSize);
    return miniStream.left(size);
}

// ---- The records of the workbook stream ----

namespace Biff {
constexpr quint16 Bof = 0x0809;
constexpr quint16 Eof = 0x000A;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Dimension = 0x0200;
constexpr quint16 Format = 0x041E;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 Continue = 0x003C;
constexpr quint16 Number = 0x0203;
constexpr quint16 Rk = 0x027E;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 Label = 0x0204;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 Formula = 0x0006;
} // namespace Biff

// FreeXL keeps the record in a buffer of this size and ends the stream at a longer one.
constexpr int LongestRecord = 8224;
// FreeXL keeps this many cell styles; a cell naming a later one reads past its table.
constexpr int MostStyles = 8192;
// The last day a spreadsheet shows as a date, 9999-12-31. FreeXL counts a date out day by
// day from 1900: a day number of two thousand million keeps it busy for seconds per cell. It
// takes the whole days of a date or time as an int, which a larger number overflows.
constexpr double LastDay = 2958465;
// A sheet of this format holds at most 65,536 rows of 256 columns.
constexpr quint32 MostRows = 65536;
constexpr quint32 MostColumns = 256;

// FreeXL's code pages and the names of their converters.
struct CodePageName
{
    int CodePage;
    const char *Name;
};
constexpr CodePageName CodePages[] = {
    {0x016F, "ASCII"},    {0x01B5, "CP437"},    {0x02D0, "CP720"},  {0x02E1, "CP737"},    {0x0307, "CP775"},
    {0x0352, "CP850"},    {0x0354, "CP852"},    {0x0357, "CP855"},  {0x0359, "CP857"},    {0x035A, "CP858"},
    {0x035C, "CP860"},    {0x035D, "CP861"},    {0x035E, "CP862"},  {0x035F, "CP863"},    {0x0360, "CP864"},
    {0x0361, "CP865"},    {0x0362, "CP866"},    {0x0365, "CP869"},  {0x036A, "CP874"},    {0x03A4, "CP932"},
    {0x03A8, "CP936"},    {0x03B5, "CP949"},    {0x03B6, "CP950"},  {0x04B0, "UTF-16LE"}, {0x04E2, "CP1250"},
    {0x04E3, "CP1251"},   {0x04E4, "CP1252"},   {0x8001, "CP1252"}, {0x04E5, "CP1253"},   {0x04E6, "CP1254"},
    {0x04E7, "CP1255"},   {0x04E8, "CP1256"},   {0x04E9, "CP1257"}, {0x04EA, "CP1258"},   {0x0551, "CP1361"},
    {0x2710, "MacRoman"}, {0x8000, "MacRoman"},
};

// A text in the workbook's code page (the older version's format codes). Only converters the
// reader program loaded before shutting itself in are asked for; loading another would open
// files. Without one, the bytes are taken as Latin-1.
QString CodePageText(QByteArrayView bytes, int codePage)
{
    const char *name = nullptr;
    for (const CodePageName &page : CodePages)
        if (page.CodePage == codePage)
            name = page.Name;
    iconv_t converter = name ? ::iconv_open("UTF-8", name) : iconv_t(-1);
    if (converter == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray in(bytes.data(), bytes.size());
    QByteArray out(in.size() * 4 + 4, '\0');
    char *from = in.data();
    size_t fromLeft = size_t(in.size());
    char *to = out.data();
    size_t toLeft = size_t(out.size());
    const bool converted = ::iconv(converter, &from, &fromLeft, &to, &toLeft) != size_t(-1);
    ::iconv_close(converter);
    if (!converted)
        return QString::fromLatin1(bytes);
    out.truncate(out.size() - qsizetype(toLeft));
    return QString::fromUtf8(out);
}

// Whether FreeXL takes numbers under this code for dates or times: it looks for the letters
// y, m, d, h and s anywhere in the code.
bool FreeXlDateCode(const QString &code)
{
    bool y = false;
    bool m = false;
    bool d = false;
    bool h = false;
    bool s = false;
    for (const QChar c : code) {
        const char16_t letter = c.toLower().unicode();
        y = y || letter == u'y';
        m = m || letter == u'm';
        d = d || letter == u'd';
        h = h || letter == u'h';
        s = s || letter == u's';
    }
    return (y && m) || (m && d) || (h && m) || (m && s);
}

class BiffWalk
{
public:
    BiffWalk(const QByteArray &stream, int sheet);

    bool Date1904 = false;
    QList<int> StyleFormats;
    QHash<int, QString> FormatCodes;
    QHash<quint32, XlsStructure::Cell> Cells;

private:
    struct Record
    {
        quint16 Type;
        qsizetype Offset;
        QByteArrayView Body;
    };
    struct Sheet
    {
        quint32 Offset;
        bool Found = false;
        int Dimensions = 0;
    };

    void Split(const QByteArray &stream);
    void Walk(int wanted);
    void Enter(const Record &record);
    void Take(qsizetype index, int wanted);
    void AddSheet(QByteArrayView body);
    void Dimension(QByteArrayView body);
    void Format(QByteArrayView body);
    void SharedStrings(qsizetype index);
    // A text field as FreeXL reads it: `characters` at `at`, with the flags byte (wide
    // characters, rich-text runs, extended data) before the optional fields and characters.
    void CheckText(QByteArrayView body, qsizetype flagsAt, quint32 characters);
    // A cell record of the current substream; FreeXL reads all but formulas.
    void AddCell(int row, int column, int style, bool isNumber, double number, bool collect,
                 bool freeXlReads = true);
    bool FreeXlShowsDates(int style) const;

    QList<Record> m_records;
    bool m_biff8 = true;
    int m_codePage = 0;
    bool m_inside = false;
    bool m_globals = false;
    int m_substreams = 0;
    qsizetype m_lastSubstream = -1;
    int m_current = -1;   // the sheet of the current substream, -1 for none
    int m_dimensions = 0; // in the current substream
    bool m_sharedStrings = false;
    QList<Sheet> m_sheets;
    QSet<int> m_dayFormats; // format ids FreeXL takes for dates or times
};

BiffWalk::BiffWalk(const QByteArray &stream, int sheet)
{
    Split(stream);
    Walk(sheet);
}

void BiffWalk::Split(const QByteArray &stream)
{
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = Word(stream, at);
        const quint16 length = Word(stream, at + 2);
        // FreeXL ends the stream at an empty record of type 0, as spreadsheet programs pad it.
        if (type == 0 && length == 0)
            break;
        Require(length <= LongestRecord && at + 4 + length <= stream.size(), Flaw::RecordLength);
        m_records.append({type, at, QByteArrayView(stream).sliced(at + 4, length)});
        at += 4 + length;
    }
}

void BiffWalk::Walk(int wanted)
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const Record &record = m_records[i];
        if (!m_inside) {
            Require(record.Type == Biff::Bof, Flaw::Substreams);
            Enter(record);
        } else if (record.Type == Biff::Bof) {
            // An embedded chart's substream inside a sheet: FreeXL takes its end for the
            // sheet's and refuses what follows.
            Require(false, Flaw::Substreams);
        } else if (record.Type == Biff::Eof) {
            m_inside = false;
            if (m_current >= 0)
                m_sheets[m_current].Dimensions = m_dimensions;
        } else {
            Take(i, wanted);
        }
    }
    Require(!m_inside && m_substreams > 0, Flaw::Substreams);
    // FreeXL gives the cells of a sheet without a dimension record to the sheet it read last;
    // any other sheet would lose its own.
    for (const Sheet &sheet : std::as_const(m_sheets)) {
        Require(sheet.Found, Flaw::SheetOffsets);
        Require(sheet.Dimensions == 1 ||
                    (sheet.Dimensions == 0 && qsizetype(sheet.Offset) == m_lastSubstream),
                Flaw::Dimension);
    }
}

void BiffWalk::Enter(const Record &record)
{
    Require(record.Body.size() >= 8, Flaw::RecordFields);
    m_inside = true;
    m_dimensions = 0;
    m_current = -1;
    if (m_substreams++ == 0) {
        const quint16 version = Word(record.Body, 0);
        Require(version == 0x0600 || version == 0x0500, Flaw::Substreams);
        m_biff8 = version == 0x0600;
        m_globals = true;
        return;
    }
    m_globals = false;
    m_lastSubstream = record.Offset;
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        if (qsizetype(m_sheets[i].Offset) == record.Offset) {
            m_sheets[i].Found = true;
            m_current = int(i);
            break;
        }
    }
}

void BiffWalk::Take(qsizetype index, int wanted)
{
    const QByteArrayView body = m_records[index].Body;
    const auto fields = [&](qsizetype size) { Require(body.size() >= size, Flaw::RecordFields); };
    const bool collect = m_current >= 0 && m_current == wanted;
    switch (m_records[index].Type) {
    case Biff::FilePass:
        Require(false, Flaw::Password);
        break;
    case Biff::CodePage:
        fields(2);
        m_codePage = Word(body, 0);
        break;
    case Biff::DateMode:
        fields(2);
        Date1904 = Word(body, 0) != 0;
        break;
    case Biff::BoundSheet:
        AddSheet(body);
        break;
    case Biff::Dimension:
        Dimension(body);
        break;
    case Biff::Format:
        Format(body);
        break;
    case Biff::Xf:
        fields(4);
        StyleFormats << Word(body, 2);
        Require(StyleFormats.size() <= MostStyles, Flaw::Styles);
        break;
    case Biff::Sst:
        SharedStrings(index);
        break;
    case Biff::Number:
        fields(14);
        AddCell(Word(body, 0), Word(body, 2), Word(body, 4), true, Real(body, 6), collect);
        break;
    case Biff::Rk:
        fields(10);
        AddCell(Word(body, 0), Word(body, 2), Word(body, 4), true, RkNumber(Long(body, 6)), collect);
        break;
    case Biff::MulRk: {
        // Style and value pairs after the row and first column; FreeXL takes every pair that
        // leaves room for something after it (the last column, in a sound record).
        fields(4);
        int column = Word(body, 2);
        for (qsizetype at = 4; at + 6 < body.size(); at += 6)
            AddCell(Word(body, 0), column++, Word(body, at), true, RkNumber(Long(body, at + 2)), collect);
        break;
    }
    case Biff::Label:
        if (m_biff8) {
            fields(9);
            CheckText(body, 8, Word(body, 6));
        } else {
            fields(8);
            Require(8 + qsizetype(Word(body, 6)) <= body.size(), Flaw::TextLength);
        }
        AddCell(Word(body, 0), Word(body, 2), Word(body, 4), false, 0, collect);
        break;
    case Biff::LabelSst:
        fields(10);
        AddCell(Word(body, 0), Word(body, 2), Word(body, 4), false, 0, collect);
        break;
    case Biff::BoolErr:
        fields(8);
        AddCell(Word(body, 0), Word(body, 2), Word(body, 4), false, 0, collect);
        break;
    case Biff::Formula: {
        // FreeXL passes formulas over; the walk takes a numeric result (a text, logical or
        // error result is marked by 0xFFFF in the last two bytes).
        fields(20);
        const bool isNumber = Word(body, 12) != 0xFFFF;
        AddCell(Word(body, 0), Word(body, 2), Word(body, 4), isNumber, isNumber ? Real(body, 6) : 0.0,
                collect, false);
        break;
    }
    default:
        break;
    }
}

void BiffWalk::AddSheet(QByteArrayView body)
{
    Require(m_globals, Flaw::SheetOffsets);
    Require(body.size() >= (m_biff8 ? 8 : 7), Flaw::RecordFields);
    const int characters = uchar(body[6]);
    if (m_biff8)
        Require(8 + characters * (body[7] == 0 ? 1 : 2) <= body.size(), Flaw::TextLength);
    else
        Require(7 + characters <= body.size(), Flaw::TextLength);
    const quint32 offset = Long(body, 0);
    for (const Sheet &sheet : std::as_const(m_sheets))
        Require(sheet.Offset != offset, Flaw::SheetOffsets);
    m_sheets.append(Sheet{offset});
}

void BiffWalk::Dimension(QByteArrayView body)
{
    // FreeXL lays out a sheet's cells at each dimension record; a second one leaves the
    // sheet's size and its cells apart, and freeing them reads past the cells.
    Require(!m_globals && ++m_dimensions == 1 && body.size() >= (m_biff8 ? 14 : 10), Flaw::Dimension);
    const quint32 rows = m_biff8 ? Long(body, 4) : Word(body, 2);
    const quint32 columns = m_biff8 ? Word(body, 10) : Word(body, 6);
    Require(rows <= MostRows && columns <= MostColumns, Flaw::Dimension);
}

void BiffWalk::Format(QByteArrayView body)
{
    QString code;
    if (m_biff8) {
        Require(body.size() >= 5, Flaw::RecordFields);
        const quint16 characters = Word(body, 2);
        CheckText(body, 4, characters);
        const uchar flags = uchar(body[4]);
        const qsizetype at = 5 + ((flags & 8) ? 2 : 0) + ((flags & 4) ? 4 : 0);
        if (flags & 1) {
            for (int i = 0; i < characters; ++i)
                code += QChar(Word(body, at + 2 * i));
        } else {
            code = QString::fromLatin1(body.sliced(at, characters));
        }
        if (FreeXlDateCode(code))
            m_dayFormats.insert(Word(body, 0));
    } else {
        Require(body.size() >= 3, Flaw::RecordFields);
        const int characters = uchar(body[2]);
        Require(3 + characters <= body.size(), Flaw::TextLength);
        code = CodePageText(body.sliced(3, characters), m_codePage);
        // FreeXL reads this version's codes one byte off, so which it takes for dates the
        // walk cannot tell: any may be.
        m_dayFormats.insert(Word(body, 0));
    }
    FormatCodes.insert(Word(body, 0), code);
}

void BiffWalk::CheckText(QByteArrayView body, qsizetype flagsAt, quint32 characters)
{
    const uchar flags = uchar(body[flagsAt]);
    const qsizetype header = flagsAt + 1 + ((flags & 8) ? 2 : 0) + ((flags & 4) ? 4 : 0);
    const quint64 size = quint64(characters) * ((flags & 1) ? 2 : 1);
    Require(quint64(header) + size <= quint64(body.size()), Flaw::TextLength);
}

// The shared-string table: the table's record, then as many continuation records as its
// strings need. A string's characters may continue in the next record, which then starts
// with a byte telling their width; its formatting data (rich-text runs, extended data) may
// spill into the next record without one. FreeXL reads each string's header (length, flags,
// sizes of the formatting data) without looking at the record's end, takes the rest of a
// continued string from one record alone, and forgets formatting data that spills past a
// continued string.
void BiffWalk::SharedStrings(qsizetype index)
{
    Require(m_globals && !m_sharedStrings, Flaw::SharedStrings);
    m_sharedStrings = true;
    QList<QByteArrayView> parts{m_records[index].Body};
    for (qsizetype i = index + 1; i < m_records.size() && m_records[i].Type == Biff::Continue; ++i)
        parts << m_records[i].Body;
    Require(parts[0].size() >= 8, Flaw::SharedStrings);
    const quint32 count = Long(parts[0], 4);
    qsizetype part = 0;
    quint64 at = 8; // past the part's end by the formatting data spilling into the next
    for (quint32 i = 0; i < count; ++i) {
        if (at >= quint64(parts[part].size())) {
            const quint64 spill = at - quint64(parts[part].size());
            ++part;
            Require(part < parts.size() && spill < quint64(parts[part].size()), Flaw::SharedStrings);
            at = spill;
        }
        const QByteArrayView here = parts[part];
        const quint64 size = quint64(here.size());
        Require(at + 3 <= size, Flaw::SharedStrings);
        const quint32 characters = Word(here, qsizetype(at));
        const uchar flags = uchar(here[qsizetype(at) + 2]);
        const quint64 header = 3 + ((flags & 8) ? 2 : 0) + ((flags & 4) ? 4 : 0);
        Require(at + header <= size, Flaw::SharedStrings);
        const quint64 runs = (flags & 8) ? Word(here, qsizetype(at) + 3) : 0;
        const quint64 extended = (flags & 4) ? Long(here, qsizetype(at + header) - 4) : 0;
        const quint64 formatting = runs * 4 + extended;
        const quint64 width = (flags & 1) ? 2 : 1;
        at += header;
        if (characters * width <= size - at) {
            at += characters * width + formatting;
            continue;
        }
        // No character is split between records.
        Require(width == 1 || (size - at) % 2 == 0, Flaw::SharedStrings);
        const quint64 remaining = characters - (size - at) / width;
        ++part;
        Require(part < parts.size() && !parts[part].isEmpty(), Flaw::SharedStrings);
        const quint64 nextWidth = (uchar(parts[part][0]) & 1) ? 2 : 1;
        Require(1 + remaining * nextWidth <= quint64(parts[part].size()), Flaw::SharedStrings);
        at = 1 + remaining * nextWidth + formatting;
        Require(at <= quint64(parts[part].size()) || i + 1 == count, Flaw::SharedStrings);
    }
}

bool BiffWalk::FreeXlShowsDates(int style) const
{
    if (style >= StyleFormats.size())
        return false;
    const int format = StyleFormats[style];
    // The fixed date and time formats.
    return (format >= 14 && format <= 22) || (format >= 45 && format <= 47) || m_dayFormats.contains(format);
}

void BiffWalk::AddCell(int row, int column, int style, bool isNumber, double number, bool collect,
                       bool freeXlReads)
{
    Require(!m_globals, Flaw::Substreams);
    Require(column < int(MostColumns), Flaw::RecordFields);
    if (isNumber && freeXlReads && FreeXlShowsDates(style))
        Require(std::isfinite(number) && std::fabs(std::floor(number)) <= LastDay, Flaw::DayBeyondCalendar);
    if (collect)
        Cells.insert(XlsStructure::CellKey(row, column), {style, isNumber, number});
}

} // namespace

XlsStructure::XlsStructure(const QByteArray &file, int sheet)
{
    try {
        const QByteArray stream = CompoundFile(file).WorkbookStream();
        BiffWalk walk(stream, sheet);
        m_date1904 = walk.Date1904;
        m_styleFormats = std::move(walk.StyleFormats);
        m_formatCodes = std::move(walk.FormatCodes);
        m_cells = std::move(walk.Cells);
    } catch (const Refusal &refusal) {
        m_flaw = refusal.Found;
    }
}

QList<QByteArray> XlsStructure::ConverterNames()
{
    QList<QByteArray> names;
    for (const CodePageName &page : CodePages)
        if (!names.contains(page.Name))
            names << page.Name;
    return names;
}

} // namespace ReaderParts
