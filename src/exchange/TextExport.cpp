/*
 * Writes a header and a stream of rows as tab-separated text, comma-separated text or an HTML
 * table, and supplies the per-record formatting those layouts use. ExportText picks the layout and
 * pulls rows from the RowSource until it answers false, passing each formatted line to
 * EncodedFile. EncodedFile buffers lines, encodes them in chunks as UTF-8 or GB18030 and writes
 * them to a QSaveFile. The QSaveFile replaces the target only on Commit; an exception before that
 * discards the temporary file. The tab and CSV layouts share the formula guard functions, so a
 * cell opens as text.
 */
#include "TextExport.h"

#include "Exceptions.h"
#include "Paths.h"

#include <QSaveFile>
#include <QStringEncoder>

namespace Exchange {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// Collects lines and writes them in chunks in the chosen encoding.
class EncodedFile
{
public:
    // GB18030 is looked up by name; isValid reports a missing codec before any file is opened.
    EncodedFile(const QString &fileName, TextEncoding encoding)
        : m_file(fileName), m_fileName(fileName),
          m_encoder(encoding == TextEncoding::Utf8 ? QStringEncoder(QStringEncoder::Utf8)
                                                   : QStringEncoder("GB18030"))
    {
        if (!m_encoder.isValid())
            throw EFileError(QStringLiteral("无法写入文件\"%1\": 系统不支持 GBK 编码.").arg(fileName));
        if (!m_file.open(QIODevice::WriteOnly))
            Fail();
    }
    // The file is still open only when Commit was never reached, e.g. during an exception
    // unwinding ExportText; cancelWriting then drops the temporary file.
    ~EncodedFile()
    {
        if (m_file.isOpen())
            m_file.cancelWriting();
    }

    // Goes straight to the file, bypassing the line buffer; a short write counts as a failure.
    void WriteBytes(const QByteArray &bytes)
    {
        if (m_file.write(bytes) != bytes.size())
            Fail();
    }
    void Line(const QString &text)
    {
        m_pending += text;
        m_pending += LineEnd;
        // The buffer is flushed only after a whole line and its CR LF, so a chunk never ends
        // inside a surrogate pair.
        if (m_pending.size() >= 32 * 1024)
            Flush();
    }
    void Commit()
    {
        Flush();
        if (!m_file.commit())
            Fail();
    }

private:
    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        WriteBytes(m_encoder.encode(m_pending));
        m_pending.clear();
    }
    // Discards the temporary file, then raises EFileError naming the file and the reason taken
    // from its error string.
    [[noreturn]] void Fail()
    {
        const QString reason = Paths::FailureReason(m_file.errorString());
        if (m_file.isOpen())
            m_file.cancelWriting();
        throw EFileError(QStringLiteral("无法写入文件\"%1\": %2.").arg(m_fileName, reason));
    }

    QSaveFile m_file;
    QString m_fileName;
    QStringEncoder m_encoder;
    QString m_pending;
};

bool IsLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The guard is added first, so the apostrophe lands inside any quotes; e.g. =A1,2 becomes "'=A1,2"
// and a"b becomes "a""b".
QString CsvField(const QString &rawText)
{
    const QString text = FormulaGuarded(rawText);
    bool quote = false;
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || IsLineBreak(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Every cell text is escaped and followed by a non-breaking space, so an empty text still gives
// the cell some content.
void HtmlCells(EncodedFile &file, const QStringList &texts)
{
    file.Line(QStringLiteral("<tr>"));
    for (const QString &text : texts)
        file.Line(QStringLiteral("<td nowrap>") + HtmlEscaped(text) + QStringLiteral("&nbsp;</td>"));
    file.Line(QStringLiteral("</tr>"));
}

} // namespace

bool LooksLikeFormula(QStringView text)
{
    // Examples: "-5" and "-.5" are numbers, "-x" is a formula and a lone "-" is not; "'=1" counts
    // because its rest does, so any run of leading apostrophes is looked through.
    if (text.isEmpty())
        return false;
    const QChar first = text[0];
    if (first == u'=' || first == u'+' || first == u'@')
        return true;
    // A minus sign before a number is a negative number; before anything else a formula.
    if (first == u'-')
        return text.size() > 1 && !text[1].isDigit() && text[1] != u'.';
    // A text that starts with the guard itself gets one more, so that removing one on the
    // way back in gives the text again.
    if (first == u'\'')
        return LooksLikeFormula(text.mid(1));
    return false;
}

QString FormulaGuarded(const QString &text)
{
    return LooksLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

QString FormulaUnguarded(const QString &text)
{
    // Removes exactly one apostrophe, and only where FormulaGuarded would have added it: "''=1"
    // gives "'=1", while "'abc" stays as it is.
    return text.startsWith(u'\'') && LooksLikeFormula(QStringView(text).mid(1)) ? text.mid(1) : text;
}

QString TabLine(const QStringList &texts)
{
    QString line;
    for (const QString &text : texts) {
        QString cell = FormulaGuarded(text);
        // A CR LF pair is one line break and becomes one blank.
        cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
        // The tabs, lone CRs and LFs left after the pairs each become one blank; e.g. "a\tb\r\nc"
        // gives "a b c".
        for (QChar &c : cell) {
            if (c == u'\t' || IsLineBreak(c))
                c = u' ';
        }
        line += cell;
        line += QLatin1Char('\t');
    }
    return line;
}

QString CsvLine(const QStringList &texts)
{
    QString line;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += CsvField(texts[i]);
    }
    return line;
}

QString HtmlEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        case u'"':
            escaped += QLatin1String("&quot;");
            break;
        // A CR LF pair gives one <br>: advancing i skips the LF.
        case u'\r':
            escaped += QLatin1String("<br>");
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            break;
        case u'\n':
            escaped += QLatin1String("<br>");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString DefaultSuffix(TextFormat format)
{
    switch (format) {
    case TextFormat::Tab:
        return QStringLiteral("txt");
    case TextFormat::Csv:
        return QStringLiteral("csv");
    case TextFormat::Html:
        return QStringLiteral("html");
    }
    return {};
}

qint64 ExportText(const QString &fileName, TextFormat format, TextEncoding encoding,
                  const QStringList &header, const RowSource &rows, const ProgressProc &progress)
{
    // Checked before EncodedFile is built, so a blank name never reaches QSaveFile.
    if (fileName.trimmed().isEmpty())
        throw EFileError(QStringLiteral("没有指定要写入的文件."));
    EncodedFile file(fileName, encoding);
    ProgressTicker ticker(progress);
    QStringList row;

    if (format == TextFormat::Html) {
        file.Line(QStringLiteral("<html>"));
        file.Line(QStringLiteral("<head>"));
        file.Line(encoding == TextEncoding::Utf8 ? QStringLiteral("<meta charset=\"utf-8\">")
                                                 : QStringLiteral("<meta charset=\"gbk\">"));
        file.Line(QStringLiteral("<title></title>"));
        file.Line(QStringLiteral("</head>"));
        file.Line(QStringLiteral("<body>"));
        file.Line(QStringLiteral("<table>"));
        HtmlCells(file, header);
        // An empty RowSource writes only the header; each call refills the reused `row`.
        while (rows && rows(row)) {
            HtmlCells(file, row);
            ticker.Tick();
        }
        file.Line(QStringLiteral("</table>"));
        file.Line(QStringLiteral("</body>"));
        file.Line(QStringLiteral("</html>"));
    } else {
        const bool csv = format == TextFormat::Csv;
        // Written directly while the buffer is still empty, so the byte-order mark leads the file.
        if (csv && encoding == TextEncoding::Utf8)
            file.WriteBytes(QByteArrayLiteral("\xEF\xBB\xBF"));
        file.Line(csv ? CsvLine(header) : TabLine(header));
        while (rows && rows(row)) {
            file.Line(csv ? CsvLine(row) : TabLine(row));
            ticker.Tick();
        }
    }
    ticker.Finish();
    file.Commit();
    // The ticker's count, ticked once per data row; the header is not counted.
    return ticker.Done();
}

} // namespace Exchange
