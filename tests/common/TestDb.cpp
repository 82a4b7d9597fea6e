/*
 * Lays down a fresh database for a test, by engine, and hands back its "Key=Value;..." connection
 * string. SQLite databases are files in one temporary directory that lasts the whole process, made
 * from the delivered database. PostgreSQL databases are created under a "pzarc_test_" name on the
 * server named in PZARC_TEST_PG, filled by the schema script, and recorded in `Made` until
 * `DropMade` removes them. Failures inside the builders are thrown as std::runtime_error through
 * `Fail`. `RequireEngine` decides beforehand whether a PostgreSQL row runs, skips or fails.
 */
#include "TestDb.h"

#include "Database.h"
#include "Exceptions.h"
#include "Schema.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <stdexcept>
#include <utility>
#include <vector>

namespace TestDb {

namespace {

// Holds the PostgreSQL server's connection string; when it is empty, no PostgreSQL engine is
// offered.
const char PostgresVariable[] = "PZARC_TEST_PG";

using Pairs = std::vector<std::pair<QString, QString>>;

// The "Key=Value;Key=Value" form of the connection strings; values never hold ';' here.
Pairs ParsePairs(const QString &text)
{
    Pairs pairs;
    // Parts without '=' are dropped, and keys and values are trimmed: " Port = 5433 " gives
    // ("Port", "5433").
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        pairs.emplace_back(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    return pairs;
}

QString Value(const Pairs &pairs, const QString &key)
{
    // Keys match without regard to case, and the first match wins; an absent key gives an empty
    // string.
    for (const auto &[k, v] : pairs)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QString JoinPairs(const Pairs &pairs)
{
    QStringList parts;
    for (const auto &[k, v] : pairs)
        parts << k + QLatin1Char('=') + v;
    return parts.join(QLatin1Char(';'));
}

[[noreturn]] void Fail(const QString &message)
{
    // Callers catch std::exception, and `DropMade` catches it to report the databases left behind.
    throw std::runtime_error(message.toStdString());
}

// The file lives as long as the test process, so that a test can reopen its database freely.
QTemporaryDir &SqliteDir()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("cannot create a temporary directory: ") + dir.errorString());
    return dir;
}

QString FreshSqlite(const QString &name)
{
    // Anything outside this set becomes '_', so the name "login test" gives the file
    // login_test.db.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    QString fileName = name;
    fileName.replace(unsafe, QStringLiteral("_"));
    const QString path = SqliteDir().filePath(fileName + QStringLiteral(".db"));
    // A file and journal left by an earlier call with the same name are removed, so the database
    // is created from nothing.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    try {
        Schema::CreateDeliveredDatabase(path);
    } catch (const Exception &e) {
        Fail(e.Message());
    }
    return QStringLiteral("Provider=SQLite;Data Source=%1;Persist Security Info=True").arg(path);
}

// The prefix keeps a test from ever dropping a database it did not make, the maintenance
// database above all.
QString PostgresDatabaseName(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^a-z0-9_]"));
    QString sanitized = name.toLower();
    sanitized.replace(unsafe, QStringLiteral("_"));
    // PostgreSQL truncates identifiers beyond 63 bytes; after sanitizing, every character is
    // ASCII, so cutting at 63 characters keeps the name the server uses.
    return (QStringLiteral("pzarc_test_") + sanitized).left(63);
}

// Runs `body` on a QPSQL connection to `database` of the configured server, then closes and
// forgets the connection whatever happens.
template <typename Body> void WithPostgres(const Pairs &server, const QString &database, Body body)
{
    // A unique connection name keeps this connection apart from the program's own connections and
    // from other calls.
    const QString connection =
        QStringLiteral("pzarc-testdb-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(Value(server, QStringLiteral("Data Source")));
        const QString port = Value(server, QStringLiteral("Port"));
        db.setPort(port.isEmpty() ? 5432 : port.toInt());
        db.setDatabaseName(database);
        db.setUserName(Value(server, QStringLiteral("User ID")));
        db.setPassword(Value(server, QStringLiteral("Password")));
        if (!db.open()) {
            failure = QStringLiteral("cannot connect to PostgreSQL database %1: %2")
                          .arg(database, db.lastError().text());
        } else {
            // Exceptions from `body` are caught so the connection is still closed and removed
            // before the failure is rethrown.
            try {
                body(db);
            } catch (const Exception &e) {
                failure = e.Message();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        Fail(failure);
}

void Exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\r\n") + statement);
}

// The databases this process made on the server, until they are dropped again.
QStringList &Made()
{
    static QStringList made;
    return made;
}

QString MaintenanceDatabase(const Pairs &server)
{
    const QString maintenance = Value(server, QStringLiteral("Initial Catalog"));
    return maintenance.isEmpty() ? QStringLiteral("postgres") : maintenance;
}

void DropDatabase(QSqlDatabase &db, const QString &database)
{
    // A session of the previous test that is still ending, or one of the server's own workers,
    // counts as another role's, which a login without pg_signal_backend may not end: the drop
    // is tried again until it is gone.
    for (int attempt = 1;; ++attempt) {
        try {
            // "with (force)" ends the remaining sessions; a failed drop is retried every 100 ms,
            // 20 times in all, before the error propagates.
            Exec(db, QStringLiteral("drop database if exists %1 with (force)").arg(database));
            return;
        } catch (const EDatabaseError &) {
            if (attempt == 20)
                throw;
            QThread::msleep(100);
        }
    }
}

QString FreshPostgres(const QString &name)
{
    const QString configured = qEnvironmentVariable(PostgresVariable);
    if (configured.isEmpty())
        Fail(QStringLiteral("%1 is not set").arg(QLatin1String(PostgresVariable)));
    Pairs pairs = ParsePairs(configured);
    const QString database = PostgresDatabaseName(name);

    WithPostgres(pairs, MaintenanceDatabase(pairs), [&](QSqlDatabase &db) {
        // Keeps notices such as "does not exist, skipping" out of the test output.
        Exec(db, QStringLiteral("set client_min_messages to warning"));
        DropDatabase(db, database);
        // A cluster made under a plain POSIX locale defaults to SQL_ASCII, which would let
        // Chinese text through as bytes without checking anything; the tests want UTF-8.
        QSqlQuery encoding(db);
        if (!encoding.exec(QStringLiteral("select pg_encoding_to_char(encoding) from pg_database "
                                          "where datname = 'template1'")) ||
            !encoding.next())
            throw EDatabaseError(encoding.lastError().text());
        // The name is recorded before the create, and only once even when a test name is reused,
        // so `DropMade` removes it even if the create or the script fails.
        if (!Made().contains(database))
            Made() << database;
        // An encoding other than template1's can only be chosen when copying from template0.
        if (encoding.value(0).toString() == QLatin1String("UTF8"))
            Exec(db, QStringLiteral("create database %1").arg(database));
        else
            Exec(db, QStringLiteral("create database %1 template template0 encoding 'UTF8' lc_collate 'C' "
                                    "lc_ctype 'C'")
                         .arg(database));
    });
    // The schema runs in a single transaction on a second connection, to the new database, and is
    // rolled back on any exception.
    WithPostgres(pairs, database, [](QSqlDatabase &db) {
        if (!db.transaction())
            throw EDatabaseError(db.lastError().text());
        try {
            Schema::RunScript(db, Schema::Engine::PostgreSQL);
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit())
            throw EDatabaseError(db.lastError().text());
    });

    bool replaced = false;
    // Every "Initial Catalog" key is pointed at the new database, or one is appended: "Data
    // Source=h;Initial Catalog=postgres" becomes "Data Source=h;Initial Catalog=pzarc_test_x".
    for (auto &[k, v] : pairs) {
        if (k.compare(QStringLiteral("Initial Catalog"), Qt::CaseInsensitive) == 0) {
            v = database;
            replaced = true;
        }
    }
    if (!replaced)
        pairs.emplace_back(QStringLiteral("Initial Catalog"), database);
    return JoinPairs(pairs);
}

} // namespace

QStringList Engines()
{
    QStringList engines{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty(PostgresVariable))
        engines << QStringLiteral("postgresql");
    return engines;
}

void AddEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    // Always present: without a server the row skips, or fails under CI, but never vanishes.
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

QString FreshConnectionString(const QString &engine, const QString &name)
{
    if (engine == QLatin1String("sqlite"))
        return FreshSqlite(name);
    if (engine == QLatin1String("postgresql"))
        return FreshPostgres(name);
    // `Fail` never returns, so no value is needed after it.
    Fail(QStringLiteral("unknown test engine %1").arg(engine));
}

bool RequireEngine(const QString &engine)
{
    if (engine == QLatin1String("sqlite"))
        return true;
    if (engine == QLatin1String("postgresql")) {
        if (!qEnvironmentVariableIsEmpty(PostgresVariable))
            return true;
        // Under CI a missing server is a failure; elsewhere the row is only skipped.
        if (!qEnvironmentVariableIsEmpty("CI")) {
            QTest::qFail("PZARC_TEST_PG is not set: start the server with scripts/start-test-postgres.sh",
                         __FILE__, __LINE__);
            return false;
        }
        QTest::qSkip("PZARC_TEST_PG is not set; PostgreSQL rows are skipped", __FILE__, __LINE__);
        return false;
    }
    QTest::qFail(qPrintable(QStringLiteral("unknown test engine %1").arg(engine)), __FILE__, __LINE__);
    return false;
}

bool OpenFresh(const QString &engine, const QString &name)
{
    if (!RequireEngine(engine))
        return false;
    // The prompter takes the messages a failed Open would show, so they can be logged as a
    // warning.
    ScriptedPrompter prompts;
    const bool opened = Database->Open(FreshConnectionString(engine, name));
    if (!opened)
        qWarning() << prompts.Texts();
    return opened;
}

QString FreshServerWithout(const QString &name, const QStringList &dropped)
{
    // Makes a fresh PostgreSQL database, then drops the listed tables with cascade; any failure
    // gives an empty connection string.
    const QString connection = FreshConnectionString(QStringLiteral("postgresql"), name);
    ScriptedPrompter prompts;
    if (!Database->Open(connection)) {
        qWarning() << prompts.Texts();
        return {};
    }
    for (const QString &table : dropped) {
        QSqlQuery drop(Database->Connection());
        if (!drop.exec(QStringLiteral("drop table if exists %1 cascade").arg(table))) {
            qWarning() << table << drop.lastError().text();
            return {};
        }
    }
    // The connection is closed so that the caller can open the returned string itself.
    Database->SetConnected(false);
    return connection;
}

bool DropMade()
{
    if (Made().isEmpty())
        return true;
    const Pairs server = ParsePairs(qEnvironmentVariable(PostgresVariable));
    try {
        WithPostgres(server, MaintenanceDatabase(server), [](QSqlDatabase &db) {
            Exec(db, QStringLiteral("set client_min_messages to warning"));
            // Databases are dropped from the last made backwards, each name removed only after its
            // drop succeeded; on failure the remaining names are logged and forgotten.
            while (!Made().isEmpty()) {
                DropDatabase(db, Made().constLast());
                Made().removeLast();
            }
        });
    } catch (const std::exception &e) {
        qWarning("test databases left on the server (%s): %s", qPrintable(Made().join(QStringLiteral(", "))),
                 e.what());
        Made().clear();
        return false;
    }
    return true;
}

} // namespace TestDb
