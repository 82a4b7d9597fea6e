#pragma once
// Archive numbers by rule (档号). A category may carry a rule that builds the archive code
// from parts; the archive form proposes the next code of the rule, and a new archive whose
// code is still the proposal gets the next free number at save time should another clerk have
// taken that one meanwhile.
//
// A rule is text with parts in braces; everything outside the braces is kept as written (the
// category's own code such as "WS", the organisation's code such as "BGS", the separators):
//   {全宗号}      the fonds number of the company record
//   {年度}        the year of the archive's filing date (empty without a date)
//   {保管期限}    the archive's retention code: Y, D30, D10 (empty when not set)
//   {件号:4}      the running item number, padded with zeros to the width (1 to 9); {件号}
//                 pads nothing. Exactly one per rule.
// Example: "{全宗号}-WS·{年度}-{保管期限}-BGS-{件号:4}" gives "0012-WS·2024-Y-BGS-0007".
// The item number counts per prefix: every other part filled in the same way.

#include "Exceptions.h"

#include <QList>
#include <QString>
#include <QVariant>

class TDatabase;

namespace CodeRule {

// A rule that cannot be read; the message names what is wrong, in Chinese.
class EBadRule : public Exception
{
public:
    using Exception::Exception;
};

enum class PartKind { Text, Fonds, Year, Retention, Number };

struct Part
{
    PartKind kind = PartKind::Text;
    QString text;  // the literal text of a Text part
    int width = 0; // the Number part's width; 0 pads nothing
};

struct Values
{
    QString fonds;
    QString year;
    QString retention;
};

class Rule
{
public:
    // An empty (or blank) text is no rule; any other text must read, or EBadRule is raised.
    static Rule Parse(const QString &text);
    // The message of what is wrong with the text, empty when it reads.
    static QString Problem(const QString &text);

    bool IsEmpty() const { return m_parts.isEmpty(); }
    const QList<Part> &Parts() const { return m_parts; }

    // The code of the number with the values in place.
    QString Format(const Values &values, int number) const;
    // The number a code carries when it is this rule's code for the values, else -1.
    int NumberOf(const Values &values, const QString &code) const;
    // The code with sample values, for the category editor.
    QString Preview() const;
    // The code before the item number, and after it.
    QString Head(const Values &values) const;
    QString Tail(const Values &values) const;

private:
    QList<Part> m_parts;
};

// The values of an archive: the fonds number as stored on the connection, the filing date's
// year, and the retention code given.
Values ValuesOf(TDatabase &db, const QVariant &arcdate, const QString &retention);

// One above the highest item number among the stored codes of the rule with these values; 1
// when there is none.
int NextNumber(TDatabase &db, const Rule &rule, const Values &values);

} // namespace CodeRule

// Carried with a new archive whose code the form proposed by a rule.
struct RCodeProposal
{
    QString Rule;
    QString Retention; // the retention code the proposal was made with
    bool IsSet() const { return !Rule.trimmed().isEmpty(); }
};
