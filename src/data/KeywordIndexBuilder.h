#pragma once
// Builds the SQLite keyword index of a database that lacks it.

#include "Schema.h"
#include "SqliteStatement.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

// Builds the SQLite keyword index of a database that lacks it, a portion of rows at a time
// while the event loop is idle. Rows written meanwhile are kept by the triggers, which exist
// from the first step; the portions replace what they find.
class KeywordIndexBuilder : public QObject
{
    Q_OBJECT

public:
    explicit KeywordIndexBuilder(QSqlDatabase db) : m_db(std::move(db))
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { Step(25, m_portion); });
    }

    // Lays down the empty index and its triggers; false when the database refuses them.
    bool Start()
    {
        if (!m_db.transaction())
            return false;
        QSqlQuery query(m_db);
        for (const QString &statement : Schema::KeywordIndexStatements(Schema::Engine::SQLite, true)) {
            if (!query.exec(statement)) {
                query.finish();
                m_db.rollback();
                return false;
            }
        }
        if (!query.exec(QStringLiteral("select min(Id), max(Id) from archives")) || !query.next()) {
            query.finish();
            m_db.rollback();
            return false;
        }
        m_next = query.value(0).isNull() ? 0 : query.value(0).toLongLong() - 1;
        m_first = m_next;
        m_last = query.value(1).isNull() ? 0 : query.value(1).toLongLong();
        query.finish();
        if (!m_db.commit()) {
            m_db.rollback();
            return false;
        }
        m_timer.start();
        return true;
    }

    bool Running() const { return m_running; }
    // Builds the rest at once, in portions of a quarter of a million rows (fewer commits and
    // segments to merge), still telling the progress.
    void Finish()
    {
        while (m_running)
            Step(-1, RowsPerStatement * 125);
    }

private:
    // A portion the window can wait for between two of its events: it starts at this and is
    // then sized to take about PortionMsecs, each portion being a commit of its own.
    static constexpr qint64 RowsPerStatement = 2000;
    static constexpr qint64 PortionMsecs = 30;

    // Fills portions for `budgetMsecs`, at least one; -1: one portion, for a caller that
    // waits for all of them.
    void Step(qint64 budgetMsecs, qint64 rowsPerStatement)
    {
        if (!m_running)
            return;
        // Inside a transaction of the program a portion would go with its rollback.
        if (sqlite3 *handle = SqliteHandle(m_db); !handle || !sqlite3_get_autocommit(handle)) {
            if (budgetMsecs >= 0)
                return;
            Stop();
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const QStringList fill = Schema::KeywordIndexFill();
        do {
            // The last portion takes every row after the others, those written since the
            // build began among them, and marks the index complete in the same transaction:
            // from then on the triggers keep every row.
            const bool last = m_next + rowsPerStatement >= m_last;
            const qint64 upto = last ? std::numeric_limits<qint64>::max() : m_next + rowsPerStatement;
            const qint64 portionStart = timer.elapsed();
            if (!m_db.transaction()) {
                Stop();
                return;
            }
            QSqlQuery query(m_db);
            bool done = query.prepare(fill[0]);
            query.addBindValue(m_next);
            query.addBindValue(upto);
            done = done && query.exec();
            if (last) {
                for (const QString &statement : Schema::KeywordIndexDone())
                    done = done && query.exec(statement);
            } else {
                done = done && query.prepare(fill[1]);
                query.addBindValue(upto);
                done = done && query.exec();
            }
            query.finish();
            if (!done || !m_db.commit()) {
                m_db.rollback();
                Stop();
                return;
            }
            m_next = upto;
            if (last) {
                m_ready = true;
                Stop();
                return;
            }
            const qint64 took = std::max<qint64>(1, timer.elapsed() - portionStart);
            m_portion = std::clamp(rowsPerStatement * PortionMsecs / took, RowsPerStatement / 4,
                                   RowsPerStatement * 10);
        } while (budgetMsecs >= 0 && timer.elapsed() < budgetMsecs);
        emit Progress(int((m_next - m_first) * 100 / std::max<qint64>(1, m_last - m_first)));
    }

    void Stop()
    {
        m_timer.stop();
        m_running = false;
        emit Progress(-1);
    }

public:
    bool Ready() const { return m_ready; }

signals:
    // The percentage done, and -1 once the build has ended.
    void Progress(int percent);

private:
    QSqlDatabase m_db;
    QTimer m_timer;
    qint64 m_first = 0;
    qint64 m_next = 0;
    qint64 m_last = 0;
    qint64 m_portion = RowsPerStatement;
    bool m_running = true;
    bool m_ready = false;
};
