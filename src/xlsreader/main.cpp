// pzarc-xls-reader: reads one .xls workbook through FreeXL on behalf of the program, which
// starts it for every read (see src/exchange/XlsReader.cpp):
//
//   pzarc-xls-reader names FILE          the sheet names
//   pzarc-xls-reader sheet INDEX FILE    one sheet
//
// The answer goes to standard output in the program's own packed form; the exit code is 0
// when a whole answer was written. The reader opens its one file and shuts itself in
// (Sandbox.h); then it examines the file's structure (XlsStructure.h) and refuses one FreeXL
// would misread, before FreeXL sees a byte of it. A fault FreeXL still made of a hostile file
// would end this process and nothing else.
//
// PZARC_XLS_READER_FAULT (tests only) makes the reader misbehave once it is shut in, to show
// what the walls do: "crash", "hang", "open" (a file), "socket", "memory".

#include "ProcessSetup.h"
#include "ReaderParts.h"
#include "Sandbox.h"
#include "XlsStructure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The workbook, opened before the walls go up; FreeXL's own fopen receives it.
FILE *g_input = nullptr;
bool g_walled = false;

// The code pages of the workbooks' texts. Their converters are loaded (and kept) before the
// walls go up: loading one later would open files.
void LoadConverters()
{
    for (const QByteArray &page : ReaderParts::XlsStructure::ConverterNames())
        ::iconv_open("UTF-8", page.constData());
}

void Misbehave(const char *fault)
{
    if (!fault)
        return;
    if (std::strcmp(fault, "crash") == 0)
        __builtin_trap();
    if (std::strcmp(fault, "hang") == 0) {
        volatile int spin = 0;
        while (spin == 0) {
        }
    }
    if (std::strcmp(fault, "open") == 0)
        ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
    if (std::strcmp(fault, "socket") == 0)
        ::socket(AF_INET, SOCK_STREAM, 0);
    if (std::strcmp(fault, "memory") == 0) {
        const size_t size = size_t(4) << 30;
        char *block = static_cast<char *>(std::malloc(size));
        if (!block)
            std::abort();
        for (size_t at = 0; at < size; at += 4096)
            block[at] = 1;
    }
}

} // namespace

// FreeXL opens the workbook by name; inside the walls no file can be opened, so its one
// fopen receives the workbook opened beforehand. The program's own fopen takes this one's
// place for every library of the process.
extern "C" FILE *fopen(const char *path, const char *mode)
{
    if (!g_walled) {
        using Open = FILE *(*)(const char *, const char *);
        static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "fopen"));
        return real ? real(path, mode) : nullptr;
    }
    FILE *input = g_input;
    g_input = nullptr;
    if (!input)
        errno = EACCES;
    return input;
}

int main(int argc, char **argv)
{
    XlsSandbox::CloseInheritedDescriptors();
    if (argc < 3)
        return 2;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // A regular file only: a pipe or a device would have the reader wait forever.
    const int input = ::open(argv[argc - 1], O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info
    {
    };
    if (input < 0 || ::fstat(input, &info) != 0 || !S_ISREG(info.st_mode))
        return 3;
    ::fcntl(input, F_SETFL, 0);
    g_input = ::fdopen(input, "rb");
    // The stream's buffer is made now: making it later asks the file system for its size.
    if (!g_input || std::setvbuf(g_input, nullptr, _IOFBF, 1 << 16) != 0)
        return 3;
    LoadConverters();
    // The number formats' patterns are matched without compiling them to machine code: inside
    // the walls no memory may be executable.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
    const char *fault = std::getenv("PZARC_XLS_READER_FAULT");

    if (!XlsSandbox::Enter(input))
        return 4;
    g_walled = true;
    Misbehave(fault);

    const QByteArray answer = ReaderParts::ServeXls(arguments, g_input);
    // _exit: nothing registered for the end of the process runs inside the walls.
    ::_exit(!answer.isEmpty() && WriteAllToStandardOutput(answer) ? 0 : 5);
}
