#pragma once
// Retention periods and the appraisal of archives whose period has run out, with the
// destruction batches that record what was destroyed, by whom and why.
//
// An archive's period counts from its filing date (Arcdate) in calendar years; a filing on
// Feb 29 ends on Feb 28 of a year that has none. An archive kept at an appraisal counts a new
// period from the appraisal's date instead, stored as the day it runs out (KeepUntil).
// Archives of a confirmed batch keep their rows and carry the batch's key (DestroyId): the
// lists and searches leave them out unless asked, and they are not lent.

#include "Archive.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabase;

namespace Retention {

inline const QString Permanent = QStringLiteral("Y");
inline const QString Years30 = QStringLiteral("D30");
inline const QString Years10 = QStringLiteral("D10");

// The stored codes in the order the lists offer them.
QStringList Codes();
// The text a clerk reads for a code ("永久", "定期30年", "定期10年"); empty for none.
QString Text(const QString &code);
// The texts in the order of Codes.
QStringList Texts();
// The code of a text or of a code as typed (blanks around it and letter case do not count);
// empty for an empty input. `ok` is false for an input that is neither.
QString CodeOf(const QString &input, bool *ok = nullptr);
// The years of a fixed period; 0 for a permanent one or none.
int Years(const QString &code);
// The date `years` calendar years after `date`; Feb 29 gives Feb 28 in a common year.
QDate AddYears(const QDate &date, int years);
// The day a fixed period counted from `from` runs out; null for a permanent period or none.
QDate DueDate(const QDate &from, const QString &code);
// The last filing day whose period of `years` has run out by `date`: the archives filed on or
// before it are due.
QDate LastDueFiling(const QDate &date, int years);
// Whether an archive is due for appraisal by `date`: KeepUntil when it was kept at an
// appraisal, else its filing date and period.
bool IsDue(const QVariant &arcdate, const QString &code, const QVariant &keepUntil, const QDate &date);

} // namespace Retention

// The archives due for appraisal by a date, in filing order, destroyed ones and those already
// in an open batch left out.
class TAppraisalSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TAppraisalSet(QObject *owner = nullptr);
    void Query(const QDate &date);

    TField *IdFld() const { return m_id; }
    TField *CodeFld() const { return m_code; }

private:
    TField *m_id;
    TField *m_code;
};

struct RDestroyBatch
{
    int Id = 0; // 0: not stored yet
    QString Title;
    QString Approver;
    QString Witness1;
    QString Witness2;
    QVariant DestroyDate;
    QString Method;
    QString Place;
    QVariant Created;
    QVariant Confirmed; // null while the batch is open
};

// The archives of a batch with what the destruction register prints of them.
class TDestroyItemSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TDestroyItemSet(QObject *owner = nullptr);
    void Query(int batchId);

    TField *ArcIdFld() const { return m_arcId; }

private:
    TField *m_arcId;
};

class TDestroyBatchSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TDestroyBatchSet(QObject *owner = nullptr);
    void Query();

    TField *IdFld() const { return m_id; }

private:
    TField *m_id;
};

class DestructionGateway
{
public:
    explicit DestructionGateway(TDatabase &db) : m_db(db) {}

    // The statement of the appraisal list by `date` on this connection.
    QString DueText(const QDate &date) const;
    // Keeps an archive for a further period counted from `from`; a permanent period clears the
    // end. Empty when stored, else the reason in Chinese.
    QString Keep(int arcId, const QString &code, const QDate &from);
    // Stores a new batch (Id written back, Created set) or the details of an open one.
    QString SaveBatch(RDestroyBatch &batch);
    RDestroyBatch LoadBatch(int id) const;
    // Puts an archive into an open batch with the reason for destroying it. Refused for an
    // archive with open lendings, one already destroyed or in another open batch.
    QString AddToBatch(int batchId, int arcId, const QString &reason);
    QString RemoveFromBatch(int batchId, int arcId);
    // Marks every archive of the batch destroyed and the batch confirmed, all in one
    // transaction; refused, changing nothing, when an archive of it has been lent meanwhile.
    QString Confirm(int batchId);

private:
    TDatabase &m_db;
};
