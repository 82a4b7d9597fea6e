/*
 * Holds the process-wide date and time pictures in global variables and converts between dates and
 * text through them. FormatDateTime walks a picture run by run, where each run is a letter
 * repeated in either case. ParseDate reads the three parts of a date in the order in which
 * ShortDateFormat names y, m and d, so changing that variable changes both what is written and
 * what is read. The StrTo functions wrap their Try forms and raise EConvertError on failure. The
 * VarTo functions convert variants, and NullStrictConvert decides whether a null gives a zero-like
 * default or an error.
 */
#include "DateFormats.h"

#include "Exceptions.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

QChar DateSeparator = QLatin1Char('-');
QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
QChar TimeSeparator = QLatin1Char(':');
QString LongDateFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
bool NullStrictConvert = false;

// NullStrictConvert is left as it stands.
void SetDateFormats()
{
    DateSeparator = QLatin1Char('-');
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    TimeSeparator = QLatin1Char(':');
    LongDateFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
}

namespace {

QString Padded(int number, int width)
{
    // Pads with zeros but never cuts, so Padded(123, 1) gives "123".
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

// Length of the run of the same letter (either case) starting at `pos`.
qsizetype RunLength(const QString &format, qsizetype pos)
{
    // Case is ignored, so "Mm" is one run of length 2.
    const QChar letter = format[pos].toLower();
    qsizetype end = pos + 1;
    while (end < format.size() && format[end].toLower() == letter)
        ++end;
    return end - pos;
}

int ParseNumber(const QString &text, int minDigits, int maxDigits, bool &ok)
{
    // The length is checked on the whole part, so empty text always fails because every caller
    // asks for at least one digit.
    ok = text.size() >= minDigits && text.size() <= maxDigits;
    for (const QChar c : text)
        ok = ok && c.isDigit();
    return ok ? text.toInt() : 0;
}

// A two-digit year belongs to the century that puts it within fifty years after this one.
int FullYear(int year, qsizetype digits)
{
    // For the current year Y, a two-digit year lands in the range Y-49 to Y+50.
    if (digits > 2)
        return year;
    const int thisYear = QDate::currentDate().year();
    int full = thisYear / 100 * 100 + year;
    if (full > thisYear + 50)
        full -= 100;
    else if (full <= thisYear - 50)
        full += 100;
    return full;
}

bool ParseDate(const QString &text, QDate &value)
{
    // Exactly three parts are required, so a missing or extra separator fails.
    const QStringList parts = text.trimmed().split(DateSeparator);
    if (parts.size() != 3)
        return false;
    // The order of year, month and day is the order in which the short format names them.
    const QString format = ShortDateFormat.toLower();
    // Sorting the letters by their position in the format gives the order of the parts. For
    // "dd/mm/yyyy", the parts are read as day, month, year.
    QList<std::pair<qsizetype, QChar>> order = {{format.indexOf(QLatin1Char('y')), QLatin1Char('y')},
                                                {format.indexOf(QLatin1Char('m')), QLatin1Char('m')},
                                                {format.indexOf(QLatin1Char('d')), QLatin1Char('d')}};
    std::sort(order.begin(), order.end());
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        switch (order[i].second.unicode()) {
        case 'y':
            year = ParseNumber(parts[i], 2, 4, ok);
            // Three-digit years are refused. Two digits are widened by FullYear, and four are
            // kept.
            if (ok && parts[i].size() == 3)
                ok = false;
            year = FullYear(year, parts[i].size());
            break;
        case 'm':
            month = ParseNumber(parts[i], 1, 2, ok);
            break;
        default:
            day = ParseNumber(parts[i], 1, 2, ok);
            break;
        }
        if (!ok)
            return false;
    }
    value = QDate(year, month, day);
    return value.isValid();
}

bool ParseTime(const QString &text, QTime &value)
{
    const QStringList parts = text.split(TimeSeparator);
    // Two or three parts are accepted. Seconds default to 0.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = ParseNumber(parts[i], 1, 2, ok);
        if (!ok)
            return false;
    }
    // QTime rejects hours above 23 and minutes or seconds above 59.
    value = QTime(numbers[0], numbers[1], numbers[2]);
    return value.isValid();
}

[[noreturn]] void NullRefused(const QString &type)
{
    throw EConvertError(QStringLiteral("空值不能转换为%1.").arg(type));
}

} // namespace

QString FormatDateTime(const QString &format, const QDateTime &value, DatePicture picture)
{
    const bool asWritten = picture == DatePicture::AsWritten;
    const QDate date = value.date();
    const QTime time = value.time();
    const QLocale locale;
    QString out;
    // Set by an hour field and cleared by the next date or time letter. Separators and other
    // copied text leave it as it is, so in "hh:mm" the mm gives minutes.
    bool afterHour = false;
    qsizetype pos = 0;
    while (pos < format.size()) {
        const QChar c = format[pos];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(c, pos + 1);
            // An unterminated quote copies the rest of the picture.
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(pos + 1, end - pos - 1);
            pos = end + 1;
            continue;
        }
        const qsizetype run = RunLength(format, pos);
        switch (c.toLower().unicode()) {
        case 'y':
            // "y" or "yy" gives the last two digits. Three or more letters give four.
            out += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            afterHour = false;
            break;
        case 'm':
            // With System, three or more m give a month name even right after an hour.
            if (afterHour && (run <= 2 || asWritten))
                out += Padded(time.minute(), int(qMin<qsizetype>(run, 2)));
            else if (run <= 2 || asWritten)
                out += Padded(date.month(), int(qMin<qsizetype>(run, 2)));
            else
                out += locale.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case 'd':
            if (run <= 2 || asWritten)
                out += Padded(date.day(), int(qMin<qsizetype>(run, 2)));
            else
                out +=
                    locale.dayName(date.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case 'h':
            out += Padded(time.hour(), int(qMin<qsizetype>(run, 2)));
            afterHour = true;
            break;
        case 'n':
            out += Padded(time.minute(), int(qMin<qsizetype>(run, 2)));
            afterHour = false;
            break;
        case 's':
            out += Padded(time.second(), int(qMin<qsizetype>(run, 2)));
            afterHour = false;
            break;
        case 'z':
            // With System and fewer than three z, 5 ms shows as "5". AsWritten shows "005".
            out += Padded(time.msec(), run >= 3 || asWritten ? 3 : 1);
            afterHour = false;
            break;
        case '/':
            out += asWritten ? format.mid(pos, run) : QString(DateSeparator).repeated(run);
            break;
        case ':':
            out += asWritten ? format.mid(pos, run) : QString(TimeSeparator).repeated(run);
            break;
        default:
            // Any other character, such as "-" or a blank, is copied with its whole run.
            out += format.mid(pos, run);
            break;
        }
        pos += run;
    }
    return out;
}

QString DateToStr(const QDate &value)
{
    // A QDate is formatted as the start of its day.
    return value.isValid() ? FormatDateTime(ShortDateFormat, value.startOfDay()) : QString();
}

QString DateToStr(const QDateTime &value)
{
    return value.isValid() ? FormatDateTime(ShortDateFormat, value) : QString();
}

QString DateTimeToStr(const QDateTime &value)
{
    return value.isValid() ? FormatDateTime(LongDateFormat, value) : QString();
}

bool TryStrToDate(const QString &text, QDate &value)
{
    // Parses into a local, so `value` is left untouched on failure.
    QDate parsed;
    if (!ParseDate(text, parsed))
        return false;
    value = parsed;
    return true;
}

QDate StrToDate(const QString &text)
{
    QDate value;
    if (!TryStrToDate(text, value))
        throw EConvertError(QStringLiteral("\"%1\" 不是有效的日期.").arg(text));
    return value;
}

bool TryStrToDateTime(const QString &text, QDateTime &value)
{
    const QString trimmed = text.trimmed();
    // The date ends at the first blank, and text after that blank must be a time. With no blank,
    // the time is midnight.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (!ParseDate(blank < 0 ? trimmed : trimmed.left(blank), date))
        return false;
    // The time part is trimmed, so extra blanks between date and time are accepted.
    if (blank >= 0 && !ParseTime(trimmed.mid(blank + 1).trimmed(), time))
        return false;
    value = QDateTime(date, time);
    return true;
}

QDateTime StrToDateTime(const QString &text)
{
    QDateTime value;
    if (!TryStrToDateTime(text, value))
        throw EConvertError(QStringLiteral("\"%1\" 不是有效的日期和时间.").arg(text));
    return value;
}

int VarToInt(const QVariant &value)
{
    if (value.isNull()) {
        if (NullStrictConvert)
            NullRefused(QStringLiteral("整数"));
        return 0;
    }
    bool ok = false;
    // Unconvertible content raises an error naming its text, instead of returning 0.
    const int number = value.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' 不是有效的整数").arg(value.toString()));
    return number;
}

double VarToFloat(const QVariant &value)
{
    if (value.isNull()) {
        if (NullStrictConvert)
            NullRefused(QStringLiteral("浮点数"));
        return 0;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' 不是有效的浮点数").arg(value.toString()));
    return number;
}

QString VarToStr(const QVariant &value)
{
    if (value.isNull()) {
        if (NullStrictConvert)
            NullRefused(QStringLiteral("字符串"));
        return {};
    }
    // Dates are written in the global formats, not in QVariant's own text form.
    if (value.typeId() == QMetaType::QDateTime)
        return DateTimeToStr(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return DateToStr(value.toDate());
    return value.toString();
}

bool VarToBool(const QVariant &value)
{
    if (value.isNull()) {
        if (NullStrictConvert)
            NullRefused(QStringLiteral("布尔值"));
        return false;
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // "true" or "false" in any case is read first. Other text must be a number, where nonzero
        // is true, so "yes" raises an error.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' 不是有效的布尔值").arg(text));
        return number != 0;
    }
    // Every other type uses QVariant's own conversion to bool.
    return value.toBool();
}
