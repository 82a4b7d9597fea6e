#include "ListCommands.h"

#include "ArchiveList.h"
#include "DataGrids.h"
#include "Exceptions.h"
#include "LendList.h"

void BindArchiveListCommands(TpzGridBase &grid, TArchiveList &list)
{
    // The category column comes from the category table and the document column from the
    // path: neither is a value of the archive row that a text could replace.
    grid.SetBatchFields({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Arcdept"),
                         QStringLiteral("Arcman"), QStringLiteral("Arcdate"), QStringLiteral("Security"),
                         QStringLiteral("Copys"), QStringLiteral("Layplace"), QStringLiteral("Notes")});
    const auto save = [&list] {
        const TDataSet &rows = *list.DataSet();
        const auto cached = [&rows](const char *name) { return rows.FieldByName(QString::fromLatin1(name)); };
        // The archive as stored, with the columns of the list as the batch left them.
        RArchive archive;
        list.Gateway().LoadArchive(cached("Id")->AsInteger(), archive);
        if (archive.Id <= 0)
            throw Exception(QStringLiteral("档案\"%1\"没有保存: 数据库中已经没有这份档案.")
                                .arg(cached("Code")->AsString()));
        archive.Code = cached("Code")->AsString();
        archive.Name = cached("Name")->AsString();
        archive.Arcdept = cached("Arcdept")->AsString();
        archive.Arcman = cached("Arcman")->AsString();
        archive.Arcdate = cached("Arcdate")->Value();
        archive.Security = cached("Security")->AsString();
        archive.Copys = cached("Copys")->AsInteger();
        archive.Layplace = cached("Layplace")->AsString();
        archive.Notes = cached("Notes")->AsString();
        if (!list.SaveToList(archive))
            throw Exception(QStringLiteral("档案\"%1\"没有保存.").arg(archive.Code));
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
    const auto save = [&list] {
        RLend lend = list.AsData();
        if (!list.SaveToList(lend))
            throw Exception(QStringLiteral("借阅记录没有保存: 数据库中已经没有这条记录."));
    };
    if (auto *cx = qobject_cast<TpzGridcx *>(&grid))
        cx->SetBatchProc(save);
    else if (auto *db = qobject_cast<TpzDBGrid *>(&grid))
        db->SetBatchProc(save);
}
