/*
 * Writes a one-sheet .xlsx through libxlsxwriter into a hidden part file beside the target. Rows
 * go in one after another as text cells carrying the built-in text format. Commit formats the used
 * columns as text, closes the workbook and renames the part file over the target. Fail, Discard
 * and the destructor free the workbook and delete the part file, so anything short of Commit
 * leaves the target untouched. ExportWorkbook drives a writer: the header first, then each record
 * from the row source, reporting progress as it goes.
 */
#include "WorkbookWriter.h"

#include "Exceptions.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The largest text a spreadsheet cell holds, in UTF-16 units.
constexpr qsizetype MaxCellText = 32767;

QString ErrorText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString EscapedCellText(const QString &text)
{
    // Readers take _xHHHH_ in a cell for the character HHHH; a text that holds such a
    // sequence itself keeps it by writing its first underscore as _x005F_.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString escaped;
    // Each escape adds six characters; the eight spare units leave room for one escape before the
    // string grows.
    escaped.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An underscore is escaped only when it starts _x, four hex digits and an underscore. For
        // example, "a_x0041_b" becomes "a_x005F_x0041_b", while "a_x00G1_b" stays as it is.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
            IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3]) && IsHexDigit(text[i + 4]) &&
            IsHexDigit(text[i + 5]))
            escaped += QLatin1String("_x005F_");
        else
            escaped += text[i];
    }
    return escaped;
}

namespace {

} // namespace

TWorkbookWriter::TWorkbookWriter(const QString &fileName) : TWorkbookWriter(fileName, Options()) {}

TWorkbookWriter::TWorkbookWriter(const QString &fileName, const Options &options) : m_fileName(fileName)
{
    const QFileInfo target(fileName);
    // A blank name is rejected before any file or folder is examined.
    if (fileName.trimmed().isEmpty())
        throw EFileError(QStringLiteral("没有指定要写入的文件."));
    if (target.isDir())
        throw EFileError(QStringLiteral("无法写入文件\"%1\": 这是一个文件夹.").arg(fileName));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        throw EFileError(QStringLiteral("无法写入文件\"%1\": 文件夹\"%2\"不存在.")
                             .arg(fileName, QDir::toNativeSeparators(folder.absolutePath())));

    // Hidden and unique beside the target, so that the final rename stays on one file system.
    m_partName = folder.absoluteFilePath(
        QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    // The C library takes the path as bytes in the local file-name encoding. The same bytes are
    // used later for the rename.
    m_partPath = QFile::encodeName(m_partName);

    lxw_workbook_options lxwOptions{};
    lxwOptions.constant_memory = options.ConstantMemory ? LXW_TRUE : LXW_FALSE;
    m_workbook = workbook_new_opt(m_partPath.constData(), &lxwOptions);
    // Fail discards first, so any part file the library may have left is removed along with the
    // workbook.
    if (!m_workbook)
        Fail(QStringLiteral("无法创建临时文件"));

    const QByteArray sheetName = options.SheetName.toUtf8();
    // The sheet name is checked before the worksheet is added, so that an invalid name gives the
    // library's own reason.
    if (const lxw_error error = workbook_validate_sheet_name(m_workbook, sheetName.constData());
        error != LXW_NO_ERROR)
        Fail(QStringLiteral("工作表名称\"%1\"无效(%2)").arg(options.SheetName, ErrorText(error)));
    m_sheet = workbook_add_worksheet(m_workbook, sheetName.constData());
    m_text = workbook_add_format(m_workbook);
    if (!m_sheet || !m_text)
        Fail(QStringLiteral("内存不足"));
    // The built-in text format "@" (number 49), as the spreadsheet program itself stores it.
    format_set_num_format_index(m_text, 49);
}

// After a Commit the workbook is already null and the part file has been renamed away, so this
// removes only an unfinished write.
TWorkbookWriter::~TWorkbookWriter()
{
    Discard();
}

void TWorkbookWriter::Fail(const QString &reason)
{
    // Cleanup runs before the throw, so every failure leaves no part file and no open workbook.
    Discard();
    throw EFileError(QStringLiteral("无法写入文件\"%1\": %2.").arg(m_fileName, reason));
}

void TWorkbookWriter::WriteRow(const QStringList &texts)
{
    // After Commit or Discard there is no workbook. The error is thrown directly because there is
    // nothing left to discard.
    if (!m_workbook)
        throw EFileError(QStringLiteral("工作簿\"%1\"已经关闭.").arg(m_fileName));
    if (m_rows >= LXW_ROW_MAX)
        Fail(QStringLiteral("行数超过了工作表的上限 %1 行").arg(LXW_ROW_MAX));
    if (texts.size() > LXW_COL_MAX)
        Fail(QStringLiteral("列数超过了工作表的上限 %1 列").arg(LXW_COL_MAX));
    const lxw_row_t row = lxw_row_t(m_rows);
    for (qsizetype column = 0; column < texts.size(); ++column) {
        const QString &text = texts[column];
        // An empty text writes no cell. Commit still gives its column the text format.
        if (text.isEmpty())
            continue;
        if (text.size() > MaxCellText)
            Fail(QStringLiteral("第 %1 行第 %2 列的内容超过了单元格的上限 %3 个字符")
                     .arg(m_rows + 1)
                     .arg(column + 1)
                     .arg(MaxCellText));
        // Escaping comes before the UTF-8 conversion, and the length limit is checked on the
        // unescaped text.
        const QByteArray utf8 = EscapedCellText(text).toUtf8();
        const lxw_error error =
            worksheet_write_string(m_sheet, row, lxw_col_t(column), utf8.constData(), m_text);
        if (error != LXW_NO_ERROR)
            Fail(ErrorText(error));
    }
    // The row is counted only after all its cells are written. m_columns keeps the widest row for
    // Commit.
    ++m_rows;
    m_columns = qMax(m_columns, int(texts.size()));
}

void TWorkbookWriter::Commit()
{
    if (!m_workbook)
        throw EFileError(QStringLiteral("工作簿\"%1\"已经关闭.").arg(m_fileName));
    // The used columns are text, also their cells left empty, as if they had been formatted
    // before anything was typed. Only those: a sheet that declares every column makes other
    // programs read 16,384 cells a row.
    if (m_columns > 0) {
        const lxw_error error =
            worksheet_set_column(m_sheet, 0, lxw_col_t(m_columns - 1), LXW_DEF_COL_WIDTH, m_text);
        if (error != LXW_NO_ERROR)
            Fail(ErrorText(error));
    }
    // The member is cleared before closing, so a later Discard or the destructor cannot free the
    // workbook a second time.
    lxw_workbook *workbook = m_workbook;
    m_workbook = nullptr; // closing frees it, whatever the outcome
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        // errno is read at once, before the removal below can change it.
        const QString reason = Paths::FailureReason(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(m_partName);
        throw EFileError(
            QStringLiteral("无法写入文件\"%1\": %2 (%3).").arg(m_fileName, ErrorText(error), reason));
    }
    // The finished file replaces the target only after the close has succeeded.
    if (std::rename(m_partPath.constData(), QFile::encodeName(m_fileName).constData()) != 0) {
        const QString reason = Paths::FailureReason(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(m_partName);
        throw EFileError(QStringLiteral("无法写入文件\"%1\": %2.").arg(m_fileName, reason));
    }
}

void TWorkbookWriter::Discard()
{
    // Freeing without closing writes nothing. A second call finds no workbook and only retries the
    // removal.
    if (m_workbook) {
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
    }
    QFile::remove(m_partName);
}

qint64 ExportWorkbook(const QString &fileName, const QStringList &header, const Exchange::RowSource &rows,
                      const Exchange::ProgressProc &progress)
{
    // Any exception that leaves this function before Commit, a cancel included, lets the writer's
    // destructor discard the part file.
    TWorkbookWriter writer(fileName);
    writer.WriteRow(header);
    Exchange::ProgressTicker ticker(progress);
    QStringList row;
    // An empty row source writes the header alone. The same list is reused for each record.
    while (rows && rows(row)) {
        writer.WriteRow(row);
        ticker.Tick();
    }
    ticker.Finish();
    // Commit comes after the ticker's Finish, so a cancel reported at the end still leaves the
    // target as it was.
    writer.Commit();
    return ticker.Done();
}
