/*
 * Hands the report engine its preview, designer and progress windows as callbacks, runs engine
 * work under a progress dialog that can cancel it, and prints prepared pages on a QPrinter.
 * InstallReportWindows gives the engine three lambdas through SetWindows. The designer's lambda
 * keeps a TopMostSuspension alive while the designer runs. RunWithProgress puts a slowed-down
 * OnProgress in place of the engine's own, passes each report on to the previous handler, and puts
 * that handler back when the work returns. PrintReport turns the printer's 1-based page range into
 * 0-based engine pages and reports any failure through its error string.
 */
#include "ReportWindows.h"

#include "Designer.h"
#include "Preview.h"
#include "Prompter.h"
#include "Render.h"
#include "ReportEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>

#include <QPointer>

#include <algorithm>

namespace {
// Stay-on-top windows (the lending query) would cover the modal designer; they give up
// that state while it is shown and take it back afterwards, also when it fails.
class TopMostSuspension
{
public:
    // Only visible stay-on-top windows are recorded, with their geometry taken before the flag
    // change moves them. Hidden ones are skipped, so the destructor never shows a window that was
    // not on screen.
    TopMostSuspension()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                continue;
            m_windows.append({window, window->geometry()});
            SetTopMost(window, false, window->geometry());
        }
    }
    // Runs when the suspension goes out of scope, so the flags come back whether RunDesigner
    // returns or throws. A QPointer turns null when its window is destroyed in the meantime, and
    // that window is skipped.
    ~TopMostSuspension()
    {
        for (const Suspended &suspended : std::as_const(m_windows))
            if (suspended.window)
                SetTopMost(suspended.window, true, suspended.geometry);
    }
    // Copying is deleted so that the windows are restored exactly once.
    TopMostSuspension(const TopMostSuspension &) = delete;
    TopMostSuspension &operator=(const TopMostSuspension &) = delete;

private:
    struct Suspended
    {
        QPointer<QWidget> window;
        QRect geometry;
    };

    // Changing a window's flags hides it; showing it again would place it at the cursor,
    // so it goes back where it was.
    static void SetTopMost(QWidget *window, bool topMost, const QRect &geometry)
    {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
        window->show();
        window->setGeometry(geometry);
    }

    QList<Suspended> m_windows;
};
} // namespace

void InstallReportWindows()
{
    TReportEngine::Windows windows;
    windows.preview = [](TReportEngine &engine, QWidget *parent) {
        TReportPreview preview(engine, parent ? parent : QApplication::activeWindow());
        Prompter().ExecDialog(preview);
    };
    windows.designer = [](TReportEngine &engine, QWidget *parent) {
        // The suspension lives until the lambda returns, which covers the whole designer session.
        TopMostSuspension suspension;
        RunDesigner(engine, parent ? parent : QApplication::activeWindow());
    };
    windows.progress = [](TReportEngine &engine, QWidget *parent, const QString &caption,
                          const std::function<bool()> &work) {
        return RunWithProgress(engine, parent, caption, work);
    };
    TReportEngine::SetWindows(std::move(windows));
}

bool RunWithProgress(TReportEngine &engine, QWidget *parent, const QString &caption,
                     const std::function<bool()> &work)
{
    QProgressDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ReportProgress"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(caption);
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(500);
    dialog.setMinimumWidth(360);
    // Drawing the window after every row would cost more than the rows; a few times a second is
    // enough for the eye and for the cancel button.
    QElapsedTimer clock;
    clock.start();
    // Starting at -1000 makes the first report redraw at once: 0 - (-1000) is 1000, which is at
    // least 100.
    qint64 last = -1000;
    const auto previous = engine.OnProgress;
    // The new handler captures this function's locals by reference. The guard puts the old handler
    // back on any exit, including an exception thrown by the work, so the engine never keeps a
    // handler that points at locals that no longer exist.
    const auto restore = qScopeGuard([&] { engine.OnProgress = previous; });
    engine.OnProgress = [&](const QString &what, int done, int total) {
        if (clock.elapsed() - last >= 100) {
            last = clock.elapsed();
            // The maximum is at least 1. With total 0 and done 5, the bar becomes 0..1 with value
            // 1, not an empty range.
            dialog.setMaximum(std::max(1, total));
            dialog.setLabelText(what);
            dialog.setValue(std::clamp(done, 0, std::max(1, total)));
            QCoreApplication::processEvents();
        }
        // This is checked on every report, including throttled ones, so a cancel is noticed at
        // once. A previous handler that answers false also stops the work.
        return !dialog.wasCanceled() && (!previous || previous(what, done, total));
    };
    return work();
}

bool PrintReport(TReportEngine &engine, QPrinter &printer, bool fitToPaper, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Pages are prepared only when there are none. A preparation failure leaves its reason in
    // error.
    if (engine.PageCount() == 0 && !engine.Prepare(error))
        return false;
    int first = 0, last = engine.PageCount() - 1;
    // fromPage 0 means no range was chosen. With a range of 2–5 on 10 pages, first is 1 and last
    // is 4. A toPage past the end is clamped to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    // A range that starts past the end, such as 12–15 on 10 pages, gives first 11 and last 9.
    // Nothing is printed and the call counts as success.
    if (first > last)
        return true;
    TReportEngine::PrintSetup setup;
    setup.fitToPaper = fitToPaper;
    // A printer that cannot make copies itself (a PDF file, some drivers) gets each copy as
    // pages of its own.
    if (!printer.supportsMultipleCopies() && printer.copyCount() > 1) {
        setup.copies = printer.copyCount();
        setup.collate = printer.collateCopies();
        // The engine now repeats the pages itself, so the printer is set to one copy to avoid
        // multiplying them again.
        printer.setCopyCount(1);
    }
    printer.setDocName(engine.Title());
    printer.setFullPage(true);
    if (!fitToPaper)
        printer.setPageLayout(Report::PageLayoutFor(engine.PageSizeMM(first)));
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(printer.outputFileName().isEmpty()
                        ? QStringLiteral("无法开始打印：打印机“%1”不可用。").arg(printer.printerName())
                        : QStringLiteral("无法开始打印：无法写入文件“%1”。").arg(printer.outputFileName()));
    const bool done = engine.PaintPages(printer, painter, first, last, setup);
    // An unfinished job is aborted before painter.end, which would otherwise close it as a normal
    // document.
    if (!done)
        printer.abort();
    painter.end();
    if (!done)
        return fail(engine.WasCancelled() ? QStringLiteral("打印已取消。")
                                          : QStringLiteral("打印失败：无法输出页面。"));
    // The printer's state is checked after end, when the last page has been sent.
    if (printer.printerState() == QPrinter::Error)
        return fail(QStringLiteral("打印失败：打印机“%1”报告了错误。").arg(printer.printerName()));
    return true;
}
