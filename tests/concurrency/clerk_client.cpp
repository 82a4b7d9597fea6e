// One clerk of the many-clients test: connects to the database named on the command line and
// adds archives, lends and returns some, edits and deletes some of its own, and reads the
// whole list now and then, all through the domain's operations as the program does. It
// writes what it stored to standard output, one line per row:
//   archive <Id> <Code> <Name>   an archive of this clerk that must be stored as written
//   lend <Id> <ArcId> open|returned
// and exits with 0, or with 1 and the reason on the error stream at the first failure.
//
// With a fourth argument, the clerk edits that one archive COUNT times instead (EditOne).
//
// Usage: pz_clerk_client CONNECTION CLERK COUNT [EDIT-ARCHIVE-ID]

#include "Archive.h"
#include "ArchiveGateway.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

namespace {

void Require(bool condition, const QString &what)
{
    if (!condition)
        throw std::runtime_error(what.toStdString());
}

void Work(int clerk, int count, QTextStream &out)
{
    RCata cata;
    cata.Name = QStringLiteral("柜%1").arg(clerk);
    Require(CategoryGateway(*Database).AddCata(cata), QStringLiteral("category not added"));

    TArchiveSet list;
    for (int i = 0; i < count; ++i) {
        RArchive archive;
        archive.CataId = cata.Id;
        archive.Code = QStringLiteral("C%1-%2").arg(clerk).arg(i);
        archive.Name = QStringLiteral("档案 %1-%2").arg(clerk).arg(i);
        archive.Copys = 1;
        archive.Arcdate = QDateTime(QDate(2013, 1 + i % 12, 1 + i % 28), QTime(0, 0));
        archive.Filebyte = qlonglong(5'000'000'000LL + clerk * 100'000LL + i);
        Require(ArchiveGateway(*Database).SaveArchive(archive) && archive.Id > 0,
                QStringLiteral("archive %1 not added").arg(archive.Code));

        if (i % 3 == 0) {
            archive.Name = QStringLiteral("改 %1-%2").arg(clerk).arg(i);
            Require(bool(ArchiveGateway(*Database).SaveArchive(archive)),
                    QStringLiteral("archive %1 not edited").arg(archive.Code));
        }
        if (i % 4 == 3) { // odd, so never lent
            Require(ArchiveGateway(*Database).DeleteArchive(archive.Id),
                    QStringLiteral("archive %1 not deleted").arg(archive.Code));
            // An edit of a row that is gone is not written, as the archive list refuses it: the
            // Id may already belong to another clerk's new archive (keys are the highest plus
            // one), which the stored row then shows.
            Require(ArchiveGateway(*Database).StoredState(archive) != RowState::Unchanged,
                    QStringLiteral("deleted archive %1 still stored").arg(archive.Code));
            continue;
        }
        out << "archive " << archive.Id << ' ' << archive.Code << ' ' << archive.Name.split(u' ').first()
            << '\n';

        if (i % 2 == 0) {
            Require(ArchiveGateway(*Database).CanLendArchive(archive.Id),
                    QStringLiteral("archive %1 cannot be lent").arg(archive.Code));
            RLend lend;
            lend.ArcId = archive.Id;
            lend.Lendate = QDateTime(QDate(2013, 3, 1), QTime(0, 0));
            lend.Borrower = QStringLiteral("借阅人%1").arg(clerk);
            Require(LendGateway(*Database).SaveLend(lend) && lend.Id > 0,
                    QStringLiteral("lending not added"));
            if (i % 4 == 0) {
                lend.Returndate = QDateTime(QDate(2013, 3, 2), QTime(0, 0));
                Require(bool(LendGateway(*Database).SaveLend(lend)), QStringLiteral("lending not returned"));
            }
            out << "lend " << lend.Id << ' ' << archive.Id << ' ' << (i % 4 == 0 ? "returned" : "open")
                << '\n';
        }
        if (i % 10 == 9) {
            list.Query(); // the whole list, as the main window reads it
            Require(list.DataSet()->RecordCount() > 0, QStringLiteral("the list is empty"));
        }
    }
}

// Edits one archive COUNT times through the edit path of the archive form: read, append
// "c<clerk>:<n>;" to the notes, save with what was read. Prints "saved c<clerk>:<n>" for
// every save the gateway accepted; a refused one (another clerk saved in between) is
// simply tried again with a fresh read, as the clerk would after refreshing the list.
void EditOne(int clerk, int count, int archiveId, QTextStream &out)
{
    ArchiveGateway archives(*Database);
    for (int n = 0; n < count; ++n) {
        const QString token = QStringLiteral("c%1:%2").arg(clerk).arg(n);
        try {
            RArchive read;
            archives.LoadArchive(archiveId, read);
            Require(read.Id == archiveId, QStringLiteral("archive %1 not found").arg(archiveId));
            RArchive edited = read;
            edited.Notes += token + QLatin1Char(';');
            const SaveResult result = archives.SaveArchive(edited, &read);
            if (result)
                out << "saved " << token << '\n';
            else
                Require(result == SaveResult::Changed, QStringLiteral("save of %1 refused oddly").arg(token));
        } catch (const EDatabaseError &e) {
            // The local file was kept busy by the others past the wait: the clerk is told so
            // and nothing was written, which the notes at the end show.
            Require(e.Message().startsWith(QStringLiteral("数据库正被另一个程序使用")), e.Message());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fputs("usage: pz_clerk_client CONNECTION CLERK COUNT [EDIT-ARCHIVE-ID]\n", stderr);
        return 2;
    }
    InitDataModule();
    int exitCode = 0;
    QString output;
    try {
        Require(Database->Open(args.at(1)), QStringLiteral("no connection"));
        QTextStream out(&output);
        if (args.size() == 5)
            EditOne(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), out);
        else
            Work(args.at(2).toInt(), args.at(3).toInt(), out);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "clerk %s: %s\n", qPrintable(args.at(2)), error.what());
        exitCode = 1;
    }
    std::fputs(output.toUtf8().constData(), stdout);
    DoneDataModule();
    return exitCode;
}
