// Archives: the search statement builder, the fresh read with the open-lending count, and
// the writes.

#include "Archive.h"
#include "ArchiveGateway.h"

#include "FixityStore.h"
#include "KeyLock.h"
#include "OperationLog.h"
#include "Retention.h"
#include "Schema.h"
#include "SqliteStatement.h"
#include "StatementText.h"

#include "EngineErrors.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QRegularExpression>

#include <limits>
#include <optional>
#include <tuple>
#include <vector>

using namespace StatementText;

namespace {

const QString ArchiveSelect = QStringLiteral(
    "select a.*, t.Name as CataName  from (archives a left join catas t on a.CataId=t.Id)  %s order by a.Id");

QVariant VariantOf(const TField *field, FieldKind kind)
{
    return CoerceToKind(field->Value(), kind, 0, field->FieldName());
}

} // namespace

bool SameStoredValue(const QVariant &a, const QVariant &b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return aNull == bNull;
    const auto isDate = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
    };
    if (isDate(a) || isDate(b)) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x.date() == y.date() && x.time().hour() == y.time().hour() &&
               x.time().minute() == y.time().minute() && x.time().second() == y.time().second();
    }
    bool aNumber = false;
    bool bNumber = false;
    const qint64 x = a.toLongLong(&aNumber);
    const qint64 y = b.toLongLong(&bNumber);
    if (aNumber && bNumber && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return x == y;
    return a.toString() == b.toString();
}

QString ArchiveFilename(const QString &filepath)
{
    qsizetype cut = -1;
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = qMax(cut, filepath.lastIndexOf(separator));
    return filepath.mid(cut + 1);
}

// ---- TArchiveSet ----

TArchiveSet::TArchiveSet(QObject *owner) : TQuerySet(owner)
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
    m_cataId = AddField(FieldKind::Integer, QStringLiteral("CataId"), -1, false, QString());
    m_cataName =
        AddField(FieldKind::WideString, QStringLiteral("CataName"), 50, true, QStringLiteral("分类"));
    m_code = AddField(FieldKind::String, QStringLiteral("Code"), 30, true, QStringLiteral("档案编号"));
    m_name = AddField(FieldKind::WideString, QStringLiteral("Name"), 50, true, QStringLiteral("档案名称"));
    m_arcdept =
        AddField(FieldKind::WideString, QStringLiteral("Arcdept"), 50, true, QStringLiteral("归档部门"));
    m_arcman = AddField(FieldKind::WideString, QStringLiteral("Arcman"), 50, true, QStringLiteral("归档人"));
    m_arcdate =
        AddField(FieldKind::DateTime, QStringLiteral("Arcdate"), -1, true, QStringLiteral("归档日期"));
    m_security =
        AddField(FieldKind::String, QStringLiteral("Security"), 10, true, QStringLiteral("保密级别"));
    m_copys = AddField(FieldKind::Integer, QStringLiteral("Copys"), -1, true, QStringLiteral("档案份数"));
    m_layplace =
        AddField(FieldKind::WideString, QStringLiteral("Layplace"), 50, true, QStringLiteral("存放地点"));
    m_filepath = AddField(FieldKind::WideString, QStringLiteral("Filepath"), 250, false, QString());

    const int filepathIndex = m_filepath->Index();
    TField *filename = m_dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("Filename"), [filepathIndex](const TDataSet &dataSet, int row) {
            return QVariant(ArchiveFilename(dataSet.PhysicalValue(row, filepathIndex).toString()));
        });
    filename->SetDisplayLabel(QStringLiteral("电子文档"));
    filename->SetDisplayWidth(75);
    filename->SetSize(0);
    // The list shows the document's name; exports write its whole path.
    filename->SetExportSource(filepathIndex);

    m_filebyte =
        AddField(FieldKind::LargeInt, QStringLiteral("Filebyte"), -1, false, QStringLiteral("文档字节"));
    m_notes = AddField(FieldKind::Memo, QStringLiteral("Notes"), -1, true, QStringLiteral("备注"));
    m_retention = AddField(FieldKind::String, QStringLiteral("Retention"), 10, false, QString());
    const int retentionIndex = m_retention->Index();
    TField *retentionText = m_dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("RetentionText"),
        [retentionIndex](const TDataSet &dataSet, int row) {
            return QVariant(Retention::Text(dataSet.PhysicalValue(row, retentionIndex).toString()));
        });
    retentionText->SetDisplayLabel(QStringLiteral("保管期限"));
    retentionText->SetDisplayWidth(75);
    retentionText->SetSize(0);

    const int idIndex = m_id->Index();
    m_docExcerpt =
        m_dataSet->AddCalcField(FieldKind::WideString, QStringLiteral("DocExcerpt"),
                                [this, idIndex](const TDataSet &dataSet, int row) {
                                    const auto found =
                                        m_excerpts.constFind(dataSet.PhysicalValue(row, idIndex).toInt());
                                    return found == m_excerpts.constEnd() ? QVariant() : QVariant(*found);
                                });
    m_docExcerpt->SetDisplayLabel(QStringLiteral("文档摘录"));
    m_docExcerpt->SetDisplayWidth(75);
    m_docExcerpt->SetSize(0);
    m_docExcerpt->SetVisible(false);
}

QString ArchiveGateway::WhereText(const RArchiveWhere &where, const SqlDialect &dialect)
{
    QString text;
    auto add = [&text](QStringView pattern, QStringList values) {
        values.prepend(text);
        text = Format(pattern, values);
    };

    if (!where.Id.isNull())
        add(u"%s and a.Id=%d", {QString::number(where.Id.toInt())});

    const QString &cataCode = where.CataCode;
    if (cataCode == CataCodeNulled)
        add(u"%s and a.CataId is null", {});
    else if (!cataCode.isEmpty() && cataCode != CataCodeAll)
        add(u"%s and t.Code like '%s%%'", {dialect.LikeText(cataCode)});

    if (const QString &v = where.Code; !v.isEmpty())
        add(u"%s and a.Code like '%%%s%%'", {dialect.LikeText(v)});
    if (const QString &v = where.Name; !v.isEmpty())
        add(u"%s and a.Name like '%%%s%%'", {dialect.LikeText(v)});
    if (const QString &v = where.Arcdept; !v.isEmpty())
        add(u"%s and a.Arcdept like '%s%%'", {dialect.LikeText(v)});
    if (const QString &v = where.Arcman; !v.isEmpty())
        add(u"%s and a.Arcman='%s'", {Quoted(v)});
    if (!where.Arcdate1.isNull())
        add(u"%s and a.Arcdate>=%s", {dialect.DateLiteral(where.Arcdate1.toDateTime().date())});
    if (!where.Arcdate2.isNull())
        add(u"%s and a.Arcdate<=%s", {dialect.DateLiteral(where.Arcdate2.toDateTime().date())});
    if (const QString &v = where.Security; !v.isEmpty())
        add(u"%s and a.Security='%s'", {Quoted(v)});
    // Storage place before document path, whatever order the fields were declared in.
    if (const QString &v = where.Layplace; !v.isEmpty())
        add(u"%s and a.Layplace like '%%%s%%'", {dialect.LikeText(v)});
    if (const QString &v = where.Filepath; !v.isEmpty())
        add(u"%s and a.Filepath like '%%%s%%'", {dialect.LikeText(v)});
    if (const QString &v = where.Retention; !v.isEmpty())
        add(u"%s and a.Retention='%s'", {Quoted(v)});
    if (const QString &v = where.Keyword; !v.isEmpty()) {
        const QString like = dialect.LikeText(v);
        const QString equal = Quoted(v);
        add(u"%s and (a.Code like '%%%s%%' or a.Name like '%%%s%%'  or a.Arcdept like '%%%s%%' or "
            u"a.Arcman='%s'  "
            u"or a.Security='%s' or a.Layplace like '%%%s%%'  or a.Filepath like '%%%s%%')",
            {like, like, like, equal, equal, like, like});
        // The document's text belongs to the path it was read from.
        if (where.WithDocuments)
            text.insert(text.size() - 1, Format(u" or exists (select 1 from doctext d where d.ArcId=a.Id and "
                                                u"d.Filepath=a.Filepath and d.Body like '%%%s%%')",
                                                {like}));
    }
    return WhereFromClauses(text);
}

QString ArchiveGateway::ListWhereText(const RArchiveWhere &where, const SqlDialect &dialect)
{
    const QString text = WhereText(where, dialect);
    if (where.WithDestroyed)
        return text;
    return text.isEmpty() ? QStringLiteral(" where a.DestroyId is null")
                          : text + QStringLiteral(" and a.DestroyId is null");
}

namespace {

// Characters without letter case beyond ASCII that every server locale leaves so: the CJK
// ideographs, kana, Hangul and their punctuation.
bool CaselessWide(uint c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// PostgreSQL: the caseless characters beyond ASCII of the keyword as an array literal's text.
QString ServerCharacters(const QString &keyword, const QStringList &common)
{
    QStringList characters;
    for (const uint c : keyword.toUcs4()) {
        const char32_t point = c;
        const QString character = QString::fromUcs4(&point, 1);
        if (CaselessWide(c) && !characters.contains(character) && !common.contains(character))
            characters << character;
    }
    return characters.join(QLatin1Char(','));
}

// PostgreSQL: every such character of the keyword stands in one of the searched columns. A
// keyword with a word of three ASCII letters or digits is narrowed by the trigram index
// already, far more sharply than by its characters, which would only lead the server away from
// that index.
QString ServerKeywordNarrowing(const QString &keyword, const QStringList &common)
{
    static const QRegularExpression asciiWord(QStringLiteral("[A-Za-z0-9]{3}"));
    if (asciiWord.match(keyword).hasMatch())
        return {};
    const QString characters = ServerCharacters(keyword, common);
    if (characters.isEmpty())
        return {};
    return QStringLiteral(
               " and pzarc_keyword_chars(a.Code, a.Name, a.Arcdept, a.Arcman, a.Security, a.Layplace, "
               "a.Filepath) @> string_to_array('%1', ',')")
        .arg(characters);
}

// SQLite: the full-text query of the keyword's tokens, quoted for a statement; empty when it
// has none.
QString FtsQuery(const QString &keyword)
{
    // Every row the keyword's conditions take holds, in one of the indexed columns, each run
    // of the keyword between its wildcards, and so every token of each run (see
    // KeywordTokenizer.h): the index gives the rows holding them all.
    QStringList tokens;
    for (const QString &run :
         QString(keyword).remove(QChar(0)).split(QRegularExpression(QStringLiteral("[%_]")))) {
        const QList<uint> points = run.toUcs4();
        const auto add = [&](qsizetype at, qsizetype length) {
            // Letter case is the tokenizer's to fold, as it does in the rows.
            const QString token =
                QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + at), length);
            if (!tokens.contains(token))
                tokens << token;
        };
        for (qsizetype i = 0; i < points.size();) {
            if (points[i] <= 0x7F) {
                if (i + 2 < points.size())
                    add(i, 3);
                ++i;
                continue;
            }
            // Characters beyond ASCII side by side are read in pairs, each pair a token of its
            // own (the last pair overlapping the one before when their number is odd); one alone
            // is its own token.
            qsizetype end = i;
            while (end < points.size() && points[end] > 0x7F)
                ++end;
            // One alone is the start of the tokens holding it (a pair from it, or itself at
            // the end of a run): asked for as a prefix.
            if (end - i == 1)
                add(i, 1);
            for (qsizetype at = i; at + 1 < end; at += 2)
                add(at, 2);
            if (end - i > 1 && (end - i) % 2 == 1)
                add(end - 2, 2);
            i = end;
        }
    }
    if (tokens.isEmpty())
        return {};
    QStringList terms;
    for (QString token : tokens) {
        const bool single = token.size() == 1 || (token.size() == 2 && token[0].isHighSurrogate());
        const bool wide = token.front().unicode() > 0x7F;
        terms << QLatin1Char('"') + token.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                     QLatin1Char('"') + (single && wide ? QStringLiteral("*") : QString());
    }
    return Quoted(terms.join(QStringLiteral(" AND ")));
}

} // namespace

QString ArchiveGateway::KeywordNarrowing(const QString &keyword, SqlEngine engine, const QStringList &common)
{
    if (engine == SqlEngine::PostgreSQL)
        return ServerKeywordNarrowing(keyword, common);
    if (engine != SqlEngine::SQLite)
        return {};
    const QString query = FtsQuery(keyword);
    if (query.isEmpty())
        return {};
    return QStringLiteral(" and a.Id in (select rowid from archives_fts where archives_fts match '%1')")
        .arg(query);
}

QString ArchiveGateway::DocumentNarrowing(const QString &keyword, SqlEngine engine, const QStringList &common)
{
    if (engine == SqlEngine::PostgreSQL) {
        const QString characters = ServerCharacters(keyword, common);
        if (characters.isEmpty())
            return {};
        return QStringLiteral("a.Id in (select ArcId from doctext where pzarc_keyword_chars(Body) @> "
                              "string_to_array('%1', ','))")
            .arg(characters);
    }
    if (engine != SqlEngine::SQLite)
        return {};
    const QString query = FtsQuery(keyword);
    if (query.isEmpty())
        return {};
    return QStringLiteral("a.Id in (select rowid from doctext_fts where doctext_fts match '%1')").arg(query);
}

QString ArchiveGateway::ExcerptText(const QString &keyword) const
{
    // Twenty characters before the keyword's first occurrence and forty from it, on one line.
    const QString lower = Quoted(keyword.toLower());
    QString start;
    QString passage;
    switch (m_db.Engine()) {
    case SqlEngine::SQLite:
        start = QStringLiteral("instr(lower(d.Body), '%1')").arg(lower);
        passage = QStringLiteral("replace(replace(substr(d.Body, max(1, %1 - 20), %2 + 60), char(13), ' '), "
                                 "char(10), ' ')")
                      .arg(start)
                      .arg(keyword.size());
        break;
    case SqlEngine::PostgreSQL:
        start = QStringLiteral("strpos(lower(d.Body), '%1')").arg(lower);
        passage = QStringLiteral(
                      "translate(substr(d.Body, greatest(1, %1 - 20), %2 + 60), chr(13) || chr(10), '  ')")
                      .arg(start)
                      .arg(keyword.size());
        break;
    case SqlEngine::SqlServer:
        start = QStringLiteral("charindex(N'%1', lower(d.Body))").arg(lower);
        passage = QStringLiteral("substring(d.Body, case when %1 > 20 then %1 - 20 else 1 end, %2 + 60)")
                      .arg(start)
                      .arg(keyword.size());
        break;
    }
    QString narrowing = DocumentNarrowing(keyword, m_db.Engine(), m_db.CommonKeywordCharacters());
    if (!m_db.KeywordIndexReady())
        narrowing.clear();
    narrowing.replace(QStringLiteral("a.Id in"), QStringLiteral("d.ArcId in"));
    return QStringLiteral("select d.ArcId, %1 as Excerpt from doctext d join archives a on a.Id=d.ArcId and "
                          "a.Filepath=d.Filepath where %2 > 0%3")
        .arg(passage, start, narrowing.isEmpty() ? QString() : QStringLiteral(" and ") + narrowing);
}

QString ArchiveGateway::SelectText(const RArchiveWhere &where) const
{
    QString text = ListWhereText(where, m_db.Dialect());
    if (m_db.KeywordIndexReady()) {
        const QString archives =
            KeywordNarrowing(where.Keyword, m_db.Engine(), m_db.CommonKeywordCharacters());
        if (!where.WithDocuments || where.Keyword.isEmpty()) {
            text += archives;
        } else {
            // An archive is found by its columns or by its document: the rows either index gives.
            const QString documents =
                DocumentNarrowing(where.Keyword, m_db.Engine(), m_db.CommonKeywordCharacters());
            if (!archives.isEmpty() && !documents.isEmpty())
                text += QStringLiteral(" and (%1 or %2)").arg(archives.mid(5), documents);
        }
    }
    return Format(ArchiveSelect, {text});
}

qint64 ArchiveGateway::ExpectedRows(const RArchiveWhere &where) const
{
    // The whole register has about as many rows as its highest Id; a search, fewer.
    if (!WhereText(where, m_db.Dialect()).isEmpty())
        return 0;
    return NextKey(m_db, QStringLiteral("select max(Id) from archives")) - 1;
}

void TArchiveSet::Query()
{
    Database->EnsureOpen();
    const ArchiveGateway archives(*Database);
    const QString statement = archives.SelectText(m_where);
    // The passages of the documents that hold the keyword, shown beside the archives found.
    m_excerpts.clear();
    const bool withDocuments = m_where.WithDocuments && !m_where.Keyword.isEmpty();
    if (withDocuments) {
        TDataSet passages;
        Database->OpenQuery(archives.ExcerptText(m_where.Keyword), {}, passages, true);
        for (int row = 0; row < passages.RecordCount(); ++row)
            m_excerpts.insert(passages.ValueAt(row, 0).toInt(), passages.ValueAt(row, 1).toString());
    }
    m_docExcerpt->SetVisible(withDocuments);
    if (!m_inPortions) {
        Open(statement);
        return;
    }
    OpenInPortions(statement, archives.ExpectedRows(m_where));
}

RArchive TArchiveSet::AsData() const
{
    const int id = m_dataSet->Active() && !m_dataSet->IsEmpty() ? m_id->AsInteger() : 0;
    RArchive archive;
    ArchiveGateway(*Database).LoadArchive(id, archive);
    return archive;
}

void TArchiveSet::SetAsData(const RArchive &archive)
{
    m_id->SetValue(archive.Id);
    m_cataId->SetValue(archive.CataId);
    m_cataName->SetValue(archive.CataName);
    m_code->SetValue(archive.Code);
    m_name->SetValue(archive.Name);
    m_arcdept->SetValue(archive.Arcdept);
    m_arcman->SetValue(archive.Arcman);
    m_arcdate->SetValue(archive.Arcdate);
    m_copys->SetValue(archive.Copys);
    m_security->SetValue(archive.Security);
    m_layplace->SetValue(archive.Layplace);
    m_filepath->SetValue(archive.Filepath);
    m_filebyte->SetValue(archive.Filebyte);
    m_notes->SetValue(archive.Notes);
    m_retention->SetValue(archive.Retention);
}

void ArchiveGateway::LoadArchive(int id, RArchive &archive) const
{
    QString statement =
        QStringLiteral("select a.*, t.Name as CataName,  (select count(0) from lends where ArcId=a.Id and "
                       "(ReturnDate is null)) as "
                       "Lends  from (archives a left join catas t on a.CataId=t.Id)  where a.Id=%Id");
    statement.replace(statement.indexOf(QLatin1String("%Id")), 3, QString::number(id));
    TDataSet row;
    if (ReadRows(m_db, statement, {}, row) != 1)
        return;
    row.First();
    auto field = [&row](const char *name) { return row.FieldByName(QLatin1String(name)); };
    archive.Id = field("Id")->AsInteger();
    archive.CataId = VariantOf(field("CataId"), FieldKind::Integer);
    archive.CataName = field("CataName")->AsString();
    archive.Code = field("Code")->AsString();
    archive.Name = field("Name")->AsString();
    archive.Arcdept = field("Arcdept")->AsString();
    archive.Arcman = field("Arcman")->AsString();
    archive.Arcdate = VariantOf(field("Arcdate"), FieldKind::DateTime);
    archive.Security = field("Security")->AsString();
    archive.Copys = field("Copys")->AsInteger();
    archive.Lends = field("Lends")->AsInteger();
    archive.Layplace = field("Layplace")->AsString();
    archive.Filepath = field("Filepath")->AsString();
    archive.Filebyte = VariantOf(field("Filebyte"), FieldKind::LargeInt);
    archive.Notes = field("Notes")->AsString();
    archive.Retention = field("Retention")->AsString();
    archive.DestroyId = VariantOf(field("DestroyId"), FieldKind::Integer);
}

RowState ArchiveGateway::StoredState(const RArchive &read) const
{
    RArchive stored;
    LoadArchive(read.Id, stored);
    if (stored.Id != read.Id || read.Id <= 0)
        return RowState::Gone;
    const bool same = SameStoredValue(stored.CataId, read.CataId) && stored.Code == read.Code &&
                      stored.Name == read.Name && stored.Arcdept == read.Arcdept &&
                      stored.Arcman == read.Arcman && SameStoredValue(stored.Arcdate, read.Arcdate) &&
                      stored.Security == read.Security && stored.Copys == read.Copys &&
                      stored.Layplace == read.Layplace && stored.Filepath == read.Filepath &&
                      SameStoredValue(stored.Filebyte, read.Filebyte) && stored.Notes == read.Notes &&
                      stored.Retention == read.Retention;
    return same ? RowState::Unchanged : RowState::Changed;
}

namespace {

void CheckArchiveTexts(const RArchive &archive)
{
    struct Limited
    {
        QString RArchive::*text;
        QString caption;
        int limit;
    };
    // Looked up once: an import checks every row.
    static const std::vector<Limited> limited = [] {
        const std::tuple<QString RArchive::*, const char *, QString> columns[] = {
            {&RArchive::Code, "Code", QStringLiteral("档案编号")},
            {&RArchive::Name, "Name", QStringLiteral("档案名称")},
            {&RArchive::Arcdept, "Arcdept", QStringLiteral("归档部门")},
            {&RArchive::Arcman, "Arcman", QStringLiteral("归档人")},
            {&RArchive::Security, "Security", QStringLiteral("保密级别")},
            {&RArchive::Layplace, "Layplace", QStringLiteral("存放地点")},
            {&RArchive::Filepath, "Filepath", QStringLiteral("电子文档")}};
        std::vector<Limited> found;
        for (const auto &[text, column, caption] : columns) {
            const int limit = Schema::ColumnLimit(QStringLiteral("archives"), QLatin1String(column));
            if (limit > 0)
                found.push_back({text, caption, limit});
        }
        return found;
    }();
    for (const Limited &column : limited) {
        const qsizetype length = (archive.*column.text).size();
        if (length > column.limit)
            throw ETextTooLong(column.caption, column.limit, int(length));
    }
}

// Whether the category an archive is filed under still exists. On a server the row is held
// until the transaction ends, so a clerk deleting it waits for the archive to be stored.
bool CategoryExists(TDatabase &db, const QVariant &cataId)
{
    if (cataId.isNull() || !cataId.isValid())
        return true;
    QString statement = QStringLiteral("select Id from catas where Id=:Id");
    if (db.Engine() == SqlEngine::PostgreSQL)
        statement += QStringLiteral(" for share");
    TDataSet rows;
    return ReadRows(db, statement, {DBParam(QStringLiteral("Id"), cataId)}, rows) == 1;
}

// Under the key lock: a proposed code that another clerk stored since the form proposed it is
// replaced by the rule's next free number, so no two new archives share a proposed code.
void TakeFreeNumber(TDatabase &db, RArchive &archive)
{
    if (!archive.Proposal.IsSet())
        return;
    const CodeRule::Rule rule = CodeRule::Rule::Parse(archive.Proposal.Rule);
    const CodeRule::Values values = CodeRule::ValuesOf(db, archive.Arcdate, archive.Proposal.Retention);
    if (rule.NumberOf(values, archive.Code) < 0 || !ArchiveGateway(db).CodeUsedBy(archive.Code, 0))
        return;
    archive.Code = rule.Format(values, CodeRule::NextNumber(db, rule, values));
}

QJsonObject ArchiveRecord(const RArchive &archive)
{
    using OperationLog::Value;
    return {{QStringLiteral("CataId"), Value(archive.CataId)},
            {QStringLiteral("Code"), archive.Code},
            {QStringLiteral("Name"), archive.Name},
            {QStringLiteral("Arcdept"), archive.Arcdept},
            {QStringLiteral("Arcman"), archive.Arcman},
            {QStringLiteral("Arcdate"), Value(archive.Arcdate)},
            {QStringLiteral("Security"), archive.Security},
            {QStringLiteral("Copys"), archive.Copys},
            {QStringLiteral("Layplace"), archive.Layplace},
            {QStringLiteral("Filepath"), archive.Filepath},
            {QStringLiteral("Filebyte"), Value(archive.Filebyte)},
            {QStringLiteral("Notes"), archive.Notes},
            {QStringLiteral("Retention"), archive.Retention}};
}

void LogArchive(TDatabase &db, const QString &action, const RArchive &archive, QJsonObject before,
                QJsonObject after)
{
    if (action == OperationLog::Edited)
        OperationLog::KeepDifferences(before, after);
    OperationLog::Write(db, {action, QStringLiteral("archives"), QString::number(archive.Id), archive.Id,
                             archive.Code, before, after});
}

} // namespace

SaveResult ArchiveGateway::SaveArchive(RArchive &archive, const RArchive *read)
{
    CheckArchiveTexts(archive);
    const bool isNew = archive.Id <= 0;
    QString statement;
    int id = archive.Id;
    if (!isNew) {
        statement = QStringLiteral(
            "update archives set CataId=:CataId, Code=:Code, Name=:Name, Arcdept=:Arcdept, Arcman=:Arcman, "
            "Arcdate=:Arcdate, Security=:Security, Copys=:Copys, Layplace=:Layplace, Filepath=:Filepath, "
            "Filebyte=:Filebyte, Notes=:Notes, Retention=:Retention where Id=:Id");
    } else {
        statement =
            QStringLiteral("insert into archives(CataId, Code, Name, Arcdept, Arcman, Arcdate, "
                           "Security, Copys, Layplace, Filepath, "
                           "Filebyte, Notes, Retention, Id)values(:CataId,:Code,:Name,:Arcdept, :Arcman, "
                           ":Arcdate,:Security,:Copys,:Layplace,:Filepath,:Filebyte,:Notes,:Retention,:Id)");
    }
    // The document is read outside the transaction, so that no clerk waits for the disk; its
    // digests are written with the archive, or not at all.
    FixityStore fixity(m_db);
    const RDocFixity stored = isNew ? RDocFixity() : fixity.Load(archive.Id);
    std::optional<DocReading> reading;
    if (FixityStore::NeedsDigest(stored, archive.Filepath)) {
        reading = DigestFile(archive.Filepath);
        if (reading->status != DocReading::Read)
            reading.reset(); // saved without digests; the check reports the document
    }
    // Digests of a document the archive no longer names go with the save.
    const bool staleDigests = isNew || (stored.ArcId != 0 && stored.Filepath != archive.Filepath);
    SaveResult result;
    RArchive before;
    const auto store = [&] {
        const bool moved = isNew || !read || !SameStoredValue(read->CataId, archive.CataId);
        if (moved && !CategoryExists(m_db, archive.CataId)) {
            result.kind = SaveResult::NoCategory;
            return false;
        }
        if (isNew) {
            id = NextKey(m_db, QStringLiteral("select max(Id) from archives"));
            TakeFreeNumber(m_db, archive);
        }
        const int affected =
            m_db.ExecSql(statement, {DBParam(QStringLiteral("CataId"), archive.CataId),
                                     DBParam(QStringLiteral("Code"), Text(archive.Code)),
                                     DBParam(QStringLiteral("Name"), Text(archive.Name)),
                                     DBParam(QStringLiteral("Arcdept"), Text(archive.Arcdept)),
                                     DBParam(QStringLiteral("Arcman"), Text(archive.Arcman)),
                                     DBParam(QStringLiteral("Arcdate"), archive.Arcdate),
                                     DBParam(QStringLiteral("Security"), Text(archive.Security)),
                                     DBParam(QStringLiteral("Copys"), archive.Copys),
                                     DBParam(QStringLiteral("Layplace"), Text(archive.Layplace)),
                                     DBParam(QStringLiteral("Filepath"), Text(archive.Filepath)),
                                     DBParam(QStringLiteral("Filebyte"), archive.Filebyte),
                                     DBParam(QStringLiteral("Notes"), Text(archive.Notes)),
                                     DBParam(QStringLiteral("Retention"), Text(archive.Retention)),
                                     DBParam(QStringLiteral("Id"), id)});
        // An update of an archive deleted meanwhile affects no row.
        result.kind = affected == 1 ? SaveResult::Saved : isNew ? SaveResult::NotSaved : SaveResult::Gone;
        if (affected != 1)
            return false;
        if (reading)
            fixity.Record(id, archive.Filepath, *reading);
        else if (staleDigests)
            fixity.Remove(id);
        RArchive written = archive;
        written.Id = id;
        if (isNew)
            LogArchive(m_db, OperationLog::Added, written, {}, ArchiveRecord(written));
        else
            LogArchive(m_db, OperationLog::Edited, written, ArchiveRecord(before), ArchiveRecord(written));
        return true;
    };
    if (isNew) {
        Atomically(m_db, [&] { return KeyLock::Locked(m_db, KeyLock::Table::Archives, store); });
    } else {
        WithRowLocked(m_db, QStringLiteral("archives"), archive.Id, [&] {
            if (read) {
                const RowState state = StoredState(*read);
                if (state != RowState::Unchanged) {
                    result.kind = state == RowState::Gone ? SaveResult::Gone : SaveResult::Changed;
                    return false;
                }
            }
            LoadArchive(archive.Id, before);
            return store();
        });
    }
    if (result && isNew)
        archive.Id = id;
    return result;
}

std::optional<QString> ArchiveGateway::CodeUsedBy(const QString &code, int exceptId) const
{
    TDataSet rows;
    if (ReadRows(m_db, QStringLiteral("select Name from archives where Code=:Code and Id<>:Id"),
                 {DBParam(QStringLiteral("Code"), Text(code)), DBParam(QStringLiteral("Id"), exceptId)},
                 rows) == 0)
        return std::nullopt;
    rows.First();
    return rows.Field(0)->AsString();
}

QString ArchiveGateway::ProposeCode(const QVariant &cataId, const QVariant &arcdate,
                                    const QString &retention) const
{
    const CodeRule::Rule rule = CodeRule::Rule::Parse(CategoryGateway(m_db).NumberingRule(cataId));
    if (rule.IsEmpty())
        return {};
    const CodeRule::Values values = CodeRule::ValuesOf(m_db, arcdate, retention);
    return rule.Format(values, CodeRule::NextNumber(m_db, rule, values));
}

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
    CheckArchiveTexts(archive);
    SaveResult result;
    if (!archive.CataId.isNull() && archive.CataId.isValid()) {
        const int cataId = archive.CataId.toInt();
        if (!m_categories.contains(cataId)) {
            if (!CategoryExists(m_db, archive.CataId)) {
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

bool ArchiveGateway::CanLendArchive(int archiveId) const
{
    RArchive archive;
    LoadArchive(archiveId, archive);
    return archive.Id == archiveId && CanLend(archive);
}

bool ArchiveGateway::DeleteArchive(int id)
{
    return Atomically(m_db, [&] {
        RArchive before;
        LoadArchive(id, before);
        if (m_db.ExecSql(QStringLiteral("delete from archives where Id=:Id"),
                         {DBParam(QStringLiteral("Id"), id)}) != 1)
            return false;
        FixityStore(m_db).Remove(id);
        m_db.ExecSql(QStringLiteral("delete from doctext where ArcId=:Id"),
                     {DBParam(QStringLiteral("Id"), id)});
        LogArchive(m_db, OperationLog::Deleted, before, ArchiveRecord(before), {});
        return true;
    });
}

int ArchiveGateway::GetSecuritys(RSecuritys &list)
{
    return DistinctValues(m_db, QStringLiteral("select distinct Security from archives"), list);
}

int ArchiveGateway::GetLayplaces(RLayplaces &list)
{
    return DistinctValues(m_db, QStringLiteral("select distinct Layplace from archives"), list);
}
