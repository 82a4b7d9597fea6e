// The document indexer from the command line (cron): one line per document that cannot be
// read, then the summary.

#include "ToolParts.h"

#include "Database.h"
#include "DocText.h"

#include <QScopeGuard>

namespace Tool {

int IndexDocuments(const Options &options, const Io &io)
{
    DocIndexer indexer(*Database);
    indexer.SetRebuild(options.Rebuild);
    if (io.Progress) {
        indexer.SetProgress([&io](int done, int total, const QString &) {
            if (done == total || done % 20 == 0)
                io.Progress(QStringLiteral("已读取电子文档 %1/%2").arg(done).arg(total));
            return true;
        });
    }
    DocIndexSummary summary;
    {
        const auto clear = qScopeGuard([&] {
            if (io.Progress)
                io.Progress({});
        });
        summary = indexer.Run();
    }
    for (const QString &problem : summary.Problems)
        io.Out(QStringLiteral("无法读取\t") + problem);
    io.Out(summary.Text());
    return summary.Failed > 0 ? ExitFaults : ExitSuccess;
}

} // namespace Tool
