/*
 * Checks the database schema the program ships and the files it lays down on first start.
 * scriptsAgree parses each engine's script text back into tables, columns and normalized seed
 * inserts, and holds them against the SQLite script and the Described list. The engine-row tests
 * open a fresh database through TestDb for each row, run statements through Run, and check column
 * types, seed rows, keys, nulls, letter case, value round trips and Chinese text. The
 * delivered-file tests work in temporary directories and point PZARC_HOME at them. They check
 * permissions, refusal of taken paths, the settings file, and what remains when a first start in a
 * forked child is killed part way. Each test makes its own database or directory, so no test
 * depends on another's state.
 */
#include "EnvironmentGuard.h"
#include "Exceptions.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Kinds of value independent of any engine; KindOfDeclaredType maps each engine's type spelling
// onto them, so that scripts written in different dialects can be compared column by column.
enum class Kind { Integer, Text, Memo, DateTime, Float, Boolean, Binary };

// One expected column: scriptsAgree checks it against every script, and describedColumns checks
// what the driver reports for it.
struct DescribedColumn
{
    // Spelled as the program's statements spell it; describedColumns puts it into query text
    // unchanged, while scriptsAgree lowers it before lookup.
    const char *table;
    const char *column;
    Kind kind;
    // Whether the script must declare the column PRIMARY KEY; compared with the parsed primaryKey
    // flag.
    bool key;
};

// The columns the program reads and writes, with the kind of value each holds.
const DescribedColumn Described[] = {
    {"catas", "Id", Kind::Integer, true},           {"catas", "Code", Kind::Text, false},
    {"catas", "Name", Kind::Text, false},           {"catas", "Note", Kind::Text, false},
    {"catas", "SlfId", Kind::Integer, false},       {"catas", "PrtId", Kind::Integer, false},
    {"archives", "Id", Kind::Integer, true},        {"archives", "CataId", Kind::Integer, false},
    {"archives", "Code", Kind::Text, false},        {"archives", "Name", Kind::Text, false},
    {"archives", "Arcdept", Kind::Text, false},     {"archives", "Arcman", Kind::Text, false},
    {"archives", "Arcdate", Kind::DateTime, false}, {"archives", "Security", Kind::Text, false},
    {"archives", "Copys", Kind::Integer, false},    {"archives", "Layplace", Kind::Text, false},
    {"archives", "Filepath", Kind::Text, false},    {"archives", "Filebyte", Kind::Integer, false},
    {"archives", "Notes", Kind::Memo, false},       {"lends", "Id", Kind::Integer, true},
    {"lends", "ArcId", Kind::Integer, false},       {"lends", "Lendate", Kind::DateTime, false},
    {"lends", "Borrower", Kind::Text, false},       {"lends", "Bordept", Kind::Text, false},
    {"lends", "Checkman", Kind::Text, false},       {"lends", "Headline", Kind::DateTime, false},
    {"lends", "Returndate", Kind::DateTime, false}, {"lends", "Notes", Kind::Text, false},
    {"operator", "LoginId", Kind::Text, true},      {"operator", "Password", Kind::Text, false},
    {"operator", "Name", Kind::Text, false},        {"operator", "Contact", Kind::Text, false},
    {"operator", "Note", Kind::Text, false},        {"operator", "Rights", Kind::Memo, false},
    {"Company", "Id", Kind::Integer, true},         {"Company", "CompanyName", Kind::Text, false},
    {"Company", "Manager", Kind::Text, false},      {"Company", "Tel", Kind::Text, false},
    {"Company", "Fax", Kind::Text, false},          {"Company", "Address", Kind::Text, false},
    {"Company", "Zip", Kind::Text, false},          {"Company", "Profile", Kind::Memo, false},
    {"Company", "Updated", Kind::Boolean, false},   {"keyvalue", "KeyId", Kind::Integer, true},
    {"keyvalue", "Vint", Kind::Integer, false},     {"keyvalue", "Vstr", Kind::Memo, false},
    {"keyvalue", "Vfloat", Kind::Float, false},     {"keyvalue", "Vbool", Kind::Boolean, false},
    {"options", "Key", Kind::Integer, true},        {"options", "Label", Kind::Text, false},
    {"options", "List", Kind::Memo, false},         {"report", "Id", Kind::Integer, true},
    {"report", "GrpId", Kind::Integer, false},      {"report", "Title", Kind::Text, false},
    {"report", "Fr3File", Kind::Binary, false},     {"syscols", "F02", Kind::Integer, true},
    {"syscols", "F06", Kind::Memo, false},          {"backup", "TypeId", Kind::Integer, false},
    {"backup", "BackDir", Kind::Text, false},
};

// Readable kind name, used in the failure message of scriptsAgree.
const char *KindName(Kind kind)
{
    switch (kind) {
    case Kind::Integer:
        return "integer";
    case Kind::Text:
        return "text";
    case Kind::Memo:
        return "memo";
    case Kind::DateTime:
        return "date-time";
    case Kind::Float:
        return "float";
    case Kind::Boolean:
        return "Boolean";
    case Kind::Binary:
        return "binary";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

// The kind a declared column type stands for in each engine's script; nothing when the type
// belongs to none.
std::optional<Kind> KindOfDeclaredType(Schema::Engine engine, const QString &declared)
{
    // Lowering and collapsing whitespace lets "Double  Precision" match "^double precision$" and
    // makes every pattern ignore letter case.
    const QString type = declared.toLower().simplified();
    struct Mapping
    {
        const char *pattern;
        Kind kind;
    };
    // Anchored patterns, so that a type must be matched whole; SQLite accepts both "int" and
    // "integer" as Integer.
    static const Mapping sqlite[] = {
        {"^int(eger)?$", Kind::Integer}, {"^varchar\\(\\d+\\)$", Kind::Text},
        {"^text$", Kind::Memo},          {"^datetime$", Kind::DateTime},
        {"^real$", Kind::Float},         {"^boolean$", Kind::Boolean},
        {"^blob$", Kind::Binary},
    };
    // PostgreSQL spells floats as "double precision" and binaries as "bytea"; bigint also counts
    // as Integer.
    static const Mapping postgres[] = {
        {"^(integer|bigint)$", Kind::Integer},
        {"^varchar\\(\\d+\\)$", Kind::Text},
        {"^text$", Kind::Memo},
        {"^timestamp$", Kind::DateTime},
        {"^double precision$", Kind::Float},
        {"^boolean$", Kind::Boolean},
        {"^bytea$", Kind::Binary},
    };
    // "\d+" does not match "max", which is what tells the two text kinds apart: "nvarchar(50)" is
    // Text and "nvarchar(max)" is Memo.
    static const Mapping sqlServer[] = {
        {"^(int|bigint)$", Kind::Integer},
        {"^nvarchar\\(\\d+\\)$", Kind::Text},
        {"^nvarchar\\(max\\)$", Kind::Memo},
        {"^datetime$", Kind::DateTime},
        {"^float$", Kind::Float},
        {"^bit$", Kind::Boolean},
        {"^varbinary\\(max\\)$", Kind::Binary},
    };
    // Any engine other than PostgreSQL and SqlServer uses the SQLite table.
    const Mapping *begin = sqlite;
    const Mapping *end = std::end(sqlite);
    if (engine == Schema::Engine::PostgreSQL) {
        begin = postgres;
        end = std::end(postgres);
    } else if (engine == Schema::Engine::SqlServer) {
        begin = sqlServer;
        end = std::end(sqlServer);
    }
    // Within each table the patterns cannot both match one type, so the first match is the only
    // one and the order does not matter.
    for (const Mapping *m = begin; m != end; ++m)
        if (QRegularExpression(QLatin1String(m->pattern)).match(type).hasMatch())
            return m->kind;
    // An unknown spelling yields nothing, which scriptsAgree reports together with the declared
    // type.
    return std::nullopt;
}

// One column definition as read from a create table statement.
struct ScriptColumn
{
    // The text between the column name and the first of NOT NULL, PRIMARY KEY or DEFAULT, in the
    // case the script wrote it.
    QString declaredType;
    bool notNull = false;
    bool primaryKey = false;
};
// Lower-case table name -> lower-case column name -> column.
using ScriptTables = std::map<QString, std::map<QString, ScriptColumn>>;

// "[Company]", "\"Company\"" and "Company" all become "company", so names from different dialects
// are the same map key.
QString Unquote(QString name)
{
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('"'));
    return name.toLower();
}

// Reads the "create table" statements of a script back into tables and columns.
ScriptTables ParseTables(const QString &script)
{
    // The greedy ".*" with DotMatchesEverything takes everything from the first "(" to the final
    // ")", across lines; the final ")" must end the statement, so no trailing semicolon may remain
    // on it.
    static const QRegularExpression createTable(QStringLiteral("^create table\\s+(\\S+)\\s*\\((.*)\\)$"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
    // The type group is lazy and the suffixes optional but ordered: "Id integer NOT NULL PRIMARY
    // KEY" gives name "Id", type "integer", notNull and primaryKey, with no DEFAULT.
    static const QRegularExpression columnLine(
        QStringLiteral("^(\\S+)\\s+(.+?)(\\s+NOT NULL)?(\\s+PRIMARY KEY)?"
                       "(\\s+DEFAULT\\s+\\S+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    ScriptTables tables;
    // Every statement is examined; only those matching createTable contribute.
    for (const QString &statement : Schema::Statements(script)) {
        const QRegularExpressionMatch table = createTable.match(statement);
        // Inserts, triggers and any other statement are ignored here.
        if (!table.hasMatch())
            continue;
        // Creates the table's entry even if none of its lines parse, so the table still shows up
        // in the name list that scriptsAgree compares.
        auto &columns = tables[Unquote(table.captured(1))];
        // Split the column list at the commas outside parentheses, such as those of "(max)".
        const QString body = table.captured(2);
        QStringList items;
        // Parenthesis depth: a comma splits only at depth 0, so "decimal(10,2)" stays one item
        // while "a int, b text" becomes two.
        int depth = 0;
        QString item;
        for (const QChar c : body) {
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            if (c == QLatin1Char(',') && depth == 0) {
                items << item.simplified();
                item.clear();
            } else {
                item += c;
            }
        }
        // The last item has no trailing comma and is added after the loop.
        items << item.simplified();
        for (const QString &line : items) {
            const QRegularExpressionMatch column = columnLine.match(line);
            // Lines that do not look like a column definition are skipped without notice.
            if (!column.hasMatch())
                continue;
            // A second line with the same column name replaces the first.
            columns[Unquote(column.captured(1))] = {column.captured(2), !column.captured(3).isEmpty(),
                                                    !column.captured(4).isEmpty()};
        }
    }
    return tables;
}

// The seed inserts of a script, with the spelling differences between engines taken out.
QStringList NormalizedInserts(const QString &script)
{
    // Only statements beginning with "insert", in any case, are kept; their order is kept as well,
    // since scriptsAgree compares the lists in order.
    QStringList inserts;
    for (QString statement : Schema::Statements(script)) {
        if (!statement.startsWith(QLatin1String("insert"), Qt::CaseInsensitive))
            continue;
        // Takes out SQL Server's bracket quoting and its N prefix on string literals.
        statement.remove(QLatin1Char('['))
            .remove(QLatin1Char(']'))
            .replace(QLatin1String("N'"), QLatin1String("'"));
        // Lowering also lowers the contents of literals, so values compare without regard to
        // letter case.
        statement = statement.toLower().simplified();
        // Boolean words become 0 and 1, the spelling a bit column takes, wherever they appear in
        // the statement.
        statement.replace(QLatin1String("false"), QLatin1String("0"))
            .replace(QLatin1String("true"), QLatin1String("1"));
        // Binary literals: X'..' (SQLite), decode('..', 'hex') (PostgreSQL), 0x.. (SQL Server).
        static const QRegularExpression decoded(QStringLiteral("decode\\('([0-9a-f]*)', 'hex'\\)"));
        static const QRegularExpression prefixed(QStringLiteral("\\b0x([0-9a-f]+)\\b"));
        // "decode('ab01', 'hex')" and "0xab01" both become "x'ab01'", the SQLite spelling, which
        // the reference leaves as it is.
        statement.replace(decoded, QStringLiteral("x'\\1'")).replace(prefixed, QStringLiteral("x'\\1'"));
        inserts << statement;
    }
    return inserts;
}

// Lowered and sorted, so that the list compares equal to the keys of a ScriptTables map, which
// come out in QString order.
QStringList Lowered(const QStringList &names)
{
    QStringList lowered;
    for (const QString &name : names)
        lowered << name.toLower();
    lowered.sort();
    return lowered;
}

// A Qt SQL connection to a test database, opened from the connection string TestDb answers.
class TestConnection
{
public:
    // Each instance registers its own uniquely named Qt connection, so several can be open at once
    // and removing one leaves the others alone.
    explicit TestConnection(const QString &connectionString)
        : m_name(QStringLiteral("tst-schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        // Parses "key=value" parts split at ";"; keys are trimmed and lowered, values trimmed, a
        // part with no "=" or starting with "=" is dropped, and a repeated key keeps its last
        // value.
        QMap<QString, QString> parts;
        for (const QString &part : connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq > 0)
                parts.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
        }
        // The provider is compared with its case; any other or missing provider opens a SQLite
        // file, e.g. "Provider=SQLite;Data Source=/tmp/x.db" opens /tmp/x.db.
        if (parts.value(QStringLiteral("provider")) == QLatin1String("PostgreSQL")) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
            db.setHostName(parts.value(QStringLiteral("data source")));
            // A missing port reads as 0 through toInt.
            db.setPort(parts.value(QStringLiteral("port")).toInt());
            db.setDatabaseName(parts.value(QStringLiteral("initial catalog")));
            db.setUserName(parts.value(QStringLiteral("user id")));
            db.setPassword(parts.value(QStringLiteral("password")));
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(parts.value(QStringLiteral("data source")));
        }
        // The result is not checked here; callers look at db.isOpen() and lastError().
        db.open();
    }
    ~TestConnection()
    {
        db.close();
        // The handle is dropped before removeDatabase, which Qt expects so that no object still
        // refers to the named connection when it goes.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Copies are refused because the destructor removes the named connection; two owners would
    // remove it twice.
    TestConnection(const TestConnection &) = delete;
    TestConnection &operator=(const TestConnection &) = delete;

    // Public so that tests pass it straight to Run and QSqlQuery.
    QSqlDatabase db;

private:
    QString m_name;
};

// A fresh database of the engine for the current test row, or null after recording a failure.
std::unique_ptr<TestConnection> FreshDatabase(const QString &engine)
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag());
    // Exceptions from TestDb become recorded failures; callers must return at once on a null
    // result.
    try {
        auto connection = std::make_unique<TestConnection>(TestDb::FreshConnectionString(engine, name));
        if (!connection->db.isOpen()) {
            QTest::qFail(qPrintable(connection->db.lastError().text()), __FILE__, __LINE__);
            return nullptr;
        }
        return connection;
    } catch (const std::exception &e) {
        QTest::qFail(e.what(), __FILE__, __LINE__);
        return nullptr;
    }
}

// Runs a statement with positional values; the query tells whether it succeeded.
QSqlQuery Run(QSqlDatabase &db, const QString &statement, const QVariantList &values = {})
{
    // Errors are not thrown: a failed prepare makes exec fail too, and the caller reads isActive()
    // and lastError() from the returned query.
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.exec();
    return query;
}

// Fails the test when the query did not run, with the driver's message and the statement text.
#define VERIFY_EXEC(query)                                                                                   \
    QVERIFY2((query).isActive(),                                                                             \
             qPrintable((query).lastError().text() + QStringLiteral(": ") + (query).lastQuery()))

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's contents; true only when it opened and every byte was written.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Readable and writable by the owner, by no one else.
bool OwnerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    return permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner) &&
           !(permissions & others);
}

// The usual umask for the scope, so that a file created with the default mode is readable by all.
class UsualUmask
{
public:
    // umask returns the mask it replaces, which the destructor puts back; the mask belongs to the
    // whole process.
    UsualUmask() : m_old(::umask(022)) {}
    ~UsualUmask() { ::umask(m_old); }
    UsualUmask(const UsualUmask &) = delete;
    UsualUmask &operator=(const UsualUmask &) = delete;

private:
    mode_t m_old;
};

// The delivered database, whole: every table of the program's and the "sa" operator.
bool CompleteDatabase(const QString &path, QString *why)
{
    TestConnection connection(QStringLiteral("Provider=SQLite;Data Source=") + path);
    if (!connection.db.isOpen()) {
        *why = connection.db.lastError().text();
        return false;
    }
    // Schema::MissingTables names the tables the file lacks; any at all makes the database
    // incomplete.
    const QStringList missing = Schema::MissingTables(connection.db);
    if (!missing.isEmpty()) {
        *why = QStringLiteral("missing tables: ") + missing.join(QLatin1Char(' '));
        return false;
    }
    QSqlQuery sa = Run(connection.db, QStringLiteral("select count(*) from operator where LoginId='sa'"));
    // Exactly one "sa" row is required: none and two both fail.
    if (!sa.next() || sa.value(0).toInt() != 1) {
        *why = QStringLiteral("no sa operator");
        return false;
    }
    return true;
}

} // namespace

// Slots each make their own database or directory; the engine-row slots take their rows from
// TestDb::AddEngineRows and bail out when RequireEngine refuses the row.
class TSchemaTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptsAgree();
    void statements_data();
    void statements();

    // Each of these data functions only adds the engine rows; the matching test fetches "engine"
    // from them.
    void describedColumns_data() { TestDb::AddEngineRows(); }
    void describedColumns();
    void everyTableStartsAsDelivered_data() { TestDb::AddEngineRows(); }
    void everyTableStartsAsDelivered();
    void seedRows_data() { TestDb::AddEngineRows(); }
    void seedRows();
    void keysAreSuppliedByTheProgram_data() { TestDb::AddEngineRows(); }
    void keysAreSuppliedByTheProgram();
    void newKeyvalueRowHoldsNulls_data() { TestDb::AddEngineRows(); }
    void newKeyvalueRowHoldsNulls();
    void columnNamesIgnoreLetterCase_data() { TestDb::AddEngineRows(); }
    void columnNamesIgnoreLetterCase();
    void valuesRoundTrip_data() { TestDb::AddEngineRows(); }
    void valuesRoundTrip();
    void chineseTextInStatements_data() { TestDb::AddEngineRows(); }
    void chineseTextInStatements();

    // The delivered-file tests need no engine rows: they build SQLite files in temporary
    // directories.
    void deliveredDatabaseIsOwnerOnly();
    void deliveredDatabaseRefusesExistingPath_data();
    void deliveredDatabaseRefusesExistingPath();
    void deliveredConfigReadsAsSettings();
    void ensureDeliveredFiles_data();
    void ensureDeliveredFiles();
    void killedFirstStartLeavesNothingHalfMade();
};

// The SQL Server script cannot run here, so it is held to the two that do: the same tables,
// the same columns with the same kinds and null rules, the same seed rows.
void TSchemaTest::scriptsAgree()
{
    // An engine with the name put into failure messages.
    struct Edition
    {
        Schema::Engine engine;
        const char *name;
    };
    // SQLite is checked against itself too, which still tests its table names, its null rule and
    // the Described list.
    const Edition editions[] = {{Schema::Engine::SQLite, "sqlite"},
                                {Schema::Engine::PostgreSQL, "postgresql"},
                                {Schema::Engine::SqlServer, "mssql"}};
    // Both the reference tables and the reference inserts come from the SQLite script.
    const ScriptTables reference = ParseTables(Schema::Script(Schema::Engine::SQLite));
    const QStringList referenceInserts = NormalizedInserts(Schema::Script(Schema::Engine::SQLite));
    // operator, backup and Company, and the ten delivered report templates.
    QCOMPARE(referenceInserts.size(), 13);

    // SQLite comes first, so a failure in the reference's own table names stops the test before
    // another edition looks tables up in it.
    for (const Edition &edition : editions) {
        const ScriptTables tables = ParseTables(Schema::Script(edition.engine));
        QStringList names;
        for (const auto &[name, columns] : tables)
            names << name;
        // std::map keys come out sorted and lowered, so equality means the script declares exactly
        // the tables TableNames lists, none more or fewer.
        QCOMPARE(names, Lowered(Schema::TableNames()));

        for (const auto &[table, columns] : tables) {
            // Reached only after the name check passed, and the SQLite pass already proved the
            // reference holds the same tables, so at() finds the table.
            const auto &referenceColumns = reference.at(table);
            // Equal sizes together with every column being found in the reference give the same
            // set of columns.
            QVERIFY2(columns.size() == referenceColumns.size(), qPrintable(edition.name + (" " + table)));
            for (const auto &[column, declared] : columns) {
                const QString where =
                    QStringLiteral("%1: %2.%3").arg(QLatin1String(edition.name), table, column);
                QVERIFY2(referenceColumns.count(column) == 1, qPrintable(where));
                const ScriptColumn &expected = referenceColumns.at(column);
                // The kind is read with the edition's own map and compared with the kind of the
                // SQLite declaration, e.g. SQL Server "nvarchar(max)" and SQLite "text" are both
                // Memo.
                const auto kind = KindOfDeclaredType(edition.engine, declared.declaredType);
                QVERIFY2(kind.has_value(), qPrintable(where + QStringLiteral(" ") + declared.declaredType));
                QVERIFY2(kind == KindOfDeclaredType(Schema::Engine::SQLite, expected.declaredType),
                         qPrintable(where));
                QVERIFY2(declared.notNull == expected.notNull && declared.primaryKey == expected.primaryKey,
                         qPrintable(where));
            }
            // Only keys refuse nulls: every other column may be left unset by an insert.
            for (const auto &[column, declared] : columns)
                QVERIFY2(declared.notNull == declared.primaryKey,
                         qPrintable(table + QLatin1Char('.') + column));
        }

        // Every column the program uses must exist in each script with its listed kind and key
        // flag.
        for (const DescribedColumn &described : Described) {
            const QString table = QString::fromLatin1(described.table).toLower();
            const QString column = QString::fromLatin1(described.column).toLower();
            const QString where = QStringLiteral("%1: %2.%3").arg(QLatin1String(edition.name), table, column);
            // count is 0 or 1 for a map, so this both checks presence and guards the at() calls
            // below.
            QVERIFY2(tables.count(table) && tables.at(table).count(column), qPrintable(where));
            const ScriptColumn &declared = tables.at(table).at(column);
            QVERIFY2(
                KindOfDeclaredType(edition.engine, declared.declaredType) == described.kind,
                qPrintable(where + QStringLiteral(" should be ") + QLatin1String(KindName(described.kind))));
            QCOMPARE(declared.primaryKey, described.key);
        }

        // The seed inserts must match in text and order once spelling differences are taken out.
        QCOMPARE(NormalizedInserts(Schema::Script(edition.engine)), referenceInserts);
    }
}

void TSchemaTest::statements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    // Each row gives a script and the statements Schema::Statements must return: trimmed, without
    // their terminating semicolons and in script order.
    QTest::newRow("plain") << QStringLiteral("create table a (x int);\ninsert into a values (1);")
                           << QStringList{QStringLiteral("create table a (x int)"),
                                          QStringLiteral("insert into a values (1)")};
    QTest::newRow("semicolon in literal")
        << QStringLiteral("insert into a values ('x;y');select 1")
        << QStringList{QStringLiteral("insert into a values ('x;y')"), QStringLiteral("select 1")};
    QTest::newRow("doubled quote in literal")
        << QStringLiteral("insert into a values ('it''s;here');select 2;")
        << QStringList{QStringLiteral("insert into a values ('it''s;here')"), QStringLiteral("select 2")};
    // A comment runs to the end of its line and its semicolons do not split; the last comment line
    // leaves no statement behind.
    QTest::newRow("comments dropped")
        << QStringLiteral("-- heading; with a semicolon\nselect 1; -- trailing; note\n-- last\n")
        << QStringList{QStringLiteral("select 1")};
    QTest::newRow("dashes in literal kept") << QStringLiteral("insert into a values ('--;--');")
                                            << QStringList{QStringLiteral("insert into a values ('--;--')")};
    QTest::newRow("semicolon in quoted name")
        << QStringLiteral("select \"a;b\" from t;") << QStringList{QStringLiteral("select \"a;b\" from t")};
    // Pieces of nothing but whitespace between semicolons give no statement.
    QTest::newRow("blank statements skipped")
        << QStringLiteral(" ;\n;\n select 3 ;;") << QStringList{QStringLiteral("select 3")};
    // A null script gives an empty list.
    QTest::newRow("empty") << QString() << QStringList{};
    // Semicolons between begin and end stay inside the statement; "backend" checks that an "end"
    // inside a longer word does not close the body.
    QTest::newRow("trigger body kept whole")
        << QStringLiteral("create trigger t after delete on a begin\n  delete from b where x = old.x;\n  "
                          "update c set backend = 1;\nend;\nselect 4;")
        << QStringList{
               QStringLiteral("create trigger t after delete on a begin\n  delete from b where x = old.x;\n  "
                              "update c set backend = 1;\nend"),
               QStringLiteral("select 4")};
}

void TSchemaTest::statements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QCOMPARE(Schema::Statements(script), expected);
}

void TSchemaTest::describedColumns()
{
    QFETCH(QString, engine);
    // RequireEngine decides whether the row's engine can run here; when it cannot, the test ends
    // without checking anything.
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    // SQLite is the one engine whose driver reports dates as text.
    const bool sqlite = engine == QLatin1String("sqlite");

    // What the driver reports for each kind: SQLite keeps dates as text, and neither driver
    // tells a short text from a long one.
    auto expectedType = [&](Kind kind) {
        switch (kind) {
        case Kind::Integer:
            return QMetaType::Int;
        case Kind::Text:
        case Kind::Memo:
            return QMetaType::QString;
        case Kind::DateTime:
            return sqlite ? QMetaType::QString : QMetaType::QDateTime;
        case Kind::Float:
            return QMetaType::Double;
        case Kind::Boolean:
            return QMetaType::Bool;
        case Kind::Binary:
            return QMetaType::QByteArray;
        }
        return QMetaType::UnknownType;
    };
    // "where 1=0" returns no rows, yet the record still describes the selected column.
    for (const DescribedColumn &described : Described) {
        QSqlQuery query =
            Run(connection->db, QStringLiteral("select %1 from %2 where 1=0")
                                    .arg(QLatin1String(described.column), QLatin1String(described.table)));
        VERIFY_EXEC(query);
        const QSqlField field = query.record().field(0);
        // Document sizes are 64-bit where the engine declares widths (SQLite's integer is).
        const bool large = !sqlite && QLatin1String(described.column) == QLatin1String("Filebyte");
        QVERIFY2(field.metaType().id() == (large ? QMetaType::LongLong : expectedType(described.kind)),
                 qPrintable(QStringLiteral("%1.%2 reads as %3")
                                .arg(QLatin1String(described.table), QLatin1String(described.column),
                                     QLatin1String(field.metaType().name()))));
    }
}

void TSchemaTest::everyTableStartsAsDelivered()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    // Rows each delivered table holds; the names must be spelled as TableNames spells them, since
    // QMap lookup heeds case, and any unlisted table must be empty.
    const QMap<QString, int> seeded{{QStringLiteral("operator"), 1},
                                    {QStringLiteral("Company"), 1},
                                    {QStringLiteral("backup"), 1},
                                    {QStringLiteral("report"), 10}};
    for (const QString &table : Schema::TableNames()) {
        QSqlQuery query = Run(connection->db, QStringLiteral("select count(*) from %1").arg(table));
        VERIFY_EXEC(query);
        QVERIFY(query.next());
        QVERIFY2(query.value(0).toInt() == seeded.value(table, 0), qPrintable(table));
    }
    // The clear-data command empties its tables in one transaction; every one must take it.
    QVERIFY(connection->db.transaction());
    // Every table of the clear-data command must accept an unconditional delete inside the one
    // transaction.
    for (const QString &table : Schema::ClearDataTables()) {
        QSqlQuery query = Run(connection->db, QStringLiteral("delete from ") + table);
        VERIFY_EXEC(query);
    }
    // Rolling back must also succeed, so the deletes leave nothing behind.
    QVERIFY(connection->db.rollback());
}

void TSchemaTest::seedRows()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    QSqlDatabase &db = connection->db;

    // The seeded "sa" row must be there before its password can be read.
    QSqlQuery sa = Run(db, QStringLiteral("select Password from operator where LoginId='sa'"));
    VERIFY_EXEC(sa);
    QVERIFY(sa.next());
    // An empty password, not a missing one: the login compares texts.
    QVERIFY(!sa.value(0).isNull());
    QCOMPARE(sa.value(0).toString(), QString());

    // The backup table holds one row with TypeId 0 and a non-null BackDir; the second next()
    // proves there is no other.
    QSqlQuery backup = Run(db, QStringLiteral("select TypeId, BackDir from backup"));
    VERIFY_EXEC(backup);
    QVERIFY(backup.next());
    QCOMPARE(backup.value(0).toInt(), 0);
    QVERIFY(!backup.value(1).isNull());
    QVERIFY(!backup.next());

    // The company row has key 1, an empty name and an Updated flag that is set to false, not left
    // null.
    QSqlQuery company = Run(db, QStringLiteral("select Id, CompanyName, Updated from Company"));
    VERIFY_EXEC(company);
    QVERIFY(company.next());
    QCOMPARE(company.value(0).toInt(), 1);
    QCOMPARE(company.value(1).toString(), QString());
    QVERIFY(!company.value(2).isNull());
    QCOMPARE(company.value(2).toBool(), false);

    // The unconditional backup update must reach the one row and no other.
    QSqlQuery update =
        Run(db, QStringLiteral("update backup set TypeId=?, BackDir=?"), {2, QStringLiteral("/srv/备份/")});
    VERIFY_EXEC(update);
    // One affected row: the seed row, and only it.
    QCOMPARE(update.numRowsAffected(), 1);
}

void TSchemaTest::keysAreSuppliedByTheProgram()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    QSqlDatabase &db = connection->db;

    // A key table with a text column to write, a first key and a second key that sorts below it.
    struct KeyCase
    {
        const char *table;
        const char *key;
        const char *other; // a text column
        QVariant first;
        QVariant lower;
    };
    // The lower key is below the first in each case, e.g. 1005 then 1003 for syscols, so no rising
    // sequence is expected; operator's key is text.
    const KeyCase cases[] = {
        {"catas", "Id", "Name", 7, 3},
        {"archives", "Id", "Name", 7, 3},
        {"lends", "Id", "Borrower", 7, 3},
        {"report", "Id", "Title", 17, 16},
        {"options", "Key", "List", 7, 3},
        {"keyvalue", "KeyId", "Vstr", 2, 0},
        {"syscols", "F02", "F06", 1005, 1003},
        // The company row the first save makes in an empty table has the key 0.
        {"Company", "Id", "CompanyName", 0, -1},
        {"operator", "LoginId", "Name", QStringLiteral("管理员"), QStringLiteral("abc")},
    };
    for (const KeyCase &c : cases) {
        const QString table = QLatin1String(c.table);
        const QString key = QLatin1String(c.key);
        const QString other = QLatin1String(c.other);
        // Binds the key and the text column positionally.
        const QString insert = QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(table, key, other);

        // Explicit keys are taken as given, also below one already stored.
        VERIFY_EXEC(Run(db, insert, {c.first, QStringLiteral("a")}));
        VERIFY_EXEC(Run(db, insert, {c.lower, QStringLiteral("b")}));
        QSqlQuery read =
            Run(db, QStringLiteral("select %1 from %2 where %3=?").arg(other, table, key), {c.first});
        VERIFY_EXEC(read);
        // Reading back by the first key must find the row written with "a".
        QVERIFY2(read.next() && read.value(0).toString() == QLatin1String("a"), c.table);

        // A key is never made up by the database: a missing or null one is refused, and so is
        // a second row with the same key.
        QVERIFY2(!Run(db, QStringLiteral("insert into %1 (%2) values ('c')").arg(table, other)).isActive(),
                 c.table);
        // A key bound as a null QVariant is refused.
        QVERIFY2(!Run(db, insert, {QVariant(), QStringLiteral("d")}).isActive(), c.table);
        // Reusing the first key is refused as a duplicate.
        QVERIFY2(!Run(db, insert, {c.first, QStringLiteral("e")}).isActive(), c.table);
    }
}

void TSchemaTest::newKeyvalueRowHoldsNulls()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    QSqlQuery insert(connection->db);
    // Named binding this time, unlike Run's positional values.
    insert.prepare(QStringLiteral("insert into keyvalue(KeyId) values (:KeyId)"));
    insert.bindValue(QStringLiteral(":KeyId"), 1);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

    QSqlQuery read =
        Run(connection->db, QStringLiteral("select Vint, Vstr, Vfloat, Vbool from keyvalue where KeyId=1"));
    VERIFY_EXEC(read);
    QVERIFY(read.next());
    // All four value columns come back null, so none of them may carry a DEFAULT in any script.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(read.value(i).isNull(), qPrintable(read.record().fieldName(i)));
}

void TSchemaTest::columnNamesIgnoreLetterCase()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    QSqlDatabase &db = connection->db;

    VERIFY_EXEC(Run(db, QStringLiteral("insert into archives (Id, Code, Name) values (1, 'A-1', 'x')")));
    VERIFY_EXEC(Run(db, QStringLiteral("insert into lends (Id, ArcId, Borrower) values (1, 1, 'b')")));
    VERIFY_EXEC(Run(db, QStringLiteral("insert into lends (Id, ArcId, Borrower) values (2, 1, 'b')")));
    // Table and column names are written in other letter cases; SQLite gets a text date because it
    // keeps dates as text, the others a QDateTime.
    VERIFY_EXEC(
        Run(db, QStringLiteral("update LENDS set RETURNDATE=? where ID=2"),
            {engine == QLatin1String("sqlite") ? QVariant(QStringLiteral("2013-01-10"))
                                               : QVariant(QDateTime(QDate(2013, 1, 10), QTime(0, 0)))}));

    // Three spellings of one column in a single select must all resolve.
    VERIFY_EXEC(Run(db, QStringLiteral("select ReturnDate, returndate, Returndate from lends")));
    // Archive 1 has lend 1 with no ReturnDate and lend 2 with one, so the count of open lends is
    // 1; this works only if the update above reached lend 2 despite "LENDS" and "ID".
    QSqlQuery lends = Run(db, QStringLiteral("select a.Id, (select count(0) from lends where ArcId=a.Id and "
                                             "(ReturnDate is null)) as Lends from archives a"));
    VERIFY_EXEC(lends);
    QVERIFY(lends.next());
    QCOMPARE(lends.value(1).toInt(), 1);
}

void TSchemaTest::valuesRoundTrip()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    QSqlDatabase &db = connection->db;
    const bool sqlite = engine == QLatin1String("sqlite");

    // 64 rounds of 256 bytes give 16384 bytes, with each byte value 0 to 255 present 64 times.
    QByteArray everyByte;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            everyByte.append(char(b));
    // Seconds are included so that a column losing them would fail.
    const QDateTime lent(QDate(2013, 1, 10), QTime(8, 30, 15));

    struct RoundTrip
    {
        const char *table;
        const char *key;
        const char *column;
        QVariant value;
    };
    // Texts as long as the lists read, in Chinese, which counts characters, not bytes; the
    // extremes of the numeric kinds; a whole file's bytes with every byte value.
    const RoundTrip cases[] = {
        {"catas", "Id", "Name", QString(30, QChar(0x6863))},
        {"catas", "Id", "Code", QString(50, QLatin1Char('9'))},
        {"archives", "Id", "Filepath", QStringLiteral("/home/档案/") + QString(240, QLatin1Char('f'))},
        {"archives", "Id", "Notes", QString(20000, QChar(0x5377))},
        {"archives", "Id", "Filebyte", 2147483647},
        {"lends", "Id", "Notes", QString(16, QChar(0x501F))},
        {"lends", "Id", "Lendate",
         sqlite ? QVariant(lent.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) : QVariant(lent)},
        {"operator", "LoginId", "Rights", QString(5000, QLatin1Char('1'))},
        {"keyvalue", "KeyId", "Vint", -2147483647 - 1},
        {"keyvalue", "KeyId", "Vfloat", 0.1 + 0.2},
        {"keyvalue", "KeyId", "Vbool", true},
        {"keyvalue", "KeyId", "Vstr", QStringLiteral("第一行\r\n第二行'\"")},
        {"report", "Id", "Fr3File", everyByte},
        {"Company", "Id", "Profile", QStringLiteral("公司简介")},
        {"Company", "Id", "Updated", true},
    };
    // Keys run 101 to 115, one per case, so no two rows share a key; operator, the eighth case,
    // gets the text key "108".
    int key = 100;
    for (const RoundTrip &c : cases) {
        ++key;
        const QString table = QLatin1String(c.table);
        const QString keyColumn = QLatin1String(c.key);
        const QString column = QLatin1String(c.column);
        const QVariant keyValue =
            keyColumn == QLatin1String("LoginId") ? QVariant(QString::number(key)) : QVariant(key);
        VERIFY_EXEC(Run(db,
                        QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(table, keyColumn, column),
                        {keyValue, c.value}));
        QSqlQuery read =
            Run(db, QStringLiteral("select %1 from %2 where %3=?").arg(column, table, keyColumn), {keyValue});
        VERIFY_EXEC(read);
        QVERIFY(read.next());
        const QVariant back = read.value(0);
        const QString where = table + QLatin1Char('.') + column;
        // The comparison follows the stored value's type; integers fall to the default and compare
        // as long long.
        switch (c.value.metaType().id()) {
        case QMetaType::QString:
            QVERIFY2(back.toString() == c.value.toString(), qPrintable(where));
            break;
        case QMetaType::QByteArray:
            QVERIFY2(back.toByteArray() == c.value.toByteArray(), qPrintable(where));
            break;
        // 0.1 + 0.2 gives 0.30000000000000004, which only a double-precision column keeps exactly.
        case QMetaType::Double:
            // Exactly: a single-precision column would lose the last digits.
            QVERIFY2(back.toDouble() == c.value.toDouble(), qPrintable(where));
            break;
        case QMetaType::Bool:
            QVERIFY2(back.toBool() == c.value.toBool(), qPrintable(where));
            break;
        // Reached only on engines other than SQLite; there the date is a string and compares as
        // text.
        case QMetaType::QDateTime:
            QVERIFY2(back.toDateTime() == c.value.toDateTime(), qPrintable(where));
            break;
        default:
            QVERIFY2(back.toLongLong() == c.value.toLongLong(), qPrintable(where));
        }
    }
}

void TSchemaTest::chineseTextInStatements()
{
    QFETCH(QString, engine);
    if (!TestDb::RequireEngine(engine))
        return;
    auto connection = FreshDatabase(engine);
    if (!connection)
        return;
    QSqlDatabase &db = connection->db;

    // Searches paste their conditions into the statement text, so Chinese travels there too.
    VERIFY_EXEC(Run(db, QStringLiteral("insert into catas (Id, Name, Note, SlfId, PrtId) values "
                                       "(1, '人事档案', '备注', 1, 0)")));
    // The pattern with Chinese between "%" signs must find the row by its middle characters.
    QSqlQuery byText = Run(db, QStringLiteral("select Id, Name from catas where Name like '%事档%'"));
    VERIFY_EXEC(byText);
    QVERIFY(byText.next());
    QCOMPARE(byText.value(1).toString(), QStringLiteral("人事档案"));
    // The same text bound as a value must match as well.
    QSqlQuery byValue =
        Run(db, QStringLiteral("select Id from catas where Note=?"), {QStringLiteral("备注")});
    VERIFY_EXEC(byValue);
    QVERIFY(byValue.next());
    QCOMPARE(byValue.value(0).toInt(), 1);
}

void TSchemaTest::deliveredDatabaseIsOwnerOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("delivered.db"));
    // The path lies in a fresh temporary directory, so nothing is there before the call.
    Schema::CreateDeliveredDatabase(path);

    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    QVERIFY(permissions.testFlag(QFileDevice::ReadOwner));
    QVERIFY(permissions.testFlag(QFileDevice::WriteOwner));
    QVERIFY(!(permissions & others));
    // Not executable by the owner either, so the file's mode is exactly read and write for the
    // owner.
    QVERIFY(!permissions.testFlag(QFileDevice::ExeOwner));

    // The file must also open as a database holding the "sa" operator.
    TestConnection connection(QStringLiteral("Provider=SQLite;Data Source=") + path);
    QVERIFY(connection.db.isOpen());
    QSqlQuery sa = Run(connection.db, QStringLiteral("select count(*) from operator where LoginId='sa'"));
    VERIFY_EXEC(sa);
    QVERIFY(sa.next());
    QCOMPARE(sa.value(0).toInt(), 1);
}

void TSchemaTest::deliveredDatabaseRefusesExistingPath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("existing");
    // A file with contents, an empty file and a path whose directory is missing must all be
    // refused.
    QTest::newRow("existing file") << QStringLiteral("taken.db") << QByteArray("someone's data\n");
    QTest::newRow("empty existing file") << QStringLiteral("empty.db") << QByteArray();
    QTest::newRow("missing directory") << QStringLiteral("no-such-dir/new.db") << QByteArray();
}

void TSchemaTest::deliveredDatabaseRefusesExistingPath()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, existing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    // Only file names without a "/" are written beforehand; the missing-directory row leaves the
    // path absent.
    const bool present = !fileName.contains(QLatin1Char('/'));
    if (present)
        QVERIFY(WriteAll(path, existing));

    // Refusal is an Exception, not a quiet overwrite.
    QVERIFY_THROWS_EXCEPTION(Exception, Schema::CreateDeliveredDatabase(path));
    // The path exists afterwards exactly when it was written beforehand, so a missing directory
    // gets no file.
    QCOMPARE(QFileInfo::exists(path), present);
    if (present)
        QCOMPARE(ReadAll(path), existing);
}

void TSchemaTest::deliveredConfigReadsAsSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // Writes the delivered bytes as they are, then reads them back through QSettings.
    QVERIFY(WriteAll(path, Schema::DeliveredConfig()));
    QSettings settings(path, QSettings::IniFormat);
    // The file must parse as an INI file without error.
    QCOMPARE(settings.status(), QSettings::NoError);
    // The local file with the default connection, so that the first start needs no form.
    QCOMPARE(settings.value(QStringLiteral("db/providerIdx")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("db/defaultCon")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("db/mssqlPort")).toInt(), 1433);
    QCOMPARE(settings.value(QStringLiteral("db/ConnStr")).toString(), QString());
    // The key must exist even when it holds nothing.
    QVERIFY(settings.contains(QStringLiteral("Login/LastLoginId")));
}

void TSchemaTest::ensureDeliveredFiles_data()
{
    QTest::addColumn<bool>("configPresent");
    QTest::addColumn<bool>("databasePresent");
    QTest::newRow("first start") << false << false;
    // The missing database is the connect loop's question, not laid down here.
    QTest::newRow("settings only") << true << false;
    QTest::newRow("database only") << false << true;
    QTest::newRow("both present") << true << true;
}

void TSchemaTest::ensureDeliveredFiles()
{
    QFETCH(bool, configPresent);
    QFETCH(bool, databasePresent);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // EnsureDeliveredFiles then works in the temporary home for this scope.
    const EnvironmentGuard guard("PZARC_HOME", home.path());
    // With the mask at 022 a default-mode file would be readable by all, so an owner-only result
    // must come from the program.
    const UsualUmask umask;
    const QString config = home.filePath(QStringLiteral("cfg.ini"));
    const QString database = home.filePath(Schema::DefaultDatabaseFileName());
    // Contents unlike the delivered ones, so an overwrite would show.
    const QByteArray ownConfig("[db]\r\nproviderIdx=3\r\n");
    const QByteArray ownDatabase("the user's own database\n");
    if (configPresent)
        QVERIFY(WriteAll(config, ownConfig));
    if (databasePresent)
        QVERIFY(WriteAll(database, ownDatabase));

    // Returns true only when it wrote the settings file, that is, when none was there.
    QCOMPARE(Schema::EnsureDeliveredFiles(), !configPresent);
    QCOMPARE(ReadAll(config), configPresent ? ownConfig : Schema::DeliveredConfig());
    if (!configPresent)
        QVERIFY2(OwnerOnly(config), "cfg.ini holds the scrambled passwords");
    // The database is kept when present, not laid down when only the settings existed, and
    // complete and owner-only after a first start.
    if (databasePresent) {
        QCOMPARE(ReadAll(database), ownDatabase);
    } else if (configPresent) {
        QVERIFY(!QFileInfo::exists(database));
    } else {
        QString why;
        QVERIFY2(CompleteDatabase(database, &why), qPrintable(why));
        QVERIFY(OwnerOnly(database));
    }
    // Nothing but the two files is left behind.
    QStringList expected{QStringLiteral("cfg.ini")};
    // The database file is expected when it was there already or a first start laid it down; the
    // settings-only row has none.
    if (databasePresent || !configPresent)
        expected << Schema::DefaultDatabaseFileName();
    // Hidden files are listed too, so a temporary or journal file left over would appear in the
    // list.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

    // A second call finds both files and writes nothing.
    QCOMPARE(Schema::EnsureDeliveredFiles(), false);
}

// A first start killed at any moment while it lays down its files leaves either nothing the
// next start could mistake for them, or the complete files; the next start then ends with
// both complete. The laying down runs in a child process that is killed after a growing delay.
void TSchemaTest::killedFirstStartLeavesNothingHalfMade()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Runs the first start in a child and kills it after `delayUs` (never, when negative);
    // answers the microseconds the child ran, or -1 when it could not be run.
    auto layDownInChild = [](qint64 delayUs) -> qint64 {
        QElapsedTimer clock;
        clock.start();
        // The child runs the first start and leaves with _exit, which skips the parent's
        // destructors and exit handlers copied into it.
        const pid_t pid = ::fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            int code = 0;
            try {
                Schema::EnsureDeliveredFiles();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        // The child is reaped only below, so even when it has finished before the signal its pid
        // still belongs to it.
        if (delayUs >= 0) {
            ::usleep(useconds_t(delayUs));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        // A child that does not finish within half a minute is stuck: killed, it fails the test.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (clock.elapsed() > 30000) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            ::usleep(200);
        }
        // Only a run that was not killed must exit with status 0; killed runs end by signal.
        if (delayUs < 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            return -1;
        // Microseconds since before the fork.
        return clock.nsecsElapsed() / 1000;
    };

    // One whole run gives the time the killing delays are spread over.
    qint64 wholeRun = 0;
    {
        const QString home = root.filePath(QStringLiteral("whole"));
        QVERIFY(QDir().mkpath(home));
        const EnvironmentGuard guard("PZARC_HOME", home);
        // A negative delay lets the child finish; its time and its complete database give the
        // scale for the rounds.
        wholeRun = layDownInChild(-1);
        QVERIFY(wholeRun > 0);
        QString why;
        QVERIFY2(CompleteDatabase(QDir(home).filePath(Schema::DefaultDatabaseFileName()), &why),
                 qPrintable(why));
    }

    // Delays are wholeRun × round / 14: round 0 kills at once, round 7 at half the run, e.g. 35000
    // µs of 70000, and rounds 14 and 15 at or past the end.
    const int rounds = 16;
    int killedWhileBuilding = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString home = root.filePath(QStringLiteral("round%1").arg(round));
        QVERIFY(QDir().mkpath(home));
        const EnvironmentGuard guard("PZARC_HOME", home);
        const QString config = QDir(home).filePath(QStringLiteral("cfg.ini"));
        const QString database = QDir(home).filePath(Schema::DefaultDatabaseFileName());
        // Only checks that the child was run; a killed child's result is not an error.
        QVERIFY(layDownInChild(wholeRun * round / (rounds - 2)) >= 0);

        const QString tag = QStringLiteral("round %1: ").arg(round);
        QString why;
        // A settings file, when present, must be the delivered one and never appear without the
        // database.
        if (QFileInfo::exists(config)) {
            QCOMPARE(ReadAll(config), Schema::DeliveredConfig());
            QVERIFY2(QFileInfo::exists(database),
                     qPrintable(tag + QStringLiteral("settings without database")));
        }
        // A database present must be complete; when it is absent, any file matching "pzarc.db*"
        // shows the kill came while it was being built.
        if (QFileInfo::exists(database))
            QVERIFY2(CompleteDatabase(database, &why), qPrintable(tag + why));
        else if (!QDir(home).entryList({QStringLiteral("pzarc.db*")}, QDir::Files).isEmpty())
            ++killedWhileBuilding;

        // The next start.
        Schema::EnsureDeliveredFiles();
        QCOMPARE(ReadAll(config), Schema::DeliveredConfig());
        QVERIFY2(CompleteDatabase(database, &why), qPrintable(tag + why));
    }
    // Some kill came while the database was being built, or the test proved nothing.
    QVERIFY(killedWhileBuilding > 0);
}

PZ_TEST(TSchemaTest)
#include "tst_schema.moc"
