#pragma once
// Another clerk on the same register, in a thread of its own with its own connection: for the
// tests that interleave two clerks on purpose.

#include "ConnectionString.h"

#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace DomainTest {

// Another clerk: opens its own connection, runs the statements in one transaction, keeps it
// open for `holdMs` (or until Release when negative), then commits.
class OtherClerk : public QThread
{
public:
    OtherClerk(QString connectionString, QStringList statements, int holdMs)
        : m_connectionString(std::move(connectionString)), m_statements(std::move(statements)),
          m_holdMs(holdMs)
    {
    }
    ~OtherClerk() override
    {
        m_release.release();
        wait();
    }
    // Starts the thread and waits until its transaction holds the rows; false with Error().
    bool Hold()
    {
        start();
        m_locked.acquire();
        return m_error.isEmpty();
    }
    void Release() { m_release.release(); }
    const QString &Error() const { return m_error; }

protected:
    void run() override
    {
        const QString name =
            QStringLiteral("other-clerk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db =
                ConnStr::AddConnection(ConnStr::ToQt(m_connectionString, ConnStr::DefaultAliasFile()), name);
            QSqlQuery query(db);
            const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
            if (!db.open() ||
                !query.exec(sqlite ? QStringLiteral("begin immediate") : QStringLiteral("begin")))
                m_error = db.lastError().text() + query.lastError().text();
            for (const QString &statement : m_statements) {
                if (m_error.isEmpty() && !query.exec(statement))
                    m_error = statement + QLatin1Char(' ') + query.lastError().text();
            }
            m_locked.release();
            if (m_holdMs >= 0)
                QThread::msleep(ulong(m_holdMs));
            else
                m_release.acquire();
            query.exec(m_error.isEmpty() ? QStringLiteral("commit") : QStringLiteral("rollback"));
            query = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    QString m_connectionString;
    QStringList m_statements;
    int m_holdMs;
    QSemaphore m_locked;
    QSemaphore m_release;
    QString m_error;
};

} // namespace DomainTest
