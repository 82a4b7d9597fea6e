#include "ListCommands.h"

#include "ArchiveList.h"
#include "DataGrids.h"
#include "Exceptions.h"
#include "LendList.h"

namespace {

// Sets one field of the archive, by its column name, from a cell of the list.
bool SetArchiveField(RArchive &archive, const QString &name, const TField &value)
{
    const auto is = [&name](const char *column) {
        return name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
    };
    if (is("Code"))
        archive.Code = value.AsString();
    else if (is("Name"))
        archive.Name = value.AsString();
    else if (is("Arcdept"))
        archive.Arcdept = value.AsString();
    else if (is("Arcman"))
        archive.Arcman = value.AsString();
    else if (is("Arcdate"))
        archive.Arcdate = value.Value();
    else if (is("Security"))
        archive.Security = value.AsString();
    else if (is("Copys"))
        archive.Copys = value.AsInteger();
    else if (is("Layplace"))
        archive.Layplace = value.AsString();
    else if (is("Notes"))
        archive.Notes = value.AsString();
    else
        return false;
    return true;
}

bool SetLendField(RLend &lend, const QString &name, const QVariant &value)
{
    const auto is = [&name](const char *column) {
        return name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
    };
    if (is("Lendate"))
        lend.Lendate = value;
    else if (is("Borrower"))
        lend.Borrower = value.toString();
    else if (is("Bordept"))
        lend.Bordept = value.toString();
    else if (is("Checkman"))
        lend.Checkman = value.toString();
    else if (is("Headline"))
        lend.Headline = value;
    else if (is("Returndate"))
        lend.Returndate = value;
    else if (is("Notes"))
        lend.Notes = value.toString();
    else
        return false;
    return true;
}

} // namespace

void BindArchiveListCommands(TpzGridBase &grid, TArchiveList &list)
{
    // The category column comes from the category table and the document column from the
    // path: neither is a value of the archive row that a text could replace.
    grid.SetBatchFields({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Arcdept"),
                         QStringLiteral("Arcman"), QStringLiteral("Arcdate"), QStringLiteral("Security"),
                         QStringLiteral("Copys"), QStringLiteral("Layplace"), QStringLiteral("Notes")});
    const auto save = [&list, &grid] {
        const TDataSet &rows = *list.DataSet();
        const auto cached = [&rows](const QString &name) { return rows.FieldByName(name); };
        // The archive as stored now, with the one field the batch sets. The other columns of
        // the list may be older than what another clerk stored since: they are not written,
        // and a change between this read and the write is refused by the save.
        RArchive stored;
        list.Gateway().LoadArchive(cached(QStringLiteral("Id"))->AsInteger(), stored);
        if (stored.Id <= 0)
            throw Exception(QStringLiteral("档案\"%1\"没有保存: 数据库中已经没有这份档案.")
                                .arg(cached(QStringLiteral("Code"))->AsString()));
        RArchive archive = stored;
        const QString field = grid.BatchFieldName();
        const TField *value = cached(field);
        if (!value || !SetArchiveField(archive, field, *value))
            throw Exception(QStringLiteral("批量修改不能修改\"%1\".").arg(field));
        // A refused save has told the clerk why; the rest of the batch stops there.
        if (!list.SaveToList(archive, &stored))
            Abort();
    };
    if (auto *cx = qobject_cast<TpzGridcx *>(&grid))
        cx->SetBatchProc(save);
    else if (auto *db = qobject_cast<TpzDBGrid *>(&grid))
        db->SetBatchProc(save);
}

void BindLendListCommands(TpzGridBase &grid, TLendList &list)
{
    // The archive's code and name come with the lending from the archive table.
    grid.SetBatchFields({QStringLiteral("Lendate"), QStringLiteral("Borrower"), QStringLiteral("Bordept"),
                         QStringLiteral("Checkman"), QStringLiteral("Headline"), QStringLiteral("Returndate"),
                         QStringLiteral("Notes")});
    const auto save = [&list, &grid] {
        // The row as the list read it (the field the batch sets with its earlier value): a
        // lending another clerk changed since is refused rather than written over.
        RLend lend = list.AsData();
        RLend read = lend;
        if (!SetLendField(read, grid.BatchFieldName(), grid.BatchOldValue()))
            throw Exception(QStringLiteral("批量修改不能修改\"%1\".").arg(grid.BatchFieldName()));
        if (!list.SaveToList(lend, &read))
            Abort();
    };
    if (auto *cx = qobject_cast<TpzGridcx *>(&grid))
        cx->SetBatchProc(save);
    else if (auto *db = qobject_cast<TpzDBGrid *>(&grid))
        db->SetBatchProc(save);
}
