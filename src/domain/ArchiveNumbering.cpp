/*
 * Turns a numbering rule's text into an ordered list of literal and placeholder parts, then builds
 * and reads back archive codes from it. Rule::Parse yields parts with exactly one Number part, or
 * no parts for blank text. Head and Tail fill in the parts before and after the Number part, and
 * NumberOf uses them to pull the number back out of a code that Format built. ValuesOf gathers the
 * fill-in values from the database. NextNumber scans the stored codes that share the head and
 * returns one above the highest number any of them carries.
 */
#include "ArchiveNumbering.h"

#include "DataSet.h"
#include "Database.h"
#include "StatementText.h"

#include <QDate>

using namespace StatementText;

namespace CodeRule {

namespace {

const QString FondsName = QStringLiteral("全宗号");
const QString YearName = QStringLiteral("年度");
const QString RetentionName = QStringLiteral("保管期限");
const QString NumberName = QStringLiteral("件号");
constexpr int MaxWidth = 9;

QString Known()
{
    return QStringLiteral("可用的部分是 {全宗号}、{年度}、{保管期限} 和 {件号:位数}");
}

// A Number part yields empty text here; Format writes the number itself, and Head and Tail never
// fill it.
QString Filled(const Part &part, const Values &values)
{
    switch (part.kind) {
    case PartKind::Text:
        return part.text;
    case PartKind::Fonds:
        return values.fonds;
    case PartKind::Year:
        return values.year;
    case PartKind::Retention:
        return values.retention;
    case PartKind::Number:
        break;
    }
    return {};
}

} // namespace

Rule Rule::Parse(const QString &text)
{
    Rule rule;
    if (text.trimmed().isEmpty())
        return rule;
    QString literal;
    int numbers = 0;
    // Gathers consecutive plain characters into one Text part; called before each placeholder is
    // appended and once at the end.
    const auto flush = [&] {
        if (!literal.isEmpty())
            rule.m_parts.append({PartKind::Text, literal, 0});
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A matched '}' is always skipped by the jump to `close`, so any '}' reached here has no
        // opening brace.
        if (c == QLatin1Char('}'))
            throw EBadRule(QStringLiteral("编号规则的第 %1 个字符“}”前面没有配对的“{”.").arg(i + 1));
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        const qsizetype nextOpen = text.indexOf(QLatin1Char('{'), i + 1);
        // Another '{' before the close also counts as unpaired: in "{a{b}" the first brace is
        // reported.
        if (close < 0 || (nextOpen >= 0 && nextOpen < close))
            throw EBadRule(QStringLiteral("编号规则的第 %1 个字符“{”后面没有配对的“}”.").arg(i + 1));
        const QString inside = text.mid(i + 1, close - i - 1).trimmed();
        const QString name = inside.section(QLatin1Char(':'), 0, 0).trimmed();
        const bool hasWidth = inside.contains(QLatin1Char(':'));
        Part part;
        if (name == FondsName)
            part.kind = PartKind::Fonds;
        else if (name == YearName)
            part.kind = PartKind::Year;
        else if (name == RetentionName)
            part.kind = PartKind::Retention;
        else if (name == NumberName)
            part.kind = PartKind::Number;
        else
            throw EBadRule(QStringLiteral("编号规则中的“{%1}”不是可用的部分; %2.").arg(inside, Known()));
        if (hasWidth) {
            if (part.kind != PartKind::Number)
                throw EBadRule(QStringLiteral("编号规则中只有 {件号} 可以指定位数, “{%1}”不行.").arg(inside));
            bool ok = false;
            // Everything after the first colon is the width, so "4:5" fails toInt; width 0 or 10
            // is refused by the range check.
            const int width = inside.section(QLatin1Char(':'), 1).trimmed().toInt(&ok);
            if (!ok || width < 1 || width > MaxWidth)
                throw EBadRule(
                    QStringLiteral("编号规则中“{%1}”的位数应是 1 到 %2 的整数.").arg(inside).arg(MaxWidth));
            part.width = width;
        }
        if (part.kind == PartKind::Number && ++numbers > 1)
            throw EBadRule(QStringLiteral("编号规则中只能有一个 {件号}."));
        flush();
        rule.m_parts.append(part);
        // The loop's increment then steps past the '}'.
        i = close;
    }
    flush();
    // A blank text returned earlier with no parts; any other rule must carry the item number.
    if (numbers == 0)
        throw EBadRule(QStringLiteral("编号规则中没有 {件号}: 每份档案的编号要靠件号区分, 例如 {件号:4}."));
    return rule;
}

QString Rule::Problem(const QString &text)
{
    try {
        Parse(text);
    } catch (const EBadRule &bad) {
        return bad.Message();
    }
    return {};
}

QString Rule::Head(const Values &values) const
{
    QString head;
    for (const Part &part : m_parts) {
        if (part.kind == PartKind::Number)
            break;
        head += Filled(part, values);
    }
    return head;
}

QString Rule::Tail(const Values &values) const
{
    QString tail;
    bool after = false;
    for (const Part &part : m_parts) {
        if (after)
            tail += Filled(part, values);
        after = after || part.kind == PartKind::Number;
    }
    return tail;
}

QString Rule::Format(const Values &values, int number) const
{
    QString code;
    for (const Part &part : m_parts) {
        if (part.kind == PartKind::Number)
            code += QStringLiteral("%1").arg(number, part.width, 10, QLatin1Char('0'));
        else
            code += Filled(part, values);
    }
    return code;
}

int Rule::NumberOf(const Values &values, const QString &code) const
{
    if (IsEmpty())
        return -1;
    const QString head = Head(values);
    const QString tail = Tail(values);
    // At least one character must lie between head and tail. With head "0012-" and empty tail,
    // "0012-0007" leaves the digits "0007", which become 7.
    if (code.size() <= head.size() + tail.size() || !code.startsWith(head) || !code.endsWith(tail))
        return -1;
    const QString digits = code.mid(head.size(), code.size() - head.size() - tail.size());
    // Anything but ASCII digits, such as a sign or a space, means the code is not this rule's.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    // A digit run too long for an int fails toInt and counts as not this rule's code.
    return ok ? number : -1;
}

QString Rule::Preview() const
{
    return Format({QStringLiteral("0012"), QString::number(QDate::currentDate().year()), QStringLiteral("Y")},
                  7);
}

Values ValuesOf(TDatabase &db, const QVariant &arcdate, const QString &retention)
{
    Values values;
    TDataSet rows;
    // The fonds number comes from the company row with the lowest Id; without rows it stays empty.
    if (ReadRows(db, QStringLiteral("select FondsNo from Company order by Id"), {}, rows) > 0) {
        rows.First();
        values.fonds = rows.Field(0)->AsString().trimmed();
    }
    // A null date or a value that does not convert to a valid date leaves the year empty.
    const QDate date = arcdate.isNull() ? QDate() : arcdate.toDate();
    if (date.isValid())
        values.year = QString::number(date.year());
    values.retention = retention.trimmed();
    return values;
}

int NextNumber(TDatabase &db, const Rule &rule, const Values &values)
{
    if (rule.IsEmpty())
        return 1;
    // The codes that begin as the rule's do. The wildcard and escape characters of LIKE inside
    // the head are made to stand for any one character, so the pattern finds a few more rows than it must,
    // and the rule itself decides which of them are its codes.
    const QString head = rule.Head(values);
    QString pattern = head;
    for (const QChar wild : {QLatin1Char('%'), QLatin1Char('\\'), QLatin1Char('[')})
        pattern.replace(wild, QLatin1Char('_'));
    // The trailing '%' covers the number and the tail, so codes of other tails also come back and
    // NumberOf sorts them out.
    pattern += QLatin1Char('%');
    TDataSet rows;
    ReadRows(db, QStringLiteral("select Code from archives where Code like :Pattern"),
             {DBParam(QStringLiteral("Pattern"), pattern)}, rows);
    int highest = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
        highest = std::max(highest, rule.NumberOf(values, rows.Field(0)->AsString()));
    return highest + 1;
}

} // namespace CodeRule
