// Archives to and from files: the export of a search and the import of a sheet.

#include "ToolParts.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "Backup.h"
#include "ConnectionString.h"
#include "DBConfig.h"
#include "DataSet.h"
#include "Database.h"
#include "Paths.h"
#include "RegisterCopy.h"
#include "Schema.h"
#include "Settings.h"
#include "SheetImport.h"
#include "TextExport.h"
#include "WorkbookReader.h"
#include "WorkbookWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace Tool {

// The two special codes pass without a lookup. Any other code is compared as text against the code
// column of every loaded category, and no match raises Exception.
void CheckCategory(const QString &code)
{
    if (code == CataCodeAll || code == CataCodeNulled)
        return;
    TCataSet catas;
    catas.LoadAll();
    const TDataSet &rows = *catas.DataSet();
    const int column = catas.CodeFld()->Index();
    for (int row = 0; row < rows.RecordCount(); ++row) {
        if (rows.ValueAt(row, column).toString() == code)
            return;
    }
    throw Exception(QStringLiteral("找不到编号为\"%1\"的分类.").arg(code));
}

// Comma-separated text is read by spreadsheet programs, which recognise UTF-8 only by its
// byte-order mark; the other text files keep the Chinese code page the office's tools expect.
Exchange::TextEncoding EncodingFor(const Options &options, ExportKind kind)
{
    // With no encoding given, CSV gets UTF-8 and the other text formats get GBK. A given name is
    // compared in lower case, so "GBK" selects GBK, and any other name, known or not, selects
    // UTF-8.
    if (options.Encoding.isEmpty())
        return kind == ExportKind::Csv ? Exchange::TextEncoding::Utf8 : Exchange::TextEncoding::Gbk;
    const QString name = options.Encoding.toLower();
    if (name == QLatin1String("gbk"))
        return Exchange::TextEncoding::Gbk;
    return Exchange::TextEncoding::Utf8;
}

// No progress sink means an empty callback. The callback holds io by reference, so it must not
// outlive io; it always returns true and writes lines such as "已导出 40/120".
Exchange::ProgressProc ProgressLine(const Io &io, const QString &what, qint64 total)
{
    if (!io.Progress)
        return {};
    return [&io, what, total](qint64 done) {
        io.Progress(QStringLiteral("%1 %2/%3").arg(what).arg(done).arg(total));
        return true;
    };
}

// The progress line is blanked on every exit from the command, exceptions included, so the
// terminal is not left with a stale count.
ProgressLineClearer::~ProgressLineClearer()
{
    if (m_io.Progress)
        m_io.Progress({});
}

qint64 WriteExport(const QString &file, const Options &options, const QStringList &header,
                   const Exchange::RowSource &rows, const Exchange::ProgressProc &progress)
{
    // The kind is taken from the file name. A workbook ignores the encoding option, and the value
    // returned is the writer's count of rows written.
    const ExportKind kind = ExportKindOf(file);
    switch (kind) {
    case ExportKind::Workbook:
        return ExportWorkbook(file, header, rows, progress);
    case ExportKind::Tab:
        return Exchange::ExportText(file, Exchange::TextFormat::Tab, EncodingFor(options, kind), header, rows,
                                    progress);
    case ExportKind::Csv:
        return Exchange::ExportText(file, Exchange::TextFormat::Csv, EncodingFor(options, kind), header, rows,
                                    progress);
    case ExportKind::Html:
        return Exchange::ExportText(file, Exchange::TextFormat::Html, EncodingFor(options, kind), header,
                                    rows, progress);
    }
    // Reached only for a kind the switch does not list.
    return 0;
}

void ExportArchives(const Options &options, const Io &io)
{
    // The right is tested before anything is read.
    CurrentOperator->CheckRight(RightDataExport);

    // An unknown category stops the export with a message instead of producing an empty file.
    if (!options.Category.isEmpty())
        CheckCategory(options.Category);
    // The clearer is built before the first progress line, so the line is also cleared when the
    // query throws.
    const ProgressLineClearer clear(io);
    if (io.Progress)
        io.Progress(QStringLiteral("正在查询档案..."));
    TArchiveSet archives;
    RArchiveWhere &where = archives.Where();
    where = {};
    where.CataCode = options.Category;
    where.Keyword = options.Keyword;
    where.WithDocuments = options.Documents;
    archives.Query();

    // The columns the archive list shows, in its order; the electronic document goes out as
    // its whole path (the list shows the file's name), so that importing the file back puts
    // the archive's document where it was.
    const TDataSet &rows = *archives.DataSet();
    QList<int> columns;
    for (int i = 0; i < rows.FieldCount(); ++i) {
        if (rows.Field(i)->Visible())
            columns.append(i);
    }
    const QStringList header = Exchange::DataSetHeader(rows, columns);
    const Exchange::RowSource source = Exchange::DataSetRows(rows, columns);
    const QString file = QFileInfo(options.File).absoluteFilePath();

    // The progress total is the query's record count, so "已导出 n/total" counts against the rows
    // found.
    const qint64 written = WriteExport(file, options, header, source,
                                       ProgressLine(io, QStringLiteral("已导出"), rows.RecordCount()));
    io.Out(QStringLiteral("已导出 %1 条档案到 %2").arg(written).arg(file));
}

void ImportArchives(const Options &options, const Io &io)
{
    const ProgressLineClearer clear(io);
    if (io.Progress)
        io.Progress(QStringLiteral("正在读取 %1 ...").arg(options.File));
    // An empty workbook is refused here. An unnamed sheet means index 0, and a named one is looked
    // up by name.
    const TWorkbookReader reader(options.File);
    if (reader.SheetNames().isEmpty())
        throw EFileError(QStringLiteral("文件中没有工作表: %1").arg(options.File));
    TSheet sheet = options.Sheet.isEmpty() ? reader.ReadSheet(0) : reader.ReadSheet(options.Sheet);

    TArchiveImporter importer;
    importer.SetSource(options.File);
    QList<TField *> targets;
    importer.ListTargetFields(targets);
    // Target fields are matched to the sheet's column titles. If no target gets a source column,
    // the import stops and lists every accepted title.
    const QList<Exchange::TFieldMapping> mapping = Exchange::PresetMapping(targets, sheet.Titles);
    QStringList captions;
    bool anyMapped = false;
    for (const Exchange::TFieldMapping &row : mapping) {
        captions << row.Target->DisplayLabel();
        anyMapped = anyMapped || !row.Source.isEmpty();
    }
    if (!anyMapped)
        throw Exception(QStringLiteral("工作表\"%1\"中没有可导入的列: 列标题须为 %2 之一.")
                            .arg(sheet.Name, captions.join(QStringLiteral("、"))));

    // A category name that matches no category still imports the archive, without category;
    // the operator is told how many, since the sheet's text is lost in the process.
    TArchiveSet &review = *importer.ReviewList();
    int unmatched = 0;
    // A cell is counted as unmatched after it is set when its category name is not blank but no
    // category id was filled in. For example, two rows naming a category that does not exist make
    // unmatched 2.
    const auto setValue = [&](TField *field, const QVariant &value) {
        importer.SetTargetValue(field, value);
        if (field == review.CataNameFld() && !CellText(value).trimmed().isEmpty() &&
            review.CataIdFld()->IsNull())
            ++unmatched;
    };
    // Every sheet row goes into the review list's data set, and count is the number of rows
    // appended.
    const int count =
        Exchange::AppendSheetRowsReleasing(sheet, mapping, *review.DataSet(), setValue,
                                           ProgressLine(io, QStringLiteral("已读入"), sheet.RowCount()));

    // A dry run prints the mapping and the counts and returns before SaveRows, the call that saves
    // the rows.
    if (options.DryRun) {
        io.Out(QStringLiteral("工作表\"%1\"的列对应:").arg(sheet.Name));
        for (const Exchange::TFieldMapping &row : mapping) {
            io.Out(QStringLiteral("  %1 <- %2")
                       .arg(row.Target->DisplayLabel(),
                            row.Source.isEmpty() ? QStringLiteral("(无)") : row.Source));
        }
        if (unmatched > 0)
            io.Out(QStringLiteral("其中 %1 条档案的分类在系统中不存在,将作为未分类导入.").arg(unmatched));
        io.Out(QStringLiteral("将导入 %1 条档案(试运行,数据库未改动).").arg(count));
        return;
    }

    // FailedRow is zero-based, so one is added for the message. The message states that no archive
    // was imported.
    if (!importer.SaveRows(ProgressLine(io, QStringLiteral("已保存"), count)))
        throw Exception(
            QStringLiteral("第 %1 条档案保存失败,没有导入任何档案.").arg(importer.FailedRow() + 1));
    if (unmatched > 0)
        io.Out(QStringLiteral("其中 %1 条档案的分类在系统中不存在,已作为未分类导入.").arg(unmatched));
    io.Out(QStringLiteral("已导入 %1 条档案.").arg(count));
}

} // namespace Tool
