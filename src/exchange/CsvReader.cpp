// Comma-separated text as one sheet. Fields follow the usual quoting rules (a field in
// double quotes may hold commas, line breaks and doubled quotes); records end with CR LF,
// LF or CR. A leading apostrophe that the text export put before a formula-like text is
// taken off. The encoding is found from the bytes: a byte-order mark, else UTF-8 when the
// bytes are valid UTF-8, else GBK.

#include "Exceptions.h"
#include "Gbk.h"
#include "Paths.h"
#include "ReaderParts.h"
#include "TextExport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <functional>
#include <optional>
#include <utility>

namespace ReaderParts {

namespace {

QString DecodeText(const QByteArray &content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.mid(3));
    if (content.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder.decode(content.mid(2));
    }
    if (content.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(content.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(content);
    if (!utf8.hasError())
        return text;
    return Gbk::Decode(content);
}

// Reads comma-separated text a piece at a time, handing every field to `cell` with its
// record and its place in the record (from 0). Each piece but the last ends with a line
// break, so that no look-ahead (a doubled quote, CR LF) crosses the end of a piece; a quoted
// field may run on into the next piece.
class CsvParser
{
public:
    using Cell = std::function<void(int row, int column, const QString &field)>;
    CsvParser(const QString &fileName, Cell cell) : m_fileName(fileName), m_cell(std::move(cell)) {}

    void Feed(QStringView text)
    {
        qsizetype i = 0;
        const qsizetype n = text.size();
        if (m_inQuotes && !Quoted(text, i))
            return;
        while (i < n) {
            const QChar c = text[i];
            if (c == u'"' && m_field.isEmpty()) {
                m_startLine = m_line;
                m_inQuotes = true;
                ++i;
                if (!Quoted(text, i))
                    return;
                continue;
            }
            if (c == u',') {
                EndField();
                ++i;
            } else if (c == u'\r' || c == u'\n') {
                EndRecord();
                ++m_line;
                i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            } else {
                qsizetype run = i + 1;
                while (run < n && text[run] != u',' && text[run] != u'\r' && text[run] != u'\n')
                    ++run;
                m_field += text.sliced(i, run - i);
                i = run;
            }
        }
    }

    void Finish()
    {
        if (m_inQuotes)
            throw EFileError(QStringLiteral("无法读取文件\"%1\": 第 %2 行的引号没有结束.")
                                 .arg(m_fileName)
                                 .arg(m_startLine));
        if (!m_field.isEmpty() || m_column > 0)
            EndRecord();
    }

private:
    // Reads on inside a quoted field; false when the piece ends before the closing quote.
    bool Quoted(QStringView text, qsizetype &i)
    {
        const qsizetype n = text.size();
        while (i < n) {
            // The run up to the next quote or line break at once.
            qsizetype run = i;
            while (run < n && text[run] != u'"' && text[run] != u'\n')
                ++run;
            m_field += text.sliced(i, run - i);
            i = run;
            if (i == n)
                break;
            if (text[i] == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    m_field += u'"';
                    i += 2;
                    continue;
                }
                ++i;
                m_inQuotes = false;
                return true;
            }
            ++m_line;
            m_field += u'\n';
            ++i;
        }
        return false;
    }
    void EndField()
    {
        m_cell(m_row, m_column++, m_field);
        m_field.clear();
    }
    void EndRecord()
    {
        EndField();
        ++m_row;
        m_column = 0;
    }

    QString m_fileName;
    Cell m_cell;
    QString m_field;
    int m_row = 0;
    int m_column = 0;
    int m_line = 1;
    int m_startLine = 1;
    bool m_inQuotes = false;
};

// Pieces of about this many bytes, each ending after a line feed: in UTF-8 and in GBK a
// line feed byte is always a character of its own.
constexpr qsizetype PieceBytes = 1 << 20;

qsizetype PieceEnd(const QByteArray &content, qsizetype from)
{
    if (content.size() - from <= PieceBytes)
        return content.size();
    const qsizetype feed = content.indexOf('\n', from + PieceBytes);
    return feed < 0 ? content.size() : feed + 1;
}

// Whether the file holds nothing but white space, read a piece at a time: for most files the
// first piece tells.
bool Blank(const QByteArray &content)
{
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
        return DecodeText(content).trimmed().isEmpty();
    const qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QStringDecoder utf8(QStringDecoder::Utf8);
    for (qsizetype from = start; from < content.size();) {
        const qsizetype end = PieceEnd(content, from);
        const QString text = utf8.decode(QByteArrayView(content).sliced(from, end - from));
        if (utf8.hasError())
            break;
        if (!text.trimmed().isEmpty())
            return false;
        from = end;
    }
    if (!utf8.hasError())
        return true;
    for (qsizetype from = 0; from < content.size();) {
        const qsizetype end = PieceEnd(content, from);
        if (!Gbk::Decode(content.mid(from, end - from)).trimmed().isEmpty())
            return false;
        from = end;
    }
    return true;
}

class CsvBook : public BookSource
{
public:
    // The cells are read when the sheet is, straight into the sheet's storage.
    CsvBook(const QString &fileName, const QByteArray &content)
        : m_fileName(fileName), m_name(QFileInfo(fileName).completeBaseName()), m_content(content)
    {
        if (Blank(content))
            throw EFileError(QStringLiteral("文件\"%1\"是空的,没有可以导入的数据.").arg(fileName));
    }

    QStringList SheetNames() const override { return {m_name}; }
    TSheet ReadSheet(int) const override
    {
        // The bytes are let go once read (a second reading reads the file again); the text is
        // decoded a piece at a time, so that the whole file is never held as text beside the
        // sheet it becomes.
        QByteArray content = std::exchange(m_content, QByteArray());
        if (content.isNull()) {
            QFile file(m_fileName);
            if (!file.open(QIODevice::ReadOnly))
                throw EFileError(QStringLiteral("无法读取文件\"%1\": %2.")
                                     .arg(m_fileName, Paths::FailureReason(file.errorString())));
            content = file.readAll();
        }
        const bool bom = content.startsWith("\xEF\xBB\xBF");
        if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
            return Parsed(DecodeText(content));
        // UTF-8 unless a piece proves it is not; then the whole file again as GBK.
        std::optional<TSheet> sheet =
            Parsed(content, bom ? 3 : 0, [](QByteArrayView piece, QStringDecoder &utf8) {
                return std::optional<QString>(utf8.decode(piece));
            });
        if (sheet)
            return std::move(*sheet);
        return *Parsed(content, 0, [](QByteArrayView piece, QStringDecoder &) {
            return std::optional<QString>(Gbk::Decode(piece.toByteArray()));
        });
    }

private:
    TSheet Parsed(QStringView text) const
    {
        SheetBuilder builder;
        CsvParser parser(m_fileName, Store(builder));
        parser.Feed(text);
        parser.Finish();
        return builder.Finish(m_name);
    }

    template <typename Decode>
    std::optional<TSheet> Parsed(const QByteArray &content, qsizetype from, Decode &&decode) const
    {
        SheetBuilder builder;
        CsvParser parser(m_fileName, Store(builder));
        QStringDecoder utf8(QStringDecoder::Utf8);
        while (from < content.size()) {
            const qsizetype end = PieceEnd(content, from);
            const std::optional<QString> text =
                decode(QByteArrayView(content).sliced(from, end - from), utf8);
            if (!text || utf8.hasError())
                return std::nullopt;
            parser.Feed(*text);
            from = end;
        }
        parser.Finish();
        return builder.Finish(m_name);
    }

    static CsvParser::Cell Store(SheetBuilder &builder)
    {
        return [&builder](int row, int column, const QString &field) {
            // The apostrophe that kept a formula-like text a text in the export.
            if (!field.isEmpty())
                builder.SetCell(row, column, Exchange::FormulaUnguarded(field));
        };
    }

    QString m_fileName;
    QString m_name;
    mutable QByteArray m_content; // until the sheet is first read
};

} // namespace

std::unique_ptr<BookSource> OpenCsv(const QString &fileName, const QByteArray &content)
{
    return std::make_unique<CsvBook>(fileName, content);
}

} // namespace ReaderParts
