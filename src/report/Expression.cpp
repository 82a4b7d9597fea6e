/*
 * Turns template expressions into JavaScript functions run by a QJSEngine, and turns their results
 * into text. SplitTemplateText cuts a text into literals and bracketed expressions, and Rewrite
 * replaces each aggregate call with __agg(n), recording an AggregateCall for it. Compile wraps the
 * rewritten source in a function that runs inside with(__scope), so names the script does not
 * define go through the proxy that ScopeSetup installs to ScopeHost, which forwards them to the
 * Resolver. The constructor must install that scope before anything is compiled. Every script run,
 * compile and evaluation is bracketed by Watchdog Arm and Disarm; its thread interrupts the engine
 * once the shared time limit passes.
 */
#include "Expression.h"

#include "DateFormats.h"
#include "Exceptions.h"

#include <QJSEngine>
#include <QLocale>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Report {

// The object the script's name look-ups land on. Exceptions from the callbacks must not unwind
// through the script engine's frames, so they become script errors here.
class ScopeHost : public QObject
{
    Q_OBJECT
public:
    ScopeHost(Resolver &resolver, QJSEngine &js) : m_resolver(resolver), m_js(js) {}

    Q_INVOKABLE int kind(const QString &name)
    {
        // Answers the numeric value of NameKind, which ScopeSetup's switch compares with 0, 2 and
        // 3; when the resolver throws, the script gets an error and 0 is only the C++ return
        // value.
        return Guard(0, [&] { return int(m_resolver.KindOf(name)); });
    }
    Q_INVOKABLE QVariant value(const QString &name)
    {
        return Guard(QVariant(), [&] { return ForScript(m_resolver.Value(name)); });
    }
    Q_INVOKABLE QVariant field(const QString &dataSet, const QString &fieldName)
    {
        return Guard(QVariant(), [&] { return ForScript(m_resolver.Field(dataSet, fieldName)); });
    }
    Q_INVOKABLE QVariant call(const QString &function, const QVariantList &arguments)
    {
        return Guard(QVariant(), [&] { return ForScript(m_resolver.Call(function, arguments)); });
    }
    Q_INVOKABLE QVariant aggregate(int index)
    {
        return Guard(QVariant(), [&] { return ForScript(m_resolver.Aggregate(index)); });
    }

private:
    // Turns report and standard exceptions into a pending script error on m_js, so the script sees
    // a thrown error rather than the fallback. Any other exception type is not caught here.
    template <class T, class F> T Guard(T fallback, F body)
    {
        try {
            return body();
        } catch (const Exception &e) {
            m_js.throwError(e.Message());
        } catch (const std::exception &e) {
            m_js.throwError(QString::fromUtf8(e.what()));
        }
        return fallback;
    }

    // The script engine turns a QDate into a date at midnight UTC, which reads as the day
    // before in zones west of Greenwich; a local midnight keeps the day.
    static QVariant ForScript(const QVariant &value)
    {
        // A QDate becomes that day at 00:00 local time, so the script's date falls on the same
        // calendar day in every zone; other values pass unchanged.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        return value;
    }

    Resolver &m_resolver;
    QJSEngine &m_js;
};

namespace {

// Names are resolved through a proxy that the expressions run inside ("with"): the host is
// asked first, then the script's globals, and a name nobody knows is a variable request.
const char *const ScopeSetup = R"JS(
(function (host, global) {
    var dataSets = {};
    var kinds = {};
    function kindOf(name) {
        if (!(name in kinds))
            kinds[name] = host.kind(name);
        return kinds[name];
    }
    global.__agg = function (index) { return host.aggregate(index); };
    global.__scope = new Proxy({}, {
        has: function (target, name) {
            if (typeof name !== 'string' || name.substring(0, 2) === '__')
                return false;
            return kindOf(name) !== 0 || !(name in global);
        },
        get: function (target, name) {
            if (typeof name !== 'string')
                return undefined;
            switch (kindOf(name)) {
            case 2:
                if (!(name in dataSets))
                    dataSets[name] = new Proxy({}, {
                        get: function (t, field) {
                            return typeof field === 'string' ? host.field(name, field) : undefined;
                        }
                    });
                return dataSets[name];
            case 3:
                return function () { return host.call(name, Array.prototype.slice.call(arguments)); };
            default:
                return host.value(name);
            }
        }
    });
})
)JS";

bool IsIdentStart(QChar c)
{
    // JavaScript's identifier start set as used here: letters, underscore and dollar; IsIdentChar
    // adds digits for the characters after the first.
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || c.isDigit();
}

// Index just after the string literal that starts at `i` (the quote), or -1 when unclosed.
int SkipString(const QString &s, int i)
{
    // A backslash skips the next character, so an escaped quote does not close the literal; only
    // the opening quote kind closes it. Example: for 'a\'b' starting at 0 the answer is 6.
    const QChar quote = s[i];
    for (int j = i + 1; j < s.size(); ++j) {
        if (s[j] == QLatin1Char('\\'))
            ++j;
        else if (s[j] == quote)
            return j + 1;
    }
    return -1;
}

// Index of the parenthesis that closes the one at `open`, or -1.
int MatchParen(const QString &s, int open)
{
    // Depth starts at zero and counts the parenthesis at `open` itself; parentheses inside string
    // literals are skipped. Example: "f(a,(b))" with open 1 answers 7. An unclosed string answers
    // -1.
    int depth = 0;
    for (int i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const int end = SkipString(s, i);
            if (end < 0)
                return -1;
            i = end - 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}

// Splits an argument list at its top-level commas.
QStringList SplitArguments(const QString &s)
{
    // Depth counts all three bracket kinds, so commas inside nested calls, arrays or objects do
    // not split. An unclosed string stops the scan and the rest goes into the last part. Example:
    // "x, f(a,b), 'c,d'" gives three parts.
    QStringList parts;
    int depth = 0, start = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const int end = SkipString(s, i);
            if (end < 0)
                break;
            i = end - 1;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << s.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    parts << s.mid(start).trimmed();
    // An empty or blank list yields no arguments rather than one empty one, which is how COUNT()
    // is told from COUNT(x).
    if (parts.size() == 1 && parts[0].isEmpty())
        parts.clear();
    return parts;
}

bool IsAggregateName(const QString &upper)
{
    // The caller passes the word in upper case, so sum(, Sum( and SUM( are all recognised.
    return upper == QLatin1String("SUM") || upper == QLatin1String("COUNT") ||
           upper == QLatin1String("AVG") || upper == QLatin1String("MIN") || upper == QLatin1String("MAX");
}

bool IsPlainIdentifier(const QString &s)
{
    if (s.isEmpty() || !IsIdentStart(s[0]))
        return false;
    for (QChar c : s)
        if (!IsIdentChar(c))
            return false;
    return true;
}

// Copies the source while scanning it. String literals are copied whole, so words inside them are
// never rewritten, and identifiers are read whole, so an aggregate name inside a longer name is
// not matched. A null `calls` means the source is already an aggregate's argument, where any
// aggregate is an error.
bool Rewrite(const QString &source, std::vector<AggregateCall> *calls, QString *out, QString *error)
{
    QString result;
    result.reserve(source.size() + 16);
    int i = 0;
    while (i < source.size()) {
        const QChar c = source[i];
        // A double quote right after a dot that follows an identifier character is a quoted field
        // name, so d0."Unit price" becomes d0["Unit price"].
        if (c == QLatin1Char('"') && i > 0 && source[i - 1] == QLatin1Char('.') && i > 1 &&
            IsIdentChar(source[i - 2])) {
            // d0."Field name": the dot already copied becomes a subscript.
            const int end = SkipString(source, i);
            if (end < 0) {
                *error = QStringLiteral("引号括起的字段名没有结束");
                return false;
            }
            // Drops the dot that was copied in the previous step before the subscript is appended.
            result.chop(1);
            result += QLatin1Char('[') + source.mid(i, end - i) + QLatin1Char(']');
            i = end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const int end = SkipString(source, i);
            if (end < 0) {
                *error = QStringLiteral("引号括起的文字没有结束");
                return false;
            }
            result += source.mid(i, end - i);
            i = end;
        } else if (IsIdentStart(c)) {
            int end = i;
            while (end < source.size() && IsIdentChar(source[end]))
                ++end;
            const QString word = source.mid(i, end - i);
            int next = end;
            while (next < source.size() && source[next].isSpace())
                ++next;
            // Looks back past spaces for a dot, so obj.sum(x) and obj . max(y) stay ordinary
            // member calls.
            int before = i - 1;
            while (before >= 0 && source[before].isSpace())
                --before;
            const bool member = before >= 0 && source[before] == QLatin1Char('.');
            const QString upper = word.toUpper();
            // The word also needs an opening parenthesis after it, possibly after spaces, so a
            // variable named sum is left alone.
            if (!member && IsAggregateName(upper) && next < source.size() &&
                source[next] == QLatin1Char('(')) {
                const int close = MatchParen(source, next);
                if (close < 0) {
                    *error = QStringLiteral("%1 后面的括号没有闭合").arg(word);
                    return false;
                }
                // The parenthesis check comes first, so an unclosed call reports that error even
                // when nested.
                if (!calls) {
                    *error = QStringLiteral("统计函数不能套在另一个统计函数里");
                    return false;
                }
                const QStringList arguments = SplitArguments(source.mid(next + 1, close - next - 1));
                AggregateCall call;
                call.function = upper;
                // Accepts one or two arguments, or none for COUNT alone.
                if (arguments.size() > 2 || (arguments.isEmpty() && upper != QLatin1String("COUNT"))) {
                    *error = QStringLiteral("%1 的参数应为一个表达式，可再加一个数据带名称").arg(upper);
                    return false;
                }
                // COUNT with a single bare identifier names a data band and counts its rows,
                // leaving the argument empty; COUNT(d0.Qty) is not bare and counts non-empty
                // values instead.
                if (upper == QLatin1String("COUNT") && arguments.size() == 1 &&
                    IsPlainIdentifier(arguments[0])) {
                    call.band = arguments[0];
                } else if (!arguments.isEmpty()) {
                    // Rewriting the argument with no call list makes a nested aggregate an error,
                    // while the quoted field form is still converted.
                    if (!Rewrite(arguments[0], nullptr, &call.argument, error))
                        return false;
                    if (arguments.size() == 2)
                        call.band = arguments[1];
                }
                // The number is the vector's size before the push. Example: with three calls
                // already recorded, SUM(a)+COUNT() becomes __agg(3)+__agg(4).
                result += QStringLiteral("__agg(%1)").arg(calls->size());
                calls->push_back(call);
                i = close + 1;
            } else {
                result += word;
                i = end;
            }
        } else {
            // Every other character is copied unchanged, including the dot before a member name,
            // which the quoted-field branch may later remove.
            result += c;
            ++i;
        }
    }
    *out = result;
    return true;
}

// Puts a comma before each digit whose remaining count is a multiple of three: "1234567" gives
// "1,234,567".
QString Grouped(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// Fixed-point text with between minDecimals and maxDecimals decimals, optionally grouped.
QString Fixed(double value, int minDecimals, int maxDecimals, bool grouping, int minIntegerDigits)
{
    // Formats the absolute value with maxDecimals, trims trailing zeros down to minDecimals, pads
    // the integer part, groups it, and adds the sign last. Example: Fixed(1234.5, 2, 2, true, 1)
    // gives "1,234.50".
    QString text = QString::number(std::fabs(value), 'f', maxDecimals);
    QString integral = text, fraction;
    const auto dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        integral = text.left(dot);
        fraction = text.mid(dot + 1);
    }
    while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (integral.size() < minIntegerDigits)
        integral.prepend(QLatin1Char('0'));
    // When the picture has no 0 before the point, a zero integer part is dropped: Fixed(0.5, 0, 2,
    // false, 0) gives ".5".
    if (minIntegerDigits == 0 && integral == QLatin1String("0") && !fraction.isEmpty())
        integral.clear();
    if (grouping)
        integral = Grouped(integral);
    QString result = integral;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    if (result.isEmpty())
        result = QStringLiteral("0");
    // The sign is added only when some digit other than zero shows, so a negative value that
    // rounds to zero never reads "-0.00".
    const bool zero =
        QString(result).remove(QLatin1Char('0')).remove(QLatin1Char('.')).remove(QLatin1Char(',')).isEmpty();
    if (value < 0 && !zero)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString PlainNumber(double value)
{
    // Whole numbers below 1e15 print without decimals or exponent (3.0 gives "3"); others use 15
    // significant digits.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::floor(value))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

} // namespace

// Literal text collects into one part until an expression starts. Example: "Total: [SUM(d0.Qty)]
// [[x]]" gives the literal "Total: ", the expression "SUM(d0.Qty)" and the literal " [x]".
bool SplitTemplateText(const QString &text, std::vector<TextPart> &parts, QString *error)
{
    parts.clear();
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('[') && i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
            literal += c;
            i += 2;
        } else if (c == QLatin1Char(']') && i + 1 < text.size() && text[i + 1] == QLatin1Char(']')) {
            literal += c;
            i += 2;
        } else if (c == QLatin1Char('[')) {
            int depth = 1;
            int j = i + 1;
            for (; j < text.size() && depth > 0; ++j) {
                const QChar d = text[j];
                if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                    const int end = SkipString(text, j);
                    // An unclosed quote inside an expression ends the scan with depth above zero,
                    // which is reported as an unclosed bracket.
                    if (end < 0)
                        break;
                    j = end - 1;
                } else if (d == QLatin1Char('[')) {
                    ++depth;
                } else if (d == QLatin1Char(']')) {
                    --depth;
                }
            }
            if (depth > 0) {
                if (error)
                    *error = QStringLiteral("从“%1”开始的方括号没有闭合").arg(text.mid(i, 20));
                return false;
            }
            if (!literal.isEmpty())
                parts.push_back({false, literal});
            literal.clear();
            // j stands one past the closing bracket, so the length j - i - 2 leaves out both
            // brackets.
            parts.push_back({true, text.mid(i + 1, j - i - 2)});
            i = j;
        } else {
            literal += c;
            ++i;
        }
    }
    if (!literal.isEmpty())
        parts.push_back({false, literal});
    return true;
}

// On failure the list is cut back to its former size, so calls recorded before the error do not
// remain; `rewritten` is only written on success.
bool RewriteExpression(const QString &source, std::vector<AggregateCall> &calls, QString *rewritten,
                       QString *error)
{
    QString message;
    QString out;
    const auto before = calls.size();
    if (!Rewrite(source, &calls, &out, &message)) {
        calls.resize(before);
        if (error)
            *error = message;
        return false;
    }
    *rewritten = out;
    return true;
}

// ---- the script engine ----

namespace {
// Shared by every engine; atomic because each Watchdog thread reads it while the report thread may
// set it.
std::atomic<int> TimeLimitMs{5000};
}

int ExpressionEngine::TimeLimit()
{
    return TimeLimitMs;
}

void ExpressionEngine::SetTimeLimit(int milliseconds)
{
    // Zero or negative limits become one millisecond.
    TimeLimitMs = std::max(1, milliseconds);
}

// Runs beside the report and interrupts the script engine when one call has taken longer
// than the time limit: a template's endless loop must not freeze the program.
//
// A report calls into the engine for every cell, so arming must stay cheap: the watcher, once
// asleep towards a deadline, wakes by itself and then looks at the deadline of the call in
// progress; it is woken only when it sleeps without a deadline or a sooner one is set.
class Watchdog
{
public:
    // The thread starts in the initializer list; m_thread is declared last, so the mutex,
    // condition variable and flags exist before Watch runs.
    explicit Watchdog(QJSEngine &js) : m_js(js), m_thread([this] { Watch(); }) {}
    // Setting m_stop under the lock, then notifying and joining, means the thread has stopped
    // touching the engine before it is destroyed.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Every call into the engine is bracketed by Arm and Disarm; Disarm answers whether the
    // call was interrupted.
    void Arm()
    {
        // Wakes the watcher only when it sleeps without a deadline or towards a later one.
        // Example: the last call's deadline is sooner than the new one, so the watcher stays
        // asleep, wakes at the old deadline, then sleeps again towards the new one.
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimitMs.load());
            m_armed = true;
            m_fired = false;
            wake = !m_sleepsTowardsDeadline || m_deadline < m_sleepsUntil;
        }
        if (wake)
            m_wake.notify_all();
    }
    bool Disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
        // Clears the interruption so the next call can run; the answer tells the caller to report
        // a time-out instead of the script's result.
        if (m_fired)
            m_js.setInterrupted(false);
        return m_fired;
    }

private:
    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // After firing, the watcher waits for the next Arm, which clears m_fired, so one call
            // is never interrupted twice.
            if (!m_armed || m_fired) {
                m_sleepsTowardsDeadline = false;
                m_wake.wait(lock);
                continue;
            }
            // A wake-up can be early, spurious, or for a deadline since replaced, so the loop
            // always compares the clock with the current m_deadline.
            if (std::chrono::steady_clock::now() >= m_deadline) {
                m_fired = true;
                m_js.setInterrupted(true);
                continue;
            }
            m_sleepsTowardsDeadline = true;
            m_sleepsUntil = m_deadline;
            m_wake.wait_until(lock, m_sleepsUntil);
        }
    }

    QJSEngine &m_js;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_sleepsUntil;
    bool m_sleepsTowardsDeadline = false;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread;
};

ExpressionEngine::ExpressionEngine(Resolver &resolver)
    : m_js(std::make_unique<QJSEngine>()), m_host(std::make_unique<ScopeHost>(resolver, *m_js)),
      m_watchdog(std::make_unique<Watchdog>(*m_js))
{
    m_js->installExtensions(QJSEngine::ConsoleExtension);
    // The host is owned by m_host's unique_ptr, so the script engine's garbage collector must not
    // delete it.
    QJSEngine::setObjectOwnership(m_host.get(), QJSEngine::CppOwnership);
    // Evaluates the setup source to a function and calls it with the host and the global object;
    // this defines __scope and __agg, which every compiled expression depends on.
    QJSValue setup = m_js->evaluate(QString::fromLatin1(ScopeSetup));
    setup.call({m_js->newQObject(m_host.get()), m_js->globalObject()});
}

ExpressionEngine::~ExpressionEngine()
{
    // The watchdog goes first so its thread stops before the engine it interrupts, and the
    // compiled functions are released while the engine still exists.
    m_watchdog.reset();
    m_compiled.clear();
    // The engine goes first: it still refers to the host.
    m_js.reset();
}

QString ExpressionEngine::TimeOutMessage()
{
    return QStringLiteral("运行超过 %1 秒仍未结束，已被停止（可能是死循环）").arg(TimeLimitMs / 1000.0);
}

bool ExpressionEngine::RunScript(const QString &script, QString *error)
{
    // A blank script succeeds without arming the watchdog or touching the engine.
    if (script.trimmed().isEmpty())
        return true;
    m_watchdog->Arm();
    // Naming the source "script" lets an error value carry the lineNumber property used in the
    // message below.
    const QJSValue result = m_js->evaluate(script, QStringLiteral("script"));
    if (m_watchdog->Disarm()) {
        if (error)
            *error = TimeOutMessage();
        return false;
    }
    if (result.isError()) {
        if (error)
            *error = QStringLiteral("%1（脚本第 %2 行）")
                         .arg(result.toString())
                         .arg(result.property(QStringLiteral("lineNumber")).toInt());
        return false;
    }
    return true;
}

int ExpressionEngine::Compile(const QString &source, QString *error)
{
    if (source.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("表达式为空");
        return -1;
    }
    m_watchdog->Arm();
    // Only builds the function; the expression itself runs in Evaluate. The newline before the
    // closing parenthesis keeps a trailing // comment in the source from swallowing it.
    const QJSValue function =
        m_js->evaluate(QStringLiteral("(function () { with (__scope) { return (%1\n); } })").arg(source));
    if (m_watchdog->Disarm()) {
        if (error)
            *error = TimeOutMessage();
        return -1;
    }
    if (function.isError() || !function.isCallable()) {
        if (error)
            *error = function.toString();
        return -1;
    }
    // Handles are indices into m_compiled, which only grows until the engine is destroyed, so a
    // handle stays valid.
    m_compiled.push_back(function);
    return int(m_compiled.size()) - 1;
}

QVariant ExpressionEngine::Evaluate(int handle, QString *error)
{
    // A handle out of range answers an invalid value and leaves `error` untouched.
    if (handle < 0 || handle >= int(m_compiled.size()))
        return {};
    m_watchdog->Arm();
    const QJSValue result = m_compiled[size_t(handle)].call();
    if (m_watchdog->Disarm()) {
        if (error)
            *error = TimeOutMessage();
        return {};
    }
    if (result.isError()) {
        if (error)
            *error = result.toString();
        return {};
    }
    // Undefined and null both become an invalid QVariant, which FormatValue shows as empty text.
    if (result.isUndefined() || result.isNull())
        return {};
    return result.toVariant();
}

// ---- formatting ----

QString FormatNumber(double value, const QString &format)
{
    if (format.isEmpty())
        return PlainNumber(value);
    const auto percent = format.indexOf(QLatin1Char('%'));
    // A "%" followed by another "%" does not start the printf-like form; such formats go to the
    // picture path below.
    if (percent >= 0 && percent + 1 < format.size() && format[percent + 1] != QLatin1Char('%')) {
        // printf-like: %d, %.2f, %.2n (grouped), with text around it.
        int i = int(percent) + 1;
        // Flags and width digits are skipped and have no effect.
        while (i < format.size() && (format[i].isDigit() || format[i] == QLatin1Char('-')))
            ++i;
        int decimals = -1;
        if (i < format.size() && format[i] == QLatin1Char('.')) {
            const int start = ++i;
            while (i < format.size() && format[i].isDigit())
                ++i;
            // An empty precision such as "%.f" reads as 0; without a point, decimals stays -1 and
            // each conversion picks its own default.
            decimals = format.mid(start, i - start).toInt();
        }
        // Example: "%.2n" with 1234.5 gives "1,234.50", and "Qty %d pcs" keeps the text around the
        // number.
        if (i < format.size()) {
            const QChar conversion = format[i].toLower();
            QString number;
            if (conversion == QLatin1Char('d'))
                number = Fixed(value, 0, 0, false, 1);
            else if (conversion == QLatin1Char('f'))
                number = Fixed(value, decimals < 0 ? 2 : decimals, decimals < 0 ? 2 : decimals, false, 1);
            else if (conversion == QLatin1Char('n'))
                number = Fixed(value, decimals < 0 ? 2 : decimals, decimals < 0 ? 2 : decimals, true, 1);
            else if (conversion == QLatin1Char('e'))
                number = QString::number(value, 'e', decimals < 0 ? 6 : decimals);
            else if (conversion == QLatin1Char('g'))
                number = PlainNumber(value);
            // An unknown conversion letter leaves the number empty and falls back to the plain
            // number, dropping the surrounding text.
            if (!number.isEmpty())
                return format.left(percent) + number + format.mid(i + 1);
        }
        return PlainNumber(value);
    }
    // Picture form: prefix, a run of # 0 , . and a suffix.
    int start = -1, end = -1;
    // The picture starts at the first # or 0 and takes commas and points only once it has started;
    // the first other character ends it.
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
            if (start < 0)
                start = i;
            end = i + 1;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && start >= 0) {
            end = i + 1;
        } else if (start >= 0) {
            break;
        }
    }
    // With no picture the whole format is a prefix: "Qty: " then the plain number.
    if (start < 0)
        return format + PlainNumber(value);
    // The run may have taken a trailing separator that belongs to the suffix.
    while (end > start && (format[end - 1] == QLatin1Char(',') || format[end - 1] == QLatin1Char('.')))
        --end;
    const QString picture = format.mid(start, end - start);
    const auto dot = picture.indexOf(QLatin1Char('.'));
    const QString integral = dot < 0 ? picture : picture.left(dot);
    const QString fraction = dot < 0 ? QString() : picture.mid(dot + 1);
    // Example: "#,##0.0#" gives one to two decimals, grouping and one integer digit, so 1234.5
    // reads "1,234.5" and 1234.567 reads "1,234.57".
    const int minDecimals = int(fraction.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + int(fraction.count(QLatin1Char('#')));
    const bool grouping = integral.contains(QLatin1Char(','));
    const int minInteger = int(integral.count(QLatin1Char('0')));
    return format.left(start) + Fixed(value, minDecimals, maxDecimals, grouping, minInteger) +
           format.mid(end);
}

QString FormatValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // Converted to local time so that a time the script returns in UTC shows the local wall
        // clock.
        const QDateTime dt = value.toDateTime().toLocalTime();
        if (!format.isEmpty())
            return FormatDateTime(format, dt, DatePicture::AsWritten);
        // Without a format, a time of exactly 00:00 counts as a plain date and shows only the day.
        return FormatDateTime(dt.time() == QTime(0, 0) ? QStringLiteral("yyyy-mm-dd")
                                                       : QStringLiteral("yyyy-mm-dd hh:nn:ss"),
                              dt, DatePicture::AsWritten);
    }
    case QMetaType::QDate:
        return FormatDateTime(format.isEmpty() ? QStringLiteral("yyyy-mm-dd") : format,
                              QDateTime(value.toDate(), QTime(0, 0)), DatePicture::AsWritten);
    case QMetaType::QTime:
        // The fixed day only carries the time into FormatDateTime; a time-only picture never shows
        // it.
        return FormatDateTime(format.isEmpty() ? QStringLiteral("hh:nn:ss") : format,
                              QDateTime(QDate(2000, 1, 1), value.toTime()), DatePicture::AsWritten);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(value.toDouble(), format);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::QVariantList: {
        // Each item is formatted with the same format, nested lists included, and the items are
        // joined with a comma and a space.
        QStringList items;
        for (const QVariant &item : value.toList())
            items << FormatValue(item, format);
        return items.join(QStringLiteral(", "));
    }
    default:
        // Strings and any type not listed above use QVariant's own text conversion.
        return value.toString();
    }
}

} // namespace Report

#include "Expression.moc"
