// The child side of the crash tests: "crash_writer OPERATION DIR" runs one write operation of
// the program on the register in DIR (DIR/work.db) with the program's own code, then prints
// "done". The test kills it at a random moment and looks at what it left behind.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "ArchiveImporter.h"
#include "Backup.h"
#include "ClearData.h"
#include "Database.h"
#include "Exceptions.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <cstdio>
#include <functional>

namespace {

void OpenWork(const QString &dir)
{
    InitDataModule();
    const QString file = QDir(dir).filePath(QStringLiteral("work.db"));
    if (!Database->Open(QStringLiteral("Provider=SQLite;Data Source=%1").arg(file)))
        throw EDatabaseError(QStringLiteral("cannot open %1").arg(file));
}

RCatas LoadCatas()
{
    TCataSet set;
    set.LoadAll();
    RCatas catas;
    TDataSet &rows = *set.DataSet();
    for (rows.First(); !rows.Eof(); rows.Next())
        catas << set.ReadCata();
    return catas;
}

// Moves the second top-level branch under the last top-level category and numbers the whole
// tree again, as the category window does after a drag.
bool MoveAndRenumber()
{
    const RCatas catas = LoadCatas();
    QHash<int, QList<int>> children; // parent SlfId -> positions, in SlfId order
    for (int i = 0; i < catas.size(); ++i)
        children[catas[i].PrtId] << i;
    QList<int> &top = children[0];
    const int moved = top.takeAt(1);
    children[catas[top.last()].SlfId] << moved;

    RCatas list;
    const std::function<void(int, int, const QString &)> walk = [&](int position, int parentSlfId,
                                                                    const QString &parentCode) {
        RCata cata = catas[position];
        const int oldSlfId = cata.SlfId;
        cata.SlfId = int(list.size()) + 1;
        cata.PrtId = parentSlfId;
        cata.Code = parentCode + QStringLiteral("%1.").arg(cata.SlfId);
        list << cata;
        for (int child : children.value(oldSlfId))
            walk(child, cata.SlfId, cata.Code);
    };
    for (int position : top)
        walk(position, 0, QString());
    return CategoryGateway(*Database).RenumberCatas(list);
}

// Deletes the first top-level category with everything below it; its archives stay, as
// archives without a category.
bool DeleteBranch()
{
    const RCatas catas = LoadCatas();
    RCatas branch{catas.first()};
    const QString prefix = catas.first().Code;
    for (const RCata &cata : catas)
        if (cata.Id != branch.first().Id && cata.Code.startsWith(prefix))
            branch << cata;
    return CategoryGateway(*Database).DeleteCatas(branch);
}

bool ImportArchives()
{
    TArchiveImporter importer;
    QList<TField *> fields;
    importer.ListTargetFields(fields);
    TDataSet &review = *importer.ReviewList()->DataSet();
    for (int i = 0; i < 2000; ++i) {
        review.Append();
        importer.SetTargetValue(fields[0], QStringLiteral("IMP-%1").arg(i, 5, 10, QLatin1Char('0')));
        importer.SetTargetValue(fields[1], QStringLiteral("导入的档案 %1").arg(i));
        importer.SetTargetValue(fields[2], QStringLiteral("分类 1"));
        importer.SetTargetValue(fields[3], QStringLiteral("2020-03-%1").arg(1 + i % 28));
        review.Post();
    }
    return importer.SaveRows();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_writer renumber|delete|import|clear|backup|delivered DIR\n");
        return 2;
    }
    const QString operation = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    // The connection goes before the application object, as in the program.
    const auto closeDown = qScopeGuard([] { DoneDataModule(); });
    try {
        bool done = true;
        if (operation == QLatin1String("delivered")) {
            qputenv("PZARC_HOME", QFile::encodeName(dir));
            Schema::EnsureDeliveredFiles();
        } else {
            OpenWork(dir);
            if (operation == QLatin1String("renumber"))
                done = MoveAndRenumber();
            else if (operation == QLatin1String("delete"))
                done = DeleteBranch();
            else if (operation == QLatin1String("import"))
                done = ImportArchives();
            else if (operation == QLatin1String("clear"))
                ClearData::Run(ClearData::Scope::All);
            else if (operation == QLatin1String("backup"))
                Backup::BackupDatabase(QDir(dir).filePath(QStringLiteral("register.bak")));
            else
                return 2;
        }
        if (!done) {
            std::fprintf(stderr, "%s: not done\n", argv[1]);
            return 1;
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(e.Message()));
        return 1;
    }
    std::printf("done\n");
    return 0;
}
