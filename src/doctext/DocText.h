#pragma once
// The stored text of the archives' electronic documents (table doctext) and the indexer that
// keeps it: it reads, in the document reader program, the documents that are new or changed
// (size, time, then SHA-256), stores their text (the full-text index follows by itself), and
// removes the text of documents no archive names any more.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TDatabase;

struct RDocText
{
    int ArcId = 0;
    QString Filepath; // the path the text was read from
    qint64 Filebyte = -1;
    QDateTime Modified;
    QString Sha256;
    QString Problem; // why the document could not be read; empty when it was
    QDateTime Indexed;
};

class DocTextStore
{
public:
    explicit DocTextStore(TDatabase &db) : m_db(db) {}

    // Every row without its text, by archive.
    QHash<int, RDocText> LoadAll() const;
    // The row of the archive (ArcId 0 when it has none) and its text.
    RDocText Load(int arcId, QString *body = nullptr) const;
    // Replaces the archive's row.
    void Store(const RDocText &row, const QString &body);
    // Takes a document's new size and time where its content stayed the same.
    void Touch(int arcId, qint64 filebyte, const QDateTime &modified);
    void Remove(int arcId);

private:
    TDatabase &m_db;
};

// The document reader program (pzarc-doc-reader) as the indexer uses it: one process for many
// documents, started again after a document that made it fail.
class DocReaderProcess
{
public:
    struct Answer
    {
        enum Status { Extracted, Unsupported, Damaged };
        Status status = Damaged;
        QString Text; // the text, or why it could not be read
    };

    DocReaderProcess();
    ~DocReaderProcess();
    DocReaderProcess(const DocReaderProcess &) = delete;
    DocReaderProcess &operator=(const DocReaderProcess &) = delete;

    // The program beside this one or in the build tree; empty when it cannot be found.
    static QString Program();
    // Reads one document. Raises EFileError when the reader program is missing.
    Answer Read(const QString &path);
    // Ends the reader now (from another thread too): a Read under way answers Damaged.
    void Stop();

    // How long one document may take before the reader is taken as hanging.
    static void SetTimeLimitMs(int ms);

private:
    bool Start();
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending; // answer bytes read past the last answer
    std::atomic<bool> m_stop{false};
};

struct DocIndexSummary
{
    int Documents = 0; // archives with a document
    int Read = 0;      // documents read now
    int Unchanged = 0;
    int Failed = 0;  // missing, damaged or of a kind not read
    int Removed = 0; // texts of documents no archive names any more
    bool Stopped = false;
    QStringList Problems; // "档案编号: 路径: 原因", one a document

    // The summary in one Chinese line.
    QString Text() const;
};

class DocIndexer
{
public:
    explicit DocIndexer(TDatabase &db) : m_db(db) {}

    // Called before each document with how many are done of how many, and the path; false
    // stops the run (the documents read so far stay stored).
    using Progress = std::function<bool(int done, int total, const QString &path)>;
    void SetProgress(Progress progress) { m_progress = std::move(progress); }
    // Reads every document again, changed or not.
    void SetRebuild(bool rebuild) { m_rebuild = rebuild; }

    DocIndexSummary Run();
    // Ends the run's reader at once (another thread may call it); the run stops.
    void Stop();

private:
    std::atomic<bool> m_stopped{false};
    TDatabase &m_db;
    Progress m_progress;
    bool m_rebuild = false;
    DocReaderProcess m_reader;
};
