#pragma once
// The document indexer on a thread of its own at the lowest priority, on a connection of its
// own to the register, so that the clerk goes on working while documents are read. It can be
// paused (before the next document) and stopped.

#include "DocText.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class DocIndexThread : public QThread
{
    Q_OBJECT
public:
    DocIndexThread(const QString &connectionString, bool rebuild, QObject *parent = nullptr);
    ~DocIndexThread() override;

    void Pause();
    void Resume();
    bool Paused() const;
    // Stops before the next document, or at once while a document is read; waits for the end.
    void Stop();

signals:
    // Before each document; `path` is empty at the end.
    void Progress(int done, int total, const QString &path);
    // The run is over; `error` is empty unless it could not run (no connection, no reader).
    void Finished(const DocIndexSummary &summary, const QString &error);

protected:
    void run() override;

private:
    QString m_connectionString;
    bool m_rebuild;
    mutable QMutex m_mutex;
    QWaitCondition m_resumed;
    bool m_paused = false;
    bool m_stopping = false;
    DocIndexer *m_indexer = nullptr; // while running, under m_mutex
};

Q_DECLARE_METATYPE(DocIndexSummary)
