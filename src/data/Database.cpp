#include "Database.h"

#include "ConnectionString.h"
#include "DBConfig.h"
#include "DataSet.h"
#include "EngineErrors.h"
#include "KeywordIndexBuilder.h"
#include "KeywordTokenizer.h"
#include "Paths.h"
#include "PgRows.h"
#include "Prompts.h"
#include "QuerySets.h"
#include "Schema.h"
#include "SqliteRows.h"
#include "SqliteStatement.h"
#include "Utf8Decode.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

TDatabase *Database = nullptr;

namespace {

// The error of a failed statement: a lost connection is told apart, so that the statement
// can be run again on a new one.
[[noreturn]] void ThrowStatementError(const QSqlError &error)
{
    if (EngineErrors::ConnectionLost(error))
        throw EConnectionLost(EngineErrors::FailureText(error));
    throw EDatabaseError(EngineErrors::FailureText(error));
}

int g_connectionCounter = 0;
int g_cursorCounter = 0;

// A register from before the operation log and the document digests gets their tables. A
// file or login that may not add them keeps reading; its changes fail for want of the log.
void AddMissingTables(QSqlDatabase &db, ConnStr::Kind kind)
{
    const Schema::Engine engine = kind == ConnStr::Kind::SQLite       ? Schema::Engine::SQLite
                                  : kind == ConnStr::Kind::PostgreSQL ? Schema::Engine::PostgreSQL
                                                                      : Schema::Engine::SqlServer;
    // Only a register of this system: the connection form offers to lay down every table of
    // an empty server database, the added ones among them.
    if (!Schema::MissingTables(db).isEmpty())
        return;
    try {
        Schema::EnsureAddedTables(db, engine);
    } catch (const EDatabaseError &) {
    }
}

// Databases laid down before document sizes were 64-bit hold Filebyte as a 32-bit integer,
// which refuses a document of 2 GiB or more. The column is widened once, on the first
// connection that finds it narrow. A login that may not alter the table still works with
// the narrow column, so a refusal is not a connection failure; the lock wait is bounded so
// that another session holding the table cannot stall the start.
void WidenDocumentSizes(QSqlDatabase &db)
{
    if (!Schema::DocumentSizesNarrow(db) || !db.transaction())
        return;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("set local lock_timeout = '5s'")) &&
        query.exec(Schema::WidenDocumentSizes())) {
        query.finish();
        if (db.commit())
            return;
    }
    query.finish();
    db.rollback();
}

} // namespace

struct TDatabase::State
{
    TDatabase *owner = nullptr;
    std::vector<QPointer<TDataSet>> readers;         // sets still reading from the connection
    std::vector<std::function<void()>> afterReading; // writes waiting for them
    std::unique_ptr<KeywordIndexBuilder> builder;
    QStringList commonCharacters;
    int lockWaitMs = 8000;
    bool keywordIndexReady = false;
    bool utf8 = true; // the SQLite file keeps its text as UTF-8
};

TDBParameter DBParam(const QString &name, const QVariant &value)
{
    return TDBParameter{name, value};
}

// ---- TDbCommand ----

TDbCommand::TDbCommand(TDatabase *database, const QString &statement)
    : m_database(database), m_statement(statement), m_translated(TranslateSql(statement, database->Engine()))
{
    m_values.resize(m_translated.paramNames.size());
    m_bound.resize(m_translated.paramNames.size());
}

void TDbCommand::Bind(const TDBParameters &params, const TxDBParameters &blobs)
{
    auto assign = [this](const QString &name, const QVariant &value) {
        bool found = false;
        for (qsizetype i = 0; i < m_translated.paramNames.size(); ++i) {
            if (m_translated.paramNames[i].compare(name, Qt::CaseInsensitive) == 0) {
                m_values[i] = value;
                m_bound[i] = true;
                found = true;
            }
        }
        if (!found)
            throw EParamError(QStringLiteral("语句中没有参数 %1。").arg(name));
    };
    for (const TDBParameter &param : params)
        assign(param.Name, m_database->EngineValue(param.Value));
    for (const TxDBParameter &blob : blobs) {
        QByteArray bytes;
        if (blob.Stream) {
            if (!blob.Stream->isOpen() && !blob.Stream->open(QIODevice::ReadOnly))
                throw EParamError(QStringLiteral("无法读取参数 %1 的数据。").arg(blob.Name));
            bytes = blob.Stream->readAll();
        }
        // An empty stream still binds an empty (not null) value.
        if (bytes.isNull())
            bytes = QByteArray("");
        assign(blob.Name, bytes);
    }
}

QSqlQuery TDbCommand::Prepare(bool forwardOnly) const
{
    for (qsizetype i = 0; i < m_bound.size(); ++i)
        if (!m_bound[i])
            throw EDatabaseError(QStringLiteral("没有为参数 %1 提供值。").arg(m_translated.paramNames[i]));
    QSqlQuery query(m_database->Connection());
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(m_translated.text))
        ThrowStatementError(query.lastError());
    for (qsizetype i = 0; i < m_values.size(); ++i)
        query.bindValue(int(i), m_values[i]);
    return query;
}

int TDbCommand::Run()
{
    m_database->BeforeStatement(true);
    try {
        const auto run = [this] {
            QSqlQuery query = Prepare(true);
            if (!query.exec())
                ThrowStatementError(query.lastError());
            const int affected = query.numRowsAffected();
            return affected < 0 ? 0 : affected;
        };
        try {
            return run();
        } catch (const EConnectionLost &) {
            if (!m_database->Reconnect())
                throw;
            return run();
        }
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(e.Message() + QStringLiteral("\r\n") + m_statement);
    }
}

// ---- TDatabase ----

TDatabase::TDatabase()
    : m_connectionName(QStringLiteral("pzarc-%1").arg(++g_connectionCounter)),
      m_state(std::make_unique<State>())
{
    m_state->owner = this;
    KeywordTokenizer::Install();
}

TDatabase::~TDatabase()
{
    SetConnected(false);
    m_state->builder.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase TDatabase::Connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool TDatabase::Connected() const
{
    return QSqlDatabase::contains(m_connectionName) && Connection().isOpen();
}

void TDatabase::OpenConnection()
{
    const ConnStr::QtSettings settings = ConnStr::ToQt(m_connectionString, ConnStr::DefaultAliasFile());
    if (!QSqlDatabase::isDriverAvailable(settings.driver))
        throw EDatabaseError(QStringLiteral("数据库驱动 %1 不可用。").arg(settings.driver));
    if (settings.kind == ConnStr::Kind::SQLite && !QFileInfo(settings.databaseName).isFile())
        throw EDatabaseError(QStringLiteral("数据库文件不存在: %1").arg(settings.databaseName));

    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    {
        QSqlDatabase db = ConnStr::AddConnection(settings, m_connectionName);
        if (!db.open())
            throw EDatabaseError(EngineErrors::FailureText(db.lastError()));
        if (settings.kind == ConnStr::Kind::SQLite) {
            // SQLite opens any file lazily; read its catalogue so that a file that is not a
            // database fails here rather than at the first statement.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
                const QString message = EngineErrors::FailureText(probe.lastError());
                probe = QSqlQuery();
                db.close();
                throw EDatabaseError(message);
            }
        }
        if (settings.kind == ConnStr::Kind::PostgreSQL)
            WidenDocumentSizes(db);
        AddMissingTables(db, settings.kind);
        if (settings.kind == ConnStr::Kind::SQLite) {
            if (sqlite3 *handle = SqliteHandle(db))
                sqlite3_busy_handler(handle, WaitForFile, m_state.get());
            QSqlQuery encoding(db);
            m_state->utf8 = !encoding.exec(QStringLiteral("pragma encoding")) || !encoding.next() ||
                            encoding.value(0).toString() == QLatin1String("UTF-8");
        }
    }
    switch (settings.kind) {
    case ConnStr::Kind::SQLite:
        m_engine = SqlEngine::SQLite;
        break;
    case ConnStr::Kind::PostgreSQL:
        m_engine = SqlEngine::PostgreSQL;
        break;
    case ConnStr::Kind::SqlServer:
        m_engine = SqlEngine::SqlServer;
        break;
    }
    PrepareKeywordIndex();
}

void TDatabase::PrepareKeywordIndex()
{
    m_state->builder.reset();
    m_state->keywordIndexReady = false;
    QSqlDatabase db = Connection();
    if (m_engine == SqlEngine::SQLite) {
        const Schema::KeywordIndex state = Schema::KeywordIndexState(db, Schema::Engine::SQLite);
        if (state == Schema::KeywordIndex::Ready) {
            m_state->keywordIndexReady = true;
        } else if (state == Schema::KeywordIndex::Missing) {
            auto builder = std::make_unique<KeywordIndexBuilder>(db);
            connect(builder.get(), &KeywordIndexBuilder::Progress, this, &TDatabase::KeywordIndexProgress);
            // A file the program may not change keeps working without the index.
            if (builder->Start())
                m_state->builder = std::move(builder);
        }
    } else if (m_engine == SqlEngine::PostgreSQL &&
               Schema::KeywordIndexState(db, Schema::Engine::PostgreSQL) == Schema::KeywordIndex::Missing) {
        // A login that may not add the extension or the index keeps searching without them.
        QSqlQuery query(db);
        for (const QString &statement : Schema::KeywordIndexStatements(Schema::Engine::PostgreSQL, false))
            if (!query.exec(statement))
                break;
    }
    m_state->commonCharacters.clear();
    if (m_engine == SqlEngine::PostgreSQL) {
        m_state->keywordIndexReady =
            Schema::KeywordIndexState(db, Schema::Engine::PostgreSQL) == Schema::KeywordIndex::Ready;
        // Read once a connection: the statistics change slowly, and only the speed depends on them.
        QSqlQuery common(db);
        if (m_state->keywordIndexReady &&
            common.exec(QStringLiteral(
                "select u.e from pg_stats s, unnest(s.most_common_elems::text::text[], "
                "s.most_common_elem_freqs) as u(e, f) where s.schemaname = current_schema() and "
                "s.tablename = 'ix_archives_chars' and u.e is not null and u.f > 0.3")))
            while (common.next())
                m_state->commonCharacters << common.value(0).toString();
    }
}

bool TDatabase::KeywordIndexReady() const
{
    if (m_state->builder && m_state->builder->Ready())
        return true;
    return m_state->keywordIndexReady && Connected();
}

QStringList TDatabase::CommonKeywordCharacters() const
{
    return m_state->commonCharacters;
}

bool TDatabase::BuildingKeywordIndex() const
{
    return m_state->builder && m_state->builder->Running();
}

void TDatabase::FinishKeywordIndex()
{
    if (m_state->builder)
        m_state->builder->Finish();
}

int TDatabase::LockWaitMs() const
{
    return m_state->lockWaitMs;
}

void TDatabase::SetLockWaitMs(int ms)
{
    m_state->lockWaitMs = ms;
}

// SQLite's own busy time-out, waiting in growing steps, which also tells the program when a
// wait begins. Answers 0 once the connection's waiting time is used up.
int TDatabase::WaitForFile(void *state, int count)
{
    static const int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int stepCount = int(sizeof steps / sizeof steps[0]);
    auto *shared = static_cast<State *>(state);
    int waited = 0;
    for (int i = 0; i < count && i < stepCount; ++i)
        waited += steps[i];
    if (count >= stepCount)
        waited += (count - stepCount) * steps[stepCount - 1];
    if (waited >= shared->lockWaitMs)
        return 0;
    if (count == 0)
        emit shared->owner->LockWaitBegins();
    const int step =
        std::min(count < stepCount ? steps[count] : steps[stepCount - 1], shared->lockWaitMs - waited);
    sqlite3_sleep(step);
    return 1;
}

void TDatabase::FinishReading()
{
    // Finishing one set may start another reading (a slot reopening a list): the list is
    // taken first.
    std::vector<QPointer<TDataSet>> readers;
    readers.swap(m_state->readers);
    for (const QPointer<TDataSet> &dataSet : readers)
        if (dataSet && dataSet->Loading())
            dataSet->FinishLoading();
    RunAfterReading();
}

void TDatabase::AfterReading(std::function<void()> write)
{
    m_state->afterReading.push_back(std::move(write));
    RunAfterReading();
}

void TDatabase::ReaderLoadingChanged(bool loading)
{
    if (!loading)
        RunAfterReading();
}

void TDatabase::RunAfterReading()
{
    for (const QPointer<TDataSet> &dataSet : m_state->readers)
        if (dataSet && dataSet->Loading())
            return;
    std::vector<std::function<void()>> writes;
    writes.swap(m_state->afterReading);
    for (const std::function<void()> &write : writes) {
        try {
            write();
        } catch (const Exception &) {
        }
    }
}

void TDatabase::FinishReadingQuietly()
{
    try {
        FinishReading();
    } catch (const Exception &) {
    }
}

void TDatabase::BeforeStatement(bool writes)
{
    if (m_state->readers.empty())
        return;
    // SQLite runs a statement beside an unfinished read, but a write would change the rows
    // still to come; PostgreSQL reads through a cursor in a transaction of its own.
    if (writes || m_engine != SqlEngine::SQLite)
        FinishReading();
}

bool TDatabase::Open(const QString &connectionString)
{
    SetConnected(false);
    m_connectionString = connectionString;
    try {
        OpenConnection();
    } catch (const Exception &e) {
        ShowInfo(QStringLiteral("连接时失败,提示如下:\r\n%1").arg(e.Message()));
    }
    return Connected();
}

void TDatabase::OpenOrRaise(const QString &connectionString)
{
    SetConnected(false);
    m_connectionString = connectionString;
    OpenConnection();
}

void TDatabase::SetConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (connected) {
        OpenConnection();
        return;
    }
    FinishReading();
    m_state->builder.reset();
    if (m_inTransaction)
        Connection().rollback();
    m_inTransaction = false;
    Connection().close();
}

void TDatabase::EnsureOpen()
{
    if (!Connected())
        OpenConnection();
}

std::unique_ptr<TDbCommand> TDatabase::CreateCommand(const QString &statement)
{
    EnsureOpen();
    return std::unique_ptr<TDbCommand>(new TDbCommand(this, statement));
}

int TDatabase::ExecSql(const QString &statement, const TDBParameters &params, const TxDBParameters &blobs)
{
    auto command = CreateCommand(statement);
    command->Bind(params, blobs);
    return command->Run();
}

void TDatabase::Execute(const QString &statement, const TDBParameters &params, const TxDBParameters &blobs)
{
    auto command = CreateCommand(statement);
    command->Bind(params, blobs);
    command->Run();
}

QString TDatabase::ConnectionValue(const QString &key) const
{
    return ConnStr::ValueAfterKey(m_connectionString, key);
}

bool TDatabase::IsNotJet() const
{
    return Provider() != QLatin1String("SQLite");
}

SqlDialect TDatabase::Dialect() const
{
    return {m_engine, Provider() == QLatin1String("Microsoft.Jet.OLEDB.4.0")};
}

QString TDatabase::DateLiteral(const QDate &value) const
{
    return Dialect().DateLiteral(value);
}

QString TDatabase::DateLiteral(const QDateTime &value) const
{
    return DateLiteral(value.date());
}

int TDatabase::BeginTrans()
{
    EnsureOpen();
    BeforeStatement(true);
    QSqlDatabase db = Connection();
    if (m_engine == SqlEngine::SQLite) {
        // Every transaction of the program writes. Taking the write lock at the start makes a
        // second program wait its turn (the busy time-out) here, before anything was read;
        // a transaction that read first and then found the file taken could only fail.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("begin immediate")))
            throw EDatabaseError(EngineErrors::FailureText(begin.lastError()));
        m_inTransaction = true;
        return 1;
    }
    if (!db.transaction()) {
        const QSqlError error = db.lastError();
        if (!EngineErrors::ConnectionLost(error) || !Reconnect() || !(db = Connection()).transaction())
            throw EDatabaseError(
                EngineErrors::FailureText(EngineErrors::ConnectionLost(error) ? db.lastError() : error));
    }
    m_inTransaction = true;
    return 1;
}

bool TDatabase::Reconnect()
{
    // Only a server connection is worth a second try, and never inside a transaction: what
    // the transaction did so far is gone with the old connection.
    if (m_engine != SqlEngine::PostgreSQL || m_inTransaction)
        return false;
    try {
        FinishReadingQuietly();
        {
            QSqlDatabase db = Connection();
            db.close();
        }
        OpenConnection();
    } catch (const EDatabaseError &) {
        return false;
    }
    return Connected();
}

void TDatabase::CommitTrans()
{
    QSqlDatabase db = Connection();
    if (!db.commit()) {
        // SQLite keeps the transaction open when COMMIT fails (a reader holding the file past
        // the busy timeout); left so, every later write would join it and be lost at exit.
        // Rolling back here ends it on every engine, and the commit's error is what the
        // caller hears.
        const QString message = EngineErrors::FailureText(db.lastError());
        db.rollback();
        m_inTransaction = false;
        throw EDatabaseError(message);
    }
    m_inTransaction = false;
}

void TDatabase::RollbackTrans()
{
    BeforeStatement(true);
    QSqlDatabase db = Connection();
    m_inTransaction = false;
    if (!db.rollback())
        throw EDatabaseError(EngineErrors::FailureText(db.lastError()));
}

QVariant TDatabase::EngineValue(const QVariant &value) const
{
    if (value.isNull())
        return value;
    // A NUL pasted into a text box is never meant as content, and PostgreSQL text cannot hold
    // one at all: texts go to every engine without it. Blobs travel as bytes, untouched.
    if (value.typeId() == QMetaType::QString) {
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.contains(QChar(0)))
            return QString(text).remove(QChar(0));
        return value;
    }
    if (m_engine == SqlEngine::SqlServer)
        return value;
    // Dates travel as ISO text: "yyyy-mm-dd" for a date without time of day (SQLite only),
    // "yyyy-mm-dd hh:nn:ss" otherwise, so that text comparisons with date bounds hold.
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        const QDateTime dt =
            value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
        if (m_engine == SqlEngine::SQLite && dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return value;
}

void TDatabase::OpenQuery(const QString &statement, const TDBParameters &params, TDataSet &dataSet,
                          bool fieldsFromResult)
{
    auto command = CreateCommand(statement);
    command->Bind(params, {});
    BeforeStatement(false);
    if (!fieldsFromResult) {
        if (std::unique_ptr<TRowSource> rows = SqliteSource(*command, dataSet, 0)) {
            dataSet.BeginLoad();
            auto close = qScopeGuard([&dataSet] { dataSet.Close(); });
            while (rows->Fetch(dataSet, 65536)) {
            }
            close.dismiss();
            dataSet.EndLoad();
            return;
        }
    }
    QSqlQuery query;
    const auto run = [&] {
        query = command->Prepare(true);
        if (!query.exec())
            ThrowStatementError(query.lastError());
    };
    try {
        run();
    } catch (const EConnectionLost &) {
        query = QSqlQuery();
        if (!Reconnect())
            throw;
        command = CreateCommand(statement);
        command->Bind(params, {});
        run();
    }

    const QSqlRecord record = query.record();
    dataSet.Close();
    if (fieldsFromResult) {
        dataSet.ClearFields();
        for (int c = 0; c < record.count(); ++c)
            dataSet.AddField(FieldKind::Variant, record.fieldName(c));
    }
    std::vector<int> columns(size_t(dataSet.FieldCount()), -1);
    for (int f = 0; f < dataSet.FieldCount(); ++f) {
        const TField *field = dataSet.Field(f);
        if (field->Calculated())
            continue;
        for (int c = 0; c < record.count(); ++c) {
            if (record.fieldName(c).compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                columns[size_t(f)] = c;
                break;
            }
        }
        if (columns[size_t(f)] < 0)
            throw EDatabaseError(QStringLiteral("找不到字段 '%1'").arg(field->FieldName()));
    }

    std::vector<QVariant> values(columns.size());
    dataSet.BeginLoad();
    auto close = qScopeGuard([&dataSet] { dataSet.Close(); });
    while (query.next()) {
        for (size_t f = 0; f < columns.size(); ++f)
            values[f] = columns[f] < 0 ? QVariant() : query.value(columns[f]);
        dataSet.LoadRow(values.data());
    }
    if (query.lastError().isValid())
        throw EDatabaseError(EngineErrors::FailureText(query.lastError()));
    close.dismiss();
    dataSet.EndLoad();
}

std::unique_ptr<TRowSource> TDatabase::SqliteSource(const TDbCommand &command, const TDataSet &dataSet,
                                                    qint64 expected)
{
    if (m_engine != SqlEngine::SQLite)
        return nullptr;
    sqlite3 *handle = SqliteHandle(Connection());
    if (!handle)
        return nullptr;
    for (qsizetype i = 0; i < command.m_bound.size(); ++i)
        if (!command.m_bound[i])
            throw EDatabaseError(
                QStringLiteral("没有为参数 %1 提供值。").arg(command.m_translated.paramNames[i]));
    // Several statements in one text, and values the driver binds in its own way, are left
    // to the driver, which answers them as it always has.
    return SqliteRowSource(handle, command.m_translated.text.toUtf8(), command.m_values, dataSet,
                           m_state->utf8, expected);
}

void TDatabase::OpenQueryInPortions(const QString &statement, const TDBParameters &params, TDataSet &dataSet,
                                    int firstRows, qint64 expected)
{
    auto command = CreateCommand(statement);
    command->Bind(params, {});
    BeforeStatement(false);
    std::unique_ptr<TRowSource> rows = SqliteSource(*command, dataSet, expected);
    if (!rows && m_engine == SqlEngine::PostgreSQL && params.isEmpty()) {
        QSqlDatabase db = Connection();
        const QString cursor = QStringLiteral("pzarc_rows_%1").arg(++g_cursorCounter);
        QSqlQuery query(db);
        // Every row is read in the end, the first ones shown at once: the plan that reads them
        // all soonest, not the server's plan for a cursor that is expected to stop after a
        // tenth of its rows (an index walk in key order testing each row of the register
        // against a search). The whole register's list keeps its walk in key order.
        if (!query.exec(QStringLiteral("begin")) ||
            !query.exec(QStringLiteral("set local cursor_tuple_fraction = 1"))) {
            const QString message = EngineErrors::FailureText(query.lastError());
            query.exec(QStringLiteral("rollback"));
            throw EDatabaseError(message);
        }
        if (!query.exec(QStringLiteral("declare %1 no scroll cursor for %2")
                            .arg(cursor, command->m_translated.text))) {
            const QString message = EngineErrors::FailureText(query.lastError());
            query.exec(QStringLiteral("rollback"));
            throw EDatabaseError(message);
        }
        rows = PgCursorSource(db, cursor, dataSet, expected);
        if (!rows)
            query.exec(QStringLiteral("rollback"));
    }
    if (!rows) {
        OpenQuery(statement, params, dataSet, false);
        return;
    }
    dataSet.LoadInPortions(std::move(rows), firstRows);
    if (dataSet.Loading()) {
        dataSet.ReserveRows(expected);
        m_state->readers.push_back(&dataSet);
        connect(&dataSet, &TDataSet::LoadingChanged, this, &TDatabase::ReaderLoadingChanged,
                Qt::UniqueConnection);
    }
}

namespace {
std::unique_ptr<TDatabase> g_database;
std::unique_ptr<TRecordSet> g_sharedRecordSet;
} // namespace

void InitDataModule()
{
    Paths::SetSettingsMover(&TConfiger::MoveDatabasePaths);
    if (!g_database)
        g_database = std::make_unique<TDatabase>();
    if (!g_sharedRecordSet)
        g_sharedRecordSet = std::make_unique<TRecordSet>();
    Database = g_database.get();
    SharedRecordSet = g_sharedRecordSet.get();
}

void DoneDataModule()
{
    Database = nullptr;
    g_database.reset();
    SharedRecordSet = nullptr;
    g_sharedRecordSet.reset();
}
