// .xls workbooks (the binary format of the older spreadsheet versions), read through FreeXL,
// which turns texts into UTF-8, and through the program's own walk of the workbook
// (XlsStructure.h), which gives each number the format its cell shows it with.
//
// FreeXL trusts the lengths and chains a workbook states: a damaged or hostile file can make
// it read past its buffers or free a block twice. So the library never runs in the program:
// every read starts the reader program (pzarc-xls-reader, src/xlsreader), which opens the one
// file, shuts itself in (no other descriptors, no network, no files, limits on memory, time and
// file size, a system-call filter), examines the file's structure, and only then lets FreeXL
// read it, and which hands the result back through its standard output. A file the
// examination refuses, and a reader that crashes, is stopped by its filter, stops answering or
// hands back less than it should make the file "damaged".

#include "Exceptions.h"
#include "Paths.h"
#include "ReaderParts.h"
#include "XlsStructure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <freexl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace ReaderParts {

namespace {

// An encrypted .xlsx package is a compound file too; its contents sit in a stream of this
// name, in UTF-16 in the file's directory.
bool IsEncryptedPackage(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString marker = QStringLiteral("EncryptedPackage");
    const QByteArray utf16(reinterpret_cast<const char *>(marker.utf16()), marker.size() * 2);
    return file.readAll().contains(utf16);
}

class XlsBook
{
public:
    explicit XlsBook(const QString &fileName) : m_fileName(fileName)
    {
        const QByteArray path = QFile::encodeName(fileName);
        const int opened = freexl_open(path.constData(), &m_handle);
        if (opened != FREEXL_OK) {
            Close();
            // Whether it is an encrypted package the program tells from the bytes itself: the
            // reader may open nothing but this file.
            throw EFileError(DamagedMessage(fileName));
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED) {
            Close();
            throw EFileError(EncryptedMessage(fileName));
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            Close();
            throw EFileError(DamagedMessage(fileName));
        }
        for (unsigned int i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
                Close();
                throw EFileError(DamagedMessage(fileName));
            }
            m_names << QString::fromUtf8(name ? name : "");
        }
    }
    ~XlsBook() { Close(); }
    XlsBook(const XlsBook &) = delete;
    XlsBook &operator=(const XlsBook &) = delete;

    QStringList SheetNames() const { return m_names; }

    // The sheet's texts and logical values from FreeXL, its numbers (formula results too) as
    // the walk found them, each shown through its cell's format.
    TSheet ReadSheet(int index, const XlsStructure &structure) const
    {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (index >= m_names.size() ||
            freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
            throw EFileError(DamagedMessage(m_fileName));
        // A sheet of this format holds at most 65,536 rows of 256 columns.
        if (rows > 65536 || columns > 256)
            throw EFileError(DamagedMessage(m_fileName));
        QList<CellFormat> styles;
        styles.reserve(structure.StyleFormats().size());
        for (const int format : structure.StyleFormats())
            styles << FormatOfId(format, structure.FormatCodes());
        static const CellFormat general;
        SheetBuilder builder;
        const QHash<quint32, XlsStructure::Cell> &cells = structure.Cells();
        // Row after row, so that the sheet is stored as it is read.
        std::vector<quint32> keys;
        keys.reserve(size_t(cells.size()));
        for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell)
            keys.push_back(cell.key());
        std::sort(keys.begin(), keys.end(), [](quint32 a, quint32 b) {
            return std::pair(XlsStructure::RowOf(a), XlsStructure::ColumnOf(a)) <
                   std::pair(XlsStructure::RowOf(b), XlsStructure::ColumnOf(b));
        });
        for (const quint32 key : keys) {
            const auto cell = cells.constFind(key);
            const int row = XlsStructure::RowOf(key);
            const int column = XlsStructure::ColumnOf(key);
            // FreeXL holds the cells inside the sheet's stated size; a formula outside it
            // belongs to no cell either.
            if (row >= int(rows) || column >= int(columns))
                continue;
            if (cell->IsNumber) {
                const CellFormat &format = cell->Style < styles.size() ? styles[cell->Style] : general;
                builder.SetCell(row, column, ShownNumber(cell->Number, format, structure.Date1904()));
                continue;
            }
            FreeXL_CellValue value;
            if (freexl_get_cell_value(m_handle, unsigned(row), static_cast<unsigned short>(column), &value) !=
                FREEXL_OK)
                throw EFileError(DamagedMessage(m_fileName));
            builder.SetCell(row, column, Value(value));
        }
        return builder.Finish(m_names[index]);
    }

private:
    // A text or logical value (a logical value as FreeXL gives it: 1 or 0).
    static QVariant Value(const FreeXL_CellValue &cell)
    {
        switch (cell.type) {
        case FREEXL_CELL_INT:
            return NumberFormat::General(double(cell.value.int_value));
        case FREEXL_CELL_DOUBLE:
            return NumberFormat::General(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: {
            const QString text = QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        default:
            return {};
        }
    }

    void Close()
    {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
    }

    QString m_fileName;
    const void *m_handle = nullptr;
    QStringList m_names;
};

// The whole workbook through the reader's one descriptor, which is left at its beginning for
// FreeXL.
QByteArray ReadInput(std::FILE *input)
{
    QByteArray bytes;
    if (!input)
        return bytes;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, input)) > 0)
        bytes.append(buffer, qsizetype(got));
    std::rewind(input);
    return bytes;
}

// What the reader hands back: a one-byte verdict, then either a message or the result.
constexpr char Answered = 'K';
constexpr char Refused = 'E';

// The result as bytes: counts and lengths as 32-bit numbers, texts as UTF-8, each value with a
// one-byte kind. The reader program is built with the program, so the byte order is the
// machine's.
class Packer
{
public:
    explicit Packer(char verdict) { m_bytes.append(verdict); }
    void Number(quint32 value) { m_bytes.append(reinterpret_cast<const char *>(&value), sizeof value); }
    void Text(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        Number(quint32(utf8.size()));
        m_bytes.append(utf8);
    }
    void Texts(const QStringList &texts)
    {
        Number(quint32(texts.size()));
        for (const QString &text : texts)
            Text(text);
    }
    void Value(const QVariant &value)
    {
        if (value.isNull() || !value.isValid()) {
            m_bytes.append('0');
        } else if (value.typeId() == QMetaType::Double) {
            const double number = value.toDouble();
            m_bytes.append('D');
            m_bytes.append(reinterpret_cast<const char *>(&number), sizeof number);
        } else {
            m_bytes.append('T');
            Text(value.toString());
        }
    }
    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads a packed result; any shortfall or unknown kind marks the whole answer as damaged.
class Unpacker
{
public:
    explicit Unpacker(const QByteArray &bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_bytes.size(); }
    void SkipVerdict() { Take(1); }
    quint32 Number()
    {
        quint32 value = 0;
        if (Take(sizeof value))
            std::memcpy(&value, m_bytes.constData() + m_at - sizeof value, sizeof value);
        return value;
    }
    QString Text()
    {
        const quint32 length = Number();
        if (!Take(length))
            return {};
        return QString::fromUtf8(m_bytes.constData() + m_at - length, qsizetype(length));
    }
    QStringList Texts()
    {
        QStringList texts;
        const quint32 count = Number();
        for (quint32 i = 0; i < count && m_ok; ++i)
            texts << Text();
        return texts;
    }
    QVariant Value()
    {
        if (!Take(1))
            return {};
        switch (m_bytes[m_at - 1]) {
        case '0':
            return {};
        case 'D': {
            double number = 0;
            if (Take(sizeof number))
                std::memcpy(&number, m_bytes.constData() + m_at - sizeof number, sizeof number);
            return number;
        }
        case 'T':
            return Text();
        default:
            m_ok = false;
            return {};
        }
    }

private:
    bool Take(qsizetype count)
    {
        if (!m_ok || count > m_bytes.size() - m_at) {
            m_ok = false;
            return false;
        }
        m_at += count;
        return true;
    }

    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A workbook sheet whose reading may take long; a reader past this is taken as hanging.
int g_readerTimeLimitMs = 120000;
// The largest answer taken from a reader: a sheet of this format holds at most 65,536 rows
// of 256 cells.
constexpr qint64 ReaderAnswerLimit = qint64(1) << 31;

// The reader program: beside the program (an installation, the build tree's top folder), or
// where the build tree put it when the program is a test of its own folder.
QString ReaderProgram()
{
#ifdef PZARC_XLS_READER_BUILD_DIR
    return Paths::HelperProgram(QStringLiteral("pzarc-xls-reader"),
                                QStringLiteral(PZARC_XLS_READER_BUILD_DIR));
#else
    return Paths::HelperProgram(QStringLiteral("pzarc-xls-reader"));
#endif
}

// Runs the reader program with `arguments` and returns what it answered; nothing when it
// could not be started, crashed, was stopped, ran past the time limit or failed.
std::optional<QByteArray> InReader(const QStringList &arguments)
{
    const QString program = ReaderProgram();
    if (program.isEmpty())
        throw EFileError(QStringLiteral("找不到读取 .xls 文件的程序 pzarc-xls-reader,请重新安装本系统."));
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Sanitizer reports of a test build stay visible; FreeXL itself prints nothing.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return std::nullopt;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    bool whole = true;
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = g_readerTimeLimitMs - clock.elapsed();
        if (left <= 0 || answer.size() > ReaderAnswerLimit) {
            whole = false;
            process.kill();
            process.waitForFinished(-1);
            break;
        }
        process.waitForReadyRead(int(qMin<qint64>(left, 1000)));
        answer += process.readAllStandardOutput();
    }
    answer += process.readAllStandardOutput();
    if (!whole || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || answer.isEmpty())
        return std::nullopt;
    return answer;
}

// The program's side of a workbook read in the reader program.
class IsolatedXlsBook : public BookSource
{
public:
    explicit IsolatedXlsBook(const QString &fileName) : m_fileName(fileName)
    {
        QByteArray answer;
        try {
            answer = Ask({QStringLiteral("names"), fileName});
        } catch (const EFileError &error) {
            if (error.Message() == DamagedMessage(fileName) && IsEncryptedPackage(fileName))
                throw EFileError(EncryptedMessage(fileName));
            throw;
        }
        Unpacker reader(answer);
        reader.SkipVerdict(); // checked by Ask
        m_names = reader.Texts();
        if (!reader.Ok() || !reader.AtEnd())
            throw EFileError(DamagedMessage(m_fileName));
    }

    QStringList SheetNames() const override { return m_names; }

    TSheet ReadSheet(int index) const override
    {
        const QByteArray answer = Ask({QStringLiteral("sheet"), QString::number(index), m_fileName});
        Unpacker reader(answer);
        reader.SkipVerdict();
        TSheet sheet;
        sheet.Name = reader.Text();
        sheet.FirstRow = int(reader.Number());
        sheet.Titles = reader.Texts();
        const quint32 rows = reader.Number();
        QVariantList values;
        for (quint32 row = 0; row < rows && reader.Ok(); ++row) {
            const quint32 cells = reader.Number();
            values.clear();
            for (quint32 cell = 0; cell < cells && reader.Ok(); ++cell)
                values << reader.Value();
            sheet.AppendRow(values);
        }
        if (!reader.Ok() || !reader.AtEnd())
            throw EFileError(DamagedMessage(m_fileName));
        return sheet;
    }

private:
    // The reader's answer with an accepted verdict; its refusal or its failure as the error.
    QByteArray Ask(const QStringList &arguments) const
    {
        if (!QFileInfo(m_fileName).isFile())
            throw EFileError(DamagedMessage(m_fileName));
        const std::optional<QByteArray> answer = InReader(arguments);
        if (!answer)
            throw EFileError(DamagedMessage(m_fileName));
        if (answer->front() == Refused) {
            Unpacker reader(*answer);
            reader.SkipVerdict();
            const QString message = reader.Text();
            throw EFileError(reader.Ok() && !message.isEmpty() ? message : DamagedMessage(m_fileName));
        }
        if (answer->front() != Answered)
            throw EFileError(DamagedMessage(m_fileName));
        return *answer;
    }

    QString m_fileName;
    QStringList m_names;
};

} // namespace

std::unique_ptr<BookSource> OpenXls(const QString &fileName)
{
    return std::make_unique<IsolatedXlsBook>(fileName);
}

void SetXlsReadTimeLimit(int milliseconds)
{
    g_readerTimeLimitMs = milliseconds > 0 ? milliseconds : 120000;
}

QByteArray ServeXls(const QStringList &arguments, std::FILE *input)
{
    const bool names = arguments.size() == 2 && arguments[0] == QLatin1String("names");
    bool number = false;
    const int index = arguments.value(1).toInt(&number);
    if (!names && (arguments.size() != 3 || arguments[0] != QLatin1String("sheet") || !number || index < 0))
        return {};
    const QString fileName = arguments.last();
    try {
        const XlsStructure structure(ReadInput(input), names ? -1 : index);
        if (structure.Refused() == XlsStructure::Flaw::Password)
            throw EFileError(EncryptedMessage(fileName));
        if (structure.Refused() != XlsStructure::Flaw::None)
            throw EFileError(DamagedMessage(fileName));
        const XlsBook book(fileName);
        if (names) {
            Packer packed(Answered);
            packed.Texts(book.SheetNames());
            return packed.Bytes();
        }
        const TSheet sheet = book.ReadSheet(index, structure);
        Packer packed(Answered);
        packed.Text(sheet.Name);
        packed.Number(quint32(sheet.FirstRow));
        packed.Texts(sheet.Titles);
        packed.Number(quint32(sheet.RowCount()));
        for (int index = 0; index < sheet.RowCount(); ++index) {
            const QVariantList row = sheet.Row(index);
            packed.Number(quint32(row.size()));
            for (const QVariant &value : row)
                packed.Value(value);
        }
        return packed.Bytes();
    } catch (const EFileError &error) {
        Packer refusal(Refused);
        refusal.Text(error.Message());
        return refusal.Bytes();
    }
}

} // namespace ReaderParts
