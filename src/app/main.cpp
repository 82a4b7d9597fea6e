// The program's entry: module initialisation, the start-up sequence, module finalisation.

#include "Database.h"
#include "Paths.h"
#include "ProcessSetup.h"
#include "PzarcVersion.h"
#include "QtPrompter.h"
#include "ReportWindows.h"
#include "Settings.h"
#include "Startup.h"
#include "Translations.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] = "用法: pzarc [登录名 密码 任意一个词]\n"
                     "\n"
                     "青岫档案管理系统: 登记和查找单位的档案、借阅和电子文档。\n"
                     "\n"
                     "不带参数启动时显示登录窗口。第一次启动时程序在数据目录中建立设置文件和数据库,\n"
                     "登录名为 sa, 密码为空。\n"
                     "给出三个参数时用前两个登录, 不显示登录窗口(第三个参数必须有, 但不读取),\n"
                     "例如: pzarc sa \"\" -  (密码为空时写 \"\")。登录失败时仍显示登录窗口。\n"
                     "注意: 命令行上的密码本机的其他用户可以看到。\n"
                     "\n"
                     "选项:\n"
                     "  -h, --help     显示本说明后退出\n"
                     "  --version      显示版本后退出\n"
                     "\n"
                     "数据目录: $XDG_DATA_HOME/pzarc, 即 ~/.local/share/pzarc; 环境变量 PZARC_HOME\n"
                     "可以指定其他目录; 程序旁边有名为 portable 的空文件时, 数据放在程序所在的目录。\n"
                     "\n"
                     "命令行工具 pzarc-tool 用于导出、导入、备份、恢复和检查, 见 pzarc-tool --help。\n"
                     "手册: man pzarc, man pzarc-tool\n";

// --help and --version answer on the terminal without starting the windows, so they work
// without a display too. Only a lone option counts: three words are a login.
bool AnswerOption(int argc, char **argv, int &exitCode)
{
    if (argc != 2)
        return false;
    const char *option = argv[1];
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        std::fputs(Usage, stdout);
        exitCode = 0;
        return true;
    }
    if (std::strcmp(option, "--version") == 0) {
        std::fputs("pzarc " PZARC_VERSION " (青岫档案管理系统 单机版)\n", stdout);
        exitCode = 0;
        return true;
    }
    return false;
}

// Every window's icon in the title bar and the task bar: the delivered pictures in each size.
QIcon ProgramIcon()
{
    QIcon icon;
    const QDir icons(Paths::ShareDir() + QStringLiteral("/icons"));
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(icons.filePath(QStringLiteral("pzarc-%1.png").arg(size)), QSize(size, size));
    return icon;
}

} // namespace

int main(int argc, char **argv)
{
    if (int answered = 0; AnswerOption(argc, argv, answered))
        return answered;
    SetUpProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pzarc"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pzarc"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallChineseTranslations();
    QtPrompter windowed;
    SetDefaultPrompter(&windowed);
    InstallReportWindows();
    InitDataModule();
    StartServices();

    int exitCode = 1;
    // An error no step catches ends the program after the top-level handler has shown it.
    Guard([&] { exitCode = RunStartup(QCoreApplication::arguments().mid(1)); });

    StopServices();
    DoneDataModule();
    return exitCode;
}
