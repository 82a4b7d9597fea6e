// The command line: its options, its commands and the usage text.

#include "ToolParts.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "Backup.h"
#include "ConnectionString.h"
#include "DBConfig.h"
#include "DataSet.h"
#include "Database.h"
#include "Paths.h"
#include "RegisterCopy.h"
#include "Schema.h"
#include "Settings.h"
#include "SheetImport.h"
#include "TextExport.h"
#include "WorkbookReader.h"
#include "WorkbookWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace Tool {

namespace {

// ---- arguments ----

bool TakesValue(const QString &name)
{
    // The options that need a value, whether given as "--name value" or "--name=value"; every
    // other long option except the flags is unknown.
    static const QStringList valued = {
        QStringLiteral("user"),      QStringLiteral("password-file"), QStringLiteral("category"),
        QStringLiteral("keyword"),   QStringLiteral("encoding"),      QStringLiteral("sheet"),
        QStringLiteral("provider"),  QStringLiteral("server"),        QStringLiteral("port"),
        QStringLiteral("database"),  QStringLiteral("db-user"),       QStringLiteral("db-password-file"),
        QStringLiteral("to-sqlite"), QStringLiteral("from"),          QStringLiteral("to")};
    return valued.contains(name);
}

QDate DateOption(const QString &name, const QString &value)
{
    // A text that does not match the year-month-day pattern, or a day that does not exist such as
    // month 13, gives an invalid date and a usage error.
    const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw EUsage(QStringLiteral("选项 --%1 的日期须为 yyyy-mm-dd 格式: %2").arg(name, value));
    return date;
}

// A repeated option overwrites the earlier value, so the last one wins; its name is then listed
// twice in given.
void SetValue(Options &options, const QString &name, const QString &value)
{
    if (name == QLatin1String("user"))
        options.User = value;
    else if (name == QLatin1String("password-file"))
        options.PasswordFile = value;
    else if (name == QLatin1String("category"))
        options.Category = value;
    else if (name == QLatin1String("keyword"))
        options.Keyword = value;
    else if (name == QLatin1String("encoding"))
        options.Encoding = value;
    else if (name == QLatin1String("sheet"))
        options.Sheet = value;
    else if (name == QLatin1String("provider"))
        options.Provider = value;
    else if (name == QLatin1String("server"))
        options.Server = value;
    else if (name == QLatin1String("port"))
        options.Port = value;
    else if (name == QLatin1String("database"))
        options.DatabaseName = value;
    else if (name == QLatin1String("db-user"))
        options.DbUser = value;
    else if (name == QLatin1String("db-password-file"))
        options.DbPasswordFile = value;
    else if (name == QLatin1String("to-sqlite"))
        options.ToSqlite = value;
    else if (name == QLatin1String("from"))
        options.From = DateOption(name, value);
    else if (name == QLatin1String("to"))
        options.To = DateOption(name, value);
}

// Options without a value.
const QStringList Flags = {QStringLiteral("dry-run"),   QStringLiteral("to-postgresql"),
                           QStringLiteral("replace"),   QStringLiteral("switch"),
                           QStringLiteral("documents"), QStringLiteral("record"),
                           QStringLiteral("rebuild")};

// Repeating a flag has the same effect as giving it once.
void SetFlag(Options &options, const QString &name)
{
    if (name == QLatin1String("dry-run"))
        options.DryRun = true;
    else if (name == QLatin1String("to-postgresql"))
        options.ToPostgreSql = true;
    else if (name == QLatin1String("replace"))
        options.Replace = true;
    else if (name == QLatin1String("switch"))
        options.Switch = true;
    else if (name == QLatin1String("documents"))
        options.Documents = true;
    else if (name == QLatin1String("record"))
        options.Record = true;
    else if (name == QLatin1String("rebuild"))
        options.Rebuild = true;
}

// Options of the document check only.
const QStringList DocumentOptions = {QStringLiteral("documents"), QStringLiteral("record")};

// The options for a server database connection, accepted only by init and by copy --to-postgresql.
const QStringList ServerOptions = {QStringLiteral("provider"), QStringLiteral("server"),
                                   QStringLiteral("port"),     QStringLiteral("database"),
                                   QStringLiteral("db-user"),  QStringLiteral("db-password-file")};
const QStringList LogOptions = {QStringLiteral("from"), QStringLiteral("to")};
const QStringList CopyOptions = {QStringLiteral("to-postgresql"), QStringLiteral("to-sqlite"),
                                 QStringLiteral("replace"), QStringLiteral("switch")};

// Options of the other command are refused rather than ignored, so that a script never
// believes a condition was applied.
void RefuseFor(const QString &command, const QStringList &given, const QStringList &foreign)
{
    // The first refused option in command-line order is the one reported.
    for (const QString &name : given) {
        if (foreign.contains(name))
            throw EUsage(QStringLiteral("选项 --%1 不能用于 %2 命令.").arg(name, command));
    }
}

// The encoding name is compared case-insensitively, so GBK, Utf-8 and utf8 all pass. An unknown
// name is reported before the check that refuses any encoding for a workbook.
void CheckEncoding(const Options &options, ExportKind kind)
{
    if (options.Encoding.isEmpty())
        return;
    const QString encoding = options.Encoding.toLower();
    if (encoding != QLatin1String("gbk") && encoding != QLatin1String("utf-8") &&
        encoding != QLatin1String("utf8"))
        throw EUsage(QStringLiteral("未知的编码: %1 (可用 gbk 或 utf-8)").arg(options.Encoding));
    if (kind == ExportKind::Workbook)
        throw EUsage(QStringLiteral("选项 --encoding 只用于 .txt、.csv 和 .html 文件."));
}

} // namespace

// Only the part after the last dot counts, lowercased: "a.tar.XLSX" gives "xlsx", and a name
// without a dot gives an empty suffix.
QString Suffix(const QString &file)
{
    return QFileInfo(file).suffix().toLower();
}

// A missing or unlisted suffix is a usage error, so the suffix both chooses the writer and
// validates the file name.
ExportKind ExportKindOf(const QString &file)
{
    const QString suffix = Suffix(file);
    if (suffix == QLatin1String("xlsx"))
        return ExportKind::Workbook;
    if (suffix == QLatin1String("csv"))
        return ExportKind::Csv;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return ExportKind::Html;
    if (suffix == QLatin1String("txt"))
        return ExportKind::Tab;
    throw EUsage(QStringLiteral("导出文件的扩展名须为 .xlsx、.csv、.html 或 .txt: %1").arg(file));
}

// xls is accepted for import although ExportKindOf refuses it for export.
bool IsImportFile(const QString &file)
{
    const QString suffix = Suffix(file);
    return suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") ||
           suffix == QLatin1String("csv");
}

// init works on a database that has no operators yet, so the login, exchange and copy options are
// refused, and the caller returns without requiring --user.
void ParseInit(Options &options, const QStringList &positional, const QStringList &given)
{
    RefuseFor(options.Command, given,
              QStringList{QStringLiteral("user"), QStringLiteral("password-file"), QStringLiteral("category"),
                          QStringLiteral("keyword"), QStringLiteral("encoding"), QStringLiteral("sheet"),
                          QStringLiteral("dry-run")} +
                  CopyOptions);
    if (positional.size() > 1)
        throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(1).join(QLatin1Char(' '))));
    // The provider is compared case-insensitively, so "postgresql" passes. An empty provider gets
    // a separate message.
    if (options.Provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0)
        throw EUsage(
            options.Provider.isEmpty()
                ? QStringLiteral("缺少 --provider PostgreSQL.")
                : QStringLiteral("init 命令只用于 PostgreSQL 数据库: --provider %1").arg(options.Provider));
    CheckServerOptions(options);
}

// The copy command line: one target, the server database's options with the first kind only.
void ParseCopy(const Options &options, const QStringList &positional, const QStringList &given)
{
    // The target kind comes from the flags, so --provider is refused here.
    RefuseFor(options.Command, given,
              {QStringLiteral("provider"), QStringLiteral("category"), QStringLiteral("keyword"),
               QStringLiteral("encoding"), QStringLiteral("sheet"), QStringLiteral("dry-run")});
    if (positional.size() > 1)
        throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(1).join(QLatin1Char(' '))));
    // Presence is taken from given, not from the value, so "--to-sqlite=" counts as chosen and
    // then fails the empty file name check below.
    const bool toSqlite = given.contains(QStringLiteral("to-sqlite"));
    if (options.ToPostgreSql && toSqlite)
        throw EUsage(QStringLiteral("--to-postgresql 和 --to-sqlite 只能给出一个."));
    if (!options.ToPostgreSql && !toSqlite)
        throw EUsage(QStringLiteral("缺少复制的目标: --to-postgresql 或 --to-sqlite 文件."));
    // The PostgreSQL target returns here; the check below, which refuses server options, applies
    // only to the SQLite target.
    if (options.ToPostgreSql) {
        CheckServerOptions(options);
        return;
    }
    if (options.ToSqlite.isEmpty())
        throw EUsage(QStringLiteral("缺少 --to-sqlite 的数据库文件名."));
    for (const QString &name : given)
        if (ServerOptions.contains(name))
            throw EUsage(QStringLiteral("选项 --%1 只用于 --to-postgresql.").arg(name));
}

// The export and import command lines: "archives", the file and the options of each.
void ParseExchange(Options &options, const QStringList &positional, const QStringList &given)
{
    // Every command not handled earlier in ParseArguments arrives here, so this is where an
    // unknown command name is reported.
    if (options.Command != ExportCommand && options.Command != ImportCommand)
        throw EUsage(QStringLiteral("未知的命令: %1").arg(options.Command));
    if (positional.size() < 2 || positional[1] != ArchivesObject)
        throw EUsage(QStringLiteral("%1 命令之后须为 archives.").arg(options.Command));
    if (positional.size() < 3 || positional[2].isEmpty())
        throw EUsage(QStringLiteral("缺少文件名."));
    if (positional.size() > 3)
        throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(3).join(QLatin1Char(' '))));
    options.File = positional[2];

    if (options.Command == ExportCommand) {
        RefuseFor(options.Command, given, {QStringLiteral("sheet"), QStringLiteral("dry-run")});
        CheckEncoding(options, ExportKindOf(options.File));
        // --documents widens a keyword search to document contents, so it needs --keyword.
        if (options.Documents && options.Keyword.isEmpty())
            throw EUsage(QStringLiteral("选项 --documents 须与 --keyword 一起使用."));
    } else {
        // Import reads the whole file, so the export filters are refused.
        RefuseFor(options.Command, given,
                  {QStringLiteral("category"), QStringLiteral("keyword"), QStringLiteral("encoding")});
        if (!IsImportFile(options.File))
            throw EUsage(QStringLiteral("导入文件的扩展名须为 .xlsx、.xls 或 .csv: %1").arg(options.File));
    }
}

// The log command line: "export", the file and the range.
void ParseLog(Options &options, const QStringList &positional, const QStringList &given)
{
    RefuseFor(options.Command, given,
              {QStringLiteral("category"), QStringLiteral("keyword"), QStringLiteral("sheet"),
               QStringLiteral("dry-run")});
    if (positional.size() < 2 || positional[1] != ExportCommand)
        throw EUsage(QStringLiteral("log 命令之后须为 export."));
    if (positional.size() < 3 || positional[2].isEmpty())
        throw EUsage(QStringLiteral("缺少文件名."));
    if (positional.size() > 3)
        throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(3).join(QLatin1Char(' '))));
    options.File = positional[2];
    // The suffix check runs before the encoding check, so a bad file name is reported first.
    const ExportKind kind = ExportKindOf(options.File);
    CheckEncoding(options, kind);
    // The order is checked only when both dates are given; a missing end is unbounded, and equal
    // dates are allowed.
    if (options.From.isValid() && options.To.isValid() && options.From > options.To)
        throw EUsage(QStringLiteral("开始日期 %1 晚于结束日期 %2.")
                         .arg(options.From.toString(QStringLiteral("yyyy-MM-dd")),
                              options.To.toString(QStringLiteral("yyyy-MM-dd"))));
}

// Runs in two stages. The loop splits the arguments into positional words, option values and the
// list of option names given, in command-line order. After the loop, the first positional word
// picks the command, and the command's rules refuse options that do not belong to it.
Options ParseArguments(const QStringList &arguments)
{
    Options options;
    QStringList positional;
    QStringList given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Everything after "--" is positional, even words that start with a dash.
        if (argument == QLatin1String("--")) {
            positional += arguments.mid(i + 1);
            break;
        }
        // Help can appear anywhere. The loop still runs to the end, so an unknown option elsewhere
        // on the line still raises an error.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            options.Help = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            // A lone "-" is kept as a positional word; any other word starting with one dash is
            // refused.
            if (argument.size() > 1 && argument.startsWith(QLatin1Char('-')))
                throw EUsage(QStringLiteral("未知的选项: %1").arg(argument));
            positional << argument;
            continue;
        }
        QString name = argument.mid(2);
        std::optional<QString> value;
        // The split happens at the first '=', so "--keyword=a=b" gives the value "a=b".
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        // A password on the command line is visible to every user of the machine.
        if (name == QLatin1String("password"))
            throw EUsage(QStringLiteral("密码不能写在命令行上: 请用 --password-file 给出密码文件,"
                                        "或在终端上按提示输入."));
        if (Flags.contains(name)) {
            // Even an empty value, as in "--dry-run=", is refused for a flag.
            if (value)
                throw EUsage(QStringLiteral("选项 --%1 不带值.").arg(name));
            SetFlag(options, name);
            given << name;
            continue;
        }
        if (!TakesValue(name))
            throw EUsage(QStringLiteral("未知的选项: %1").arg(argument));
        // The next word is taken as the value whatever it looks like: "--user --dry-run" sets User
        // to "--dry-run".
        if (!value) {
            if (i + 1 >= arguments.size())
                throw EUsage(QStringLiteral("选项 --%1 缺少值.").arg(name));
            value = arguments[++i];
        }
        SetValue(options, name, *value);
        given << name;
    }
    if (options.Help)
        return options;

    if (positional.isEmpty())
        throw EUsage(QStringLiteral("缺少命令."));
    // The command is the first positional word wherever it stands, so options may come before it.
    options.Command = positional[0];
    // The range belongs to the log alone.
    if (options.Command != LogCommand)
        RefuseFor(options.Command, given, LogOptions);
    const QStringList exchangeOptions = {QStringLiteral("category"), QStringLiteral("keyword"),
                                         QStringLiteral("encoding"), QStringLiteral("sheet"),
                                         QStringLiteral("dry-run")};
    // init and copy handle all of their own checks and return early. Only copy goes on to require
    // --user.
    if (options.Command == InitCommand) {
        ParseInit(options, positional, given);
        return options;
    }
    if (options.Command == CopyCommand) {
        ParseCopy(options, positional, given);
        if (options.User.isEmpty())
            throw EUsage(QStringLiteral("缺少 --user 登录名."));
        return options;
    }
    // The commands below all work on the configured database, so connection and copy options are
    // refused.
    RefuseFor(options.Command, given, ServerOptions + CopyOptions);
    // export may take --documents but not --record. check may take both and narrows them further
    // below. Every other command refuses both.
    if (options.Command != CheckCommand)
        RefuseFor(options.Command, given,
                  options.Command == ExportCommand ? QStringList{QStringLiteral("record")} : DocumentOptions);
    if (options.Command != IndexCommand)
        RefuseFor(options.Command, given, {QStringLiteral("rebuild")});
    if (options.Command == IndexCommand) {
        RefuseFor(options.Command, given, exchangeOptions);
        if (positional.size() > 1)
            throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(1).join(QLatin1Char(' '))));
    } else if (options.Command == LogCommand) {
        ParseLog(options, positional, given);
    } else if (options.Command == BackupCommand || options.Command == RestoreCommand) {
        RefuseFor(options.Command, given, exchangeOptions);
        // backup and restore take exactly one file name after the command.
        if (positional.size() < 2 || positional[1].isEmpty())
            throw EUsage(QStringLiteral("缺少备份文件名."));
        if (positional.size() > 2)
            throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(2).join(QLatin1Char(' '))));
        options.File = positional[1];
    } else if (options.Command == CheckCommand) {
        // The document check takes the category; the database check takes nothing more.
        if (options.Documents)
            RefuseFor(options.Command, given,
                      {QStringLiteral("keyword"), QStringLiteral("encoding"), QStringLiteral("sheet"),
                       QStringLiteral("dry-run")});
        else
            RefuseFor(options.Command, given, exchangeOptions + QStringList{QStringLiteral("record")});
        if (positional.size() > 1)
            throw EUsage(QStringLiteral("多余的参数: %1").arg(positional.mid(1).join(QLatin1Char(' '))));
    } else {
        ParseExchange(options, positional, given);
    }
    // Every command that reaches this point runs as an operator, so a login name is always
    // required here.
    if (options.User.isEmpty())
        throw EUsage(QStringLiteral("缺少 --user 登录名."));
    return options;
}

// This is fixed text and is not generated from the option tables above, so a change to the parser
// does not show up here by itself.
QString UsageText()
{
    return QStringLiteral(
        "用法:\n"
        "  pzarc-tool export archives 文件.{xlsx|csv|html|txt} --user 登录名 [--password-file 文件]\n"
        "             [--category 分类编号] [--keyword 关键字 [--documents]] [--encoding gbk|utf-8]\n"
        "  pzarc-tool import archives 文件.{xlsx|xls|csv} --user 登录名 [--password-file 文件]\n"
        "             [--sheet 工作表] [--dry-run]\n"
        "  pzarc-tool log export 文件.{xlsx|csv|html|txt} --user 登录名 [--password-file 文件]\n"
        "             [--from 开始日期] [--to 结束日期] [--encoding gbk|utf-8]\n"
        "  pzarc-tool backup 备份文件 --user 登录名 [--password-file 文件]\n"
        "  pzarc-tool restore 备份文件 --user 登录名 [--password-file 文件]\n"
        "  pzarc-tool check --user 登录名 [--password-file 文件]\n"
        "  pzarc-tool check --documents [--category 分类编号] [--record] --user 登录名 [--password-file "
        "文件]\n"
        "  pzarc-tool index [--rebuild] --user 登录名 [--password-file 文件]\n"
        "  pzarc-tool init --provider PostgreSQL --server 服务器 [--port 端口] --database 数据库\n"
        "             --db-user 数据库登录名 [--db-password-file 文件]\n"
        "  pzarc-tool copy --to-postgresql --server 服务器 [--port 端口] --database 数据库\n"
        "             --db-user 数据库登录名 [--db-password-file 文件] [--replace] [--switch]\n"
        "             --user 登录名 [--password-file 文件]\n"
        "  pzarc-tool copy --to-sqlite 文件 [--replace] [--switch] --user 登录名 [--password-file 文件]\n"
        "  pzarc-tool --help\n"
        "  pzarc-tool --version\n"
        "\n"
        "选项:\n"
        "  --user 登录名          以该操作员的身份执行\n"
        "  --password-file 文件   从文件的第一行读取密码; 不给出时在终端上输入(不回显)\n"
        "  --category 分类编号    只导出(check --documents: 只检测)该分类及其下级分类的档案\n"
        "                         (sys-all: 全部档案, sys-nulled: 未分类的档案)\n"
        "  --keyword 关键字       只导出编号、名称、归档部门、存放地点或电子文档中含有关键字,\n"
        "                         或归档人、保密级别与关键字相同的档案\n"
        "  --encoding gbk|utf-8   文本文件的编码; 默认 .txt 和 .html 为 GBK, .csv 为带 BOM 的 UTF-8\n"
        "  --from, --to 日期      log export: 只导出这两天之间(包括这两天)的操作日志, 日期格式为\n"
        "                         yyyy-mm-dd; 不给出的一端不限\n"
        "  --sheet 工作表         要导入的工作表; 默认第一个工作表\n"
        "  --dry-run              只检查并报告将导入的档案, 不写入数据库\n"
        "  --replace              copy: 目标中已有档案时, 用当前数据库的数据替换目标中的全部数据\n"
        "  --switch               copy: 成功后不再询问, 直接把程序的数据库连接改为目标\n"
        "  --documents            check: 检测档案的电子文档和著录, 而不是数据库;\n"
        "                         export: 电子文档的内容中含有关键字的档案也导出\n"
        "  --rebuild              index: 重新读取全部电子文档的内容, 而不只是新的和改变了的\n"
        "  --record               check --documents: 为尚未记录摘要的电子文档记录摘要\n"
        "  -h, --help             显示本说明\n"
        "  --version              显示版本\n"
        "\n"
        "导出需要\"数据导出\"权限. 导入时按列标题对应档案字段, 全部导入或全部不导入.\n"
        "log export 按时间从新到旧导出操作日志, 修改前和修改后的内容按原样(JSON 文本)各占一列;\n"
        "需要\"查看操作日志\"权限.\n"
        "backup 把整个数据库备份到文件(已有的同名文件被替换, 不能是正在使用的数据库文件); restore\n"
        "先检查备份文件(完整性、数据表和字段, 不得有本系统不创建的触发器、视图、函数等), 在备份目录中\n"
        "留下注明日期的恢复前安全副本, 再用备份替换数据库; 二者需要\"备份设置\"权限.\n"
        "check 检查数据库的完整性、结构和关键词索引, 并指出未通过的检查.\n"
        "check --documents 检测档案(--category: 该分类及其下级分类的档案): 电子文档缺失、大小或摘要\n"
        "(SHA-256、SM3)改变、无法读取、格式无法识别、尚未记录摘要, 以及著录不全、编号重复、编号缺号.\n"
        "index 读取新的和改变了的电子文档的内容(PDF、扫描图像经文字识别、Office 文件、文本文件),\n"
        "存入数据库供关键字搜索, 并删除已不存在的文档的内容; 无法读取的文档逐个列出.\n"
        "init 在一个空的 PostgreSQL 数据库中创建全部数据表(全部创建或全部不创建); 数据库的密码\n"
        "从 --db-password-file 给出的文件的第一行读取, 不给出时在终端上输入.\n"
        "copy 把当前数据库的全部数据表(包括人事数据表)复制到 PostgreSQL 数据库或 SQLite 数据库文件\n"
        "(文件不存在时新建), 在一个事务中完成并逐表核对行数和校验值, 失败时目标数据库保持原样;\n"
        "需要\"备份设置\"权限. 成功后可把程序的数据库连接改为目标(--switch, 或在终端上回答 y).\n"
        "数据库连接与程序相同, 取自数据目录中的 cfg.ini.\n"
        "退出码: 0 成功, 1 失败, 2 命令行有误, 3 档案检测发现问题.");
}

} // namespace Tool
