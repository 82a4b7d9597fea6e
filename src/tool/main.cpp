// The administrator's command-line tool: the program's module initialisation without any
// window, one command, and the module finalisation.

#include "Database.h"
#include "ProcessSetup.h"
#include "PzarcVersion.h"
#include "Settings.h"
#include "ToolCommands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // The version is answered before anything starts, wherever the option stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("pzarc-tool " PZARC_VERSION " (青岫档案管理系统 命令行工具)\n", stdout);
            return 0;
        }
    }
    SetUpProcess();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pzarc-tool"));
    InitDataModule();
    StartServices();
    const int exitCode = Tool::Run(QCoreApplication::arguments().mid(1), Tool::StandardIo());
    StopServices();
    DoneDataModule();
    return exitCode;
}
