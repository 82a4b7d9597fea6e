// The data set's sort and filter texts over a small set with one field of each kind: the
// input's first line is the sort text, the rest the filter text. A text that does not parse
// may only raise EDatabaseError.

#include "DataSet.h"
#include "Exceptions.h"
#include "FuzzSupport.h"

#include <QDate>
#include <QDateTime>

#include <vector>

namespace {

void Declare(TDataSet &ds)
{
    ds.AddField(FieldKind::String, "Code", 10);
    ds.AddField(FieldKind::WideString, "Name");
    ds.AddField(FieldKind::Integer, "Copys");
    ds.AddField(FieldKind::LargeInt, "Bytes");
    ds.AddField(FieldKind::Float, "Price");
    ds.AddField(FieldKind::DateTime, "Made");
    ds.AddField(FieldKind::Boolean, "Done");
    ds.AddField(FieldKind::Memo, "Note");
    ds.AddField(FieldKind::Blob, "Data");
    ds.AddField(FieldKind::Variant, "Any");
}

void Load(TDataSet &ds)
{
    const QVariant null;
    const std::vector<std::vector<QVariant>> rows = {
        {"A1", "合同管理办法", 3, qlonglong(1) << 40, 12.5, "2020-01-05", true, "notes", QByteArray("\0x", 2),
         7},
        {"A2", "O'Brien", -1, -5, -3.25, "2021-06-30 14:30:00", false, null, null, "t"},
        {null, null, null, null, null, null, null, null, null, null},
        {"A4", "%_*", 0, 0, 1e300, QDate(1899, 12, 30), 1, "", QByteArray(), QDateTime()},
    };
    ds.BeginLoad();
    for (const std::vector<QVariant> &row : rows)
        ds.LoadRow(row.data());
    ds.EndLoad();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::EnsureApplication();
    const QString text = QString::fromUtf8(Fuzz::Bytes(data, size));
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString sort = lineEnd < 0 ? text : text.left(lineEnd);
    const QString filter = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);

    TDataSet ds;
    Declare(ds);
    Load(ds);
    try {
        ds.SetSort(sort);
    } catch (const EDatabaseError &) {
    }
    try {
        ds.SetFilter(filter);
        ds.SetFiltered(true);
    } catch (const EDatabaseError &) {
    }
    for (ds.First(); !ds.Eof(); ds.Next())
        ds.Field(0)->DisplayText();
    return 0;
}
