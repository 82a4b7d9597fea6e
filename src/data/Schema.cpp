#include "Schema.h"

#include "KeywordTokenizer.h"

#include "Exceptions.h"
#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The scripts live in a static library, whose resource registration the linker would drop
// unless something calls it; it has to be named outside any namespace.
static void InitSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace Schema {

namespace {

const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString ResourcePath(Engine engine)
{
    switch (engine) {
    case Engine::SQLite:
        return QStringLiteral(":/schema/sqlite.sql");
    case Engine::PostgreSQL:
        return QStringLiteral(":/schema/postgresql.sql");
    case Engine::SqlServer:
        return QStringLiteral(":/schema/mssql.sql");
    }
    return {};
}

// Removes a connection from Qt's registry when it goes out of scope. Declare it before the
// QSqlDatabase handle it guards, so that the handle is gone by the time it runs.
class ConnectionName
{
public:
    ConnectionName()
        : m_name(QStringLiteral("pzarc-schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
    }
    ~ConnectionName() { QSqlDatabase::removeDatabase(m_name); }
    ConnectionName(const ConnectionName &) = delete;
    ConnectionName &operator=(const ConnectionName &) = delete;
    const QString &Name() const { return m_name; }

private:
    QString m_name;
};

QString ErrorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

void FillSqliteFile(const QString &path)
{
    const ConnectionName connection;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.Name());
    db.setDatabaseName(path);
    if (!db.open())
        throw EDatabaseError(ErrorText(db.lastError()));
    if (!db.transaction()) {
        const QString message = ErrorText(db.lastError());
        db.close();
        throw EDatabaseError(message);
    }
    auto undo = qScopeGuard([&db] {
        db.rollback();
        db.close();
    });
    RunScript(db, Engine::SQLite);
    undo.dismiss();
    if (!db.commit()) {
        const QString message = ErrorText(db.lastError());
        db.rollback();
        db.close();
        throw EDatabaseError(message);
    }
    db.close();
}

void RemoveDatabaseFiles(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

QString CannotCreate(const QString &path, const QString &reason)
{
    return QStringLiteral("无法创建数据库文件 %1: %2")
        .arg(QDir::toNativeSeparators(path), Paths::FailureReason(reason));
}

// Files being built carry this mark after the final name; a start that was killed leaves one
// behind, which no start ever opens.
const QString PartMark = QStringLiteral(".part-");

// Gives the finished file at `from` its final name in one step and never over an existing
// file. False when the name was taken meanwhile (another start was quicker).
bool PublishNew(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    const int linkError = errno;
    if (linkError == EEXIST)
        return false;
    // A file system without hard links: a plain rename, which would replace a file that
    // appeared in the moment between the test and the rename.
    if (QFileInfo::exists(to))
        return false;
    if (std::rename(source.constData(), target.constData()) == 0)
        return true;
    throw EFileError(CannotCreate(to, qt_error_string(errno)));
#else
    if (QFileInfo::exists(to))
        return false;
    QFile file(from);
    if (file.rename(to))
        return true;
    if (QFileInfo::exists(to))
        return false;
    throw EFileError(CannotCreate(to, file.errorString()));
#endif
}

// Removes what killed starts left half-built in `dir`: only files older than a few minutes,
// so that a start running at the same moment keeps its own.
void RemoveAbandonedParts(const QDir &dir, const QString &finalName)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QFileInfoList parts =
        dir.entryInfoList({finalName + PartMark + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts)
        if (part.lastModified().toUTC() < before)
            QFile::remove(part.absoluteFilePath());
}

// The tables the program itself reads and writes; the clear-data tables may be absent.
QStringList OwnTables()
{
    return {
        QStringLiteral("catas"),    QStringLiteral("archives"), QStringLiteral("lends"),
        QStringLiteral("operator"), QStringLiteral("Company"),  QStringLiteral("keyvalue"),
        QStringLiteral("options"),  QStringLiteral("report"),   QStringLiteral("syscols"),
        QStringLiteral("backup"),
    };
}

} // namespace

QString Script(Engine engine)
{
    static const bool registered = (InitSchemaResource(), true);
    Q_UNUSED(registered);
    QFile file(ResourcePath(engine));
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("无法读取数据库脚本 %1: %2")
                             .arg(file.fileName(), Paths::FailureReason(file.errorString())));
    return QString::fromUtf8(file.readAll());
}

namespace {

bool IsOpenTrigger(const QString &statement)
{
    static const QRegularExpression start(
        QStringLiteral("^\\s*create\\s+(temp\\s+|temporary\\s+)?trigger\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("\\bend\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return start.match(statement).hasMatch() && !end.match(statement).hasMatch();
}

} // namespace

QStringList Statements(const QString &script)
{
    QStringList statements;
    QString current;
    auto finish = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements << statement;
        current.clear();
    };
    // A quote character that is open: ' for a string literal, " for a quoted name, or none.
    QChar quote;
    const qsizetype length = script.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = script[i];
        if (!quote.isNull()) {
            current += c;
            // A doubled quote inside a literal closes and at once reopens it, which keeps it open.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('-') && i + 1 < length && script[i + 1] == QLatin1Char('-')) {
            while (i + 1 < length && script[i + 1] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char(';')) {
            // A trigger's body holds statements of its own: it ends at the ";" after "end".
            if (IsOpenTrigger(current))
                current += c;
            else
                finish();
        } else {
            current += c;
        }
    }
    finish();
    return statements;
}

namespace {

// Runs `work` in a transaction of its own: all of it is kept, or none when it raises.
void InTransaction(QSqlDatabase &db, const std::function<void()> &work)
{
    if (!db.transaction())
        throw EDatabaseError(ErrorText(db.lastError()));
    auto undo = qScopeGuard([&db] { db.rollback(); });
    work();
    undo.dismiss();
    if (!db.commit()) {
        const QString message = ErrorText(db.lastError());
        db.rollback();
        throw EDatabaseError(message);
    }
}

void RunStatements(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw EDatabaseError(ErrorText(query.lastError()) + QStringLiteral("\r\n") + statement);
    }
}

} // namespace

void RunScript(QSqlDatabase &db, Engine engine)
{
    QStringList statements = Statements(Script(engine));
    // The keyword index, complete from the start, on the file; a server's is added by the
    // connection (it may need an extension the login cannot create).
    if (engine == Engine::SQLite)
        statements << KeywordIndexStatements(Engine::SQLite, false) << KeywordIndexDone()
                   << DocTextIndexStatements();
    RunStatements(db, statements);
}

void CreateTables(QSqlDatabase &db, Engine engine)
{
    InTransaction(db, [&] { RunScript(db, engine); });
}

bool DocumentSizesNarrow(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral(
               "select data_type from information_schema.columns where table_schema = current_schema() "
               "and table_name = 'archives' and column_name = 'filebyte'")) &&
           query.next() && query.value(0).toString() == QLatin1String("integer");
}

QString WidenDocumentSizes()
{
    return QStringLiteral("alter table archives alter column Filebyte type bigint");
}

int ColumnLimit(const QString &table, const QString &column)
{
    static const QHash<QString, int> limits = [] {
        QHash<QString, int> found;
        static const QRegularExpression createTable(QStringLiteral(R"(create\s+table\s+(\w+)\s*\()"),
                                                    QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression textColumn(QStringLiteral(R"(^\s*(\w+)\s+varchar\s*\((\d+)\))"),
                                                   QRegularExpression::CaseInsensitiveOption);
        for (const QString &statement : Statements(Script(Engine::PostgreSQL))) {
            const QStringList lines = statement.split(QLatin1Char('\n'));
            const QRegularExpressionMatch head = createTable.match(statement);
            if (!head.hasMatch())
                continue;
            const QString name = head.captured(1).toLower();
            for (const QString &line : lines) {
                const QRegularExpressionMatch column = textColumn.match(line);
                if (column.hasMatch())
                    found.insert(name + QLatin1Char('.') + column.captured(1).toLower(),
                                 column.captured(2).toInt());
            }
        }
        return found;
    }();
    return limits.value(table.toLower() + QLatin1Char('.') + column.toLower(), 0);
}

QStringList TableNames()
{
    return OwnTables() + AddedTables() + ClearDataTables();
}

QStringList AddedTables()
{
    return {QStringLiteral("oplog"), QStringLiteral("docfixity"), QStringLiteral("destroybatch"),
            QStringLiteral("destroyitem"), QStringLiteral("doctext")};
}

QList<std::pair<QString, QString>> AddedColumns()
{
    return {{QStringLiteral("archives"), QStringLiteral("Retention")},
            {QStringLiteral("archives"), QStringLiteral("DestroyId")},
            {QStringLiteral("archives"), QStringLiteral("KeepUntil")},
            {QStringLiteral("catas"), QStringLiteral("Retention")},
            {QStringLiteral("catas"), QStringLiteral("CodeRule")},
            {QStringLiteral("Company"), QStringLiteral("FondsNo")}};
}

bool IsAddedColumn(const QString &table, const QString &column)
{
    for (const auto &[addedTable, addedColumn] : AddedColumns())
        if (addedTable.compare(table, Qt::CaseInsensitive) == 0 &&
            addedColumn.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString AddColumnStatement(Engine engine, const QString &table, const QString &column)
{
    // The column's declaration as the engine's script writes it in its table.
    static const QRegularExpression createTable(QStringLiteral(R"(^create\s+table\s+\[?(\w+)\]?\s*\()"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : Statements(Script(engine))) {
        const QRegularExpressionMatch head = createTable.match(statement);
        if (!head.hasMatch() || head.captured(1).compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (QString line : statement.split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.endsWith(QLatin1Char(',')))
                line.chop(1);
            if (line.section(QLatin1Char(' '), 0, 0).compare(column, Qt::CaseInsensitive) == 0)
                return QStringLiteral("alter table %1 add %2%3")
                    .arg(table, engine == Engine::SqlServer ? QString() : QStringLiteral("column "), line);
        }
    }
    return {};
}

QStringList AddedTableStatements(Engine engine, const QStringList &tables)
{
    static const QRegularExpression object(
        QStringLiteral(R"(^create\s+(?:table\s+(\w+)|index\s+\w+\s+on\s+(\w+)))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString &statement : Statements(Script(engine))) {
        const QRegularExpressionMatch match = object.match(statement);
        if (match.hasMatch() && tables.contains(match.captured(1) + match.captured(2), Qt::CaseInsensitive))
            statements << statement;
    }
    return statements;
}

namespace {

// The columns of a table as the driver's catalogue gives them, without a statement that could
// fail (a failed statement would break a server transaction the caller has open); none when
// the table is missing. The server keeps unquoted names in lower case.
QStringList CatalogueColumns(const QSqlDatabase &db, Engine engine, const QString &table)
{
    const QSqlRecord record = db.record(engine == Engine::PostgreSQL ? table.toLower() : table);
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

// Whether the index exists, read from the engine's catalogue by a statement that cannot fail.
bool IndexExists(const QSqlDatabase &db, Engine engine, const QString &name)
{
    QString statement;
    switch (engine) {
    case Engine::SQLite:
        statement =
            QStringLiteral("select count(*) from sqlite_master where type='index' and lower(name)=lower(?)");
        break;
    case Engine::PostgreSQL:
        statement = QStringLiteral(
            "select count(*) from pg_indexes where schemaname = current_schema() and indexname = lower(?)");
        break;
    case Engine::SqlServer:
        statement = QStringLiteral("select count(*) from sys.indexes where name = ?");
        break;
    }
    QSqlQuery query(db);
    query.prepare(statement);
    query.addBindValue(name);
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

bool SqliteObjectExists(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select count(*) from sqlite_master where lower(name) = lower(?)"));
    query.addBindValue(name);
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

} // namespace

QStringList DocTextIndexStatements()
{
    // The same tokens as the archives' keyword index, over the stored text (external content),
    // kept by the table's triggers from its first row.
    const QString insert =
        QStringLiteral("insert into doctext_fts(rowid, Body) values (new.ArcId, new.Body);");
    const QString remove = QStringLiteral(
        "insert into doctext_fts(doctext_fts, rowid, Body) values ('delete', old.ArcId, old.Body);");
    return {
        QStringLiteral("create virtual table doctext_fts using fts5(Body, content = 'doctext', "
                       "content_rowid = 'ArcId', tokenize = '%1', detail = none)")
            .arg(QLatin1String(KeywordTokenizer::Name)),
        QStringLiteral("create trigger doctext_fts_ai after insert on doctext begin %1 end").arg(insert),
        QStringLiteral("create trigger doctext_fts_ad after delete on doctext begin %1 end").arg(remove),
        QStringLiteral("create trigger doctext_fts_au after update of ArcId, Body on doctext begin %1 %2 end")
            .arg(remove, insert)};
}

QStringList AddedIndexes()
{
    return {QStringLiteral("ix_archives_retention"), QStringLiteral("ix_archives_keepuntil")};
}

QStringList MissingAdditionStatements(const QSqlDatabase &db, Engine engine)
{
    QStringList missing;
    for (const QString &table : AddedTables())
        if (CatalogueColumns(db, engine, table).isEmpty())
            missing << table;
    QStringList statements = missing.isEmpty() ? QStringList() : AddedTableStatements(engine, missing);
    if (engine == Engine::SQLite && !SqliteObjectExists(db, QStringLiteral("doctext_fts")))
        statements << DocTextIndexStatements();
    for (const auto &[table, column] : AddedColumns()) {
        const QStringList columns = CatalogueColumns(db, engine, table);
        if (!columns.isEmpty() && !columns.contains(column, Qt::CaseInsensitive))
            statements << AddColumnStatement(engine, table, column);
    }
    // Indexes added on the stored tables, after the columns they may need.
    static const QRegularExpression addedIndex(QStringLiteral(R"(^create\s+index\s+(\w+)\s+on\s+(\w+))"),
                                               QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : Statements(Script(engine))) {
        const QRegularExpressionMatch match = addedIndex.match(statement);
        if (match.hasMatch() && AddedIndexes().contains(match.captured(1), Qt::CaseInsensitive) &&
            !IndexExists(db, engine, match.captured(1)))
            statements << statement;
    }
    return statements;
}

void EnsureAddedTables(QSqlDatabase &db, Engine engine)
{
    const QStringList statements = MissingAdditionStatements(db, engine);
    if (statements.isEmpty())
        return;
    InTransaction(db, [&] { RunStatements(db, statements); });
}

QStringList ClearDataTables()
{
    return {
        QStringLiteral("gz_accountemp"), QStringLiteral("certificates"), QStringLiteral("tests"),
        QStringLiteral("Zpapply"),       QStringLiteral("Zpjobs"),       QStringLiteral("Trains"),
        QStringLiteral("TrainCourses"),  QStringLiteral("TrainOrgans"),  QStringLiteral("contracts"),
        QStringLiteral("postmove"),      QStringLiteral("rewards"),      QStringLiteral("vacation"),
        QStringLiteral("emptrials"),     QStringLiteral("empback"),      QStringLiteral("empjout"),
        QStringLiteral("empjoin"),       QStringLiteral("photo"),        QStringLiteral("empimages"),
        QStringLiteral("employee"),      QStringLiteral("department"),
    };
}

QStringList OwnTableNames()
{
    return OwnTables();
}

QStringList MissingTables(const QSqlDatabase &db)
{
    QStringList missing;
    for (const QString &table : OwnTables()) {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select 1 from %1 where 1=0").arg(table)))
            missing << table;
    }
    return missing;
}

namespace {

// The searched columns of the keyword search, in the order of its clauses.
const QString KeywordColumns = QStringLiteral("Code, Name, Arcdept, Arcman, Security, Layplace, Filepath");
// The application's own number in the SQLite file header, once the keyword index is complete:
// 1 was an index of trigrams that kept its own copy of the texts; 3 the index of single
// characters and trigrams over the archives table itself, which keeps for each token only the
// rows holding it; 4 adds the pairs of characters beyond ASCII; 5 keeps no count of each row's
// tokens (columnsize = 0: the counts only serve a ranking the search never asks for).
const int KeywordIndexVersion = 5;

// The keyword index's table, as made now or as versions up to 4 made it.
QString KeywordIndexTable(bool earlier)
{
    return QStringLiteral("create virtual table archives_fts using fts5(%1, content = 'archives', "
                          "content_rowid = 'Id', tokenize = '%2', detail = none%3)")
        .arg(KeywordColumns, QLatin1String(KeywordTokenizer::Name),
             earlier ? QString() : QStringLiteral(", columnsize = 0"));
}
// The memory the keyword index fills before it writes a segment (see KeywordIndexStatements).
const int KeywordIndexHashBytes = 32 * 1024 * 1024;

QString KeywordValues(const char *row)
{
    QStringList values;
    for (const QString &column : KeywordColumns.split(QStringLiteral(", ")))
        values << QLatin1String(row) + QLatin1Char('.') + column;
    return values.join(QStringLiteral(", "));
}

// The index reads its texts from the archives table, so a row leaves it with the very texts
// it was entered with. The triggers keep the rows up to archives_fts_built.Upto, those the
// index holds: while an older register's index is being built, the rows after that are left
// to the portions that build it.
QStringList SqliteKeywordTriggers()
{
    const QString insert = QStringLiteral("insert into archives_fts(rowid, %1) values (new.Id, %2);")
                               .arg(KeywordColumns, KeywordValues("new"));
    const QString remove =
        QStringLiteral("insert into archives_fts(archives_fts, rowid, %1) values ('delete', old.Id, %2);")
            .arg(KeywordColumns, KeywordValues("old"));
    const QString built = QStringLiteral("(select Upto from archives_fts_built)");
    return {
        QStringLiteral(
            "create trigger archives_fts_ai after insert on archives when new.Id <= %1 begin %2 end")
            .arg(built, insert),
        QStringLiteral(
            "create trigger archives_fts_ad after delete on archives when old.Id <= %1 begin %2 end")
            .arg(built, remove),
        QStringLiteral("create trigger archives_fts_au after update of Id, %1 on archives when old.Id <= %2 "
                       "begin %3 %4 end")
            .arg(KeywordColumns, built, remove, insert),
    };
}

} // namespace

KeywordIndex KeywordIndexState(const QSqlDatabase &db, Engine engine)
{
    QSqlQuery query(db);
    switch (engine) {
    case Engine::SQLite: {
        if (!query.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = "
                                       "'archives'")) ||
            !query.next() || query.value(0).toInt() == 0)
            return KeywordIndex::NotApplicable;
        if (!query.exec(QStringLiteral(
                "select count(*) from sqlite_master where (type = 'table' and name in ('archives_fts', "
                "'archives_fts_built')) or (type = 'trigger' and name in ('archives_fts_ai', "
                "'archives_fts_ad', "
                "'archives_fts_au'))")) ||
            !query.next() || query.value(0).toInt() != 5)
            return KeywordIndex::Missing;
        if (!query.exec(QStringLiteral("pragma user_version")) || !query.next() ||
            query.value(0).toInt() < KeywordIndexVersion)
            return KeywordIndex::Missing;
        return KeywordIndex::Ready;
    }
    case Engine::PostgreSQL:
        if (!query.exec(QStringLiteral(
                "select count(*) from pg_indexes where schemaname = current_schema() and tablename = "
                "'archives' and indexname in ('ix_archives_keyword', 'ix_archives_chars')")) ||
            !query.next())
            return KeywordIndex::NotApplicable;
        return query.value(0).toInt() == 2 ? KeywordIndex::Ready : KeywordIndex::Missing;
    case Engine::SqlServer:
        break;
    }
    return KeywordIndex::NotApplicable;
}

QStringList KeywordIndexStatements(Engine engine, bool replace)
{
    switch (engine) {
    case Engine::SQLite: {
        QStringList statements;
        if (replace)
            statements << QStringLiteral("pragma user_version = 0")
                       << QStringLiteral("drop trigger if exists archives_fts_ai")
                       << QStringLiteral("drop trigger if exists archives_fts_ad")
                       << QStringLiteral("drop trigger if exists archives_fts_au")
                       << QStringLiteral("drop table if exists archives_fts")
                       << QStringLiteral("drop table if exists archives_fts_built");
        // Single characters beyond ASCII and trigrams of the others (see KeywordTokenizer.h);
        // letter case is folded, so the table only narrows the rows, and the search's own
        // conditions decide.
        statements << KeywordIndexTable(false)
                   // Rows are indexed in memory up to this many bytes before they are written
                   // out as a segment (FTS5 keeps 1 MiB): a build or an import of many rows
                   // then writes and merges far fewer segments. Ordinary saves never come near.
                   << QStringLiteral("insert into archives_fts(archives_fts, rank) values('hashsize', %1)")
                          .arg(KeywordIndexHashBytes)
                   << QStringLiteral("create table archives_fts_built (Upto integer not null)")
                   << QStringLiteral("insert into archives_fts_built (Upto) values (0)");
        return statements + SqliteKeywordTriggers();
    }
    case Engine::PostgreSQL: {
        // The statements of the delivered script, made safe to run again.
        static const QRegularExpression keywordStatement(
            QStringLiteral("^create (extension|or replace function|index) .*(pg_trgm|pzarc_keyword_chars|"
                           "ix_archives_keyword)"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList statements;
        for (QString statement : Statements(Script(Engine::PostgreSQL))) {
            if (!keywordStatement.match(statement).hasMatch())
                continue;
            statement.replace(QRegularExpression(QStringLiteral("^create index ")),
                              QStringLiteral("create index if not exists "));
            statements << statement;
        }
        return statements;
    }
    case Engine::SqlServer:
        break;
    }
    return {};
}

QStringList EarlierKeywordIndexTables()
{
    return {KeywordIndexTable(true)};
}

QStringList KeywordIndexFill()
{
    return {QStringLiteral(
                "insert into archives_fts(rowid, %1) select Id, %1 from archives where Id > ? and Id <= ?")
                .arg(KeywordColumns),
            QStringLiteral("update archives_fts_built set Upto = ?")};
}

QStringList KeywordIndexSuspend()
{
    return {QStringLiteral("update archives_fts_built set Upto = 0"),
            QStringLiteral("insert into archives_fts(archives_fts) values('delete-all')")};
}

QStringList KeywordIndexResume()
{
    return {QStringLiteral("insert into archives_fts(archives_fts) values('rebuild')"),
            QStringLiteral("update archives_fts_built set Upto = 9223372036854775807")};
}

QStringList KeywordIndexDone()
{
    return {QStringLiteral("update archives_fts_built set Upto = 9223372036854775807"),
            QStringLiteral("pragma user_version = %1").arg(KeywordIndexVersion)};
}

void CreateDeliveredDatabase(const QString &path)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw EFileError(CannotCreate(path, QStringLiteral("文件已存在")));
    // The database is built under a name of its own beside the final one and takes the final
    // name only when complete, so a start killed half-way never leaves a file that looks like
    // the database. NewOnly makes the test for a free name and the creation one step; the
    // owner-only mode is there before any row is.
    const QString part = path + PartMark + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
        throw EFileError(CannotCreate(path, file.errorString()));
    file.close();
    auto remove = qScopeGuard([&part] { RemoveDatabaseFiles(part); });
    // The creation mode passed through the umask; set it outright.
    if (!QFile::setPermissions(part, OwnerOnly))
        throw EFileError(
            QStringLiteral("无法限制数据库文件 %1 的访问权限").arg(QDir::toNativeSeparators(path)));
    FillSqliteFile(part);
    if (!PublishNew(part, path))
        throw EFileError(CannotCreate(path, QStringLiteral("文件已存在")));
    remove.dismiss();
}

QByteArray DeliveredConfig()
{
    return QByteArrayLiteral("[db]\r\n"
                             "mssqlServer=\r\n"
                             "mssqlPort=1433\r\n"
                             "mssqlDb=\r\n"
                             "mssqlUser=\r\n"
                             "mssqlPw=\r\n"
                             "jetfile=\r\n"
                             "jetUser=\r\n"
                             "jetPw=\r\n"
                             "dipUrl=\r\n"
                             "dipUser=\r\n"
                             "providerIdx=1\r\n"
                             "defaultCon=1\r\n"
                             "ConnStr=\r\n"
                             "[Login]\r\n"
                             "LastLoginId=\r\n");
}

QString DefaultDatabaseFileName()
{
    return QStringLiteral("pzarc.db");
}

bool EnsureDeliveredFiles()
{
    const QString config = Paths::DataFile(QStringLiteral("cfg.ini"));
    if (QFileInfo::exists(config))
        return false;
    const QString database = Paths::DataFile(DefaultDatabaseFileName());
    RemoveAbandonedParts(QFileInfo(database).dir(), DefaultDatabaseFileName());
    // The database first: a start killed before "cfg.ini" is in place finds a complete
    // database and no settings, and this step runs again from the top.
    if (!QFileInfo::exists(database)) {
        try {
            CreateDeliveredDatabase(database);
        } catch (const EFileError &) {
            // Another start laid it down in the meantime.
            if (!QFileInfo::exists(database))
                throw;
        }
    }
    // QSaveFile too builds the file beside its final name and renames it into place.
    QSaveFile file(config);
    const QByteArray content = DeliveredConfig();
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnly) ||
        file.write(content) != content.size() || !file.commit())
        throw EFileError(
            QStringLiteral("无法写入设置文件 %1: %2")
                .arg(QDir::toNativeSeparators(config), Paths::FailureReason(file.errorString())));
    return true;
}

} // namespace Schema
