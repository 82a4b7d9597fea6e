/*
 * Compares a database's structure with the one the program lays down itself and returns each
 * difference as a readable message. For SQLite, SqliteDifferences reads sqlite_master from the
 * given database and from an in-memory copy built by the delivered script. It also accepts the
 * keyword index's current and earlier forms, then sorts every object into accepted or reported.
 * For PostgreSQL, PgScriptCheck parses the delivered script once in its constructor and is then
 * fed a plain-text dump through Text. Text cuts the dump into lines and Line joins them into
 * statements, which State::Statement_ matches one by one; Finish must come last and adds missing
 * tables and column comparisons. CompareColumns and TypeFamily serve both engines, and
 * SqliteKeywordIndexProblems runs the full-text engine's own integrity check.
 */
#include "SchemaCheck.h"

#include "ConnectionString.h"

#include "Exceptions.h"
#include "Schema.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace Schema {

namespace {

// Shorthand for the case-insensitive option that nearly every pattern below passes.
const QRegularExpression::PatternOption NoCase = QRegularExpression::CaseInsensitiveOption;

// A column as a register declares it.
struct Column
{
    QString Name;
    QString Type;
    // True when the column refuses nulls; a key column also counts as NOT NULL once parsed.
    bool NotNull = false;
    // Marks a primary-key column.
    bool Key = false;
    // The default as declared, empty for none; it is compared only case-insensitively, so its
    // spelling otherwise must match exactly.
    QString Default;
    // Clauses the program never declares (CHECK, COLLATE, REFERENCES, GENERATED ...).
    bool Foreign = false;
};

struct Table
{
    QString Name;
    QList<Column> Columns;

    // Looks a column up by name regardless of case; the pointer points into Columns and is only
    // good while this table lives unchanged. Answers null when no column matches.
    const Column *Find(const QString &name) const
    {
        for (const Column &column : Columns)
            if (column.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &column;
        return nullptr;
    }
};

// The columns the program reads from a table must all be there, of a kind its lists read
// the same way, taking nulls where the program writes them and without defaults or
// constraints of anyone else's; a column the program does not know is refused as well: it
// may refuse every insert (a NOT NULL without a default) and nobody can say what put it there.
void CompareColumns(const Table &delivered, const Table &found, QStringList &differences)
{
    // First pass: every column the program declares is looked up in the found table and checked
    // for type, nulls, key, default and extra clauses.
    for (const Column &wanted : delivered.Columns) {
        const Column *have = found.Find(wanted.Name);
        if (!have) {
            // A register from before the column gets it when the program connects to it.
            if (!IsAddedColumn(delivered.Name, wanted.Name))
                differences << QStringLiteral("数据表 %1 缺少字段 %2").arg(delivered.Name, wanted.Name);
            continue;
        }
        const QString wantedFamily = TypeFamily(wanted.Type);
        const QString haveFamily = TypeFamily(have->Type);
        // Types match by family, not by text: "bigint" against "integer" passes (both integer),
        // while "varchar(40)" against "text" fails (text against memo). A found type with no
        // family is always reported.
        if (haveFamily.isEmpty() || haveFamily != wantedFamily)
            differences << QStringLiteral("字段 %1.%2 的类型 %3 与本系统的类型 %4 不相容")
                               .arg(delivered.Name, wanted.Name, have->Type, wanted.Type);
        // Only the stricter direction counts: a found column that accepts nulls where the
        // program's refuses them passes.
        if (have->NotNull && !wanted.NotNull)
            differences << QStringLiteral("字段 %1.%2 不允许空值,而本系统要在其中写入空值")
                               .arg(delivered.Name, wanted.Name);
        // Likewise only an extra key is reported, never a missing one.
        if (have->Key && !wanted.Key)
            differences << QStringLiteral("字段 %1.%2 是主键,本系统中不是").arg(delivered.Name, wanted.Name);
        // Both sides use an empty string for no default, so a missing default matches only a
        // missing default; the message prints (无) when the found column has none.
        if (have->Default.compare(wanted.Default, Qt::CaseInsensitive) != 0)
            differences << QStringLiteral("字段 %1.%2 的默认值 %3 与本系统的不同")
                               .arg(delivered.Name, wanted.Name,
                                    have->Default.isEmpty() ? QStringLiteral("(无)") : have->Default);
        if (have->Foreign)
            differences
                << QStringLiteral("字段 %1.%2 带有本系统不使用的约束").arg(delivered.Name, wanted.Name);
    }
    // Second pass: found columns the program does not declare at all.
    for (const Column &column : found.Columns)
        if (!delivered.Find(column.Name))
            differences
                << QStringLiteral("数据表 %1 多出本系统不使用的字段 %2").arg(delivered.Name, column.Name);
}

// ---- SQLite ----

// The text of a schema entry as compared: letter case, blanks and the spacing around
// punctuation do not count (the keyword index's statements are laid down from two places
// written differently).
QString NormalizedSql(const QString &sql)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression aroundPunctuation(QStringLiteral("\\s*([(),;=])\\s*"));
    // Lower-cases everything, string literals included. Example: "CREATE TABLE  t ( a , b )"
    // becomes "create table t(a,b)".
    QString text = sql.toLower();
    text.replace(blanks, QStringLiteral(" "));
    text.replace(aroundPunctuation, QStringLiteral("\\1"));
    return text.trimmed();
}

// One row of sqlite_master: object kind, its name, the table it belongs to and its declaring text,
// which is empty for objects SQLite made without one.
struct SqliteObject
{
    QString Type;
    QString Name;
    QString TableName;
    QString Sql;
};

// Reads every schema object; on failure it appends one message and returns an empty list, and
// callers tell the two cases apart by whether differences grew.
QList<SqliteObject> SqliteObjects(const QSqlDatabase &db, QStringList &differences)
{
    QList<SqliteObject> objects;
    QSqlQuery query(db);
    // The list follows whatever order sqlite_master yields.
    if (!query.exec(QStringLiteral("select type, name, tbl_name, sql from sqlite_master"))) {
        differences << QStringLiteral("无法读取数据库的结构: %1").arg(query.lastError().text());
        return objects;
    }
    while (query.next())
        objects.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                        query.value(3).toString()});
    return objects;
}

// Reads a table's columns through table_xinfo, which also lists hidden and generated columns that
// table_info would leave out.
Table SqliteTable(const QSqlDatabase &db, const QString &name)
{
    Table table;
    table.Name = name;
    QSqlQuery query(db);
    QString quoted = name;
    // Doubling each double quote lets any table name sit inside the quoted identifier below.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (!query.exec(QStringLiteral("pragma table_xinfo(\"%1\")").arg(quoted)))
        return table;
    // cid, name, type, notnull, dflt_value, pk, hidden
    while (query.next()) {
        Column column;
        column.Name = query.value(1).toString();
        column.Type = query.value(2).toString();
        column.NotNull = query.value(3).toInt() != 0;
        // A null default becomes an empty string so it matches a column declared without one.
        column.Default = query.value(4).isNull() ? QString() : query.value(4).toString();
        column.Key = query.value(5).toInt() != 0;
        // Generated and hidden columns: nobody may write them, and the program writes every
        // column it has.
        column.Foreign = query.value(6).toInt() != 0;
        table.Columns.append(column);
    }
    return table;
}

// Clauses of a table declaration that the delivered script never uses; each can refuse the
// program's writes or change what its comparisons find.
bool HasForeignClauses(const QString &sql)
{
    // A plain word search over the whole declaration text rather than a parse: any of these words
    // standing alone anywhere in it, inside a quoted name too, makes the table count as foreign.
    // "unique_x" does not match, as the underscore leaves no word boundary.
    static const QRegularExpression clauses(
        QStringLiteral("\\b(check|references|foreign|collate|generated|autoincrement|conflict|unique|without|"
                       "strict)\\b"),
        NoCase);
    return clauses.match(sql).hasMatch();
}

// The delivered SQLite database, laid down in memory: the shape every register is compared
// with.
class DeliveredSqlite
{
public:
    // Opens a fixed-name in-memory SQLite connection and runs the SQLite script into it; a failure
    // to open throws EDatabaseError, and the script's own failures are left to RunScript.
    DeliveredSqlite() : m_connection(QStringLiteral("pzarc-delivered"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection.Name());
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw EDatabaseError(db.lastError().text());
        RunScript(db, Engine::SQLite);
    }

    // Hands out the connection held by m_connection, so the database lives as long as this object.
    QSqlDatabase Db() const { return m_connection.Db(); }

private:
    ConnStr::OwnedConnection m_connection;
};

// Matches by prefix, so the index and every object named after it, such as the tables the
// full-text engine keeps beside it, count as keyword-index objects.
bool IsKeywordIndexObject(const QString &name)
{
    return name.startsWith(QLatin1String("archives_fts"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("doctext_fts"), Qt::CaseInsensitive);
}

} // namespace

// Maps a declared type to the family used for comparison, or to empty when the type is unknown or
// not one the program uses. The tests run in order and the first hit wins.
QString TypeFamily(const QString &declaredType)
{
    const QString type = declaredType.trimmed().toLower();
    // Arrays, intervals and points are excluded first; "point" and "interval" contain "int" and
    // would otherwise land in the integer family.
    if (type.isEmpty() || type.contains(QLatin1Char('[')) || type.contains(QLatin1String("interval")) ||
        type.contains(QLatin1String("point")))
        return {};
    // Catches "integer", "bigint", "smallint" and "tinyint"; "boolean" contains no "int" and falls
    // to the next test.
    if (type.contains(QLatin1String("int")))
        return QStringLiteral("integer");
    if (type.contains(QLatin1String("bool")))
        return QStringLiteral("boolean");
    // "character varying" and "varchar" contain "char" and become text, which is a different
    // family from the memo family of "text".
    if (type.contains(QLatin1String("char")))
        return QStringLiteral("text");
    if (type.contains(QLatin1String("text")) || type.contains(QLatin1String("clob")) ||
        type.contains(QLatin1String("memo")))
        return QStringLiteral("memo");
    // "timestamp with time zone" and "datetime" both reach datetime here.
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return QStringLiteral("datetime");
    if (type.contains(QLatin1String("real")) || type.contains(QLatin1String("floa")) ||
        type.contains(QLatin1String("doub")) || type.contains(QLatin1String("numeric")) ||
        type.contains(QLatin1String("decimal")))
        return QStringLiteral("float");
    if (type.contains(QLatin1String("blob")) || type.contains(QLatin1String("bytea")) ||
        type.contains(QLatin1String("binary")))
        return QStringLiteral("binary");
    return {};
}

// Returns one message per difference, or an empty list when the database matches; it throws if the
// in-memory copy cannot be opened.
QStringList SqliteDifferences(const QSqlDatabase &db)
{
    QStringList differences;
    // When sqlite_master cannot be read, that single message is the whole answer.
    const QList<SqliteObject> objects = SqliteObjects(db, differences);
    if (!differences.isEmpty())
        return differences;

    const DeliveredSqlite delivered;
    QStringList ignored;
    // The delivered copy's own read failure is not reported; reference would simply stay empty.
    const QList<SqliteObject> deliveredObjects = SqliteObjects(delivered.Db(), ignored);
    // Objects of the delivered copy by lower-cased name, with the set of normalized texts accepted
    // for each; an object passes when its text equals any text in its set.
    QHash<QString, SqliteObject> reference;
    QHash<QString, QSet<QString>> acceptedSql;
    for (const SqliteObject &object : deliveredObjects) {
        reference.insert(object.Name.toLower(), object);
        acceptedSql[object.Name.toLower()].insert(NormalizedSql(object.Sql));
    }
    // The keyword index as a connection lays it down on a register that lacks it.
    static const QRegularExpression created(
        QStringLiteral("^create\\s+(?:virtual\\s+table|table|trigger)\\s+(\\w+)"), NoCase);
    // Statements that do not create a table, virtual table or trigger are skipped here.
    for (const QString &statement : KeywordIndexStatements(Engine::SQLite, false)) {
        const QRegularExpressionMatch match = created.match(statement);
        if (match.hasMatch())
            acceptedSql[match.captured(1).toLower()].insert(NormalizedSql(statement));
    }
    // The index as earlier versions made it, with the tables the full-text engine made for it,
    // which the first connection replaces.
    QSet<QString> earlier;
    {
        // A second, throwaway in-memory database where the earlier statements are run to learn the
        // texts they produce.
        ConnStr::OwnedConnection name(QStringLiteral("pzarc-earlier-index"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name.Name());
        db.setDatabaseName(QStringLiteral(":memory:"));
        QSqlQuery make(db);
        // If opening or this first table fails, no earlier form is accepted and earlier stays
        // empty.
        if (db.open() && make.exec(QStringLiteral("create table archives (Id integer)"))) {
            for (const QString &statement : EarlierKeywordIndexTables())
                make.exec(statement);
            // Releases the query before sqlite_master is read through another one on the same
            // connection.
            make.finish();
            QStringList ignoredToo;
            for (const SqliteObject &object : SqliteObjects(db, ignoredToo)) {
                const QString key = object.Name.toLower();
                // Only keyword-index objects are taken from this database, so the stand-alone
                // archives table adds nothing.
                if (!IsKeywordIndexObject(key))
                    continue;
                acceptedSql[key].insert(NormalizedSql(object.Sql));
                // Names the current script does not make are remembered, so a found table by that
                // name is not reported as extra.
                if (!reference.contains(key))
                    earlier.insert(key);
            }
        }
    }

    // Lower-cased names of everything found, used afterwards to find what is missing.
    QSet<QString> present;
    for (const SqliteObject &object : objects) {
        const QString key = object.Name.toLower();
        present.insert(key);
        const auto known = reference.constFind(key);
        // Any view is reported, since the delivered script makes none that could be matched.
        if (object.Type == QLatin1String("view")) {
            differences << QStringLiteral("有本系统不创建的视图 %1").arg(object.Name);
        } else if (object.Type == QLatin1String("trigger")) {
            if (known == reference.constEnd() || !acceptedSql.value(key).contains(NormalizedSql(object.Sql)))
                differences << QStringLiteral("有本系统不创建的触发器 %1").arg(object.Name);
        } else if (object.Type == QLatin1String("index")) {
            // Indexes made for a key have no text; they exist exactly where the key does.
            if (known == reference.constEnd() || known->Type != object.Type ||
                known->TableName.compare(object.TableName, Qt::CaseInsensitive) != 0 ||
                !acceptedSql.value(key).contains(NormalizedSql(object.Sql)))
                differences << QStringLiteral("有本系统不创建的索引 %1").arg(object.Name);
        } else if (object.Type == QLatin1String("table")) {
            // SQLite's statistics, kept by ANALYZE, are read by its planner only.
            if (key.startsWith(QLatin1String("sqlite_stat")))
                continue;
            // A table is extra unless the delivered copy has a table by that name or it is an
            // earlier keyword-index table.
            if ((known == reference.constEnd() || known->Type != object.Type) && !earlier.contains(key)) {
                differences << QStringLiteral("多出本系统不使用的数据表 %1").arg(object.Name);
            } else if (IsKeywordIndexObject(key)) {
                // Keyword-index tables are compared by text alone, never column by column.
                if (!acceptedSql.value(key).contains(NormalizedSql(object.Sql)))
                    differences << QStringLiteral("关键词索引的数据表 %1 与本系统的不同").arg(object.Name);
            } else {
                // The found table's text is searched; the message uses the delivered spelling of
                // the name.
                if (HasForeignClauses(object.Sql))
                    differences << QStringLiteral("数据表 %1 带有本系统不使用的约束或选项").arg(known->Name);
                CompareColumns(SqliteTable(delivered.Db(), known->Name), SqliteTable(db, object.Name),
                               differences);
            }
        } else {
            differences << QStringLiteral("有本系统不创建的对象 %1 (%2)").arg(object.Name, object.Type);
        }
    }
    // Every table the program owns must exist; case is ignored.
    for (const QString &table : OwnTableNames())
        if (!present.contains(table.toLower()))
            differences << QStringLiteral("缺少数据表 %1").arg(table);
    // A keyword index in use must be whole; one that is incomplete is laid down again by the
    // connection (see KeywordIndexState).
    if (KeywordIndexState(db, Engine::SQLite) == KeywordIndex::Ready) {
        // Only names starting with "archives_fts" are required here; "doctext_fts" objects are
        // not.
        for (auto it = reference.constBegin(); it != reference.constEnd(); ++it)
            if (it.key().startsWith(QLatin1String("archives_fts")) && !present.contains(it.key()))
                differences << QStringLiteral("关键词索引不完整,缺少 %1").arg(it->Name);
    }
    // Keeps one copy of any message produced more than once.
    differences.removeDuplicates();
    return differences;
}

// Returns the full-text engine's complaint about archives_fts, or an empty list when there is no
// such table or the probe cannot run.
QStringList SqliteKeywordIndexProblems(const QSqlDatabase &db)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral(
            "select count(*) from sqlite_master where type = 'table' and name = 'archives_fts'")) ||
        !probe.next() || probe.value(0).toInt() == 0)
        return {};
    // Ends the probe before the savepoint is set on the same connection.
    probe.finish();
    // The check is a command given as an insert; it changes nothing, and the savepoint makes
    // sure of that.
    QSqlQuery query(db);
    // A failed savepoint gives a single message and the check is not run.
    if (!query.exec(QStringLiteral("savepoint keyword_index_check")))
        return {QStringLiteral("无法检查关键词索引: %1").arg(query.lastError().text())};
    QStringList problems;
    // With rank 1 the index is also compared with the archives it was made from.
    if (!query.exec(
            QStringLiteral("insert into archives_fts(archives_fts, rank) values('integrity-check', 1)")))
        problems << QStringLiteral("关键词索引已损坏: %1").arg(query.lastError().databaseText());
    // Rolls back to the savepoint, then releases it; the results of both are not checked.
    query.exec(QStringLiteral("rollback to keyword_index_check"));
    query.exec(QStringLiteral("release keyword_index_check"));
    return problems;
}

// ---- PostgreSQL ----

namespace {

// An index as declared: its name, its table, its access method and its column list in
// NormalizedIndexColumns form.
struct PgIndex
{
    QString Name;
    QString Table;
    QString Method;
    QString Columns;
};

// An identifier as the server sees it: quoted ones as written, others folded to lower case.
QString Unquote(const QString &identifier)
{
    // Example: "\"My\"\"T\"" gives My"T, while MyTable gives mytable.
    if (identifier.size() >= 2 && identifier.startsWith(QLatin1Char('"')) &&
        identifier.endsWith(QLatin1Char('"')))
        return identifier.mid(1, identifier.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return identifier.toLower();
}

// Splits a declaration list at the commas outside brackets and quotes.
QStringList SplitTopLevel(const QString &body)
{
    // Example: "a int, b numeric(5,2), check (a > 0)" gives "a int", "b numeric(5,2)" and "check
    // (a > 0)". Quote characters stay in the items; a doubled quote closes and reopens, so it
    // stays inside the quoted text.
    QStringList items;
    QString current;
    int depth = 0;
    QChar quote;
    for (const QChar c : body) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            items << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // A trailing comma leaves no empty last item.
    if (!current.trimmed().isEmpty())
        items << current.trimmed();
    return items;
}

// One item of a CREATE TABLE list. Answers false for a table constraint.
bool ParseColumn(const QString &item, Column &column)
{
    // Lines starting with these words are table constraints, not columns.
    static const QRegularExpression tableConstraint(
        QStringLiteral("^(constraint|primary|unique|check|foreign|exclude|like)\\b"), NoCase);
    if (tableConstraint.match(item).hasMatch())
        return false;
    static const QRegularExpression nameAndRest(QStringLiteral("^(\"(?:[^\"]|\"\")+\"|[^\\s\"]+)\\s+(.*)$"),
                                                NoCase | QRegularExpression::DotMatchesEverythingOption);
    // Splits off the name, quoted or bare, from the rest. A name with nothing after it gets no
    // type and is marked foreign.
    const QRegularExpressionMatch parts = nameAndRest.match(item.simplified());
    if (!parts.hasMatch()) {
        column.Name = Unquote(item.simplified());
        column.Foreign = true;
        return true;
    }
    column.Name = Unquote(parts.captured(1));
    const QString rest = parts.captured(2);
    // Splits the rest before each known clause keyword. The lookbehind keeps "not null" whole:
    // "integer not null default 0" gives "integer", "not null" and "default 0".
    static const QRegularExpression clause(
        QStringLiteral(
            "(?<!\\bnot)\\s+(?=(not\\s+null|null|default|primary\\s+key|collate|constraint|check|references|"
            "generated|unique)\\b)"),
        NoCase);
    const QStringList pieces = rest.split(clause);
    // Accepts words with an optional length or precision and trailing words, such as "numeric(10,
    // 2)" or "timestamp(3) without time zone". "text[]" fails and marks the column foreign.
    static const QRegularExpression plainType(
        QStringLiteral("^[a-z][a-z0-9 ]*(\\(\\s*\\d+(\\s*,\\s*\\d+)?\\s*\\))?( [a-z ]+)?$"), NoCase);
    column.Type = pieces.value(0).trimmed().toLower();
    if (!plainType.match(column.Type).hasMatch())
        column.Foreign = true;
    // Each clause after the type is read; an explicit "null" changes nothing, and anything
    // unlisted marks the column foreign.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = pieces[i].trimmed();
        const QString lower = piece.toLower().simplified();
        if (lower == QLatin1String("not null")) {
            column.NotNull = true;
        } else if (lower == QLatin1String("null")) {
        } else if (lower == QLatin1String("primary key")) {
            // A key implies NOT NULL, matching what the server enforces.
            column.Key = true;
            column.NotNull = true;
        } else if (lower.startsWith(QLatin1String("default "))) {
            // Keeps the default's text lower-cased, without the keyword: "DEFAULT 0" gives "0".
            column.Default = piece.mid(8).trimmed().toLower();
        } else {
            column.Foreign = true;
        }
    }
    return true;
}

// Lower-cases the list, strips the given schema's and "public"'s qualifiers and all blanks, so
// "arc.f(A, b)" with schema arc becomes "f(a,b)".
QString NormalizedIndexColumns(QString columns, const QString &schema)
{
    columns = columns.toLower();
    columns.remove(schema.toLower() + QLatin1Char('.'));
    columns.remove(QStringLiteral("public."));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    columns.remove(blanks);
    return columns;
}

// One capture group matching a quoted or bare identifier. Each %1 in a pattern adds its own group,
// so capture numbers count the identifiers from left to right.
const QString Ident = QStringLiteral("(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)");

// Anchors a pattern to the whole statement; dot also crosses the line breaks kept between a
// statement's lines.
QRegularExpression Pattern(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              NoCase | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

// Everything PgScriptCheck keeps: what the delivered script declares, what the dump has shown so
// far, the messages, and the scanner's position across lines.
struct PgScriptCheck::State
{
    // Lower-cased; the dump's schema names are compared with it after Unquote.
    QString Schema;
    // Tables from the delivered script by lower-cased name, with Key cleared on every column.
    QMap<QString, Table> DeliveredTables;
    // Maps a delivered table to the name of its key column.
    QMap<QString, QString> DeliveredKeys;
    QMap<QString, PgIndex> DeliveredIndexes;
    QString DeliveredFunctionBody; // of the keyword index's function
    // Tables met in the dump; only names KnownTable accepted get here.
    QMap<QString, Table> FoundTables;
    QStringList Differences;

    // The statement gathered so far, possibly over several lines.
    QString Statement;
    // The quote character still open at the end of the last line, if any.
    QChar Quote;
    // The dollar tag, such as "$$", still open at the end of the last line.
    QString DollarTag;
    // True between a COPY statement and its "\." terminator line.
    bool InCopy = false;

    void Differ(const QString &text) { Differences << text; }

    void UnknownTable(const QString &name)
    {
        Differ(QStringLiteral("多出本系统不使用的数据表 %1").arg(name));
    }

    // Accepts a schema-qualified table only when the schema is the database's and the program
    // declares the table; otherwise it reports why and answers false.
    bool KnownTable(const QString &schema, const QString &name)
    {
        if (Unquote(schema) != Schema) {
            Differ(QStringLiteral("数据表 %1 不在数据库的模式 %2 中").arg(Unquote(name), Schema));
            return false;
        }
        if (!DeliveredTables.contains(Unquote(name))) {
            UnknownTable(Unquote(name));
            return false;
        }
        return true;
    }

    void Statement_(const QString &statement);
    void Unrecognised(const QString &statement);
};

// Reads the delivered PostgreSQL script; only unqualified, bare-named tables, indexes and the
// pzarc_keyword_chars function are recognized in it.
PgScriptCheck::PgScriptCheck(const QString &schema) : m_state(std::make_unique<State>())
{
    m_state->Schema = schema.toLower();
    static const QRegularExpression createTable(QStringLiteral("^create\\s+table\\s+(\\w+)\\s*\\((.*)\\)$"),
                                                NoCase | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createIndex(
        QStringLiteral("^create\\s+index\\s+(\\w+)\\s+on\\s+(\\w+)\\s*(?:using\\s+(\\w+)\\s*)?\\((.*)\\)$"),
        NoCase | QRegularExpression::DotMatchesEverythingOption);
    // The greedy start means the body captured is the text between the statement's last two "$$".
    static const QRegularExpression createFunction(
        QStringLiteral("^create\\s+or\\s+replace\\s+function\\s+pzarc_keyword_chars\\b.*\\$\\$(.*)\\$\\$$"),
        NoCase | QRegularExpression::DotMatchesEverythingOption);
    for (const QString &statement : Statements(Script(Engine::PostgreSQL))) {
        // This check is separate from the chain below; a matched function statement still goes
        // through the table and index patterns.
        if (const QRegularExpressionMatch function = createFunction.match(statement); function.hasMatch())
            m_state->DeliveredFunctionBody = function.captured(1);
        if (const QRegularExpressionMatch match = createTable.match(statement); match.hasMatch()) {
            Table table;
            table.Name = match.captured(1).toLower();
            for (const QString &item : SplitTopLevel(match.captured(2))) {
                Column column;
                if (ParseColumn(item, column)) {
                    if (column.Key)
                        m_state->DeliveredKeys.insert(table.Name, column.Name);
                    // The key's NOT NULL travels with it; on the server it is a constraint of
                    // its own.
                    column.Key = false;
                    table.Columns.append(column);
                }
            }
            m_state->DeliveredTables.insert(table.Name, table);
        } else if (const QRegularExpressionMatch index = createIndex.match(statement); index.hasMatch()) {
            // An index without USING is recorded as btree, since the dump always writes a method
            // and the dump's pattern requires one.
            PgIndex model{index.captured(1).toLower(), index.captured(2).toLower(),
                          index.captured(3).isEmpty() ? QStringLiteral("btree") : index.captured(3).toLower(),
                          NormalizedIndexColumns(index.captured(4), m_state->Schema)};
            m_state->DeliveredIndexes.insert(model.Name, model);
        }
    }
}

PgScriptCheck::~PgScriptCheck() = default;

// Handles each newline-terminated piece as a line. A piece without a final newline is still handed
// over as a complete line, so input cut in mid-line is read as two lines.
void PgScriptCheck::Text(const QByteArray &text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        Line(text.mid(start, end - start));
        start = end + 1;
    }
}

void PgScriptCheck::Line(const QByteArray &raw)
{
    State &s = *m_state;
    // COPY data is skipped unread until the terminator line; rows are not examined.
    if (s.InCopy) {
        if (raw == "\\.")
            s.InCopy = false;
        return;
    }
    const QString line = QString::fromUtf8(raw);
    // Only between statements are blank lines, "--" comment lines and backslash commands handled
    // whole.
    if (s.Statement.isEmpty() && s.Quote.isNull() && s.DollarTag.isEmpty()) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
            return;
        // The dump's guard against commands smuggled into a plain script.
        static const QRegularExpression guard(QStringLiteral("^\\\\(un)?restrict [A-Za-z0-9]+$"));
        // Every backslash command other than the restrict guard is reported.
        if (trimmed.startsWith(QLatin1Char('\\'))) {
            if (!guard.match(trimmed).hasMatch())
                s.Unrecognised(trimmed);
            return;
        }
    }
    // Finds where the statement ends: a ";" at the end of a line outside quoted text.
    QString kept;
    // Copies the line while tracking quotes and dollar tags, dropping a "--" comment that starts
    // outside them.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!s.DollarTag.isEmpty()) {
            // Inside dollar-quoted text only the same tag closes it; all else is copied as is.
            if (line.mid(i).startsWith(s.DollarTag)) {
                kept += s.DollarTag;
                i += s.DollarTag.size() - 1;
                s.DollarTag.clear();
            } else {
                kept += c;
            }
            continue;
        }
        if (!s.Quote.isNull()) {
            kept += c;
            if (c == s.Quote)
                s.Quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            s.Quote = c;
        } else if (c == QLatin1Char('$')) {
            // Matches "$$" or "$name$"; the tag is copied and skipped whole so its closing "$"
            // does not start another tag.
            static const QRegularExpression tag(QStringLiteral("^\\$[A-Za-z_]*\\$"));
            const QRegularExpressionMatch match = tag.match(line.mid(i));
            if (match.hasMatch()) {
                s.DollarTag = match.captured(0);
                kept += s.DollarTag;
                i += s.DollarTag.size() - 1;
                continue;
            }
        } else if (c == QLatin1Char('-') && i + 1 < line.size() && line[i + 1] == QLatin1Char('-')) {
            // The rest of the line is a comment and is dropped.
            break;
        }
        kept += c;
    }
    // The line break is kept, so patterns using \s+ still match statements the dump spreads over
    // lines, such as ALTER TABLE ONLY followed by ADD CONSTRAINT on the next line.
    s.Statement += kept + QLatin1Char('\n');
    // A statement ends only when nothing is open and the gathered text ends with ";", so a ";"
    // followed by more text on a line does not end it.
    if (s.Quote.isNull() && s.DollarTag.isEmpty() && s.Statement.trimmed().endsWith(QLatin1Char(';'))) {
        const QString statement = s.Statement.trimmed();
        s.Statement.clear();
        s.Statement_(statement);
    }
}

// Describes a statement no pattern accepted: a table change, a named object, or else the
// statement's first 80 characters.
void PgScriptCheck::State::Unrecognised(const QString &statement)
{
    static const QRegularExpression alterTable(
        QStringLiteral("^alter\\s+table\\s+(?:if\\s+exists\\s+)?(?:only\\s+)?(?:[^\\s.]+\\.)?([^\\s;]+)"),
        NoCase);
    // The table name comes after an optional schema qualifier, with quotes removed.
    if (const QRegularExpressionMatch match = alterTable.match(statement.simplified()); match.hasMatch()) {
        Differ(QStringLiteral("数据表 %1 有本系统不做的更改: %2")
                   .arg(Unquote(match.captured(1)), statement.simplified().left(80)));
        return;
    }
    static const QRegularExpression object(
        QStringLiteral(
            "^(?:create|drop|alter)\\s+(?:or\\s+replace\\s+)?(?:unique\\s+)?(?:materialized\\s+)?"
            "(?:constraint\\s+)?(event\\s+trigger|trigger|view|function|procedure|aggregate|rule|"
            "index|sequence|type|domain|extension|schema|policy|table|operator|server|"
            "publication|subscription|statistics|cast|language)\\s+(?:if\\s+(?:not\\s+)?exists\\s+)?"
            "([^\\s(;]+)"),
        NoCase);
    const QRegularExpressionMatch match = object.match(statement.simplified());
    if (match.hasMatch()) {
        // Kinds not in this table, such as operator or cast, appear under their own English name.
        static const QHash<QString, QString> kinds{
            {QStringLiteral("event trigger"), QStringLiteral("事件触发器")},
            {QStringLiteral("trigger"), QStringLiteral("触发器")},
            {QStringLiteral("view"), QStringLiteral("视图")},
            {QStringLiteral("function"), QStringLiteral("函数")},
            {QStringLiteral("procedure"), QStringLiteral("存储过程")},
            {QStringLiteral("aggregate"), QStringLiteral("聚合函数")},
            {QStringLiteral("rule"), QStringLiteral("规则")},
            {QStringLiteral("index"), QStringLiteral("索引")},
            {QStringLiteral("sequence"), QStringLiteral("序列")},
            {QStringLiteral("type"), QStringLiteral("类型")},
            {QStringLiteral("domain"), QStringLiteral("域")},
            {QStringLiteral("extension"), QStringLiteral("扩展")},
            {QStringLiteral("schema"), QStringLiteral("模式")},
            {QStringLiteral("policy"), QStringLiteral("行安全策略")},
            {QStringLiteral("table"), QStringLiteral("数据表")},
        };
        const QString kind = match.captured(1).toLower().simplified();
        QString name = match.captured(2);
        // Drops any schema qualifier from the object's name.
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
            name = name.mid(dot + 1);
        Differ(QStringLiteral("有本系统不创建的%1 %2").arg(kinds.value(kind, kind), Unquote(name)));
        return;
    }
    Differ(QStringLiteral("有本系统不执行的语句: %1").arg(statement.simplified().left(80)));
}

// Tries the accepted statement shapes in turn; the first match decides and returns, and anything
// unmatched goes to Unrecognised.
void PgScriptCheck::State::Statement_(const QString &statement)
{
    // Settings pass only with exactly these values; "SET lock_timeout = 5;" would be reported.
    static const QRegularExpression settings(
        Pattern(QStringLiteral("SET (statement_timeout|lock_timeout|idle_in_transaction_session_timeout|"
                               "transaction_timeout) = 0;|SET client_encoding = '[A-Za-z0-9_]+';|"
                               "SET standard_conforming_strings = on;|SET check_function_bodies = false;|"
                               "SET xmloption = content;|SET client_min_messages = warning;|"
                               "SET row_security = off;|SET default_tablespace = '';|"
                               "SET default_table_access_method = heap;|SET default_with_oids = false;|"
                               "SELECT pg_catalog.set_config\\('search_path', '', false\\);")));
    if (settings.match(statement).hasMatch())
        return;

    static const QRegularExpression extension(
        Pattern(QStringLiteral("(?:CREATE EXTENSION IF NOT EXISTS (pg_trgm|plpgsql) WITH SCHEMA %1;|"
                               "DROP EXTENSION IF EXISTS (pg_trgm|plpgsql);|"
                               "COMMENT ON EXTENSION (pg_trgm|plpgsql) IS '[^'\\\\]*';)")
                    .arg(Ident)));
    // Group 1 is the extension being created and group 2 its schema. Only pg_trgm must be in the
    // database's schema; plpgsql may be anywhere, and the drop and comment forms pass as they are.
    if (const QRegularExpressionMatch match = extension.match(statement); match.hasMatch()) {
        if (!match.captured(2).isEmpty() && Unquote(match.captured(2)) != Schema &&
            match.captured(1) == QLatin1String("pg_trgm"))
            Differ(QStringLiteral("扩展 pg_trgm 不在数据库的模式 %1 中").arg(Schema));
        return;
    }

    // The keyword index's function, as the program lays it down and nothing else.
    static const QRegularExpression createFunction(Pattern(
        QStringLiteral("CREATE FUNCTION %1\\.pzarc_keyword_chars\\(VARIADIC texts text\\[\\]\\) RETURNS "
                       "text\\[\\]\\s+LANGUAGE sql IMMUTABLE PARALLEL SAFE\\s+AS \\$\\$(.*)\\$\\$;")
            .arg(Ident)));
    if (const QRegularExpressionMatch match = createFunction.match(statement); match.hasMatch()) {
        // The body must equal the delivered body exactly, with case and spacing unchanged.
        if (Unquote(match.captured(1)) != Schema || match.captured(2) != DeliveredFunctionBody)
            Differ(QStringLiteral("函数 pzarc_keyword_chars 与本系统的不同"));
        return;
    }
    static const QRegularExpression dropFunction(Pattern(
        QStringLiteral("DROP FUNCTION IF EXISTS %1\\.pzarc_keyword_chars\\(VARIADIC texts text\\[\\]\\);")
            .arg(Ident)));
    if (dropFunction.match(statement).hasMatch())
        return;

    // Groups: schema, table name, then the declaration list.
    static const QRegularExpression createTable(
        Pattern(QStringLiteral("CREATE TABLE %1\\.%1 \\((.*)\\);").arg(Ident)));
    if (const QRegularExpressionMatch match = createTable.match(statement); match.hasMatch()) {
        if (!KnownTable(match.captured(1), match.captured(2)))
            return;
        Table table;
        table.Name = Unquote(match.captured(2));
        for (const QString &item : SplitTopLevel(match.captured(3))) {
            Column column;
            // Every table constraint inside the declaration is reported.
            if (ParseColumn(item, column))
                table.Columns.append(column);
            else
                Differ(QStringLiteral("数据表 %1 带有本系统不使用的约束").arg(table.Name));
        }
        // A table declared twice is reported, and the later declaration replaces the earlier one.
        if (FoundTables.contains(table.Name))
            Differ(QStringLiteral("数据表 %1 出现了两次").arg(table.Name));
        FoundTables.insert(table.Name, table);
        return;
    }

    static const QRegularExpression dropTable(
        Pattern(QStringLiteral("DROP TABLE IF EXISTS %1\\.%1;").arg(Ident)));
    if (const QRegularExpressionMatch match = dropTable.match(statement); match.hasMatch()) {
        KnownTable(match.captured(1), match.captured(2));
        return;
    }

    static const QRegularExpression copy(
        Pattern(QStringLiteral("COPY %1\\.%1 \\(([^()'\";]*)\\) FROM stdin;").arg(Ident)));
    if (const QRegularExpressionMatch match = copy.match(statement); match.hasMatch()) {
        // InCopy is set even for an unknown table, so its data lines are never read as statements.
        KnownTable(match.captured(1), match.captured(2));
        InCopy = true;
        return;
    }

    // Groups: schema, table, constraint name, column. For table t with delivered key id, only
    // t_pkey on (id) passes.
    static const QRegularExpression key(Pattern(
        QStringLiteral("ALTER TABLE ONLY %1\\.%1\\s+ADD CONSTRAINT %1 PRIMARY KEY \\(%1\\);").arg(Ident)));
    static const QRegularExpression dropKey(Pattern(
        QStringLiteral("ALTER TABLE IF EXISTS ONLY %1\\.%1 DROP CONSTRAINT IF EXISTS %1;").arg(Ident)));
    const QRegularExpressionMatch keyMatch = key.match(statement);
    const QRegularExpressionMatch dropKeyMatch = dropKey.match(statement);
    if (keyMatch.hasMatch() || dropKeyMatch.hasMatch()) {
        const QRegularExpressionMatch &match = keyMatch.hasMatch() ? keyMatch : dropKeyMatch;
        if (!KnownTable(match.captured(1), match.captured(2)))
            return;
        const QString table = Unquote(match.captured(2));
        const QString name = Unquote(match.captured(3));
        // The drop form names no column, so the delivered one is taken and only the constraint
        // name is checked.
        const QString column = keyMatch.hasMatch() ? Unquote(match.captured(4)) : DeliveredKeys.value(table);
        if (!DeliveredKeys.contains(table) || name != table + QStringLiteral("_pkey") ||
            column != DeliveredKeys.value(table))
            Differ(QStringLiteral("数据表 %1 带有本系统不使用的约束 %2").arg(table, name));
        return;
    }

    static const QRegularExpression createIndex(
        Pattern(QStringLiteral("CREATE INDEX %1 ON %1\\.%1 USING (\\w+) \\(([^;'\"]*)\\);").arg(Ident)));
    // Groups: index name, schema, table, method, columns. An unknown index is reported before its
    // table is checked.
    if (const QRegularExpressionMatch match = createIndex.match(statement); match.hasMatch()) {
        const QString name = Unquote(match.captured(1));
        const auto delivered = DeliveredIndexes.constFind(name);
        if (delivered == DeliveredIndexes.constEnd()) {
            Differ(QStringLiteral("有本系统不创建的索引 %1").arg(name));
            return;
        }
        if (!KnownTable(match.captured(2), match.captured(3)))
            return;
        // Table, method and columns must all equal the delivered declaration after normalizing.
        if (Unquote(match.captured(3)) != delivered->Table ||
            match.captured(4).toLower() != delivered->Method ||
            NormalizedIndexColumns(match.captured(5), Schema) != delivered->Columns)
            Differ(QStringLiteral("索引 %1 与本系统的不同").arg(name));
        return;
    }
    static const QRegularExpression dropIndex(
        Pattern(QStringLiteral("DROP INDEX IF EXISTS %1\\.%1;").arg(Ident)));
    if (const QRegularExpressionMatch match = dropIndex.match(statement); match.hasMatch()) {
        // Dropping an index is only reported when the program does not make it.
        if (!DeliveredIndexes.contains(Unquote(match.captured(2))))
            Differ(QStringLiteral("有本系统不创建的索引 %1").arg(Unquote(match.captured(2))));
        return;
    }
    Unrecognised(statement);
}

// Ends the check and returns every difference; it is meant to follow the last Text call.
QStringList PgScriptCheck::Finish()
{
    State &s = *m_state;
    // Text left over or an unterminated COPY means the dump was cut short.
    if (s.InCopy || !s.Statement.trimmed().isEmpty())
        s.Differ(QStringLiteral("备份内容不完整,最后一条语句没有结束"));
    for (const QString &table : OwnTableNames()) {
        const QString name = table.toLower();
        const auto found = s.FoundTables.constFind(name);
        if (found == s.FoundTables.constEnd())
            s.Differ(QStringLiteral("缺少数据表 %1").arg(name));
    }
    // FoundTables holds only tables KnownTable accepted, so each one has a delivered table to
    // compare with.
    for (auto it = s.FoundTables.constBegin(); it != s.FoundTables.constEnd(); ++it)
        CompareColumns(s.DeliveredTables.value(it.key()), it.value(), s.Differences);
    s.Differences.removeDuplicates();
    return s.Differences;
}

} // namespace Schema
