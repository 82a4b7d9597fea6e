// .xls workbooks (the binary format of the older spreadsheet versions), read through FreeXL,
// which already turns texts into UTF-8 and numbers formatted as dates into date texts.
//
// FreeXL trusts the lengths and chains a workbook states: a damaged or hostile file can make
// it read past its buffers or free a block twice, which would take the whole program (and the
// register's open lists) down with it. So the library only ever runs in a child process, a
// copy of this one made for the one read, which hands the result back through a pipe; a child
// that crashes, stops answering or hands back less than it should makes the file "damaged".

#include "Exceptions.h"
#include "ReaderParts.h"

#include <QElapsedTimer>
#include <QFile>

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

class XlsBook : public BookSource
{
public:
    explicit XlsBook(const QString &fileName) : m_fileName(fileName)
    {
        const QByteArray path = QFile::encodeName(fileName);
        const int opened = freexl_open(path.constData(), &m_handle);
        if (opened != FREEXL_OK) {
            Close();
            throw EFileError(IsEncryptedPackage(fileName) ? EncryptedMessage(fileName)
                                                          : DamagedMessage(fileName));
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
    ~XlsBook() override { Close(); }
    XlsBook(const XlsBook &) = delete;
    XlsBook &operator=(const XlsBook &) = delete;

    QStringList SheetNames() const override { return m_names; }

    TSheet ReadSheet(int index) const override
    {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
            throw EFileError(DamagedMessage(m_fileName));
        // A sheet of this format holds at most 65,536 rows of 256 columns; larger dimensions
        // come from a damaged record and would have the loop below run for billions of rows.
        if (rows > 65536 || columns > 256)
            throw EFileError(DamagedMessage(m_fileName));
        SheetBuilder builder;
        if (columns == 0)
            rows = 0;
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(m_handle, row, column, &cell) != FREEXL_OK)
                    throw EFileError(DamagedMessage(m_fileName));
                builder.SetCell(int(row), int(column), Value(cell));
            }
        }
        return builder.Finish(m_names[index]);
    }

private:
    static QVariant Value(const FreeXL_CellValue &cell)
    {
        switch (cell.type) {
        // FreeXL gives no number formats: numbers show as the general format shows them.
        case FREEXL_CELL_INT:
            return NumberFormat::General(double(cell.value.int_value));
        case FREEXL_CELL_DOUBLE:
            return NumberFormat::General(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME: {
            const QString text = QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case FREEXL_CELL_DATETIME: {
            QString text = QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
            // A date and time at midnight reads as the date alone, as everywhere else.
            if (text.endsWith(QLatin1String(" 00:00:00")))
                text.chop(9);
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

// What a child hands back: a one-byte verdict, then either a message or the result.
constexpr char Answered = 'K';
constexpr char Refused = 'E';

// The result as bytes: counts and lengths as 32-bit numbers, texts as UTF-8, each value with a
// one-byte kind. Only the parent's own copy reads it back, so the byte order is the machine's.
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

// A workbook sheet whose reading may take long; a child past this is taken as hanging.
constexpr int ChildTimeLimitMs = 120000;

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Runs `work` in a child process and returns what it packed; nothing when the child could not
// be started, crashed, ran past the time limit or ended without handing over a whole answer.
std::optional<QByteArray> InChild(const std::function<QByteArray()> &work)
{
    // Closed on exec, so that a program another thread starts meanwhile does not keep the
    // pipe open and the end of the child's answer unseen.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // The child: the signal handlers of a test runner or a crash reporter belong to the
        // parent; here a fault just ends the process. _exit leaves the parent's buffers, files
        // and exit handlers alone.
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            std::signal(signal, SIG_DFL);
        ::close(pipeEnds[0]);
        QByteArray answer;
        try {
            answer = work();
        } catch (const EFileError &error) {
            Packer refusal(Refused);
            refusal.Text(error.Message());
            answer = refusal.Bytes();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(WriteAll(pipeEnds[1], answer) ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    QByteArray answer;
    bool whole = true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = ChildTimeLimitMs - clock.elapsed();
        pollfd wait{pipeEnds[0], POLLIN, 0};
        const int ready = left > 0 ? ::poll(&wait, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            whole = false;
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[65536];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        answer.append(buffer, got);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.isEmpty())
        return std::nullopt;
    return answer;
}

// The parent's side of a workbook read in a child.
class IsolatedXlsBook : public BookSource
{
public:
    explicit IsolatedXlsBook(const QString &fileName) : m_fileName(fileName)
    {
        const QByteArray answer = Ask([&fileName] {
            Packer names(Answered);
            names.Texts(XlsBook(fileName).SheetNames());
            return names.Bytes();
        });
        Unpacker reader(answer);
        reader.SkipVerdict(); // checked by Ask
        m_names = reader.Texts();
        if (!reader.Ok() || !reader.AtEnd())
            throw EFileError(DamagedMessage(m_fileName));
    }

    QStringList SheetNames() const override { return m_names; }

    TSheet ReadSheet(int index) const override
    {
        const QString fileName = m_fileName;
        const QByteArray answer = Ask([fileName, index] {
            const TSheet sheet = XlsBook(fileName).ReadSheet(index);
            Packer packed(Answered);
            packed.Text(sheet.Name);
            packed.Number(quint32(sheet.FirstRow));
            packed.Texts(sheet.Titles);
            packed.Number(quint32(sheet.Rows.size()));
            for (const QVariantList &row : sheet.Rows) {
                packed.Number(quint32(row.size()));
                for (const QVariant &value : row)
                    packed.Value(value);
            }
            return packed.Bytes();
        });
        Unpacker reader(answer);
        reader.SkipVerdict();
        TSheet sheet;
        sheet.Name = reader.Text();
        sheet.FirstRow = int(reader.Number());
        sheet.Titles = reader.Texts();
        const quint32 rows = reader.Number();
        for (quint32 row = 0; row < rows && reader.Ok(); ++row) {
            const quint32 cells = reader.Number();
            QVariantList values;
            for (quint32 cell = 0; cell < cells && reader.Ok(); ++cell)
                values << reader.Value();
            sheet.Rows.append(std::move(values));
        }
        if (!reader.Ok() || !reader.AtEnd())
            throw EFileError(DamagedMessage(m_fileName));
        return sheet;
    }

private:
    // The child's answer with an accepted verdict; its refusal or its failure as the error.
    QByteArray Ask(const std::function<QByteArray()> &work) const
    {
        const std::optional<QByteArray> answer = InChild(work);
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

} // namespace ReaderParts
