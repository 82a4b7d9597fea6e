#include "CellText.h"

#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace NumberFormat {

namespace {

// A non-negative decimal number as digit texts, so that rounding and scaling work on the
// digits the file wrote rather than on the nearest binary fraction.
struct Decimal
{
    QString Whole = QStringLiteral("0"); // no leading zeros, "0" for none
    QString Fraction;                    // no trailing zeros
    bool Negative = false;

    bool IsZero() const { return Whole == QLatin1String("0") && Fraction.isEmpty(); }

    void Normalise()
    {
        qsizetype lead = 0;
        while (lead + 1 < Whole.size() && Whole[lead] == u'0')
            ++lead;
        Whole.remove(0, lead);
        if (Whole.isEmpty())
            Whole = QStringLiteral("0");
        while (!Fraction.isEmpty() && Fraction.back() == u'0')
            Fraction.chop(1);
    }

    // Multiplies by 10^places (negative: divides).
    void Shift(int places)
    {
        QString digits = Whole + Fraction;
        qsizetype point = Whole.size() + places;
        if (point < 0) {
            digits.prepend(QString(-point, u'0'));
            point = 0;
        }
        if (point > digits.size())
            digits.append(QString(point - digits.size(), u'0'));
        Whole = digits.left(point);
        Fraction = digits.mid(point);
        Normalise();
    }

    // Rounds half away from zero to the given number of decimals.
    void Round(int decimals)
    {
        if (Fraction.size() <= decimals)
            return;
        const bool up = Fraction[decimals] >= u'5';
        Fraction.truncate(decimals);
        if (up) {
            QString digits = Whole + Fraction;
            qsizetype i = digits.size() - 1;
            while (i >= 0 && digits[i] == u'9') {
                digits[i] = u'0';
                --i;
            }
            if (i < 0) {
                digits.prepend(u'1');
                Whole = digits.left(Whole.size() + 1);
                Fraction = digits.mid(Whole.size());
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                Whole = digits.left(Whole.size());
                Fraction = digits.mid(Whole.size());
            }
        }
        Normalise();
    }

    // A spreadsheet keeps 15 significant digits of a fraction; the binary noise beyond them
    // (0.30000000000000004) is not part of the number the clerk typed.
    void KeepSignificant(int digits)
    {
        if (Fraction.isEmpty())
            return;
        if (Whole != QLatin1String("0")) {
            Round(std::max(0, digits - int(Whole.size())));
            return;
        }
        qsizetype zeros = 0;
        while (zeros < Fraction.size() && Fraction[zeros] == u'0')
            ++zeros;
        Round(int(zeros) + digits);
    }
};

// Reads a decimal literal ("-12.5", "1.2345E+19", "7"); false when it is none.
bool ParseDecimal(const QString &text, Decimal &number)
{
    QString mantissa = text.trimmed();
    int exponent = 0;
    const qsizetype e = mantissa.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = mantissa.mid(e + 1).toInt(&ok);
        if (!ok || std::abs(exponent) > 400)
            return false;
        mantissa.truncate(e);
    }
    number = Decimal();
    if (mantissa.startsWith(u'-') || mantissa.startsWith(u'+')) {
        number.Negative = mantissa[0] == u'-';
        mantissa.remove(0, 1);
    }
    const qsizetype point = mantissa.indexOf(u'.');
    const QString whole = point < 0 ? mantissa : mantissa.left(point);
    const QString fraction = point < 0 ? QString() : mantissa.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    for (const QChar c : whole + fraction)
        if (c < u'0' || c > u'9')
            return false;
    number.Whole = whole;
    number.Fraction = fraction;
    number.Normalise();
    number.Shift(exponent);
    if (number.IsZero())
        number.Negative = false;
    return true;
}

// The number as the file wrote it when that text is the same number, else the shortest
// text that reads back as the double.
Decimal DecimalOf(double value, const QString &raw)
{
    Decimal number;
    if (!raw.isEmpty() && ParseDecimal(raw, number)) {
        bool ok = false;
        const double again = raw.trimmed().toDouble(&ok);
        if (ok && (again == value || (std::isinf(again) && std::isinf(value))))
            return number;
    }
    ParseDecimal(QString::number(value, 'g', QLocale::FloatingPointShortest), number);
    return number;
}

QString Plain(const Decimal &number)
{
    QString text = number.Whole;
    if (!number.Fraction.isEmpty())
        text += QLatin1Char('.') + number.Fraction;
    return number.Negative ? QLatin1Char('-') + text : text;
}

// 1.5E-10 as the general format writes a number too small or too large for plain digits.
QString Scientific(double value)
{
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    double mantissa = value / std::pow(10.0, exponent);
    QString digits = QString::number(mantissa, 'f', 5);
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.endsWith(u'.'))
        digits.chop(1);
    return QStringLiteral("%1E%2%3")
        .arg(digits, exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
}

// ---- format codes ----

constexpr qsizetype MaxCodeLength = 255;

struct Token
{
    enum Kind { Literal, Digit, Point, Comma, Exponent, Text } Kind;
    QString Value; // the literal text; the placeholder (0, # or ?); the exponent's sign
};

// The sections of a code, split at the semicolons that are no literal.
QStringList Sections(const QString &code)
{
    QStringList sections;
    QString current;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? code.size() : close + 1;
            current += code.mid(i, end - i);
            i = end - 1;
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            current += code.mid(i, 2);
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const qsizetype end = close < 0 ? code.size() : close + 1;
            current += code.mid(i, end - i);
            i = end - 1;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

bool IsGeneralWord(const QString &code, qsizetype at, qsizetype *length)
{
    static const QString words[] = {QStringLiteral("General"), QStringLiteral("G/通用格式")};
    for (const QString &word : words) {
        if (QStringView(code).mid(at).startsWith(word, Qt::CaseInsensitive)) {
            *length = word.size();
            return true;
        }
    }
    return false;
}

// The tokens of one section; false when the section holds something this renderer does not
// draw (fractions), so that the general format stands in.
bool Tokenise(const QString &section, QList<Token> &tokens, int &percents)
{
    percents = 0;
    bool point = false;
    bool exponent = false;
    const auto literal = [&tokens](const QString &text) {
        if (!tokens.isEmpty() && tokens.back().Kind == Token::Literal)
            tokens.back().Value += text;
        else
            tokens.append(Token{Token::Literal, text});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        qsizetype length = 0;
        if (c == u'"') {
            const qsizetype close = section.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            literal(section.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal(section.mid(++i, 1));
        } else if (c == u'_' && i + 1 < section.size()) {
            // Room the width of a character, kept for alignment on screen: no text.
            ++i;
        } else if (c == u'*' && i + 1 < section.size()) {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = section.indexOf(u']', i + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            const QString inside = section.mid(i + 1, end - i - 1);
            // [$¥-804]: a currency sign with its locale; colours and conditions show nothing.
            if (inside.startsWith(u'$'))
                literal(inside.mid(1).section(u'-', 0, 0));
            i = end;
        } else if (IsGeneralWord(section, i, &length)) {
            tokens.append(Token{Token::Text, QString()});
            i += length - 1;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            tokens.append(Token{Token::Digit, QString(c)});
        } else if (c == u'.' && !point && !exponent) {
            point = true;
            tokens.append(Token{Token::Point, QString()});
        } else if (c == u',') {
            tokens.append(Token{Token::Comma, QString()});
        } else if (c == u'%') {
            ++percents;
            literal(QStringLiteral("%"));
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-') && !exponent) {
            exponent = true;
            tokens.append(Token{Token::Exponent, QString(section[i + 1])});
            ++i;
        } else if (c == u'@') {
            tokens.append(Token{Token::Text, QString()});
        } else if (c == u'/') {
            return false;
        } else {
            literal(QString(c));
        }
    }
    return true;
}

// Writes the digits of a whole number into the integer placeholders, right to left: the
// leftmost placeholder takes every digit left over, zeros pad, and a comma between two
// placeholders groups the thousands.
QString RenderWithPlaceholders(const QList<Token> &tokens, const QString &wholeDigits, bool grouping,
                               const QString &fraction)
{
    // The places of the placeholders before the point (or the exponent).
    QList<int> wholePlaces;
    QList<int> fractionPlaces;
    int pointAt = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        if (tokens[i].Kind == Token::Point)
            pointAt = i;
        if (tokens[i].Kind == Token::Exponent)
            break;
        if (tokens[i].Kind == Token::Digit)
            (pointAt < 0 ? wholePlaces : fractionPlaces).append(i);
    }

    QList<QString> shown(tokens.size());
    // An integer part of zero shows only where a 0 placeholder asks for it.
    QString digits = wholeDigits == QLatin1String("0") ? QString() : wholeDigits;
    qsizetype next = digits.size() - 1; // the digit to place next, from the right
    int placed = 0;
    const auto group = [&](QString &out) {
        if (grouping && placed > 0 && placed % 3 == 0)
            out.prepend(u',');
    };
    for (qsizetype p = wholePlaces.size() - 1; p >= 0; --p) {
        const QString &placeholder = tokens[wholePlaces[p]].Value;
        QString out;
        const auto put = [&](QChar digit) {
            group(out);
            out.prepend(digit);
            ++placed;
        };
        if (next >= 0)
            put(digits[next--]);
        else if (placeholder == QLatin1String("0"))
            put(u'0');
        else if (placeholder == QLatin1String("?"))
            out.prepend(u' ');
        if (p == 0) {
            while (next >= 0)
                put(digits[next--]);
        }
        shown[wholePlaces[p]] = out;
    }
    QString leftover; // digits with no placeholder to go to (".00" shows 1.50)
    if (wholePlaces.isEmpty() && !digits.isEmpty())
        leftover = digits;

    // The fraction, already rounded to as many digits as there are placeholders.
    qsizetype lastShown = -1; // a # or ? shows nothing for the zeros at the end
    for (qsizetype f = 0; f < fractionPlaces.size(); ++f) {
        if (f < fraction.size() && fraction[f] != u'0')
            lastShown = f;
        if (tokens[fractionPlaces[f]].Value == QLatin1String("0"))
            lastShown = std::max(lastShown, f);
    }
    for (qsizetype f = 0; f < fractionPlaces.size(); ++f) {
        const QChar digit = f < fraction.size() ? fraction[f] : u'0';
        const QString &placeholder = tokens[fractionPlaces[f]].Value;
        if (f <= lastShown)
            shown[fractionPlaces[f]] = QString(digit);
        else if (placeholder == QLatin1String("?"))
            shown[fractionPlaces[f]] = QStringLiteral(" ");
    }

    QString text;
    for (int i = 0; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.Kind == Token::Exponent)
            break;
        switch (token.Kind) {
        case Token::Literal:
            text += token.Value;
            break;
        case Token::Digit:
            text += shown[i];
            break;
        case Token::Point:
            text += leftover + QLatin1Char('.');
            leftover.clear();
            break;
        default:
            break;
        }
    }
    return leftover + text;
}

QString RenderSection(const QList<Token> &tokens, int percents, Decimal number, const QString &general)
{
    int wholePlaceholders = 0;
    int fractionPlaceholders = 0;
    int exponentPlaceholders = 0;
    int exponentAt = -1;
    bool point = false;
    bool grouping = false;
    int scaleDown = 0;
    int lastWholeDigit = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.Kind == Token::Exponent) {
            exponentAt = i;
        } else if (token.Kind == Token::Point) {
            point = true;
        } else if (token.Kind == Token::Digit) {
            if (exponentAt >= 0)
                ++exponentPlaceholders;
            else if (point)
                ++fractionPlaceholders;
            else {
                ++wholePlaceholders;
                lastWholeDigit = i;
            }
        }
    }
    // Commas in the whole part: between two placeholders they group the thousands; after the
    // last one each divides by a thousand.
    const int wholeEnd = [&] {
        for (int i = 0; i < tokens.size(); ++i)
            if (tokens[i].Kind == Token::Point || tokens[i].Kind == Token::Exponent)
                return i;
        return int(tokens.size());
    }();
    for (int i = 0; i < wholeEnd; ++i) {
        if (tokens[i].Kind != Token::Comma)
            continue;
        if (i < lastWholeDigit)
            grouping = true;
        else if (lastWholeDigit >= 0)
            scaleDown += 3;
    }
    if (wholePlaceholders + fractionPlaceholders == 0) {
        // Only texts (and perhaps the general word): the section shows them as they are.
        QString text;
        for (const Token &token : tokens)
            text += token.Kind == Token::Literal ? token.Value
                    : token.Kind == Token::Text  ? general
                                                 : QString();
        return text;
    }

    number.Shift(2 * percents - scaleDown);
    QString exponentText;
    if (exponentAt >= 0 && !number.IsZero()) {
        // The mantissa keeps as many whole digits as there are 0 placeholders (at least one).
        int wholeDigits = 0;
        for (int i = 0; i < exponentAt; ++i) {
            if (tokens[i].Kind == Token::Point)
                break;
            if (tokens[i].Kind == Token::Digit && tokens[i].Value == QLatin1String("0"))
                ++wholeDigits;
        }
        wholeDigits = std::max(wholeDigits, 1);
        int magnitude = number.Whole != QLatin1String("0")
                            ? int(number.Whole.size()) - 1
                            : -int(number.Fraction.indexOf(QRegularExpression(QStringLiteral("[1-9]")))) - 1;
        int exponent = magnitude - (wholeDigits - 1);
        number.Shift(-exponent);
        number.Round(fractionPlaceholders);
        if (int(number.Whole.size()) > wholeDigits) { // 9.99 rounded up to 10.0
            number.Shift(-1);
            ++exponent;
            number.Round(fractionPlaceholders);
        }
        const QString sign = exponent < 0                                     ? QStringLiteral("-")
                             : tokens[exponentAt].Value == QLatin1String("+") ? QStringLiteral("+")
                                                                              : QString();
        exponentText = QStringLiteral("E") + sign +
                       QStringLiteral("%1").arg(std::abs(exponent), std::max(exponentPlaceholders, 1), 10,
                                                QLatin1Char('0'));
    } else if (exponentAt >= 0) {
        exponentText = QStringLiteral("E") +
                       (tokens[exponentAt].Value == QLatin1String("+") ? QStringLiteral("+") : QString()) +
                       QString(std::max(exponentPlaceholders, 1), u'0');
    } else {
        number.Round(fractionPlaceholders);
    }
    QString text = RenderWithPlaceholders(tokens, number.Whole, grouping, number.Fraction);
    if (exponentAt >= 0) {
        text += exponentText;
        for (int i = exponentAt + 1; i < tokens.size(); ++i)
            if (tokens[i].Kind == Token::Literal)
                text += tokens[i].Value;
    }
    return text;
}

} // namespace

Shape ShapeOfBuiltin(int formatId)
{
    switch (formatId) {
    case 14:
    case 15:
    case 16:
    case 17:
    // The East Asian built-in dates (年, 月, 日 and era forms).
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
        return Shape::Date;
    case 18:
    case 19:
    case 20:
    case 21:
    case 32:
    case 33:
    case 34:
    case 35:
    case 45:
    case 46:
    case 47:
    case 55:
    case 56:
        return Shape::Time;
    case 22:
        return Shape::DateTime;
    default:
        return Shape::Number;
    }
}

QString BuiltinCode(int formatId)
{
    switch (formatId) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
    case 37:
    case 38:
        return QStringLiteral("#,##0");
    case 4:
    case 39:
    case 40:
        return QStringLiteral("#,##0.00");
    case 5:
    case 6:
        return QStringLiteral("#,##0_);(#,##0)");
    case 7:
    case 8:
        return QStringLiteral("#,##0.00_);(#,##0.00)");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 48:
        return QStringLiteral("##0.0E+0");
    default:
        return QStringLiteral("General");
    }
}

Shape ShapeOfCode(const QString &formatCode)
{
    // Only the first section (positive numbers) decides; quoted texts, escaped characters
    // and colours, locales or conditions in brackets are no date parts, but an elapsed-time
    // bracket ([h], [mm], [ss]) is a time part.
    bool date = false;
    bool time = false;
    bool month = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode[i];
        qsizetype length = 0;
        if (c == u';')
            break;
        if (c == u'"') {
            i = formatCode.indexOf(u'"', i + 1);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = formatCode.indexOf(u']', i + 1);
            if (close < 0)
                break;
            const QString inside = formatCode.mid(i + 1, close - i - 1).toLower();
            if (!inside.isEmpty() && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
                time = true;
            i = close;
            continue;
        }
        if (IsGeneralWord(formatCode, i, &length)) {
            i += length - 1;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'y':
        case u'd':
            date = true;
            break;
        case u'h':
        case u's':
            time = true;
            break;
        case u'm':
            month = true;
            break;
        default:
            break;
        }
    }
    if (date && time)
        return Shape::DateTime;
    if (date)
        return Shape::Date;
    if (time)
        return Shape::Time;
    if (month)
        return Shape::Date; // a month alone ("mmm") shows a date
    return Shape::Number;
}

QString General(double value, const QString &raw)
{
    if (!std::isfinite(value))
        return raw.trimmed();
    Decimal number = DecimalOf(value, raw);
    if (number.IsZero())
        return QStringLiteral("0");
    // Whole numbers keep every digit up to the largest a sheet holds without exponent;
    // tiny fractions would need a long row of zeros and are written with an exponent.
    if (number.Whole.size() > 21 ||
        (number.Whole == QLatin1String("0") && number.Fraction.startsWith(QString(9, u'0'))))
        return Scientific(value);
    number.KeepSignificant(15);
    return Plain(number);
}

QString Shown(double value, const QString &formatCode, const QString &raw)
{
    const QString code = formatCode.trimmed();
    // Spreadsheet programs keep a format code to 255 characters; a longer one comes from a
    // damaged or hostile file and could ask for a megabyte of zeros per cell.
    if (!std::isfinite(value) || code.size() > MaxCodeLength)
        return General(value, raw);
    const QStringList sections = Sections(code);
    Decimal number = DecimalOf(value, raw);
    number.KeepSignificant(15);
    const bool negative = number.Negative;
    number.Negative = false;
    QString section = sections[0];
    bool signShown = negative;
    if (negative && sections.size() >= 2) {
        section = sections[1];
        signShown = false; // the negative section draws its own sign or brackets
    } else if (number.IsZero() && sections.size() >= 3) {
        section = sections[2];
    }
    QList<Token> tokens;
    int percents = 0;
    const QString general = General(std::fabs(value), raw.startsWith(u'-') ? raw.mid(1) : raw);
    if (section.trimmed().isEmpty() && sections.size() == 1)
        return General(value, raw);
    if (!Tokenise(section, tokens, percents))
        return General(value, raw);
    bool onlyGeneral = true;
    for (const Token &token : tokens)
        onlyGeneral = onlyGeneral && (token.Kind == Token::Text);
    if (onlyGeneral && !tokens.isEmpty())
        return signShown ? QLatin1Char('-') + general : general;
    QString text = RenderSection(tokens, percents, number, general);
    // A number rounded to nothing shows no sign.
    if (signShown && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.prepend(u'-');
    return text;
}

} // namespace NumberFormat
