// A report template of any bytes: loaded, and when it loads, laid out over a small data set
// and its first page taken apart. A bad template may only fail to load or to lay out with a
// message.

#include "DataSet.h"
#include "Expression.h"
#include "FuzzSupport.h"
#include "ReportEngine.h"
#include "ReportModel.h"

#include <QDate>
#include <QImage>
#include <QPainter>

#include <vector>

namespace {

// The fields the delivered templates print, so their corpus lays out real bands.
const char *const FieldNames[] = {"Code",     "Name",     "Copys",   "Arcdate",    "Security", "Layplace",
                                  "CataName", "Lendate1", "ArcCode", "ArcName",    "Borrower", "Bordept",
                                  "Checkman", "Headline", "Lendate", "Returndate", "Notes"};

void Fill(TDataSet &ds)
{
    for (const char *name : FieldNames)
        ds.AddField(FieldKind::WideString, QString::fromLatin1(name));
    ds.BeginLoad();
    for (int row = 0; row < 3; ++row) {
        std::vector<QVariant> values;
        for (const char *name : FieldNames)
            values.push_back(QStringLiteral("%1 %2 合同").arg(QLatin1String(name)).arg(row));
        values[2] = row;
        values[3] = QDate(2020, 1, 1 + row);
        ds.LoadRow(values.data());
    }
    ds.EndLoad();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::EnsureApplication();
    // A script that loops is stopped by the engine's own limit, well inside the fuzzer's.
    Report::ExpressionEngine::SetTimeLimit(500);
    TReportEngine engine;
    QString error;
    if (!engine.LoadFromBytes(Fuzz::Bytes(data, size), &error))
        return 0;
    TDataSet ds;
    Fill(ds);
    engine.AddDataSet(QStringLiteral("d0"), &ds);
    engine.OnProgress = [](const QString &, int done, int) { return done < 50; };
    if (!engine.Prepare(&error) || engine.PageCount() == 0)
        return 0;
    engine.PageSizeMM(0);
    engine.PageTexts(0);
    engine.PageItems(0);
    QImage image(64, 90, QImage::Format_RGB32);
    QPainter painter(&image);
    engine.PaintPage(0, painter, 10);
    return 0;
}
