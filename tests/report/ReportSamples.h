/*
 * Builds test inputs for the report tests: template files read from one sample directory, and
 * in-memory data sets whose text cells overflow any column. Rows is the shared builder, turning a
 * field list and a per-cell callback into a loaded data set. LongArchives and LongLendings feed it
 * fixed fields and their own value rules. Each call returns a new set that the caller owns.
 */
#pragma once
// Data and templates the report tests share: the delivered templates as files, and data sets
// of archives and lendings whose values are far longer than any column.

#include "DataSet.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ReportSamples {

// PZ_REPORT_SAMPLES must expand to a string literal for QStringLiteral to accept it.
inline const QString SampleDir = QStringLiteral(PZ_REPORT_SAMPLES);

inline QByteArray Delivered(const QString &file)
{
    QFile in(SampleDir + QLatin1Char('/') + file);
    // A missing or unreadable file gives an empty array, just as an empty file does.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A value far wider than any column, different in every row so that a cut shows.
inline QString Long(const QString &what, int row)
{
    // The row number follows `what` directly, so Long("X", 3) begins "X3".
    return QStringLiteral("%1%2号：第三档案室东侧第十二排密集架左起第七列第三层（临时存放于二楼会议室）")
        .arg(what)
        .arg(row);
}

// Field kinds come from the names: a name ending in "date" in any case, or exactly "Headline",
// becomes DateTime; "Copys" becomes Integer; every other name becomes WideString. Each field is
// sized 400. The callback is called as value(row, column), with rows counted from 1 and columns
// from 0 in field order. Zero rows leave the fields in place with no data.
inline std::unique_ptr<TDataSet> Rows(const QStringList &fields, int rows,
                                      const std::function<QVariant(int, int)> &value)
{
    auto ds = std::make_unique<TDataSet>();
    for (const QString &field : fields)
        ds->AddField(field.endsWith(QLatin1String("date"), Qt::CaseInsensitive) ||
                             field == QLatin1String("Headline")
                         ? FieldKind::DateTime
                     : field == QLatin1String("Copys") ? FieldKind::Integer
                                                       : FieldKind::WideString,
                     field, 400);
    ds->BeginLoad();
    // One buffer is refilled for each row; LoadRow reads one value per field, in field order.
    std::vector<QVariant> values(size_t(fields.size()));
    for (int row = 1; row <= rows; ++row) {
        for (int f = 0; f < fields.size(); ++f)
            values[size_t(f)] = value(row, f);
        ds->LoadRow(values.data());
    }
    ds->EndLoad();
    return ds;
}

inline std::unique_ptr<TDataSet> LongArchives(int rows)
{
    const QStringList fields{QStringLiteral("Code"),     QStringLiteral("Name"),
                             QStringLiteral("CataName"), QStringLiteral("Arcdate"),
                             QStringLiteral("Security"), QStringLiteral("Copys"),
                             QStringLiteral("Layplace")};
    return Rows(fields, rows, [](int row, int f) -> QVariant {
        switch (f) {
        case 0:
            // Row 7 gives WS-2024-XYZ-00007-ABCDEFGHIJ.
            return QStringLiteral("WS-2024-XYZ-%1-ABCDEFGHIJ").arg(row, 5, 10, QLatin1Char('0'));
        case 1:
            return Long(QStringLiteral("关于档案管理工作的请示与批复"), row);
        case 2:
            return Long(QStringLiteral("文书档案永久卷"), row);
        case 3:
            // Row 1 is 2 January 2024 and row 31 is 1 February.
            return QDateTime(QDate(2024, 1, 1).addDays(row), QTime(0, 0));
        case 4:
            return QStringLiteral("秘密");
        case 5:
            // Copies run from 1 to 9: row 8 gives 9 and row 9 gives 1.
            return row % 9 + 1;
        default:
            return Long(QStringLiteral("存放地点"), row);
        }
    });
}

inline std::unique_ptr<TDataSet> LongLendings(int rows, const QDate &today)
{
    const QStringList fields{
        QStringLiteral("ArcCode"),    QStringLiteral("ArcName"),  QStringLiteral("Borrower"),
        QStringLiteral("Bordept"),    QStringLiteral("Lendate"),  QStringLiteral("Headline"),
        QStringLiteral("Returndate"), QStringLiteral("Checkman"), QStringLiteral("Notes")};
    // Every third row is returned; the others are due 40 days ago, 10 days ago or in 5 days.
    return Rows(fields, rows, [today](int row, int f) -> QVariant {
        switch (f) {
        case 0:
            return QStringLiteral("JY-%1-LONGCODEWITHOUTSPACES").arg(row, 5, 10, QLatin1Char('0'));
        case 1:
            return Long(QStringLiteral("档案名称"), row);
        case 2:
            return QStringLiteral("欧阳%1（外聘顾问，代表合作单位办理借阅）").arg(row);
        case 3:
            return Long(QStringLiteral("借阅部门"), row);
        case 4:
            return QDateTime(today.addDays(-60), QTime(0, 0));
        case 5:
            // This follows the row modulo 3: row 1 is due 40 days ago, row 2 ten days ago and row
            // 3 in five days.
            return QDateTime(today.addDays(row % 3 == 1 ? -40 : row % 3 == 2 ? -10 : 5), QTime(0, 0));
        case 6:
            // Only rows divisible by 3 get a return date, which is yesterday; the others hold a
            // null variant.
            return row % 3 == 0 ? QVariant(QDateTime(today.addDays(-1), QTime(0, 0))) : QVariant();
        case 7:
            return QStringLiteral("批准人%1").arg(row);
        default:
            return Long(QStringLiteral("备注"), row);
        }
    });
}

} // namespace ReportSamples
