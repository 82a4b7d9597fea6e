// Times the report engine on the delivered archive list: preparing a long run (the page count
// needs two passes) and exporting it to PDF, .xlsx and HTML. With an output folder it also
// writes the pages of a 500-row run with long values as PNG images, to be looked at.
//
// Usage: bench_report [rows] [folder for PNG pages]

#include "DataSet.h"
#include "ReportEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double Seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString Long(const QString &what, int row)
{
    return QStringLiteral("%1%2号：第三档案室东侧第十二排密集架左起第七列第三层（临时存放于二楼会议室）")
        .arg(what)
        .arg(row);
}

std::unique_ptr<TDataSet> Archives(int rows, bool longValues)
{
    auto ds = std::make_unique<TDataSet>();
    for (const char *name : {"Code", "Name", "CataName", "Security", "Layplace"})
        ds->AddField(FieldKind::WideString, QString::fromLatin1(name), 400);
    ds->AddField(FieldKind::DateTime, QStringLiteral("Arcdate"));
    ds->AddField(FieldKind::Integer, QStringLiteral("Copys"));
    ds->BeginLoad();
    for (int row = 1; row <= rows; ++row) {
        const QVariant values[] = {
            QStringLiteral("WS-2024-%1").arg(row, 6, 10, QLatin1Char('0')),
            longValues ? Long(QStringLiteral("关于档案管理工作的请示与批复"), row)
                       : QStringLiteral("档案 %1").arg(row),
            longValues ? Long(QStringLiteral("文书档案永久卷"), row) : QStringLiteral("文书"),
            QStringLiteral("秘密"),
            longValues ? Long(QStringLiteral("存放地点"), row) : QStringLiteral("一号柜"),
            QDateTime(QDate(2024, 1, 1).addDays(row % 700), QTime(0, 0)),
            row % 9 + 1,
        };
        ds->LoadRow(values);
    }
    ds->EndLoad();
    return ds;
}

std::unique_ptr<TDataSet> Lendings(int rows)
{
    auto ds = std::make_unique<TDataSet>();
    for (const char *name : {"ArcCode", "ArcName", "Borrower", "Bordept", "Checkman", "Notes"})
        ds->AddField(FieldKind::WideString, QString::fromLatin1(name), 400);
    for (const char *name : {"Lendate", "Headline", "Returndate"})
        ds->AddField(FieldKind::DateTime, QString::fromLatin1(name));
    const QDate today = QDate::currentDate();
    ds->BeginLoad();
    for (int row = 1; row <= rows; ++row) {
        const QVariant values[] = {
            QStringLiteral("JY-%1-LONGCODEWITHOUTSPACES").arg(row, 5, 10, QLatin1Char('0')),
            Long(QStringLiteral("档案名称"), row),
            QStringLiteral("欧阳%1（外聘顾问）").arg(row),
            Long(QStringLiteral("借阅部门"), row),
            QStringLiteral("批准人%1").arg(row),
            Long(QStringLiteral("备注"), row),
            QDateTime(today.addDays(-60), QTime(0, 0)),
            QDateTime(today.addDays(row % 3 == 1   ? -40
                                    : row % 3 == 2 ? -10
                                                   : 5),
                      QTime(0, 0)),
            row % 3 == 0 ? QVariant(QDateTime(today.addDays(-1), QTime(0, 0))) : QVariant(),
        };
        ds->LoadRow(values);
    }
    ds->EndLoad();
    return ds;
}

QByteArray Template(const char *file)
{
    QFile in(QStringLiteral(PZ_REPORT_SAMPLES "/") + QLatin1String(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    QTemporaryDir dir;
    QString error;

    auto data = Archives(rows, false);
    TReportEngine engine;
    engine.LoadFromBytes(Template("archives.pzr"));
    engine.AddDataSet(QStringLiteral("d0"), data.get());
    QElapsedTimer timer;
    timer.start();
    if (!engine.Prepare(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("prepare  %7d rows  %5d pages  %7.2f s\n", rows, engine.PageCount(), Seconds(timer));
    const struct
    {
        const char *name;
        bool (TReportEngine::*write)(const QString &, QString *);
    } exports[] = {{"pdf", &TReportEngine::ExportPdf},
                   {"xlsx", &TReportEngine::ExportXlsx},
                   {"html", &TReportEngine::ExportHtml}};
    for (const auto &format : exports) {
        timer.restart();
        if (!(engine.*format.write)(dir.filePath(QStringLiteral("run.") + QLatin1String(format.name)),
                                    &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("export %-5s %20s %7.2f s\n", format.name, "", Seconds(timer));
    }

    if (argc > 2) {
        auto longArchives = Archives(500, true);
        auto longLendings = Lendings(500);
        // The lending query's condition record, all conditions empty.
        TDataSet conditions;
        for (const char *name : {"Lendate1", "Lendate2", "Lendept", "Borrower"})
            conditions.AddField(FieldKind::WideString, QString::fromLatin1(name), 50);
        conditions.BeginLoad();
        const QVariant none[4];
        conditions.LoadRow(none);
        conditions.EndLoad();
        conditions.First();
        for (const char *file : {"archives.pzr", "lends.pzr", "overdue.pzr"}) {
            TReportEngine look;
            look.LoadFromBytes(Template(file));
            look.AddDataSet(QStringLiteral("d0"), file[0] == 'a' ? longArchives.get() : longLendings.get());
            look.AddDataSet(QStringLiteral("d1"), &conditions);
            look.OnGetValue = [](const QString &name, bool &handled) {
                handled = name.startsWith(QLatin1String("u_"), Qt::CaseInsensitive);
                return QVariant(QStringLiteral("青岫市第一人民医院档案管理中心"));
            };
            const QString pattern = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') +
                                    QFileInfo(QLatin1String(file)).completeBaseName() +
                                    QStringLiteral("-%1.png");
            if (!look.ExportPng(pattern, 100, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            std::printf("%s: %d pages of long values in %s\n", file, look.PageCount(), argv[2]);
        }
    }
    return 0;
}
