#pragma once
// The archive domain: categories, archives and lendings as value records and data objects,
// every statement that reads or writes them, and the builders of the search statements.
//
// The lists are client-side copies: writing AsData into a row and posting it never reaches
// the database. The database changes only through the gateways (ArchiveGateway.h), each
// given its connection, whose writes succeed when exactly one row was affected.

#include "ArchiveNumbering.h"
#include "QuerySets.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <tuple>

// How the stored row of a record a list read earlier stands now: as read, written since by
// another program on the same database, or deleted since.
enum class RowState { Unchanged, Changed, Gone };

// What became of a write: stored, or the reason it was not. Tests as true only when stored.
struct SaveResult
{
    enum Kind {
        Saved,
        NotSaved,   // no row was affected
        Gone,       // the stored row was deleted since it was read
        Changed,    // another clerk changed the stored row since it was read
        NoCopy,     // every copy of the archive is lent
        NoCategory, // the chosen category was deleted meanwhile
        Destroyed,  // the archive was destroyed
    };
    Kind kind = NotSaved;
    explicit operator bool() const { return kind == Saved; }
    bool operator==(Kind other) const { return kind == other; }
};

// A text longer than its column holds (the delivered server database's size): refused before
// anything is written, naming the field.
class ETextTooLong : public Exception
{
public:
    ETextTooLong(const QString &caption, int limit, int length);
    const QString &Caption() const { return m_caption; }

private:
    QString m_caption;
};

// Raises ETextTooLong for the first text of the table's columns (column, caption, value) that
// its column cannot hold.
void CheckTextLengths(const QString &table, const QList<std::tuple<QString, QString, QString>> &texts);

// Whether two stored values are the same: null and an invalid value alike, numbers by value
// whatever their width, dates to the second.
bool SameStoredValue(const QVariant &a, const QVariant &b);

// ---- categories ----

struct RCata
{
    int Id = 0; // 0: not stored yet; -1: the two fixed nodes of the tree view
    QString Code;
    QString Name;
    QString Note;
    QString Path;
    int SlfId = 0;
    int PrtId = 0; // SlfId of the parent, 0 at the top level
};

using RCatas = QList<RCata>;

class TCataSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TCataSet(QObject *owner = nullptr);

    // Every category in ascending SlfId, so that each parent comes before its children.
    void LoadAll();
    RCata ReadCata() const;

    TField *IdFld() const { return m_id; }
    TField *CodeFld() const { return m_code; }
    TField *NameFld() const { return m_name; }
    TField *NoteFld() const { return m_note; }
    TField *PathFld() const { return m_path; }

private:
    TField *m_id;
    TField *m_code;
    TField *m_name;
    TField *m_note;
    TField *m_path;
    TField *m_slfId;
    TField *m_prtId;
};

// ---- archives ----

// The fixed category codes of the archive search.
inline const QString CataCodeAll = QStringLiteral("sys-all");       // no category condition
inline const QString CataCodeNulled = QStringLiteral("sys-nulled"); // archives without a category

struct RArchive
{
    int Id = 0;      // 0: not stored yet
    QVariant CataId; // integer or null
    QString CataName;
    QString Code;
    QString Name;
    QString Arcdept;
    QString Arcman;
    QVariant Arcdate; // date-time or null
    QString Security;
    int Copys = 0;
    int Lends = 0; // open lendings; filled by LoadArchive only, never stored
    QString Layplace;
    QString Filepath;
    QVariant Filebyte; // whole bytes, 64-bit, or null
    QString Notes;
    // Set by the form on a new archive whose code is its category rule's proposal; never stored.
    RCodeProposal Proposal;
    QString Retention;  // the period's code (Retention.h), empty when not set
    QVariant DestroyId; // the confirmed destruction batch; filled by LoadArchive only, never stored
};

// The conditions of every archive search: the tree, the keyword box, the finder, the
// importer's empty list and the command line fill one of these, and the archive list builds
// its statement from it. Texts count as set when not empty (blanks included); Id and the dates
// when not null.
struct RArchiveWhere
{
    QVariant Id;
    QString CataCode;
    QString Code;
    QString Name;
    QString Arcdept;
    QString Arcman;
    QVariant Arcdate1;
    QVariant Arcdate2;
    QString Security;
    QString Filepath;
    QString Layplace;
    QString Keyword;
    QString Retention; // a period's code
    // Destroyed archives (of a confirmed destruction batch) are left out unless asked for.
    bool WithDestroyed = false;
    // The keyword finds the archives whose document's stored text holds it too.
    bool WithDocuments = false;
};

using RSecuritys = QStringList;
using RLayplaces = QStringList;

class TArchiveSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TArchiveSet(QObject *owner = nullptr);

    // The conditions of the next Query; callers reset them (Where() = {}) before a search.
    RArchiveWhere &Where() { return m_where; }
    const RArchiveWhere &Where() const { return m_where; }
    // Builds the statement from Where and opens the set with it.
    void Query();
    // The archive of the current row, loaded afresh (with CataName and Lends); Id 0 on an
    // empty list.
    RArchive AsData() const;
    // Stores the record into the current row, which the caller has put into editing or
    // appending and posts afterwards.
    void SetAsData(const RArchive &archive);

    TField *IdFld() const { return m_id; }
    TField *CataIdFld() const { return m_cataId; }
    TField *CataNameFld() const { return m_cataName; }
    TField *CodeFld() const { return m_code; }
    TField *NameFld() const { return m_name; }
    TField *ArcdateFld() const { return m_arcdate; }
    TField *SecurityFld() const { return m_security; }
    TField *LayplaceFld() const { return m_layplace; }
    TField *NotesFld() const { return m_notes; }
    TField *RetentionFld() const { return m_retention; }
    // The passage of the document's text around the keyword, for the archives a search with
    // WithDocuments found by their document.
    TField *DocExcerptFld() const { return m_docExcerpt; }

    // Reads the rows of each query a portion at a time (TQuerySet::OpenInPortions): for the
    // main window's long list.
    void SetReadInPortions(bool inPortions) { m_inPortions = inPortions; }

private:
    RArchiveWhere m_where;
    bool m_inPortions = false;
    TField *m_id;
    TField *m_cataId;
    TField *m_cataName;
    TField *m_code;
    TField *m_name;
    TField *m_arcdept;
    TField *m_arcman;
    TField *m_arcdate;
    TField *m_security;
    TField *m_copys;
    TField *m_layplace;
    TField *m_filepath;
    TField *m_filebyte;
    TField *m_notes;
    TField *m_retention;
    TField *m_docExcerpt;
    QHash<int, QString> m_excerpts; // by archive, of the last Query
};

// The document name shown for a path: the text after the last "\", "/" or ":".
QString ArchiveFilename(const QString &filepath);

// ---- lendings ----

struct RLend
{
    int Id = 0; // 0: not stored yet
    QVariant ArcId;
    QString ArcCode; // read through the join, never stored with the lending
    QString ArcName; // read through the join, never stored with the lending
    QVariant Lendate;
    QString Borrower;
    QString Bordept;
    QString Checkman;
    QVariant Headline;
    QVariant Returndate; // null while the lending is open
    QString Notes;
};

using RBorrowers = QStringList;

class TLendWhere : public TCustomWhere
{
    Q_OBJECT
public:
    explicit TLendWhere(QObject *owner = nullptr);

    TField *IdFld() const { return m_id; }
    TField *ArcIdFld() const { return m_arcId; }
    TField *Lendate1Fld() const { return m_lendate1; }
    TField *Lendate2Fld() const { return m_lendate2; }
    // Compared with the column Bordept.
    TField *LendeptFld() const { return m_lendept; }
    TField *BorrowerFld() const { return m_borrower; }

private:
    TField *m_id;
    TField *m_arcId;
    TField *m_lendate1;
    TField *m_lendate2;
    TField *m_lendept;
    TField *m_borrower;
};

class TLendSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TLendSet(QObject *owner = nullptr);

    TLendWhere *Where() const { return m_where; }
    void Query();
    // Unlike the archive set, both directions work on the current row only.
    RLend AsData() const;
    void SetAsData(const RLend &lend);

    TField *IdFld() const { return m_id; }

    static QString WhereText(TLendWhere &where, const SqlDialect &dialect);

private:
    TLendWhere *m_where;
    TField *m_id;
    TField *m_arcId;
    TField *m_arcCode;
    TField *m_arcName;
    TField *m_lendate;
    TField *m_borrower;
    TField *m_bordept;
    TField *m_checkman;
    TField *m_headline;
    TField *m_returndate;
    TField *m_notes;
};

// Another copy may be lent only while the open lendings are fewer than the copies kept; an
// archive with no copies can never be lent. The record must come fresh from LoadArchive.
bool CanLend(const RArchive &archive);
