/*
 * Runs a DocIndexer on a thread and database connection of its own, and lets other threads pause,
 * resume or stop it. m_mutex guards m_paused, m_stopping and m_indexer. The indexer calls the
 * progress callback before each document; while paused, the callback blocks on m_resumed, and once
 * stopping it returns false. Stop sets the flags, wakes any waiter, ends a reading under way
 * through the indexer, then waits for run to return.
 */
#include "DocIndexThread.h"

#include "Database.h"
#include "Exceptions.h"

#include <QMutexLocker>

DocIndexThread::DocIndexThread(const QString &connectionString, bool rebuild, QObject *parent)
    : QThread(parent), m_connectionString(connectionString), m_rebuild(rebuild)
{
    // Registration lets DocIndexSummary travel through queued signal connections to receivers on
    // other threads.
    qRegisterMetaType<DocIndexSummary>();
}

DocIndexThread::~DocIndexThread()
{
    Stop();
}

void DocIndexThread::Pause()
{
    QMutexLocker lock(&m_mutex);
    m_paused = true;
}

void DocIndexThread::Resume()
{
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_resumed.wakeAll();
}

bool DocIndexThread::Paused() const
{
    QMutexLocker lock(&m_mutex);
    return m_paused;
}

void DocIndexThread::Stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_paused = false;
        m_resumed.wakeAll();
        if (m_indexer)
            m_indexer->Stop();
    }
    wait();
}

void DocIndexThread::run()
{
    setPriority(QThread::LowestPriority);
    DocIndexSummary summary;
    QString error;
    try {
        TDatabase db;
        db.OpenOrRaise(m_connectionString);
        DocIndexer indexer(db);
        indexer.SetRebuild(m_rebuild);
        indexer.SetProgress([this](int done, int total, const QString &path) {
            emit Progress(done, total, path);
            QMutexLocker lock(&m_mutex);
            while (m_paused && !m_stopping)
                m_resumed.wait(&m_mutex);
            return !m_stopping;
        });
        {
            QMutexLocker lock(&m_mutex);
            if (m_stopping)
                return;
            // The pointer is published under the same lock as the stopping check. Stop therefore
            // either finds the indexer and stops it, or has already made run return here.
            m_indexer = &indexer;
        }
        try {
            summary = indexer.Run();
        } catch (...) {
            // The indexer lives only in this scope, so the pointer is cleared before the exception
            // leaves it. Otherwise Stop could call a destroyed indexer.
            QMutexLocker lock(&m_mutex);
            m_indexer = nullptr;
            throw;
        }
        QMutexLocker lock(&m_mutex);
        m_indexer = nullptr;
    } catch (const Exception &e) {
        error = e.Message();
    }
    emit Finished(summary, error);
}
