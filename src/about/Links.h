#pragma once
// The help and tools menus' links to things outside the program: the read-me and what's-new
// files, the maker's web site and mailboxes, the desktop's text editor and calculator. Each
// goes through the prompter's shell "open" or program start, so tests see what would open.

#include <QString>
#include <QStringList>
#include <QUrl>

// The directory of the running executable, without a trailing separator.
QString ProgramDir();

// The delivered text files, opened with the desktop's handler for text. These links, the web
// site and the mail tell the operator when the desktop has nothing to open them with.
void OpenReadme();
void OpenWhatsNew();
// The shell "open" of a file in `dir`; any path, blanks and Chinese included, is one argument.
void OpenFileIn(const QString &dir, const QString &name);

// The maker's web site.
void OpenWebSite();
// A mail to the sales mailbox whose subject is the program's title and "购买咨询".
void MailSales();
// A "mailto:" link to `address` with `subject`.
QUrl MailLink(const QString &address, const QString &subject);

// The desktop's default program for a kind of file (a MIME type such as "text/plain"), as
// the mimeapps.list files of the desktop name it: the command line of its desktop entry without
// the placeholders for files, or empty when none is named or its program is not installed.
QStringList DefaultApplicationCommand(const QString &mimeType);

// The editors and calculators looked for, in order: the first one installed is started.
QStringList TextEditorPrograms();
QStringList CalculatorPrograms();
// Starts the desktop's default text editor, else the first of TextEditorPrograms installed;
// without either, the read-me opens with the handler for text.
void RunNotepad();
// Starts the desktop's calculator; without one, the operator is told which to install.
void RunCalculator();
