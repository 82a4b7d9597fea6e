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

class CsvBook : public BookSource
{
public:
    // The cells are read when the sheet is, straight into the sheet's storage.
    CsvBook(const QString &fileName, const QByteArray &content)
        : m_fileName(fileName), m_name(QFileInfo(fileName).completeBaseName()), m_content(content)
    {
        if (DecodeText(content).trimmed().isEmpty())
            throw EFileError(QStringLiteral("文件\"%1\"是空的,没有可以导入的数据.").arg(fileName));
    }

    QStringList SheetNames() const override { return {m_name}; }
    TSheet ReadSheet(int) const override
    {
        // The bytes are let go once decoded (a second reading reads the file again), so that
        // the file is never held three times over.
        QByteArray content = std::exchange(m_content, QByteArray());
        if (content.isNull()) {
            QFile file(m_fileName);
            if (!file.open(QIODevice::ReadOnly))
                throw EFileError(QStringLiteral("无法读取文件\"%1\": %2.")
                                     .arg(m_fileName, Paths::FailureReason(file.errorString())));
            content = file.readAll();
        }
        const QString text = DecodeText(content);
        content = QByteArray();
        SheetBuilder builder;
        Parse(text, [&builder](int row, int column, const QString &field) {
            // The apostrophe that kept a formula-like text a text in the export.
            if (!field.isEmpty())
                builder.SetCell(row, column, Exchange::FormulaUnguarded(field));
        });
        return builder.Finish(m_name);
    }

private:
    // Hands every field to `cell` with its record and its place in the record, from 0.
    template <typename Cell> void Parse(const QString &text, Cell &&cell) const
    {
        int row = 0;
        int column = 0;
        QString field;
        int line = 1;
        qsizetype i = 0;
        const qsizetype n = text.size();
        auto endField = [&] {
            cell(row, column++, field);
            field.clear();
        };
        auto endRecord = [&] {
            endField();
            ++row;
            column = 0;
        };
        while (i < n) {
            const QChar c = text[i];
            if (c == u'"' && field.isEmpty()) {
                const int startLine = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    // The run up to the next quote or line break at once.
                    qsizetype run = i;
                    while (run < n && text[run] != u'"' && text[run] != u'\n')
                        ++run;
                    field += QStringView(text).sliced(i, run - i);
                    i = run;
                    if (i == n)
                        break;
                    const QChar q = text[i];
                    if (q == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (q == u'\n')
                        ++line;
                    field += q;
                    ++i;
                }
                if (!closed)
                    throw EFileError(QStringLiteral("无法读取文件\"%1\": 第 %2 行的引号没有结束.")
                                         .arg(m_fileName)
                                         .arg(startLine));
                continue;
            }
            if (c == u',') {
                endField();
                ++i;
            } else if (c == u'\r' || c == u'\n') {
                endRecord();
                ++line;
                i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            } else {
                qsizetype run = i + 1;
                while (run < n && text[run] != u',' && text[run] != u'\r' && text[run] != u'\n')
                    ++run;
                field += QStringView(text).sliced(i, run - i);
                i = run;
            }
        }
        if (!field.isEmpty() || column > 0)
            endRecord();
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
