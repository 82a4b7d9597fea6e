#pragma once
// The ways to the stored categories, archives and lendings. Each gateway is given the
// connection it works on, so two of them can stand side by side (a second clerk in a test, a
// copy between two databases).
//
// Several clerks may work on one register. A write that depends on what a clerk read (an
// edit of a row a list showed, a lending of a free copy) locks the stored row, checks it and
// writes in one transaction, so that a change another clerk commits meanwhile is seen and
// refused instead of overwritten, and the last copy is lent once.

#include "Archive.h"
#include "Exceptions.h"

struct DocReading;

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class TDatabase;

class ArchiveGateway
{
public:
    explicit ArchiveGateway(TDatabase &db) : m_db(db) {}

    // The condition text of the search statement, " where ..." or empty.
    static QString WhereText(const RArchiveWhere &where, const SqlDialect &dialect);
    // The same with destroyed archives left out unless the conditions ask for them: what the
    // lists and searches read.
    static QString ListWhereText(const RArchiveWhere &where, const SqlDialect &dialect);
    // The clause by which a keyword narrows the rows through the keyword index of the engine
    // before the keyword's own conditions decide; empty where the index cannot narrow (on
    // SQLite a run of fewer than three ASCII characters; on PostgreSQL a keyword without
    // Chinese characters, which its trigram index serves by itself). The same rows come back
    // with it as without it.
    // On PostgreSQL the characters in `common` (TDatabase::CommonKeywordCharacters) are left out.
    static QString KeywordNarrowing(const QString &keyword, SqlEngine engine = SqlEngine::SQLite,
                                    const QStringList &common = {});
    // The same narrowing for the documents' stored text (the archives whose text may hold the
    // keyword, as a condition on a.Id); empty where the index cannot narrow.
    static QString DocumentNarrowing(const QString &keyword, SqlEngine engine = SqlEngine::SQLite,
                                     const QStringList &common = {});
    // The statement that reads, for each archive whose document's text holds the keyword, the
    // passage around its first occurrence (columns ArcId, Excerpt).
    QString ExcerptText(const QString &keyword) const;
    // The whole search statement of the conditions on this connection.
    QString SelectText(const RArchiveWhere &where) const;
    // About as many rows as the search may give when it has no condition (the highest Id), or 0.
    qint64 ExpectedRows(const RArchiveWhere &where) const;

    // Fills the record when exactly one archive has the Id; otherwise leaves it as it is.
    void LoadArchive(int id, RArchive &archive) const;
    // The stored archive against `read` (a row of a list): every stored column is compared.
    RowState StoredState(const RArchive &read) const;
    // Inserts an archive with Id 0 (the highest Id + 1, written back into the record), updates
    // one with an Id. With `read`, the update is written only when the stored row is still as
    // read. A new or moved archive needs its category to exist. Texts too long for their
    // columns raise ETextTooLong before anything is written. A document newly attached (a path
    // its stored digests do not belong to) that can be read gets its digests recorded in the
    // same transaction; one that cannot is saved without them. A new archive with a Proposal
    // whose code another clerk took meanwhile gets the next free number of the rule instead,
    // read under the key lock (the record shows the code it was stored with).
    SaveResult SaveArchive(RArchive &archive, const RArchive *read = nullptr);
    // Lendings of the archive stay in lends; its document's digests go with it.
    bool DeleteArchive(int id);
    int GetSecuritys(RSecuritys &list);
    int GetLayplaces(RLayplaces &list);
    // Whether another archive than `exceptId` carries the code already: the name of one such
    // archive, or nothing when none does.
    std::optional<QString> CodeUsedBy(const QString &code, int exceptId) const;
    // The code the category's rule gives the next new archive with this filing date and
    // retention code; empty without a rule (or when the category is gone).
    QString ProposeCode(const QVariant &cataId, const QVariant &arcdate, const QString &retention) const;
    // Whether a copy of the archive, as stored now, is free; false for one that is gone.
    bool CanLendArchive(int archiveId) const;

private:
    TDatabase &m_db;
};

// New archives written as one batch inside the caller's transaction (the importer's): the key
// lock is taken and the next key read once, each category is checked once, the rows go with
// one prepared statement (on the server, many rows to a statement), and the file's keyword
// index takes the whole batch in one statement at the end.
class ArchiveBatch
{
public:
    // Raises unless the connection has a transaction open.
    explicit ArchiveBatch(TDatabase &db);
    ~ArchiveBatch();
    ArchiveBatch(const ArchiveBatch &) = delete;
    ArchiveBatch &operator=(const ArchiveBatch &) = delete;

    // Checks one new archive and queues it; its Id is written back. NoCategory when its
    // category is gone. `tag` names it in ERowRefused.
    SaveResult Add(RArchive &archive, int tag);
    // Stores the digests of an added archive's document (read through) with the batch.
    void AddDigests(int archiveId, const QString &filepath, const DocReading &reading);
    // Writes what is queued, completes the keyword index and logs the batch as one import from
    // `source` (a file name) with its count and its keys.
    void Finish(const QString &source);

    // A queued archive the database refused: the tag it was added with and the engine's text.
    class ERowRefused : public Exception
    {
    public:
        ERowRefused(int tag, const QString &message) : Exception(message), m_tag(tag) {}
        int Tag() const { return m_tag; }

    private:
        int m_tag;
    };

private:
    void Flush();
    TDatabase &m_db;
    struct State; // the queued rows and the prepared statement
    std::unique_ptr<State> m_state;
    QSet<int> m_categories; // known to exist
    int m_nextId = 0;
    int m_firstId = 0;
    bool m_indexAfter = false; // the file's keyword index is filled at the end
};

class LendGateway
{
public:
    explicit LendGateway(TDatabase &db) : m_db(db) {}

    // The stored lending against `read` (a row of a list): every stored column is compared.
    RowState StoredState(const RLend &read) const;
    // Inserts a lending with Id 0 (the highest Id + 1, written back), updates one with an Id.
    // A new open lending, or an edit that reopens a returned one, is stored only while a copy
    // of its archive is free, counted with the archive locked. With `read`, the update is
    // written only when the stored row is still as read.
    SaveResult SaveLend(RLend &lend, const RLend *read = nullptr);
    bool DeleteLend(int id);
    int GetBorrowers(RBorrowers &list);

private:
    TDatabase &m_db;
};

class CategoryGateway
{
public:
    explicit CategoryGateway(TDatabase &db) : m_db(db) {}

    // In: Name, Note, PrtId. Out: Id, SlfId and the provisional code "%s.%d." (kept even when
    // the insert fails). True when the row was inserted.
    bool AddCata(RCata &cata);
    // With `read` (the category as the tree read it), the update is written only when the
    // stored row is still as read: a renumbering or an edit by another clerk is not undone.
    SaveResult UpdateCata(const RCata &cata, const RCata *read = nullptr);
    // A category followed by everything below it; all rows go or none does.
    bool DeleteCatas(const RCatas &catas);
    // Every category in depth-first order with canonical SlfId, PrtId and Code already
    // computed; all rows are rewritten or none is.
    bool RenumberCatas(const RCatas &catas);
    // The category's numbering rule (catas.CodeRule), empty when it has none.
    QString NumberingRule(const QVariant &cataId) const;
    // Stores the rule (empty: none) after checking it reads (CodeRule::EBadRule); logged.
    bool SetNumberingRule(int cataId, const QString &rule);
    // The retention period a new archive of the category takes: its own, else the nearest
    // parent's that has one; empty when none has. With `inherited` false, its own only.
    QString DefaultRetention(int cataId, bool inherited = true) const;
    // Stores the category's own period (a code, or empty for none).
    bool SetDefaultRetention(int cataId, const QString &code);

private:
    TDatabase &m_db;
};
