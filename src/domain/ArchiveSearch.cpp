// The archive search's statement: its conditions, the narrowing by the keyword indexes, the
// passages of the documents holding the keyword.

#include "Archive.h"
#include "ArchiveGateway.h"

#include "StatementText.h"

#include <QRegularExpression>

using namespace StatementText;

namespace {

const QString ArchiveSelect = QStringLiteral(
    "select a.*, t.Name as CataName  from (archives a left join catas t on a.CataId=t.Id)  %s order by a.Id");

} // namespace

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
