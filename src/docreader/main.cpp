// pzarc-doc-reader: reads the text of archives' electronic documents on behalf of the program
// (see src/doctext/DocExtract.h for the kinds it reads):
//
//   pzarc-doc-reader FILE       the text of one file on standard output (UTF-8); exit code 0,
//                               2 for a damaged file, 3 for a kind it does not read (the
//                               reason on standard error)
//   pzarc-doc-reader --batch    paths on standard input, one a line (UTF-8); for each an
//                               answer on standard output: a letter (T text, U unsupported,
//                               D damaged), a blank, the byte count, a line end, then the text
//                               or the reason in UTF-8
//
// Poppler and Tesseract read files made elsewhere; a fault they make of a hostile file ends
// this process and nothing else, and the program marks that one file as unreadable. The
// process runs at the lowest priority, on one processor thread, with memory, processor time
// and file writes limited, and without the descriptors it was given.
//
// PZARC_DOC_READER_FAULT=crash (tests only) makes the reader crash on any file whose name
// contains "fault".

#include "DocExtract.h"
#include "ProcessSetup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Enough for Tesseract's Chinese model and a page rendered at 300 dpi, several times over.
constexpr rlim_t MemoryLimit = rlim_t(3) << 30;
// Processor seconds one document may take; a scanned book of many pages takes long, a file
// that sends Poppler round in circles takes this and no more.
constexpr rlim_t CpuSecondsPerDocument = 600;

void CloseInheritedDescriptors()
{
    if (::syscall(SYS_close_range, 3u, UINT_MAX, 0u) == 0)
        return;
    const long highest = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (highest > 0 ? highest : 65536); ++fd)
        ::close(int(fd));
}

void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    ::setrlimit(resource, &limit);
}

// The processor time used so far plus one document's allowance; the soft limit ends the
// process with SIGXCPU past it.
void AllowOneDocument()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const rlimit cpu{rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + CpuSecondsPerDocument,
                     RLIM_INFINITY};
    ::setrlimit(RLIMIT_CPU, &cpu);
}

void Misbehave(const QString &path)
{
    const char *fault = std::getenv("PZARC_DOC_READER_FAULT");
    if (fault && std::strcmp(fault, "crash") == 0 && path.contains(QLatin1String("fault")))
        __builtin_trap();
}

DocExtract::Result Read(const QString &path)
{
    AllowOneDocument();
    Misbehave(path);
    return DocExtract::Extract(path);
}

int Batch()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const DocExtract::Result result = Read(QString::fromUtf8(line.data(), qsizetype(line.size())));
        char letter = 'T';
        QByteArray body;
        switch (result.status) {
        case DocExtract::Result::Extracted:
            body = result.Text.toUtf8();
            break;
        case DocExtract::Result::Unsupported:
            letter = 'U';
            body = result.Problem.toUtf8();
            break;
        case DocExtract::Result::Damaged:
            letter = 'D';
            body = result.Problem.toUtf8();
            break;
        }
        if (!WriteAllToStandardOutput(QByteArray(1, letter) + ' ' + QByteArray::number(body.size()) + '\n' +
                                      body))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // OpenMP reads its thread limit when Tesseract's library is loaded, before main: without
    // it in the environment, the reader starts itself again with it.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
    }
    CloseInheritedDescriptors();
    if (::setpriority(PRIO_PROCESS, 0, 19) != 0) {
        // a lower priority that cannot be had changes nothing else
    }
    if (!Sanitized)
        Limit(RLIMIT_AS, MemoryLimit);
    Limit(RLIMIT_CORE, 0);

    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--batch")) {
        // The answers go into a pipe; no file may grow. A diagnostic written to a standard
        // error that is a file fails instead of ending the reader.
        ::signal(SIGXFSZ, SIG_IGN);
        Limit(RLIMIT_FSIZE, 0);
        return Batch();
    }
    if (arguments.size() != 2 || arguments[1].startsWith(QLatin1String("--"))) {
        std::fputs("用法: pzarc-doc-reader 文件 | pzarc-doc-reader --batch\n", stderr);
        return 64;
    }
    const DocExtract::Result result = Read(arguments[1]);
    if (result.status != DocExtract::Result::Extracted) {
        std::fprintf(stderr, "%s\n", result.Problem.toUtf8().constData());
        return result.status == DocExtract::Result::Unsupported ? 3 : 2;
    }
    return WriteAllToStandardOutput(result.Text.toUtf8()) ? 0 : 1;
}
