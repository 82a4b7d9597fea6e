#pragma once
// The one database connection of the process.

#include "ConnectionString.h"
#include "Exceptions.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QIODevice;
class TDataSet;
class TRowSource;

// One named parameter: the name as written after the colon, and its value (a null QVariant
// stores a database null; the variant's type decides the parameter's type).
struct TDBParameter
{
    QString Name;
    QVariant Value;
};

// One named binary parameter: the whole content of the stream (not owned) is bound.
struct TxDBParameter
{
    QString Name;
    QIODevice *Stream = nullptr;
};

using TDBParameters = QList<TDBParameter>;
using TxDBParameters = QList<TxDBParameter>;

TDBParameter DBParam(const QString &name, const QVariant &value);

// A parameter that the statement does not name: raised before the statement runs.
class EParamError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

class TDatabase;

// A statement ready to run on the connection.
class TDbCommand
{
public:
    const QString &CommandText() const { return m_statement; }
    // Binds the parameters by name (EParamError for a name the statement lacks).
    void Bind(const TDBParameters &params, const TxDBParameters &blobs);
    // Runs the statement; answers the rows affected. A failure raises EDatabaseError with the
    // engine's message, "\r\n" and the statement.
    int Run();

private:
    friend class TDatabase;
    TDbCommand(TDatabase *database, const QString &statement);
    // A prepared query with every value bound; errors carry the engine's message only.
    QSqlQuery Prepare(bool forwardOnly) const;

    TDatabase *m_database;
    QString m_statement;
    TranslatedSql m_translated;
    QVariantList m_values;
    QList<bool> m_bound;
};

class TDatabase : public QObject
{
    Q_OBJECT

public:
    TDatabase();
    ~TDatabase() override;
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    // Closes, takes the new string and opens; a failure shows the connection failure with the
    // engine's message and answers false.
    bool Open(const QString &connectionString);
    // The same without a box: a failure raises EDatabaseError (a worker thread's connection).
    void OpenOrRaise(const QString &connectionString);
    bool Connected() const;
    // Opens (raising the engine's error when that fails) or closes with the string it holds.
    void SetConnected(bool connected);
    QString ConnectionString() const { return m_connectionString; }

    std::unique_ptr<TDbCommand> CreateCommand(const QString &statement);
    int ExecSql(const QString &statement, const TDBParameters &params = {}, const TxDBParameters &blobs = {});
    void Execute(const QString &statement, const TDBParameters &params = {},
                 const TxDBParameters &blobs = {});

    // The value of a key in the connection string as it stands: from the first occurrence
    // of the exact key text, past the character after it, up to the next ";" (empty when
    // the key is absent or no ";" follows).
    QString ConnectionValue(const QString &key) const;
    QString DataSource() const { return ConnectionValue(QStringLiteral("Data Source")); }
    QString Provider() const { return ConnectionValue(QStringLiteral("Provider")); }
    // "Not the local-file kind": true exactly when the provider is not "SQLite".
    bool IsNotJet() const;
    // The date part as an SQL literal: #yyyy-mm-dd# for the legacy Jet provider, else 'yyyy-mm-dd'.
    QString DateLiteral(const QDateTime &value) const;
    QString DateLiteral(const QDate &value) const;
    // The dialect the statement builders write for on this connection.
    SqlDialect Dialect() const;

    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return m_inTransaction; }
    // How long a write waits for a row another clerk holds locked before it gives up.
    int LockWaitMs() const;
    void SetLockWaitMs(int ms);

    // For the data sets: the engine of the open connection, the reopen on demand, and the
    // reading of a SELECT into a data set. The data set's declared fields take the columns of
    // their names (EDatabaseError when one is missing); a set without declared fields gets one
    // field per result column. Errors carry the engine's message only.
    SqlEngine Engine() const { return m_engine; }
    void EnsureOpen();
    void OpenQuery(const QString &statement, const TDBParameters &params, TDataSet &dataSet,
                   bool fieldsFromResult = false);
    // The same for a list of declared fields read a portion at a time (TDataSet::LoadInPortions):
    // `firstRows` rows at once, the rest while the event loop is idle; `expected` is a guess of
    // the number of rows (0 when unknown). Where the engine cannot read so, every row is read
    // at once. Whatever writes on the connection, or closes it, first reads the rest.
    void OpenQueryInPortions(const QString &statement, const TDBParameters &params, TDataSet &dataSet,
                             int firstRows, qint64 expected);
    // Data sets still reading from this connection read their remaining rows now.
    void FinishReading();
    // Runs a write that must not make the lists finish reading first (the log entry of a
    // login, made while the main window's list is still reading): at once when no list is
    // reading, else as soon as the last one has read its rows (at the latest when they are
    // finished to close the connection). A failure of the deferred write is dropped.
    void AfterReading(std::function<void()> write);
    QSqlDatabase Connection() const;

    // The keyword index of the archives: on SQLite a trigram full-text table kept in step by
    // triggers, on PostgreSQL trigram indexes that serve ILIKE by themselves. A database
    // without it gets it when it is opened: PostgreSQL at once, SQLite a portion at a time
    // while the event loop is idle. Ready answers whether the index is complete and may narrow
    // keyword searches (SQLite's table, PostgreSQL's index of Chinese characters; always false
    // on SQL Server).
    bool KeywordIndexReady() const;
    // PostgreSQL: the characters its index of characters finds in so many archives (by the
    // server's statistics) that narrowing by them would read more than it saves.
    QStringList CommonKeywordCharacters() const;
    bool BuildingKeywordIndex() const;
    // Builds the rest of the index now.
    void FinishKeywordIndex();

    // A value as this engine's statements take it (texts without NUL, dates as ISO text), for
    // a statement prepared on Connection() directly.
    QVariant EngineValue(const QVariant &value) const;

signals:
    // The percentage done while the index is built, and -1 when the build has ended.
    void KeywordIndexProgress(int percent);
    // A statement starts waiting for another program that holds the SQLite file (it waits up
    // to LockWaitMs before it gives up); the window shows a busy cursor then.
    void LockWaitBegins();

private:
    friend class TDbCommand;
    void OpenConnection(); // raises EDatabaseError with the engine's message
    // After the server connection was lost: a new connection, once; false when it cannot be
    // had (or inside a transaction, whose work went with the old one).
    bool Reconnect();
    // Lists still reading from the lost connection stop where they are.
    void FinishReadingQuietly();

    void BeforeStatement(bool writes);
    void ReaderLoadingChanged(bool loading);
    void RunAfterReading();
    void PrepareKeywordIndex();
    // The statement read with SQLite's own interface; nullptr when it is left to the driver.
    std::unique_ptr<TRowSource> SqliteSource(const TDbCommand &command, const TDataSet &dataSet,
                                             qint64 expected);

    QString m_connectionName;
    QString m_connectionString;
    SqlEngine m_engine = SqlEngine::SQLite;
    bool m_inTransaction = false;
    struct State;
    // SQLite's busy handler: waits for the file, telling the lock-wait handler when it starts.
    static int WaitForFile(void *state, int count);
    std::unique_ptr<State> m_state;
};

// The process-wide connection; exists between InitDataModule and DoneDataModule.
extern TDatabase *Database;

// Creates Database and SharedRecordSet (not connected); DoneDataModule destroys both.
void InitDataModule();
void DoneDataModule();
