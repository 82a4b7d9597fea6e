#pragma once
// The check of the archives' documents and of the register's description: for every archive
// of the chosen categories, whether its document is where the register says, of the size and
// digests recorded when it was attached, readable and of a format libmagic can name; for the
// register, archives without code, name or date, codes given twice, and numbers missing from
// a category's running numbering. Run by the check window and by "pzarc-tool check
// --documents"; both show, print and export the same findings.

#include "DocDigest.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class TDatabase;
class TDataSet;

struct FixityFault
{
    enum Kind {
        Missing,       // no file at the path
        SizeChanged,   // another size than recorded
        DigestChanged, // the size recorded, other digests
        Unreadable,    // cannot be opened or read
        UnknownFormat, // libmagic names no format (data, empty)
        NoDigest,      // no digests recorded for the path yet
        NoDescription, // code, name or filing date missing
        DuplicateCode, // another archive has the same code
        NumberGap,     // numbers missing from a category's running numbering
    };
    Kind kind = Missing;
    int ArcId = 0; // 0 for a missing number, which has no archive
    QString Code;
    QString Name;
    QString CataName;
    QString Filepath;
    QString Detail;
};

// The name of a kind of finding, as the window, the report and the tool show it.
QString FaultKindText(FixityFault::Kind kind);

struct FixitySummary
{
    QString Category; // the category code checked; empty for every archive
    QDateTime Started;
    QDateTime Finished;
    int Archives = 0;  // archives checked
    int Documents = 0; // of them with a document, read or looked for
    qint64 Bytes = 0;  // bytes read
    int Recorded = 0;  // digests recorded by the check
    bool Cancelled = false;
    QMap<FixityFault::Kind, int> Counts;

    int Faults() const;
    // The summary in a few lines, for the window, the report and the tool.
    QString Text() const;
};

class FixityCheck
{
public:
    explicit FixityCheck(TDatabase &db) : m_db(db) {}

    // A category code as the archive search takes it (the category and everything below
    // it; "sys-nulled" for archives without a category); empty or "sys-all" for every archive.
    void SetCategory(const QString &code) { m_category = code; }
    // Records the digests of documents that have none (and whose size agrees with the
    // register's) instead of reporting them.
    void SetRecordMissing(bool record) { m_recordMissing = record; }

    // Told the documents done and their number after each one; answering false stops the
    // check, which then reports what it found so far.
    using Progress = std::function<bool(int done, int total)>;
    // Runs the check; its findings are in Faults(). The summary is what the check's entry in
    // the operation log records.
    FixitySummary Run(const Progress &progress = {});
    const QList<FixityFault> &Faults() const { return m_faults; }

    // Reads the documents of the archives and records their digests (the window's answer to
    // documents without digests); answers how many were recorded. Documents that cannot be
    // read are passed over.
    int RecordDigests(const QList<int> &arcIds, const Progress &progress = {});

    // The findings as rows for a grid, a report and an export; the summary as one row.
    static void FillFaults(const QList<FixityFault> &faults, TDataSet &rows);
    static void FillSummary(const FixitySummary &summary, TDataSet &row);

    // The numbers missing between the running numbers of codes: each code's trailing digits
    // after the same leading text, within one category. Exposed for its tests.
    struct Gap
    {
        QString First; // the first missing code
        QString Last;  // the last missing code (the same as First for one)
        qint64 Count = 0;
    };
    static QList<Gap> NumberGaps(const QStringList &codes);

private:
    TDatabase &m_db;
    QString m_category;
    bool m_recordMissing = false;
    QList<FixityFault> m_faults;
};
