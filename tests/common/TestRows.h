#pragma once
// Rows of the register put in directly by a test, on the process-wide connection and on any
// engine: an archive, a category or a lending with just the columns the test names. A column
// left out stays null (the tables have no defaults); without an Id the row takes the next
// free one. Insert() answers the row's Id.
//
//   const int arc = TestRows::Archive().Code("A-1").Name("合同").Copys(1).Insert();
//   TestRows::Cata(1).Code("1.").Name("文书").SlfId(1).PrtId(0).Insert();
//   TestRows::Lend().ArcId(arc).Borrower("张三").Lendate(QDate(2013, 3, 1)).Insert();
//
// A value is bound as given, so a text is a text (UTF-8 literals too), "" an empty text and a
// null QVariant or QString() a null.

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace TestRows {

// The columns of one row of a table, in the order they were set.
class Row
{
public:
    // Inserts the row; an engine's refusal raises EDatabaseError as any statement does.
    int Insert() const;

protected:
    Row(const char *table, const QVariant &id) : m_table(QLatin1String(table)), m_id(id) {}
    void Set(const char *column, const QVariant &value);

private:
    QString m_table;
    QVariant m_id;
    std::vector<std::pair<QString, QVariant>> m_columns;
};

class Archive : public Row
{
public:
    explicit Archive(const QVariant &id = {}) : Row("archives", id) {}
    Archive &CataId(const QVariant &v) { return Put("CataId", v); }
    Archive &Code(const QVariant &v) { return Put("Code", v); }
    Archive &Name(const QVariant &v) { return Put("Name", v); }
    Archive &Arcdept(const QVariant &v) { return Put("Arcdept", v); }
    Archive &Arcman(const QVariant &v) { return Put("Arcman", v); }
    Archive &Arcdate(const QVariant &v) { return Put("Arcdate", v); }
    Archive &Security(const QVariant &v) { return Put("Security", v); }
    Archive &Copys(const QVariant &v) { return Put("Copys", v); }
    Archive &Layplace(const QVariant &v) { return Put("Layplace", v); }
    Archive &Filepath(const QVariant &v) { return Put("Filepath", v); }
    Archive &Filebyte(const QVariant &v) { return Put("Filebyte", v); }
    Archive &Notes(const QVariant &v) { return Put("Notes", v); }
    Archive &Retention(const QVariant &v) { return Put("Retention", v); }
    Archive &KeepUntil(const QVariant &v) { return Put("KeepUntil", v); }
    Archive &DestroyId(const QVariant &v) { return Put("DestroyId", v); }

private:
    Archive &Put(const char *column, const QVariant &v)
    {
        Set(column, v);
        return *this;
    }
};

class Cata : public Row
{
public:
    explicit Cata(const QVariant &id = {}) : Row("catas", id) {}
    Cata &Code(const QVariant &v) { return Put("Code", v); }
    Cata &Name(const QVariant &v) { return Put("Name", v); }
    Cata &Note(const QVariant &v) { return Put("Note", v); }
    Cata &SlfId(const QVariant &v) { return Put("SlfId", v); }
    Cata &PrtId(const QVariant &v) { return Put("PrtId", v); }

private:
    Cata &Put(const char *column, const QVariant &v)
    {
        Set(column, v);
        return *this;
    }
};

class Lend : public Row
{
public:
    explicit Lend(const QVariant &id = {}) : Row("lends", id) {}
    Lend &ArcId(const QVariant &v) { return Put("ArcId", v); }
    Lend &Lendate(const QVariant &v) { return Put("Lendate", v); }
    Lend &Borrower(const QVariant &v) { return Put("Borrower", v); }
    Lend &Bordept(const QVariant &v) { return Put("Bordept", v); }
    Lend &Checkman(const QVariant &v) { return Put("Checkman", v); }
    Lend &Headline(const QVariant &v) { return Put("Headline", v); }
    Lend &Returndate(const QVariant &v) { return Put("Returndate", v); }
    Lend &Notes(const QVariant &v) { return Put("Notes", v); }

private:
    Lend &Put(const char *column, const QVariant &v)
    {
        Set(column, v);
        return *this;
    }
};

} // namespace TestRows
