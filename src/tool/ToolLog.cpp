// The operation log to a file: the entries of a time range, newest first.

#include "ToolParts.h"

#include "DataSet.h"
#include "OperationLogList.h"
#include "Operators.h"
#include "Settings.h"

#include <QFileInfo>

namespace Tool {

void ExportLog(const Options &options, const Io &io)
{
    CurrentOperator->CheckRight(RightOperationLog);

    TOpLogSet entries;
    TOpLogWhere *where = entries.Where();
    where->Reset();
    if (options.From.isValid())
        where->Optime1Fld()->SetValue(options.From);
    if (options.To.isValid())
        where->Optime2Fld()->SetValue(options.To);
    entries.Query();

    // The columns the log window shows, the table by its Chinese name; both sides of a change
    // go out as stored, so that a script reads them back field by field.
    const TDataSet &rows = *entries.DataSet();
    const QList<int> columns = {entries.OptimeFld()->Index(),
                                entries.OperatorFld()->Index(),
                                rows.FieldByName(QStringLiteral("Computer"))->Index(),
                                entries.ActionFld()->Index(),
                                rows.FieldByName(QStringLiteral("TableCaption"))->Index(),
                                rows.FieldByName(QStringLiteral("RowKey"))->Index(),
                                entries.ArcCodeFld()->Index(),
                                entries.OldValuesFld()->Index(),
                                entries.NewValuesFld()->Index()};
    QStringList header = Exchange::DataSetHeader(rows, columns);
    header[header.size() - 2] = QStringLiteral("修改前");
    header[header.size() - 1] = QStringLiteral("修改后");
    const QString file = QFileInfo(options.File).absoluteFilePath();
    const ProgressLineClearer clear(io);
    const qint64 written = WriteExport(file, options, header, Exchange::DataSetRows(rows, columns),
                                       ProgressLine(io, QStringLiteral("已导出"), rows.RecordCount()));
    io.Out(QStringLiteral("已导出 %1 条操作日志到 %2").arg(written).arg(file));
}

} // namespace Tool
