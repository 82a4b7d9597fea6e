// The check of the archives' documents and description: one line per finding, then the
// summary.

#include "ToolParts.h"

#include "Database.h"
#include "FixityCheck.h"

#include <QScopeGuard>

namespace Tool {

int CheckDocuments(const Options &options, const Io &io)
{
    if (!options.Category.isEmpty())
        CheckCategory(options.Category);
    FixityCheck check(*Database);
    check.SetCategory(options.Category);
    check.SetRecordMissing(options.Record);
    FixityCheck::Progress progress;
    if (io.Progress) {
        progress = [&io](int done, int total) {
            // A line per hundred documents is enough for the eye, and costs nothing.
            if (done == total || done % 100 == 0)
                io.Progress(QStringLiteral("已检测电子文档 %1/%2").arg(done).arg(total));
            return true;
        };
    }
    FixitySummary summary;
    {
        const auto clear = qScopeGuard([&] {
            if (io.Progress)
                io.Progress({});
        });
        summary = check.Run(progress);
    }
    for (const FixityFault &fault : check.Faults()) {
        QString line = QStringLiteral("%1\t%2\t%3").arg(FaultKindText(fault.kind), fault.Code, fault.Name);
        if (!fault.Filepath.isEmpty())
            line += QLatin1Char('\t') + fault.Filepath;
        io.Out(line + QStringLiteral("\t") + fault.Detail);
    }
    io.Out(summary.Text());
    return summary.Faults() > 0 ? ExitFaults : ExitSuccess;
}

} // namespace Tool
