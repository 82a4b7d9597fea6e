/*
 * Works out whether a file is an .xlsx package, an .xls compound file or .csv text from its first
 * eight bytes (and, for .csv, its name), and hands it to the matching BookSource. It also holds
 * the helpers those sources share. SheetBuilder takes cells in reading order and packs them row by
 * row into a TSheet's store. Its Finish call turns the first used row into the column titles. The
 * number helpers turn a stored number into the text its cell format shows, dates included.
 */
#include "WorkbookReader.h"

#include "Exceptions.h"
#include "Paths.h"
#include "ReaderParts.h"
#include "SheetStore.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace ReaderParts {

QString DamagedMessage(const QString &fileName)
{
    return QStringLiteral("无法读取文件\"%1\": 文件已损坏,或者不是有效的 Excel 工作簿.").arg(fileName);
}

QString EncryptedMessage(const QString &fileName)
{
    return QStringLiteral("无法读取文件\"%1\": 工作簿设置了密码保护,请在 Excel 中取消密码后再导入.")
        .arg(fileName);
}

// Null values and negative positions are dropped. A cell for the row in progress or a later one
// goes into m_current, and moving to a later row flushes the finished row first. A cell for a row
// that was already flushed waits in m_late until Finish. Every accepted cell widens the used area.
void SheetBuilder::SetCell(int row, int column, const QVariant &value)
{
    if (value.isNull() || row < 0 || column < 0)
        return;
    if (row < m_currentRow) {
        m_late.push_back({row, column, value});
    } else {
        if (row > m_currentRow) {
            Flush();
            m_currentRow = row;
        }
        if (column >= m_current.size())
            m_current.resize(column + 1);
        m_current[column] = value;
    }
    if (m_firstRow < 0 || row < m_firstRow)
        m_firstRow = row;
    if (m_firstColumn < 0 || column < m_firstColumn)
        m_firstColumn = column;
    m_lastColumn = qMax(m_lastColumn, column);
}

void SheetBuilder::Flush()
{
    // Nothing was set for this row, so nothing is stored.
    if (m_current.isEmpty())
        return;
    TSheet::Store &store = *m_sheet.m_store;
    // Rows without a value between two that have one are blank records.
    if (m_storedRow >= 0) {
        // For example, with row 3 stored and row 6 flushed now, rows 4 and 5 go in as empty
        // records. Before the first stored row nothing is padded.
        for (int row = m_storedRow + 1; row < m_currentRow; ++row)
            store.AppendRow(0, nullptr, 0);
    }
    store.AppendRow(0, m_current.constData(), m_current.size());
    m_storedRow = m_currentRow;
    m_current.clear();
}

TSheet SheetBuilder::Finish(const QString &name)
{
    Flush();
    if (!m_late.empty()) {
        // Cells out of order: the rows again, in order, each followed by its late cells
        // (which were given after it and so win over it).
        std::stable_sort(m_late.begin(), m_late.end(),
                         [](const Late &a, const Late &b) { return a.row < b.row; });
        SheetBuilder ordered;
        const TSheet::Store &store = *m_sheet.m_store;
        // The sheet row of the first stored record; for example, m_storedRow 9 with 5 stored rows
        // gives 5.
        const int firstStored = m_storedRow - int(store.RowCount()) + 1;
        auto late = m_late.cbegin();
        // The walk covers both the stored rows and the late ones, so a late cell above or below
        // the stored range still gets its row.
        for (int row = qMin(firstStored, m_late.front().row); row <= qMax(m_storedRow, m_late.back().row);
             ++row) {
            // A row outside the stored range has only late cells.
            const qsizetype index = row - firstStored;
            if (index >= 0 && index < qsizetype(store.RowCount())) {
                const quint32 end = store.RowEnd(index);
                int column = int(store.RowFirst(index));
                for (quint32 i = store.RowBegin(index); i < end; ++i, ++column)
                    ordered.SetCell(row, column, store.Value(store.cells[i]));
            }
            // Late cells come after the row's stored cells, so SetCell overwrites a stored value
            // at the same column.
            for (; late != m_late.cend() && late->row == row; ++late)
                ordered.SetCell(row, late->column, late->value);
        }
        m_late.clear();
        // The fresh builder visits rows in rising order and so never collects late cells itself,
        // which ends the second Finish here.
        m_sheet = TSheet();
        return ordered.Finish(name);
    }

    TSheet sheet = std::move(m_sheet);
    sheet.Name = name;
    // No cell was ever accepted: the sheet keeps only its name, with no titles and no records.
    if (m_firstRow < 0)
        return sheet;
    TSheet::Store &store = *sheet.m_store;
    // Table column 0 is the first used column of the sheet.
    store.columnBase = m_firstColumn;
    // For example, titles found in the sheet's third row (index 2) give FirstRow 3.
    sheet.FirstRow = m_firstRow + 1;
    // The first stored row is the first that holds a value: the titles.
    for (int column = 0; column <= m_lastColumn - m_firstColumn; ++column) {
        // The title row is still stored row 0 here, before it is dropped.
        const QString title = CellText(sheet.Cell(0, column));
        sheet.Titles << (title.isEmpty() ? QStringLiteral("F%1").arg(column + 1) : title);
    }
    store.DropFirstRow();
    store.repeats.clear();
    store.repeats.shrink_to_fit();
    return sheet;
}

QVariant SerialDateText(double serial, NumberShape shape, bool date1904)
{
    // Beyond the year 9999 and below day 0 there is no date to show.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    // The fraction of the day is rounded to whole seconds. For example, 0.99999999 rounds to
    // 86400, which carries into the next day at 00:00:00.
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    // For example, 0.5 under a time format gives "12:00:00".
    if (shape == NumberShape::Time && days == 0)
        return time.toString(QStringLiteral("hh:mm:ss"));
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 61)
        // The 1900 system counts a 29 February 1900 that never was; the days before it are
        // one off against the calendar.
        date = QDate(1899, 12, 31).addDays(days == 60 ? 59 : days);
    else
        date = QDate(1899, 12, 30).addDays(days);
    // A date format, or a value with no time of day, shows the date alone.
    if (shape == NumberShape::Date || seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // The date and the time of day as the cell shows them, in no time zone (the .xls reader
    // program may not even read the machine's).
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + time.toString(QStringLiteral("hh:mm:ss"));
}

CellFormat FormatOfId(int formatId, const QHash<int, QString> &workbookCodes)
{
    CellFormat format;
    // A code the workbook defines under an id takes precedence over the built-in code with the
    // same id.
    const auto code = workbookCodes.constFind(formatId);
    if (code != workbookCodes.cend()) {
        format.Code = *code;
        format.Shape = NumberFormat::ShapeOfCode(format.Code);
    } else {
        format.Code = NumberFormat::BuiltinCode(formatId);
        format.Shape = NumberFormat::ShapeOfBuiltin(formatId);
    }
    return format;
}

QVariant ShownNumber(double number, const CellFormat &format, bool date1904, const QString &raw)
{
    if (format.Shape != NumberShape::Number) {
        const QVariant date = SerialDateText(number, format.Shape, date1904);
        // A serial outside the date range, such as -1 under a date format, falls back to the
        // general number text.
        if (!date.isNull())
            return date;
        return NumberFormat::General(number, raw);
    }
    return NumberFormat::Shown(number, format.Code, raw);
}

} // namespace ReaderParts

using namespace ReaderParts;

QString CellText(const QVariant &value)
{
    // Numbers use the general format, logical values become "True"/"False", null becomes empty
    // text, and anything else uses its own text.
    switch (value.typeId()) {
    case QMetaType::Double:
        return NumberFormat::General(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.isNull() ? QString() : value.toString();
    }
}

TWorkbookReader::TWorkbookReader(const QString &fileName) : m_fileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        throw EFileError(QStringLiteral("文件\"%1\"不存在.").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("无法读取文件\"%1\": %2.")
                             .arg(fileName, Paths::FailureReason(file.errorString())));
    // Peeking leaves the read position at the start, so the .csv branch still reads the whole
    // file. Eight bytes is the length of the compound-file signature.
    const QByteArray head = file.peek(8);
    if (head.isEmpty())
        throw EFileError(QStringLiteral("文件\"%1\"是空的,没有可以导入的数据.").arg(fileName));
    // Any zip signature is treated as .xlsx, whatever the name. The file is closed because the
    // opener takes only the path.
    if (head.startsWith("PK")) {
        file.close();
        m_source = OpenXlsx(fileName);
    } else if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        file.close();
        m_source = OpenXls(fileName);
    } else if (info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        m_source = OpenCsv(fileName, file.readAll());
    } else {
        throw EFileError(
            QStringLiteral("无法读取文件\"%1\": 文件不是 Excel 工作簿(*.xlsx; *.xls),也不是 CSV 文件(*.csv).")
                .arg(fileName));
    }
    // A source with no sheets is rejected here, so every ReadSheet works on a non-empty list.
    if (m_source->SheetNames().isEmpty())
        throw EFileError(QStringLiteral("工作簿\"%1\"中没有工作表.").arg(fileName));
}

TWorkbookReader::~TWorkbookReader() = default;

QStringList TWorkbookReader::SheetNames() const
{
    return m_source->SheetNames();
}

TSheet TWorkbookReader::ReadSheet(int index) const
{
    return ReadSheet(index, {});
}

TSheet TWorkbookReader::ReadSheet(int index, const SheetProgress &progress) const
{
    // The index is checked against the source's list before anything is read.
    if (index < 0 || index >= m_source->SheetNames().size())
        throw EFileError(QStringLiteral("工作簿\"%1\"中没有第 %2 个工作表.").arg(m_fileName).arg(index + 1));
    if (!progress)
        return m_source->ReadSheet(index);
    // The progress callback is asked once before reading and once after (0 and 100), so a cancel
    // is seen even when the source reports nothing in between.
    if (!progress(0))
        Abort();
    TSheet sheet = m_source->ReadSheetTelling(index, progress);
    if (!progress(100))
        Abort();
    return sheet;
}

TSheet TWorkbookReader::ReadSheet(const QString &name) const
{
    // The first sheet with exactly this name is used. This path reports no progress.
    const qsizetype index = m_source->SheetNames().indexOf(name);
    if (index < 0)
        throw EFileError(QStringLiteral("工作簿\"%1\"中没有名为\"%2\"的工作表.").arg(m_fileName, name));
    return m_source->ReadSheet(int(index));
}
