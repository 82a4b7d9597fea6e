#pragma once
// The stored fixity of the archives' documents: one row of table docfixity per archive whose
// document has digests, written on the connection the store is given, inside the caller's
// transaction when one is open.

#include "DocDigest.h"

#include <QDateTime>
#include <QHash>
#include <QString>

class TDatabase;

struct RDocFixity
{
    int ArcId = 0;
    QString Filepath; // the path the digests belong to
    qint64 Filebyte = 0;
    QDateTime Modified;
    QString Sha256;
    QString Sm3;
    QDateTime Recorded;
};

class FixityStore
{
public:
    explicit FixityStore(TDatabase &db) : m_db(db) {}

    // The row of the archive; ArcId 0 when it has none.
    RDocFixity Load(int arcId) const;
    // Every row, by archive.
    QHash<int, RDocFixity> LoadAll() const;
    // Replaces the archive's row with the digests of a document read through (Read), recorded
    // now.
    void Record(int arcId, const QString &filepath, const DocReading &reading);
    void Remove(int arcId);

    // Whether a save of the archive with this document path reads the document for its digests:
    // when the path is not the one the stored digests belong to (a new or changed attachment).
    // The digests of a path kept are never recomputed on a save, so that a document changed
    // on disk stays a finding of the check.
    static bool NeedsDigest(const RDocFixity &stored, const QString &filepath);

private:
    TDatabase &m_db;
};
