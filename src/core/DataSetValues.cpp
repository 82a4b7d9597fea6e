// Values and the kinds of fields: reading, coercing, comparing and showing them.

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

namespace DataSetValues {

// Built once and returned by reference, so callers share one string.
const QString &ClosedMessage()
{
    static const QString text = QStringLiteral("数据集已关闭,不能执行此操作");
    return text;
}

[[noreturn]] void ThrowNotEditing()
{
    throw EDatabaseError(QStringLiteral("数据集不在编辑或插入状态"));
}

[[noreturn]] void ThrowEmpty()
{
    throw EDatabaseError(QStringLiteral("数据集为空,不能执行此操作"));
}

bool IsShortText(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::WideString;
}

// The size CoerceToKind cuts to: only short texts are ever cut.
int CutSize(const TField &field)
{
    return IsShortText(field.Kind()) ? field.Size() : 0;
}

QString KindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
        return QStringLiteral("整数");
    case FieldKind::LargeInt:
        return QStringLiteral("长整数");
    case FieldKind::Float:
        return QStringLiteral("浮点数");
    case FieldKind::Boolean:
        return QStringLiteral("布尔值");
    case FieldKind::DateTime:
        return QStringLiteral("日期时间");
    case FieldKind::String:
    case FieldKind::WideString:
        return QStringLiteral("文本");
    case FieldKind::Memo:
        return QStringLiteral("长文本");
    case FieldKind::Blob:
        return QStringLiteral("二进制数据");
    case FieldKind::Variant:
        return QStringLiteral("任意值");
    }
    // Reached only for a value outside the enum, which gets empty text.
    return {};
}

QString ValueTypeName(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return QStringLiteral("文本");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QStringLiteral("整数");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("浮点数");
    case QMetaType::Bool:
        return QStringLiteral("布尔值");
    case QMetaType::QDate:
        return QStringLiteral("日期");
    case QMetaType::QTime:
        return QStringLiteral("时间");
    case QMetaType::QDateTime:
        return QStringLiteral("日期时间");
    case QMetaType::QByteArray:
        return QStringLiteral("二进制数据");
    default:
        // Any other stored type is named by its metatype name.
        return QString::fromLatin1(value.typeName());
    }
}

// The message names the field, the kind it expected and the kind of value it got, using the two
// naming functions above.
[[noreturn]] void ThrowMismatch(const QVariant &value, FieldKind kind, const QString &fieldName)
{
    throw EDatabaseError(QStringLiteral("字段 '%1' 的类型不匹配,应为%2,实为%3")
                             .arg(fieldName, KindName(kind), ValueTypeName(value)));
}

bool IsIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool IsDateType(int type)
{
    return type == QMetaType::QDateTime || type == QMetaType::QDate;
}

// Digits at `at`, at least `minDigits` and at most `maxDigits`.
bool ReadNumber(QStringView text, qsizetype &at, int minDigits, int maxDigits, int &out)
{
    int digits = 0;
    int value = 0;
    // The check below 128 keeps to ASCII digits, because isDigit also accepts other scripts'
    // digits. Reading stops after maxDigits, so "20130" read with 4,4 gives 2013 and leaves `at`
    // on the '0'. `at` advances even when too few digits are read.
    while (at < text.size() && digits < maxDigits && text[at].isDigit() && text[at].unicode() < 128) {
        value = value * 10 + (text[at].unicode() - '0');
        ++at;
        ++digits;
    }
    out = value;
    return digits >= minDigits;
}

// "yyyy-mm-dd", "yyyy/mm/dd", each optionally followed by " hh:nn", " hh:nn:ss" or
// " hh:nn:ss.zzz" (a 'T' in place of the blank), and by a zone suffix that is ignored because
// the values are naive.
std::optional<QDateTime> ParseDateTimeText(QStringView text)
{
    text = text.trimmed();
    qsizetype at = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, at, 4, 4, year) || at >= text.size())
        return std::nullopt;
    // The separator found after the year must also follow the month, so "2013-07/12" is refused.
    const QChar separator = text[at];
    if (separator != u'-' && separator != u'/')
        return std::nullopt;
    ++at;
    if (!ReadNumber(text, at, 1, 2, month) || at >= text.size() || text[at] != separator)
        return std::nullopt;
    ++at;
    if (!ReadNumber(text, at, 1, 2, day))
        return std::nullopt;
    // QDate rejects impossible days, such as February 30.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (at < text.size() && (text[at] == u' ' || text[at] == u'T')) {
        ++at;
        if (!ReadNumber(text, at, 1, 2, hour) || at >= text.size() || text[at] != u':')
            return std::nullopt;
        ++at;
        // Minutes and seconds need exactly two digits, while the hour takes one or two.
        if (!ReadNumber(text, at, 2, 2, minute))
            return std::nullopt;
        if (at < text.size() && text[at] == u':') {
            ++at;
            if (!ReadNumber(text, at, 2, 2, second))
                return std::nullopt;
            if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
                ++at;
                const qsizetype start = at;
                if (!ReadNumber(text, at, 1, 3, msec))
                    return std::nullopt;
                // Scales a short fraction to milliseconds. For ".5", one digit is read, giving 5,
                // which is multiplied twice to give 500.
                for (qsizetype n = at - start; n < 3; ++n)
                    msec *= 10;
                // Fraction digits beyond the third are skipped, so the value is truncated, not
                // rounded.
                while (at < text.size() && text[at].isDigit())
                    ++at;
            }
        }
    }
    if (at < text.size()) {
        const QStringView zone = text.mid(at);
        const bool utc = zone == u"Z";
        // zone[0] is in range because `at` is below the size. For "+08:00", the size is 6 and the
        // suffix is accepted and then ignored.
        const bool offset = (zone[0] == u'+' || zone[0] == u'-') && zone.size() >= 3 && zone.size() <= 6;
        if (!utc && !offset)
            return std::nullopt;
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

QString DateTimeText(const QDateTime &value)
{
    const QTime time = value.time();
    // Milliseconds are neither tested nor shown. A time of 00:00:00.250 therefore prints as the
    // bare date.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return value.date().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString FloatText(double value)
{
    // Uses 15 significant digits in 'g' form, so 0.1 gives "0.1" and 1e20 gives "1e+20".
    return QString::number(value, 'g', 15);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool ToInt64(const QVariant &value, qint64 &out)
{
    const int type = value.typeId();
    // An unsigned 64-bit value fails only when it is above the signed maximum.
    if (type == QMetaType::ULongLong) {
        const qulonglong n = value.toULongLong();
        if (n > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(n);
        return true;
    }
    if (IsIntegerType(type)) {
        out = value.toLongLong();
        return true;
    }
    if (type == QMetaType::Bool) {
        out = value.toBool() ? 1 : 0;
        return true;
    }
    double number = 0;
    if (IsFloatType(type)) {
        number = value.toDouble();
    } else if (type == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Tries a whole-number parse first, so long integer texts stay exact. Only text like "2.5"
        // falls back to a double. Empty text fails both parses.
        out = text.toLongLong(&ok);
        if (ok)
            return true;
        number = text.toDouble(&ok);
        if (!ok)
            return false;
    } else {
        return false;
    }
    // Whole numbers only below 2^63; the default rounding mode rounds halves to even.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return false;
    out = qint64(std::nearbyint(number));
    return true;
}

bool ToDouble(const QVariant &value, double &out)
{
    const int type = value.typeId();
    // Integers become doubles here, so values beyond 2^53 may lose their lowest digits.
    if (IsFloatType(type) || IsIntegerType(type)) {
        out = value.toDouble();
        return true;
    }
    if (type == QMetaType::Bool) {
        out = value.toBool() ? 1 : 0;
        return true;
    }
    if (type == QMetaType::QString) {
        bool ok = false;
        out = value.toString().trimmed().toDouble(&ok);
        return ok;
    }
    return false;
}

bool ToBool(const QVariant &value, bool &out)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        out = value.toBool();
        return true;
    }
    if (IsIntegerType(type) || IsFloatType(type)) {
        out = value.toDouble() != 0;
        return true;
    }
    if (type == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // Only "true" and "false" in any case, "1" and "0" are accepted. Text such as "yes" or "2"
        // fails.
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1") {
            out = true;
            return true;
        }
        if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0") {
            out = false;
            return true;
        }
    }
    return false;
}

std::optional<QDateTime> ToDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Rebuilding from the date and time keeps the wall-clock reading and drops the source's
        // zone or offset.
        return QDateTime(dt.date(), dt.time());
    }
    case QMetaType::QDate:
        // A bare date becomes midnight of that day.
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString:
        return ParseDateTimeText(value.toString());
    default:
        return std::nullopt;
    }
}

// Cuts without splitting a surrogate pair.
QStringView CutText(QStringView text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype n = size;
    // With a size of 3, "ab" followed by a surrogate pair has a high surrogate at index 2. The cut
    // moves back to 2 units, giving "ab", so the result can be one unit shorter than `size`.
    if (text[n - 1].isHighSurrogate() && text[n].isLowSurrogate())
        --n;
    return text.left(n);
}

// The display text of a stored date-time (as DateTimeText), straight from its naive
// milliseconds: no QDateTime, whose local-time rules cost a time-zone lookup per value.
// Null for years that four digits do not hold.
QString NaiveDateTimeText(qint64 msecs)
{
    // The division is floored so that times before Julian day 0 still land in the right day. For
    // -1, the day becomes -1 and the remainder becomes 86399999.
    qint64 day = msecs / 86400000;
    qint64 rest = msecs % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --day;
    }
    int year = 0, month = 0, dayOfMonth = 0;
    QDate::fromJulianDay(day).getDate(&year, &month, &dayOfMonth);
    if (year < 1 || year > 9999)
        return {};
    // A remainder of 3723000 gives 3723 seconds, which prints as 01:02:03. A whole midnight, or
    // milliseconds alone, prints the date only.
    const int seconds = int(rest / 1000);
    // 24 bytes hold the 19 characters of "yyyy-mm-dd hh:mm:ss" and the terminator.
    char text[24];
    if (seconds == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dayOfMonth);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, dayOfMonth,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text);
}

// Two ASCII digits at `at`, -1 when they are not.
int TwoDigits(const char *text, qsizetype at)
{
    // Subtracting in unsigned arithmetic makes characters below '0' wrap to large values, so one
    // test below 10 rejects both sides. The caller must make sure at+1 is in range.
    const unsigned a = unsigned(text[at]) - '0';
    const unsigned b = unsigned(text[at + 1]) - '0';
    return a < 10 && b < 10 ? int(a * 10 + b) : -1;
}

} // namespace DataSetValues

using namespace DataSetValues;

qint64 NaiveMsecs(const QDateTime &value)
{
    // Counts milliseconds from the start of Julian day 0 on the value's own wall clock. No time
    // zone enters the sum.
    return value.date().toJulianDay() * MsecsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime FromNaiveMsecs(qint64 msecs)
{
    // This is the inverse of NaiveMsecs, with the same floored split into day and time of day as
    // NaiveDateTimeText.
    qint64 day = msecs / MsecsPerDay;
    qint64 rest = msecs % MsecsPerDay;
    if (rest < 0) {
        rest += MsecsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

int CompareVariants(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull();
    const bool bn = b.isNull();
    // Null sorts before every value, and two nulls are equal.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = a.typeId();
    const int tb = b.typeId();
    const bool numberA = IsIntegerType(ta) || IsFloatType(ta) || ta == QMetaType::Bool;
    const bool numberB = IsIntegerType(tb) || IsFloatType(tb) || tb == QMetaType::Bool;
    if (numberA && numberB) {
        // Two integers compare exactly as 64-bit values. A float, a bool or an unsigned 64-bit
        // value on either side sends both through doubles, which are compared by their FloatKey.
        if (IsIntegerType(ta) && IsIntegerType(tb) && ta != QMetaType::ULongLong &&
            tb != QMetaType::ULongLong) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x == y ? 0 : (x < y ? -1 : 1);
        }
        const quint64 x = TDataSet::Column::FloatKey(a.toDouble());
        const quint64 y = TDataSet::Column::FloatKey(b.toDouble());
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    if (IsDateType(ta) && IsDateType(tb)) {
        // Both values are of a date type, so ToDateTime always yields a value here. A QDate
        // compares as its midnight.
        const qint64 x = NaiveMsecs(*ToDateTime(a));
        const qint64 y = NaiveMsecs(*ToDateTime(b));
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    // Any other pair, including mixed kinds such as a number against text, is ordered by text
    // through CompareText.
    return DataSetText::CompareText(a.toString(), b.toString());
}

// ---- conversions ----

QVariant CoerceToKind(const QVariant &value, FieldKind kind, int size, const QString &fieldName)
{
    // A null stays null for every kind.
    if (value.isNull())
        return {};
    const int type = value.typeId();
    switch (kind) {
    case FieldKind::Variant:
        return value;
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo: {
        QString text;
        if (type == QMetaType::QString) {
            // The type test above guarantees that the stored data is a QString. Text that fits, or
            // any size of 0 or less, is returned unchanged without a new string.
            const QString &given = *static_cast<const QString *>(value.constData());
            if (size <= 0 || given.size() <= size)
                return value;
            text = given;
        } else if (IsDateType(type)) {
            text = DateTimeText(*ToDateTime(value));
        } else if (IsFloatType(type)) {
            text = FloatText(value.toDouble());
        } else if (type == QMetaType::Bool) {
            text = BoolText(value.toBool());
        } else if (type == QMetaType::QByteArray) {
            // Bytes are decoded as UTF-8 before the cut.
            text = QString::fromUtf8(value.toByteArray());
        } else if (value.canConvert<QString>()) {
            text = value.toString();
        } else {
            ThrowMismatch(value, kind, fieldName);
        }
        // Memo is cut only if the caller passes a positive size. CutSize gives 0 for it.
        return CutText(text, size).toString();
    }
    case FieldKind::Integer: {
        if (type == QMetaType::Int)
            return value;
        // Blank text stores null instead of raising an error.
        if (type == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        qint64 number = 0;
        if (!ToInt64(value, number))
            ThrowMismatch(value, kind, fieldName);
        // "3000000000" passes ToInt64 but exceeds int, so it raises an out-of-range error. "2.5"
        // stores 2.
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            throw EDatabaseError(QStringLiteral("值 %1 超出字段 '%2' 的范围").arg(number).arg(fieldName));
        return int(number);
    }
    case FieldKind::LargeInt: {
        if (type == QMetaType::LongLong)
            return value;
        if (type == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        qint64 number = 0;
        if (!ToInt64(value, number))
            ThrowMismatch(value, kind, fieldName);
        // Only ToInt64's own limits apply, so "1e19" is refused as a mismatch.
        return qlonglong(number);
    }
    case FieldKind::Float: {
        if (type == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        double number = 0;
        if (!ToDouble(value, number))
            ThrowMismatch(value, kind, fieldName);
        return number;
    }
    case FieldKind::Boolean: {
        if (type == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        bool flag = false;
        if (!ToBool(value, flag))
            ThrowMismatch(value, kind, fieldName);
        return flag;
    }
    case FieldKind::DateTime: {
        if (type == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        // An invalid QDateTime stores null, while text that cannot be parsed raises a mismatch.
        if (type == QMetaType::QDateTime && !value.toDateTime().isValid())
            return {};
        const std::optional<QDateTime> dt = ToDateTime(value);
        if (!dt || !dt->isValid())
            ThrowMismatch(value, kind, fieldName);
        return *dt;
    }
    case FieldKind::Blob:
        if (type == QMetaType::QByteArray)
            return value;
        // Text is stored as its UTF-8 bytes. Every other type is refused.
        if (type == QMetaType::QString)
            return value.toString().toUtf8();
        ThrowMismatch(value, kind, fieldName);
    }
    // Reached only for a kind outside the enum.
    return value;
}

QString DisplayTextOf(const QVariant &value, FieldKind kind)
{
    if (value.isNull())
        return {};
    const int type = value.typeId();
    switch (kind) {
    case FieldKind::DateTime: {
        const std::optional<QDateTime> dt = ToDateTime(value);
        // Text that does not parse as a date is shown as it is stored.
        return dt && dt->isValid() ? DateTimeText(*dt) : value.toString();
    }
    case FieldKind::Float:
        return IsFloatType(type) || IsIntegerType(type) ? FloatText(value.toDouble()) : value.toString();
    case FieldKind::Boolean:
        return type == QMetaType::Bool ? BoolText(value.toBool()) : value.toString();
    case FieldKind::Blob:
        return QStringLiteral("(BLOB)");
    case FieldKind::Variant:
        // A Variant field is shown by the type of what it holds, with the same texts the typed
        // kinds use.
        if (IsFloatType(type))
            return FloatText(value.toDouble());
        if (type == QMetaType::Bool)
            return BoolText(value.toBool());
        if (IsDateType(type))
            return DateTimeText(*ToDateTime(value));
        if (type == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        return value.toString();
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
        break;
    }
    return value.toString();
}
