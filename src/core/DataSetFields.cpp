// The fields of a data set: their values on the current record.

#include "DataSet.h"

#include "DataSetFilter.h"
#include "DataSetStorage.h"
#include "Exceptions.h"

#include <QChar>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

using namespace DataSetValues;

// ---- fields ----

TField::TField(TDataSet *dataSet, FieldKind kind, const QString &name, int index)
    : m_dataSet(dataSet), m_kind(kind), m_name(name), m_index(index),
      m_size(IsShortText(kind) ? DefaultStringSize : 0)
{
}

bool TField::IsText() const
{
    return m_kind == FieldKind::String || m_kind == FieldKind::WideString || m_kind == FieldKind::Memo;
}

// Reads through the data set by field index, so the field object holds no value of its own.
QVariant TField::Value() const
{
    return m_dataSet->CurrentValue(m_index);
}

void TField::SetValue(const QVariant &value)
{
    m_dataSet->SetCurrentValue(m_index, value);
}

bool TField::IsNull() const
{
    return Value().isNull();
}

QString TField::AsString() const
{
    const QVariant value = Value();
    // Byte arrays, such as Blob values, read as UTF-8 text rather than through DisplayTextOf.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return DisplayTextOf(value, m_kind);
}

void TField::SetAsString(const QString &text)
{
    SetValue(text);
}

int TField::AsInteger() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    qint64 number = 0;
    // Date values are refused even where they would convert. The range check rejects 64-bit
    // numbers outside int: 3000000000 raises EConvertError quoting the field's text.
    if (IsDateType(value.typeId()) || !ToInt64(value, number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' 不是有效的整数").arg(AsString()));
    return int(number);
}

qint64 TField::AsLargeInt() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    qint64 number = 0;
    // Without the int range check, any integer ToInt64 accepts passes whole.
    if (IsDateType(value.typeId()) || !ToInt64(value, number))
        throw EConvertError(QStringLiteral("'%1' 不是有效的整数").arg(AsString()));
    return number;
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    // A date-time converts to days counted from FloatDateEpochJulianDay, plus the elapsed fraction
    // of its day. A time of 12:00 adds 0.5.
    if (IsDateType(value.typeId())) {
        const QDateTime dt = *ToDateTime(value);
        return double(dt.date().toJulianDay() - FloatDateEpochJulianDay) +
               double(dt.time().msecsSinceStartOfDay()) / double(MsecsPerDay);
    }
    double number = 0;
    if (!ToDouble(value, number))
        throw EConvertError(QStringLiteral("'%1' 不是有效的浮点数").arg(AsString()));
    return number;
}

bool TField::AsBoolean() const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    bool flag = false;
    // A null value already answered false above, so only a value that ToBool refuses raises here.
    if (!ToBool(value, flag))
        throw EConvertError(QStringLiteral("'%1' 不是有效的布尔值").arg(AsString()));
    return flag;
}

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    const std::optional<QDateTime> dt = ToDateTime(value);
    // Raises both when the value does not convert and when it converts to an invalid date-time.
    if (!dt || !dt->isValid())
        throw EConvertError(QStringLiteral("'%1' 不是有效的日期和时间").arg(AsString()));
    return *dt;
}

QString TField::DisplayText() const
{
    return DisplayTextOf(Value(), m_kind);
}
