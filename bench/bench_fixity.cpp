// The document check against sha256sum over the same files: N documents (default 10,000 of
// 1 MB) registered in a SQLite register with their digests, then the check (both digests,
// the sizes and the formats, every file read once) timed against sha256sum over the same
// files, run before and after the check; the ratio is the check's time over the mean of the
// two sha256sum runs.
//
//   bench_fixity [--files N] [--size BYTES] [--dir DIR]
//
// The documents stay in DIR/pzarc-fixity-bench/ for the next run.

#include "ArchiveGateway.h"
#include "Database.h"
#include "FixityCheck.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <random>

namespace {

// Documents that libmagic names (a PDF header) filled with bytes that do not compress.
void MakeDocuments(const QString &dir, int files, qint64 size)
{
    QDir().mkpath(dir);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("%1/%2.pdf").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
        if (QFileInfo(path).size() == size)
            continue;
        std::mt19937_64 generator(quint64(i) + 1);
        for (qint64 at = 0; at + 8 <= size; at += 8) {
            const quint64 word = generator();
            memcpy(bytes.data() + at, &word, 8);
        }
        bytes.replace(0, 9, "%PDF-1.4\n");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size)
            qFatal("cannot write %s", qPrintable(path));
    }
}

double Sha256sumSeconds(const QStringList &paths)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sha256sum"), paths);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("sha256sum failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int files = 10000;
    qint64 size = 1024 * 1024;
    QString dir = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--files"))
            files = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--size"))
            size = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    const QString base = dir + QStringLiteral("/pzarc-fixity-bench");
    const QString docs = base + QStringLiteral("/docs");
    std::printf("documents: %d of %lld bytes in %s\n", files, static_cast<long long>(size), qPrintable(docs));
    std::fflush(stdout);
    MakeDocuments(docs, files, size);
    QStringList paths;
    for (int i = 0; i < files; ++i)
        paths << QStringLiteral("%1/%2.pdf").arg(docs).arg(i, 5, 10, QLatin1Char('0'));

    InitDataModule();
    const QString registerFile = base + QStringLiteral("/register.db");
    QFile::remove(registerFile);
    Schema::CreateDeliveredDatabase(registerFile);
    if (!Database->Open(QStringLiteral("Provider=SQLite;Data Source=%1").arg(registerFile)))
        qFatal("cannot open the register");
    Database->BeginTrans();
    {
        ArchiveBatch batch(*Database);
        for (int i = 0; i < files; ++i) {
            RArchive archive;
            archive.Code = QStringLiteral("BENCH-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            archive.Name = QStringLiteral("文档 %1").arg(i + 1);
            archive.Arcdate = QDateTime(QDate(2013, 1, 10), QTime());
            archive.Copys = 1;
            archive.Filepath = paths[i];
            archive.Filebyte = size;
            batch.Add(archive, i);
        }
        batch.Finish(dir);
    }
    Database->CommitTrans();

    // Recording the digests reads every file once, which also brings them into the cache as
    // far as memory allows, for both contenders alike.
    {
        FixityCheck record(*Database);
        record.SetRecordMissing(true);
        QElapsedTimer timer;
        timer.start();
        const FixitySummary summary = record.Run();
        std::printf("recording the digests: %.2f s, %d recorded\n", double(timer.nsecsElapsed()) / 1e9,
                    summary.Recorded);
    }
    const double before = Sha256sumSeconds(paths);
    QElapsedTimer timer;
    timer.start();
    FixityCheck check(*Database);
    const FixitySummary summary = check.Run();
    const double program = double(timer.nsecsElapsed()) / 1e9;
    const double after = Sha256sumSeconds(paths);
    const double yardstick = (before + after) / 2;
    const double gb = double(summary.Bytes) / 1e9;
    std::printf(
        "check (SHA-256 + SM3 + size + format, %d documents, %.2f GB, %d faults): %.2f s, %.0f MB/s\n",
        summary.Documents, gb, summary.Faults(), program, gb * 1000 / program);
    std::printf("sha256sum over the same files: %.2f s before, %.2f s after, mean %.2f s, %.0f MB/s\n",
                before, after, yardstick, gb * 1000 / yardstick);
    std::printf("ratio check / sha256sum: %.2f (goal <= 1.30)\n", program / yardstick);
    Database->SetConnected(false);
    DoneDataModule();
    return summary.Faults() == 0 ? 0 : 1;
}
