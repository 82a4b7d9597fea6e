#pragma once
// The report engine's windows: the preview and the designer, and printing on a printer.

#include <QSize>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;
class TReportEngine;

// Lets every report engine open the preview and the designer; the program calls it once at
// start-up, tests of windows that preview or design call it before they do.
void InstallReportWindows();

// Prints the engine's pages (prepared first when they are not) on the printer, in the page
// range the printer was given; false when it was cancelled or could not start.
// Prints the prepared pages (the printer's page range, its copies) on the template's paper, or
// with `fitToPaper` each page scaled onto the paper chosen for the printer. A failure is
// answered false with its reason in `error`.
bool PrintReport(TReportEngine &engine, QPrinter &printer, bool fitToPaper = false, QString *error = nullptr);

// Runs work that reports through the engine's OnProgress with a progress window over `parent`
// (shown when the work takes longer than a moment) whose cancel button cancels it.
bool RunWithProgress(TReportEngine &engine, QWidget *parent, const QString &caption,
                     const std::function<bool()> &work);
