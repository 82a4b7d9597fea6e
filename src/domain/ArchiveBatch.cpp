// A batch of new archives, written many rows to a statement with the keyword index filled
// once for the batch.

#include "Archive.h"
#include "ArchiveChecks.h"
#include "ArchiveGateway.h"

#include "EngineErrors.h"
#include "FixityStore.h"
#include "KeyLock.h"
#include "OperationLog.h"
#include "Schema.h"
#include "SqliteStatement.h"
#include "StatementText.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>
#include <vector>

using namespace StatementText;

// ---- a batch of new archives ----

struct ArchiveBatch::State
{
    // The queued rows' values one after the other, each row in the order of BatchColumns.
    std::vector<QVariant> values;
    std::vector<int> tags;
    // The statement of a whole portion, prepared once; a last shorter portion gets its own.
    // On SQLite it runs on the engine's own interface.
    std::optional<QSqlQuery> full;
    std::unique_ptr<SqliteStatement> fullLite;
};

namespace {

const QString BatchColumns = QStringLiteral(
    "CataId, Code, Name, Arcdept, Arcman, Arcdate, Security, Copys, Layplace, Filepath, Filebyte, "
    "Notes, Retention, Id");
constexpr int BatchColumnCount = 14;

// Runs a statement unprepared by the program's own statement path: savepoints (which a server
// does not prepare) and the keyword index's statements with their positional values.
void Direct(TDatabase &db, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(db.Connection());
    bool done = values.isEmpty() ? query.exec(statement) : query.prepare(statement);
    if (!values.isEmpty()) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = done && query.exec();
    }
    if (!done)
        throw EDatabaseError(EngineErrors::FailureText(query.lastError()));
}

// Rows to a statement, well inside either engine's limit on the parameters of one statement.
int RowsPerStatement(SqlEngine engine)
{
    return engine == SqlEngine::PostgreSQL ? 500 : 50;
}

} // namespace

ArchiveBatch::ArchiveBatch(TDatabase &db) : m_db(db), m_state(std::make_unique<State>())
{
    if (!m_db.InTransaction())
        throw EDatabaseError(QStringLiteral("成批保存档案需要在事务中进行."));
    KeyLock::Locked(m_db, KeyLock::Table::Archives, [this] {
        m_nextId = NextKey(m_db, QStringLiteral("select max(Id) from archives"));
        return true;
    });
    m_firstId = m_nextId;
    // The triggers of the file's keyword index keep the rows up to the mark; the batch's rows
    // lie beyond it until Finish enters them all at once.
    m_indexAfter = m_db.Engine() == SqlEngine::SQLite && m_db.KeywordIndexReady();
    if (m_indexAfter)
        Direct(m_db, Schema::KeywordIndexFill()[1], {qint64(m_firstId) - 1});
}

ArchiveBatch::~ArchiveBatch() = default;

SaveResult ArchiveBatch::Add(RArchive &archive, int tag)
{
    ArchiveChecks::Texts(archive);
    SaveResult result;
    if (!archive.CataId.isNull() && archive.CataId.isValid()) {
        const int cataId = archive.CataId.toInt();
        if (!m_categories.contains(cataId)) {
            if (!ArchiveChecks::CategoryExists(m_db, archive.CataId)) {
                result.kind = SaveResult::NoCategory;
                return result;
            }
            m_categories.insert(cataId);
        }
    }
    archive.Id = m_nextId++;
    const auto value = [this](const QVariant &v) { return m_db.EngineValue(v); };
    for (const QVariant &v :
         {value(archive.CataId), value(Text(archive.Code)), value(Text(archive.Name)),
          value(Text(archive.Arcdept)), value(Text(archive.Arcman)), value(archive.Arcdate),
          value(Text(archive.Security)), QVariant(archive.Copys), value(Text(archive.Layplace)),
          value(Text(archive.Filepath)), value(archive.Filebyte), value(Text(archive.Notes)),
          value(Text(archive.Retention)), QVariant(archive.Id)})
        m_state->values.push_back(v);
    m_state->tags.push_back(tag);
    if (int(m_state->tags.size()) >= RowsPerStatement(m_db.Engine()))
        Flush();
    result.kind = SaveResult::Saved;
    return result;
}

void ArchiveBatch::AddDigests(int archiveId, const QString &filepath, const DocReading &reading)
{
    if (reading.status != DocReading::Read)
        return;
    FixityStore(m_db).Record(archiveId, filepath, reading);
}

void ArchiveBatch::Flush()
{
    if (m_state->tags.empty())
        return;
    const int portion = RowsPerStatement(m_db.Engine());
    const auto statement = [](int count) {
        const QString marks = QStringLiteral("(") +
                              QStringList(BatchColumnCount, QStringLiteral("?")).join(',') + QLatin1Char(')');
        return QStringLiteral("insert into archives(%1) values %2")
            .arg(BatchColumns, QStringList(count, marks).join(QLatin1Char(',')));
    };
    const auto insertLite = [&](const QVariant *values, int count) {
        std::unique_ptr<SqliteStatement> single;
        SqliteStatement *run = nullptr;
        if (count == portion) {
            if (!m_state->fullLite)
                m_state->fullLite = SqliteStatement::Prepare(m_db.Connection(), statement(count));
            run = m_state->fullLite.get();
        } else {
            single = SqliteStatement::Prepare(m_db.Connection(), statement(count));
            run = single.get();
        }
        return run->Run(values, qsizetype(count) * BatchColumnCount);
    };
    const auto insert = [&](const QVariant *values, int count) {
        if (m_db.Engine() == SqlEngine::SQLite && SqliteHandle(m_db.Connection()))
            return insertLite(values, count);
        QSqlQuery single(m_db.Connection());
        QSqlQuery *query = &single;
        if (count == portion) {
            if (!m_state->full) {
                m_state->full.emplace(m_db.Connection());
                if (!m_state->full->prepare(statement(count))) {
                    const QSqlError error = m_state->full->lastError();
                    m_state->full.reset();
                    return error;
                }
            }
            query = &*m_state->full;
        } else if (!single.prepare(statement(count))) {
            return single.lastError();
        }
        for (int i = 0; i < count * BatchColumnCount; ++i)
            query->bindValue(i, values[i]);
        if (!query->exec())
            return query->lastError();
        return QSqlError();
    };
    std::vector<QVariant> values;
    std::vector<int> tags;
    values.swap(m_state->values);
    tags.swap(m_state->tags);
    const int count = int(tags.size());
    // A refused statement leaves no trace of itself on SQLite; a server's transaction is
    // broken by it unless a savepoint takes the statement back.
    const bool several = count > 1 && m_db.Engine() != SqlEngine::SQLite;
    if (several)
        Direct(m_db, QStringLiteral("savepoint archive_batch"));
    QSqlError error = insert(values.data(), count);
    if (!error.isValid()) {
        if (several)
            Direct(m_db, QStringLiteral("release savepoint archive_batch"));
        return;
    }
    // Which row the database refused: the statement is undone and its rows go one by one
    // up to that row.
    int refused = 0;
    if (count > 1) {
        if (several)
            Direct(m_db, QStringLiteral("rollback to savepoint archive_batch"));
        for (refused = 0; refused < count; ++refused)
            if ((error = insert(&values[size_t(refused) * BatchColumnCount], 1)).isValid())
                break;
    }
    throw ERowRefused(tags[size_t(std::min(refused, count - 1))], EngineErrors::FailureText(error));
}

void ArchiveBatch::Finish(const QString &source)
{
    Flush();
    if (m_indexAfter) {
        const QStringList fill = Schema::KeywordIndexFill();
        const qint64 all = std::numeric_limits<qint64>::max();
        Direct(m_db, fill[0], {qint64(m_firstId) - 1, all});
        Direct(m_db, fill[1], {all});
        m_indexAfter = false;
    }
    const int count = m_nextId - m_firstId;
    if (count == 0)
        return;
    // The batch's keys run without a gap from the first to the last.
    const QString keys =
        count == 1 ? QString::number(m_firstId) : QStringLiteral("%1-%2").arg(m_firstId).arg(m_nextId - 1);
    OperationLog::Write(
        m_db,
        {OperationLog::Imported,
         QStringLiteral("archives"),
         keys,
         {},
         {},
         {},
         {{QStringLiteral("File"), source}, {QStringLiteral("Count"), count}, {QStringLiteral("Id"), keys}}});
}
