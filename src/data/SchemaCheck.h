#pragma once
// The shape of a register compared with the delivered database of its engine: every table the
// program reads with every column it reads (of a compatible kind), and nothing the program
// does not create itself (triggers, views, functions, rules, constraints, other tables). A
// register that differs is never restored over the live one, and the check of the open
// register names the same differences.
//
// The keyword index is the one part that a connection lays down by itself when it is missing
// (see TDatabase::PrepareKeywordIndex), so a register without it, or with it half made, is
// still of the right shape; with it, it must be exactly as the program makes it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QSqlDatabase;

namespace Schema {

// The kind of value a declared column type holds, as the program's lists read it: "integer",
// "text" (a short text), "memo", "datetime", "float", "boolean", "binary"; empty for a type
// the program never declares.
QString TypeFamily(const QString &declaredType);

// What differs between an open SQLite database and the delivered SQLite schema, one Chinese
// sentence each; empty when the database has the register's shape.
QStringList SqliteDifferences(const QSqlDatabase &db);
// The keyword index's own integrity check (FTS5 'integrity-check') on an open SQLite
// database; empty when it passes or the database has no index. Writes nothing.
QStringList SqliteKeywordIndexProblems(const QSqlDatabase &db);

// Reads the SQL text that pg_restore (with --clean --if-exists --no-owner --no-privileges) or
// pg_dump (plain) prints of a register, one line at a time, and collects what differs from
// the delivered PostgreSQL schema. Every statement must be one the program's own register
// gives; the rows of COPY blocks are data and are not looked at.
class PgScriptCheck
{
public:
    // `schema`: the schema the register's tables live in (the connection's current schema).
    explicit PgScriptCheck(const QString &schema = QStringLiteral("public"));
    ~PgScriptCheck();
    PgScriptCheck(const PgScriptCheck &) = delete;
    PgScriptCheck &operator=(const PgScriptCheck &) = delete;

    // One line of the text, without its line break.
    void Line(const QByteArray &line);
    // Feeds every line of a whole text.
    void Text(const QByteArray &text);
    // The differences found once the whole text was read, empty when there are none.
    QStringList Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Schema
