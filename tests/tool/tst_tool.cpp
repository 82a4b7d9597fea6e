// The command-line tool run as its own process against a real register: the data directory
// and its "cfg.ini" point it at a database laid down from the delivered schema and filled
// here, and what it writes is read back from the files and the database.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "ConnectionString.h"
#include "DBConfig.h"
#include "Database.h"
#include "Gbk.h"
#include "ModulesFixture.h"
#include "Operators.h"
#include "RegisterCopy.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestMain.h"
#include "ToolCommands.h"
#include "WorkbookReader.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The twelve column titles every archive export must carry, in this order; the .txt header line is
// these joined by tabs with a trailing tab.
const QStringList ListCaptions = {"分类",     "档案编号", "档案名称", "归档部门", "归档人", "归档日期",
                                  "保密级别", "档案份数", "存放地点", "电子文档", "备注",   "保管期限"};

// ExitCode stays -1 when the process crashed or was killed after the timeout; in the timeout case
// Err holds a marker instead of the process's output.
struct ToolRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// A file that cannot be opened reads as an empty array, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Any failure, including a short write, ends the whole test run through qFatal, because every
// later check would rest on the file.
void WriteBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(fileName));
}

// The codes (second column) of the records of the first sheet of a workbook or .csv file.
QStringList SheetCodes(const QString &fileName, QStringList *titles = nullptr)
{
    // Only sheet 0 is read. Column 1 is the code column, matching ListCaptions where the code
    // caption is at index 1; titles is filled only when a pointer is given.
    const TWorkbookReader reader(fileName);
    const TSheet sheet = reader.ReadSheet(0);
    if (titles)
        *titles = sheet.Titles;
    QStringList codes;
    for (int row = 0; row < sheet.RowCount(); ++row)
        codes << CellText(sheet.Cell(row, 1));
    return codes;
}

// Returns one string per archive with code, name, category name, date and storage place joined by
// '|', in Id order. The left join keeps archives without a category, with an empty middle field,
// for example "D-002|来信||2013-07-13|".
QStringList StoredArchives()
{
    TRecordSet rows;
    rows.Open(
        QStringLiteral("select a.Code, a.Name, t.Name as CataName, a.Arcdate, a.Layplace from archives a "
                       "left join catas t on a.CataId=t.Id order by a.Id"));
    QStringList found;
    const TDataSet &data = *rows.DataSet();
    for (int row = 0; row < data.RecordCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < data.FieldCount(); ++column)
            cells << data.DisplayTextAt(row, column);
        found << cells.join(QLatin1Char('|'));
    }
    return found;
}

} // namespace

// m_modules is created in initTestCase. Each PrepareRegister replaces m_home with a new temporary
// directory, so a test sees only its own files. The test's own Database connection is opened for
// setup or checks and closed with SetConnected(false) before the tool is run against the same
// register.
class TToolTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModulesFixture> m_modules;
    std::unique_ptr<QTemporaryDir> m_home;
    // Filled by PrepareRegister from the code AddCata assigned; exports and checks limited to this
    // category take its child category too.
    QString m_wenshuCode; // a category with a child category below it

    // Resolves a name inside the current data directory; m_home must already exist.
    QString HomeFile(const QString &name) const { return m_home->filePath(name); }

    // A data directory whose "cfg.ini" names a fresh register of the engine, holding three
    // categories, four archives and two operators besides "sa".
    bool PrepareRegister(const QString &engine, const QString &name)
    {
        // Without the engine the test body returns at once, since every caller returns when this
        // is false.
        if (!TestDb::RequireEngine(engine))
            return false;
        // Replacing the pointer destroys the previous temporary directory and its files.
        m_home = std::make_unique<QTemporaryDir>();
        const QString connection = TestDb::FreshConnectionString(engine, name);
        // PZARC_HOME is set only around the Save call so cfg.ini lands in the new data directory,
        // then unset so nothing else in the test process reads from there by accident.
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        {
            const auto items = ConnStr::Parse(connection);
            auto value = [&](const char *key) { return ConnStr::Value(items, QLatin1String(key)); };
            TConfiger settings;
            // For SQLite the connection string's Data Source is the file path; for PostgreSQL its
            // parts are copied one by one, with port 5432 when the string has no Port.
            if (engine == QLatin1String("sqlite")) {
                settings.providerIdx = TConfiger::LocalFileProvider;
                settings.defaultCon = false;
                settings.jetfile = value("Data Source");
            } else {
                settings.providerIdx = TConfiger::PgProvider;
                settings.pgServer = value("Data Source");
                const QString port = value("Port");
                settings.pgPort = port.isEmpty() ? 5432 : port.toInt();
                settings.pgDb = value("Initial Catalog");
                settings.pgUser = value("User ID");
                settings.pgPw = value("Password");
            }
            settings.Save();
        }
        qunsetenv("PZARC_HOME");

        if (!Database->Open(connection))
            return false;
        // Id 0 is a placeholder that AddCata fills in, together with Code and SlfId, which are
        // used just below.
        RCata wenshu{0, {}, QStringLiteral("文书档案"), {}, {}, 0, 0};
        RCata kuaiji{0, {}, QStringLiteral("会计档案"), {}, {}, 0, 0};
        if (!CategoryGateway(*Database).AddCata(wenshu) || !CategoryGateway(*Database).AddCata(kuaiji))
            return false;
        // Its last field is wenshu's SlfId, making this category a child of wenshu; an export
        // limited to wenshu's code therefore finds A-001 and A-002.
        RCata hetong{0, {}, QStringLiteral("合同"), {}, {}, 0, wenshu.SlfId};
        if (!CategoryGateway(*Database).AddCata(hetong))
            return false;
        m_wenshuCode = wenshu.Code;

        // Every archive gets the same filing person, date 2012-05-01, security level, 2 copies and
        // storage place; only category, code, name and notes differ. A null category leaves CataId
        // unset, which gives C-001 no category.
        auto archive = [](const RCata *cata, const char *code, const char *name, const char *notes) {
            RArchive a;
            if (cata) {
                a.CataId = cata->Id;
                a.CataName = cata->Name;
            }
            a.Code = QString::fromUtf8(code);
            a.Name = QString::fromUtf8(name);
            a.Arcman = QStringLiteral("张三");
            a.Arcdate = QDateTime(QDate(2012, 5, 1), QTime());
            a.Security = QStringLiteral("秘密");
            a.Copys = 2;
            a.Layplace = QStringLiteral("一号柜");
            a.Notes = QString::fromUtf8(notes);
            return ArchiveGateway(*Database).SaveArchive(a);
        };
        // A-001's notes hold a comma and double quotes, which later checks use for CSV quoting and
        // for escaping inside the log's JSON.
        if (!archive(&wenshu, "A-001", "年度工作总结", "含逗号,和\"引号\"") ||
            !archive(&hetong, "A-002", "采购合同", "") || !archive(&kuaiji, "B-001", "记账凭证", "") ||
            !archive(nullptr, "C-001", "杂件", ""))
            return false;

        // clerk holds only RightPrint and exporter only RightDataExport; the refusal tests depend
        // on exactly these rights.
        TOperatorSet operators;
        operators.AddOperator(QStringLiteral("clerk"), QStringLiteral("pw-clerk"),
                              AppendRight({}, RightPrint), {}, {}, QStringLiteral("文员"));
        operators.AddOperator(QStringLiteral("exporter"), QStringLiteral("pw-exp"),
                              AppendRight({}, RightDataExport), {}, {}, QStringLiteral("档案员"));
        Database->SetConnected(false);

        // sa.pw holds just a newline, so sa's password is empty. clerk.pw ends in CRLF and
        // exporter.pw has a second line; both logins succeed in the refusal tests, so only the
        // first line, without its line ending, is taken.
        WriteBytes(HomeFile(QStringLiteral("sa.pw")), "\n");
        WriteBytes(HomeFile(QStringLiteral("clerk.pw")), "pw-clerk\r\n");
        WriteBytes(HomeFile(QStringLiteral("exporter.pw")), "pw-exp\nsecond line is not read\n");
        WriteBytes(HomeFile(QStringLiteral("wrong.pw")), "pw-wrong\n");
        // A one-record sheet (code X-1) whose two captions match list columns; several tests
        // import it as exactly 1 archive.
        WriteBytes(HomeFile(QStringLiteral("sheet.csv")),
                   QStringLiteral("档案编号,档案名称\r\nX-1,测试\r\n").toUtf8());
        return true;
    }

    // Runs the tool in the data directory; its standard input is a pipe, never a terminal.
    ToolRun Tool(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PZARC_HOME points the tool at the data directory's cfg.ini, and the working directory
        // makes relative file names resolve there.
        environment.insert(QStringLiteral("PZARC_HOME"), m_home->path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home->path());
        process.start(QStringLiteral(PZARC_TOOL_PATH), arguments);
        // Closing stdin gives the tool end-of-file at once, so a prompt it might make gets no
        // answer instead of hanging the run.
        process.closeWriteChannel();
        ToolRun run;
        // A run taking over 120 seconds is killed and reported with exit code -1 and the marker in
        // Err.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            run.Err = QStringLiteral("<did not finish>");
            return run;
        }
        // A crash counts as -1 so it can never match an expected exit code.
        run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        run.Err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QStringList AsSa(const QStringList &arguments) const
    {
        // The sa.pw path is absolute, so it works whatever the tool's working directory.
        return arguments + QStringList{"--user", "sa", "--password-file", HomeFile(QStringLiteral("sa.pw"))};
    }

    // The server options of the copy command for a server database's connection string; the
    // login's password goes into a file of the data directory.
    QStringList ServerTarget(const QString &connection) const
    {
        // The connection string is split into server parts for the copy options; the password is
        // written to db.pw followed by a newline, like the login password files.
        const ConnStr::QtSettings server = ConnStr::ToQt(connection, QString());
        WriteBytes(HomeFile(QStringLiteral("db.pw")), server.password.toUtf8() + "\n");
        return {"--to-postgresql",
                "--server",
                server.host,
                "--port",
                QString::number(server.port),
                "--database",
                server.databaseName,
                "--db-user",
                server.user,
                "--db-password-file",
                HomeFile(QStringLiteral("db.pw"))};
    }

    // The table lines of a copy's output: "name rows checksum" of every line that ends "一致".
    static QStringList CheckLines(const QString &out)
    {
        // Example: the line "archives 4 <sum> 一致" gives "archives 4 <sum>". Lines that are not
        // exactly four words ending in that status word are ignored.
        QStringList lines;
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() == 4 && words[3] == QStringLiteral("一致"))
                lines << words.mid(0, 3).join(QLatin1Char(' '));
        }
        return lines;
    }

    // The same without the log's line or sum: every run of the tool logs its login, and a
    // copy's target continues the log with an entry of its own.
    static QStringList WithoutLog(QStringList lines)
    {
        // Entries starting with "oplog " are dropped because each run adds log entries, so that
        // table's rows and sum differ between two copies.
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("oplog ")); });
        return lines;
    }
    // The same filter for the sums RegisterCopy::Checksums returns, keyed by table name.
    static QList<RegisterCopy::TableSum> WithoutLog(QList<RegisterCopy::TableSum> sums)
    {
        sums.removeIf([](const RegisterCopy::TableSum &sum) { return sum.Table == QLatin1String("oplog"); });
        return sums;
    }

    // The archives as the database holds them now, read on the test's own connection.
    QStringList StoredNow()
    {
        // The connection is read from the current cfg.ini, so after a --switch this follows the
        // new target. A missing cfg.ini or a failed open gives a one-item marker list, which fails
        // any comparison with real rows.
        const QString file = HomeFile(QStringLiteral("cfg.ini"));
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        const QString connection = TConfiger().ConnectionString();
        qunsetenv("PZARC_HOME");
        if (!QFile::exists(file) || !Database->Open(connection))
            return {QStringLiteral("<no connection>")};
        const QStringList stored = StoredArchives();
        Database->SetConnected(false);
        return stored;
    }

    // Runs the work on the test's own connection to the register of the data directory.
    bool OnRegister(const std::function<void()> &work)
    {
        // Returns false without running the work when the register cannot be opened; the
        // connection is closed again afterwards so the tool can be run next.
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        const QString connection = TConfiger().ConnectionString();
        qunsetenv("PZARC_HOME");
        if (!Database->Open(connection))
            return false;
        work();
        Database->SetConnected(false);
        return true;
    }

private slots:
    // The modules live for the whole test object and are released once all tests are done.
    void initTestCase() { m_modules = std::make_unique<ModulesFixture>(); }
    void cleanupTestCase() { m_modules.reset(); }

    // Every export format holds the list's visible columns in the list's order and the
    // archives of the search; the text files carry the encoding asked for, or the format's
    // own default.
    void exportFormats_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("encoding"); // how the text file's bytes must read; empty: workbook
        // A byte-order mark is expected only for the default UTF-8 CSV.
        QTest::addColumn<bool>("bom");
        for (const QString &engine : TestDb::Engines()) {
            // Names each data row "<engine> <label>" so the same label can appear for each engine.
            auto row = [&](const char *label) {
                return &QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QLatin1String(label)));
            };
            *row("xlsx") << engine << "list.xlsx" << QStringList() << QString() << false;
            *row("csv default utf-8") << engine << "list.csv" << QStringList() << "utf-8" << true;
            *row("csv gbk") << engine << "list.csv" << QStringList{"--encoding", "gbk"} << "gbk" << false;
            *row("txt default gbk") << engine << "list.txt" << QStringList() << "gbk" << false;
            *row("txt utf-8") << engine << "list.txt" << QStringList{"--encoding=utf-8"} << "utf-8" << false;
            *row("html default gbk") << engine << "list.html" << QStringList() << "gbk" << false;
        }
    }
    void exportFormats()
    {
        QFETCH(QString, engine);
        QFETCH(QString, fileName);
        QFETCH(QStringList, options);
        QFETCH(QString, encoding);
        QFETCH(bool, bom);
        if (!PrepareRegister(engine, QStringLiteral("tool_export")))
            return;

        // A relative name is taken from the working directory.
        const ToolRun run =
            Tool(AsSa(QStringList{"export", "archives", fileName, "--category", m_wenshuCode} + options));
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        const QString file = HomeFile(fileName);
        // Two archives: A-001 sits directly in wenshu and A-002 in its child category.
        QVERIFY(run.Out.startsWith(QStringLiteral("已导出 2 条档案到 ") + file));

        const QByteArray bytes = ReadBytes(file);
        // Workbooks and CSV files go through the sheet reader for codes and titles; .txt and .html
        // are checked only as bytes below.
        if (encoding.isEmpty() || fileName.endsWith(QLatin1String(".csv"))) {
            QStringList titles;
            QCOMPARE(SheetCodes(file, &titles), (QStringList{"A-001", "A-002"}));
            QCOMPARE(titles, ListCaptions);
        }
        if (encoding.isEmpty())
            return;

        // EF BB BF is the UTF-8 byte-order mark.
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), bom);
        const QByteArray gbkName = Gbk::Encode(QStringLiteral("年度工作总结"));
        const QByteArray utf8Name = QStringLiteral("年度工作总结").toUtf8();
        // The same name is encoded both ways, and the file must hold only the form matching its
        // encoding; a file in the wrong encoding fails one of these two checks.
        QCOMPARE(bytes.contains(gbkName), encoding == QLatin1String("gbk"));
        QCOMPARE(bytes.contains(utf8Name), encoding == QLatin1String("utf-8"));
        // GBK files are decoded as GB18030, which covers GBK; hasError then catches bytes that are
        // not valid in the expected encoding.
        QStringDecoder decode(encoding == QLatin1String("gbk") ? "GB18030" : "UTF-8");
        const QString text = decode(bytes);
        QVERIFY(!decode.hasError());
        QVERIFY(text.contains(QStringLiteral("采购合同")));
        // B-001 and C-001 lie outside the category and must not appear in any format.
        QVERIFY(!text.contains(QStringLiteral("记账凭证")));
        QVERIFY(!text.contains(QStringLiteral("杂件")));
        if (fileName.endsWith(QLatin1String(".txt"))) {
            // Three lines: the header and the two records. The header ends with a tab after the
            // last caption.
            const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines[0], ListCaptions.join(QLatin1Char('\t')) + QLatin1Char('\t'));
            // Fields are tab-separated in list order: category, code, name, an empty department,
            // the filing person, then the date as yyyy-MM-dd.
            QVERIFY(
                lines[1].startsWith(QStringLiteral("文书档案\tA-001\t年度工作总结\t\t张三\t2012-05-01\t")));
        }
        // The HTML file names its character set somewhere in its text; the case of the word is not
        // fixed.
        if (fileName.endsWith(QLatin1String(".html")))
            QVERIFY(text.contains(QStringLiteral("charset"), Qt::CaseInsensitive));
    }

    // The search conditions of the list: a category takes everything below it, the fixed
    // codes take all archives or those without category, the keyword searches the texts.
    void exportConditions_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("codes");
        for (const QString &engine : TestDb::Engines()) {
            auto row = [&](const char *label) {
                return &QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QLatin1String(label)));
            };
            *row("no condition") << engine << QStringList()
                                 << QStringList{"A-001", "A-002", "B-001", "C-001"};
            *row("all") << engine << QStringList{"--category", "sys-all"}
                        << QStringList{"A-001", "A-002", "B-001", "C-001"};
            *row("without category") << engine << QStringList{"--category", "sys-nulled"}
                                     << QStringList{"C-001"};
            *row("keyword") << engine << QStringList{"--keyword", "合同"} << QStringList{"A-002"};
            *row("keyword and category")
                << engine << QStringList{"--keyword", "a-00", "--category", "sys-all"}
                << QStringList{"A-001", "A-002"};
            *row("keyword without match") << engine << QStringList{"--keyword", "没有这个"} << QStringList();
        }
    }
    void exportConditions()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, options);
        QFETCH(QStringList, codes);
        if (!PrepareRegister(engine, QStringLiteral("tool_conditions")))
            return;
        const QString file = HomeFile(QStringLiteral("found.csv"));
        const ToolRun run = Tool(AsSa(QStringList{"export", "archives", file} + options));
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        // Codes come back in the export's order; a keyword without match gives an empty list.
        QCOMPARE(SheetCodes(file), codes);
    }

    // A sheet's columns are matched by the list's captions; a dry run reports and writes
    // nothing; the import then stores every non-blank row, a category by its whole name.
    void importSheet_data() { TestDb::AddEngineRows(); }
    void importSheet()
    {
        QFETCH(QString, engine);
        if (!PrepareRegister(engine, QStringLiteral("tool_import")))
            return;
        const QStringList before = StoredNow();
        // The four archives seeded by PrepareRegister.
        QCOMPARE(before.size(), 4);

        const QString sheet = HomeFile(QStringLiteral("new.xlsx"));
        {
            TWorkbookWriter writer(sheet);
            // The columns are in a different order from the list, and the last caption matches no
            // list column, so that column's values are dropped.
            writer.WriteRow({"档案编号", "档案名称", "分类", "归档日期", "存放地点", "备用"});
            // The date is written in Chinese year-month-day form; the empty row after it is
            // skipped, which leaves 2 records from 3 data rows.
            writer.WriteRow({"D-001", "人事任免文件", "会计档案", "2013年7月12日", "二号柜", "x"});
            writer.WriteRow({});
            // The category named here does not exist, so the archive is stored without one; the
            // dry run counts it as the 1 unknown category.
            writer.WriteRow({"D-002", "来信", "不存在的分类", "2013/7/13", "", ""});
            writer.Commit();
        }

        const ToolRun dry = Tool(AsSa({"import", "archives", sheet, "--dry-run"}));
        QCOMPARE(dry.Err, QString());
        QCOMPARE(dry.ExitCode, 0);
        QVERIFY(dry.Out.contains(QStringLiteral("档案名称 <- 档案名称")));
        // A list column with no matching caption is reported as unmatched.
        QVERIFY(dry.Out.contains(QStringLiteral("保密级别 <- (无)")));
        QVERIFY(dry.Out.contains(QStringLiteral("其中 1 条档案的分类在系统中不存在")));
        QVERIFY(dry.Out.contains(QStringLiteral("将导入 2 条档案")));
        // The dry run leaves the stored archives exactly as they were.
        QCOMPARE(StoredNow(), before);

        const ToolRun run = Tool(AsSa({"import", "archives", sheet}));
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.endsWith(QStringLiteral("已导入 2 条档案.\n")));
        // Both date forms become 2013-07-12 and 2013-07-13; D-002's unknown category and empty
        // storage place show as empty fields.
        const QStringList imported{QStringLiteral("D-001|人事任免文件|会计档案|2013-07-12|二号柜"),
                                   QStringLiteral("D-002|来信||2013-07-13|")};
        QCOMPARE(StoredNow(), before + imported);

        // A value the field cannot take stops the import before anything is written.
        const QString bad = HomeFile(QStringLiteral("bad.csv"));
        // Row 3 of the file (header first, E-001 second) holds a value that is not a date.
        WriteBytes(bad, QStringLiteral("档案编号,档案名称,归档日期\r\nE-001,好的,2013-01-01\r\nE-002,坏的,"
                                       "不是日期\r\n")
                            .toUtf8());
        const ToolRun refused = Tool(AsSa({"import", "archives", bad}));
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains(QStringLiteral("第 3 行")), qPrintable(refused.Err));
        QCOMPARE(refused.Out, QString());
        // Still 6 archives: E-001 on the valid row 2 was not stored either, so the refusal comes
        // before any write.
        QCOMPARE(StoredNow().size(), 6);
    }

    // On a terminal the export and the import show how far they have come, on one line that
    // is cleared at the end; the results are the same as without one (the runs above, whose
    // error stream is a pipe, show nothing of it).
    void progressOnATerminal()
    {
        if (!PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_progress")))
            return;
        QStringList out;
        QStringList progress;
        // Tool::Run is called inside the test process with callbacks for output, errors and
        // progress, standing in for a terminal.
        Tool::Io io;
        io.Out = [&](const QString &text) { out << text; };
        io.Err = [&](const QString &text) { out << QStringLiteral("ERR ") + text; };
        io.Progress = [&](const QString &text) { progress << text; };
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        // The guard unsets PZARC_HOME on every return, including the early return of a failed
        // QCOMPARE.
        auto unset = qScopeGuard([] { qunsetenv("PZARC_HOME"); });
        const QString password = HomeFile(QStringLiteral("sa.pw"));

        const QString exported = HomeFile(QStringLiteral("进度.csv"));
        QCOMPARE(Tool::Run({"export", "archives", exported, "--user", "sa", "--password-file", password}, io),
                 0);
        // Progress text reaches only the Progress callback; the output holds just the final line.
        QCOMPARE(out, QStringList{QStringLiteral("已导出 4 条档案到 ") + exported});
        QVERIFY2(progress.contains(QStringLiteral("已导出 4/4")),
                 qPrintable(progress.join(QLatin1Char('|'))));
        // An empty last progress text is what clears the line at the end.
        QCOMPARE(progress.last(), QString());

        out.clear();
        progress.clear();
        QCOMPARE(Tool::Run({"import", "archives", HomeFile(QStringLiteral("sheet.csv")), "--user", "sa",
                            "--password-file", password},
                           io),
                 0);
        QCOMPARE(out, QStringList{QStringLiteral("已导入 1 条档案.")});
        const QString lines = progress.join(QLatin1Char('|'));
        // The import first reports the file it is reading, then how many records it has read and
        // saved, here 1 of 1 for sheet.csv.
        QVERIFY2(progress.first().startsWith(QStringLiteral("正在读取 ")), qPrintable(lines));
        QVERIFY2(progress.contains(QStringLiteral("已读入 1/1")), qPrintable(lines));
        QVERIFY2(progress.contains(QStringLiteral("已保存 1/1")), qPrintable(lines));
        QCOMPARE(progress.last(), QString());

        // A failing import clears its line too.
        progress.clear();
        // The file does not exist, so the import fails with exit code 1, and its progress line
        // still ends with an empty text.
        QCOMPARE(Tool::Run({"import", "archives", HomeFile(QStringLiteral("没有.csv")), "--user", "sa",
                            "--password-file", password},
                           io),
                 1);
        QCOMPARE(progress.last(), QString());
    }

    // --version and --help answer at once, with the project's version, wherever they stand.
    void versionAndHelp()
    {
        // No register is needed here; only the working directory must exist, and an earlier test
        // may already have made one.
        if (!m_home)
            m_home = std::make_unique<QTemporaryDir>();
        const ToolRun version = Tool({"--version"});
        QCOMPARE(version.ExitCode, 0);
        QCOMPARE(version.Err, QString());
        // PZARC_PROJECT_VERSION is pasted in at compile time, so the output must start with the
        // tool name, that version and a space.
        QVERIFY2(version.Out.startsWith(QStringLiteral("pzarc-tool " PZARC_PROJECT_VERSION " ")),
                 qPrintable(version.Out));
        QCOMPARE(Tool({"export", "--version"}).Out, version.Out);

        const ToolRun help = Tool({"--help"});
        QCOMPARE(help.ExitCode, 0);
        QCOMPARE(help.Err, QString());
        // The help must name its usage heading, the import command, --version and the section on
        // exit codes.
        for (const char *named : {"用法:", "pzarc-tool import archives", "--version", "退出码"})
            QVERIFY2(help.Out.contains(QString::fromUtf8(named)), named);
    }

    // The program's own export imported into an emptied register gives every archive back
    // field by field: category, code, name, filing department and person, date, security
    // level, copies, storage place, electronic document and notes (a text that looks like a
    // formula or an escaped character too).
    void ownExportRoundTrip_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fileName");
        for (const QString &engine : TestDb::Engines()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" xlsx"))) << engine << "all.xlsx";
            QTest::newRow(qPrintable(engine + QStringLiteral(" csv"))) << engine << "all.csv";
        }
    }
    void ownExportRoundTrip()
    {
        QFETCH(QString, engine);
        QFETCH(QString, fileName);
        if (!PrepareRegister(engine, QStringLiteral("tool_roundtrip")))
            return;
        // Ordered by code rather than Id, because the re-import gives the archives new Ids while
        // the codes stay the same.
        const QString everything = QStringLiteral(
            "select t.Name as CataName, a.Code, a.Name as ArcName, a.Arcdept, a.Arcman, a.Arcdate, "
            "a.Security, a.Copys, a.Layplace, "
            "a.Filepath, a.Notes from archives a left join catas t on a.CataId=t.Id order by a.Code");
        QStringList before;
        QStringList after;
        const auto read = [&everything](QStringList &into) {
            TRecordSet rows;
            rows.Open(everything);
            const TDataSet &data = *rows.DataSet();
            for (int row = 0; row < data.RecordCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < data.FieldCount(); ++column)
                    cells << data.DisplayTextAt(row, column);
                into << cells.join(QLatin1Char('|'));
            }
        };
        // A-002 gets a department, 5 copies, a file path with a space and non-ASCII characters,
        // and a name that looks like a formula and like an escaped workbook character; each must
        // come back literally.
        QVERIFY(OnRegister([&] {
            Database->ExecSql(QStringLiteral("update archives set Arcdept='办公室', Copys=5, "
                                             "Filepath='/srv/档案/合同 001.pdf', Name='=1+1 _x0041_' "
                                             "where Code='A-002'"));
            read(before);
        }));
        QCOMPARE(before.size(), 4);

        const QString file = HomeFile(fileName);
        const ToolRun exported = Tool(AsSa({"export", "archives", file}));
        QCOMPARE(exported.ExitCode, 0);
        // All archives are deleted between export and import while the categories stay, so
        // category names in the file resolve again on import.
        QVERIFY(OnRegister([] { Database->ExecSql(QStringLiteral("delete from archives")); }));
        const ToolRun imported = Tool(AsSa({"import", "archives", file}));
        QCOMPARE(imported.Err, QString());
        QCOMPARE(imported.ExitCode, 0);
        QVERIFY(OnRegister([&] { read(after); }));
        QCOMPARE(after, before);
    }

    // The login, the rights and the command line: each refusal names its cause on the error
    // stream, ends with its exit code and leaves no file behind.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // on the error stream, or on the output for 0
        // Whether out.xlsx exists after the run.
        QTest::addColumn<bool>("written");

        const QStringList exportList{"export", "archives", "out.xlsx"};
        auto as = [](const char *user, const char *passwordFile) {
            return QStringList{"--user", user, "--password-file", QString::fromLatin1(passwordFile)};
        };
        // A wrong password, an unknown operator and another operator's password all give the same
        // message.
        QTest::newRow("wrong password")
            << exportList + as("exporter", "wrong.pw") << 1 << "登录名或密码不正确" << false;
        QTest::newRow("unknown operator")
            << exportList + as("nobody", "wrong.pw") << 1 << "登录名或密码不正确" << false;
        QTest::newRow("password of another operator")
            << exportList + as("exporter", "clerk.pw") << 1 << "登录名或密码不正确" << false;
        // clerk lacks RightDataExport, which is refused with code 10004.
        QTest::newRow("export without its right") << exportList + as("clerk", "clerk.pw") << 1
                                                  << "您没有该功能的操作权限,请与管理员联系(10004)" << false;
        QTest::newRow("export with its right")
            << exportList + as("exporter", "exporter.pw") << 0 << "已导出 4 条" << true;
        QTest::newRow("superuser, empty password")
            << exportList + as("sa", "sa.pw") << 0 << "已导出 4 条" << true;
        // clerk may import, but the dry run writes nothing, and out.xlsx is not in this command at
        // all.
        QTest::newRow("import needs no right")
            << QStringList{"import", "archives", "sheet.csv", "--dry-run"} + as("clerk", "clerk.pw") << 0
            << "将导入 1 条档案" << false;
        // "9." is the code of no category.
        QTest::newRow("unknown category") << exportList + as("sa", "sa.pw") + QStringList{"--category", "9."}
                                          << 1 << "找不到编号为\"9.\"的分类" << false;
        QTest::newRow("missing password file")
            << exportList + as("sa", "none.pw") << 1 << "无法读取密码文件" << false;
        // Usage errors exit with 2; a password given on the command line is refused as one.
        QTest::newRow("password on the command line")
            << exportList + QStringList{"--user", "sa", "--password=x"} << 2 << "密码不能写在命令行上"
            << false;
        // With no password file and stdin a pipe, no password can be asked for, and the message
        // points to --password-file.
        QTest::newRow("no terminal for the password")
            << exportList + QStringList{"--user", "sa"} << 2 << "--password-file" << false;
        QTest::newRow("no operator") << exportList << 2 << "缺少 --user" << false;
        QTest::newRow("unknown format")
            << QStringList{"export", "archives", "out.pdf"} + as("sa", "sa.pw") << 2 << "扩展名" << false;
        // --encoding applies only to the text formats, not to a workbook.
        QTest::newRow("encoding of a workbook")
            << exportList + as("sa", "sa.pw") + QStringList{"--encoding", "gbk"} << 2 << "--encoding"
            << false;
        QTest::newRow("option of the other command")
            << exportList + as("sa", "sa.pw") + QStringList{"--dry-run"} << 2 << "--dry-run" << false;
        QTest::newRow("unknown command")
            << QStringList{"delete", "archives", "x.xlsx"} << 2 << "未知的命令" << false;
        const QStringList exportLog{"log", "export", "out.xlsx"};
        // exporter lacks the log right, which is refused with code 10009.
        QTest::newRow("log without its right") << exportLog + as("exporter", "exporter.pw") << 1
                                               << "您没有该功能的操作权限,请与管理员联系(10009)" << false;
        QTest::newRow("log, superuser") << exportLog + as("sa", "sa.pw") << 0 << "条操作日志到" << true;
        // The date forms are checked in turn: "2024-1-5" lacks two-digit parts, 2024-02-30 is no
        // real day, and a start after the end is refused.
        QTest::newRow("log, a date not in the form")
            << exportLog + as("sa", "sa.pw") + QStringList{"--from", "2024-1-5"} << 2 << "yyyy-mm-dd"
            << false;
        QTest::newRow("log, no such day")
            << exportLog + as("sa", "sa.pw") + QStringList{"--to", "2024-02-30"} << 2 << "--to" << false;
        QTest::newRow("log, range reversed")
            << exportLog + as("sa", "sa.pw") + QStringList{"--from", "2024-02-01", "--to", "2024-01-31"} << 2
            << "晚于结束日期" << false;
        QTest::newRow("log, not export") << QStringList{"log", "delete", "out.xlsx"} + as("sa", "sa.pw") << 2
                                         << "log 命令之后须为 export" << false;
        // --from belongs to the log export, not to the archive export.
        QTest::newRow("range for the archives")
            << exportList + as("sa", "sa.pw") + QStringList{"--from", "2024-01-01"} << 2 << "--from" << false;
        QTest::newRow("help") << QStringList{"--help"} << 0 << "用法:" << false;
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(bool, written);
        // Every refusal runs on SQLite only, since none depends on the engine.
        if (!PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_refusals")))
            return;
        const ToolRun run = Tool(arguments);
        QCOMPARE(run.ExitCode, exitCode);
        // Success messages go to the output and refusals to the error stream, so the expected text
        // is looked for in the stream matching the exit code.
        const QString &stream = exitCode == 0 ? run.Out : run.Err;
        QVERIFY2(stream.contains(message), qPrintable(run.Out + run.Err));
        // A usage error also prints the usage text to the error stream.
        if (exitCode == 2)
            QVERIFY(run.Err.contains(QStringLiteral("用法:")));
        if (exitCode != 0)
            QCOMPARE(run.Out, QString());
        // Only the two successful exports may leave out.xlsx behind.
        QCOMPARE(QFile::exists(HomeFile(QStringLiteral("out.xlsx"))), written);
    }

    // "log export" writes the entries of the range, both days whole, newest first, in every
    // export format: the window's columns with both sides of each change as stored JSON.
    void logExport_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fileName");
        for (const QString &engine : TestDb::Engines())
            for (const char *file : {"log.xlsx", "log.csv", "log.txt", "log.html"})
                QTest::addRow("%s %s", qPrintable(engine), file) << engine << QString::fromLatin1(file);
    }
    void logExport()
    {
        QFETCH(QString, engine);
        QFETCH(QString, fileName);
        if (!PrepareRegister(engine, QStringLiteral("tool_log")))
            return;
        // The register's entries were all written just now; three of them are moved into the
        // past, around the edges of the range.
        QVERIFY(OnRegister([] {
            // A-001 is set to the first second of the first day, A-002 to the last second of the
            // last day, and B-001 to the first second after the range; the other entries keep the
            // current time, outside the range.
            const auto move = [](const char *code, const char *moment) {
                Database->ExecSql(QStringLiteral("update oplog set Optime='%1' where ArcCode='%2'")
                                      .arg(QLatin1String(moment), QLatin1String(code)));
            };
            move("A-001", "2024-01-10 00:00:00");
            move("A-002", "2024-01-15 23:59:59");
            move("B-001", "2024-01-16 00:00:00");
        }));

        const ToolRun run =
            Tool(AsSa(QStringList{"log", "export", fileName, "--from", "2024-01-10", "--to", "2024-01-15"}));
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        const QString file = HomeFile(fileName);
        // Two entries: A-001 and A-002 at the edges of the range, with B-001 and the current
        // entries left out.
        QVERIFY2(run.Out.startsWith(QStringLiteral("已导出 2 条操作日志到 ") + file), qPrintable(run.Out));

        const QStringList header = {"时间", "操作员",   "计算机", "操作",  "数据表",
                                    "主键", "档案编号", "修改前", "修改后"};
        QStringList rows;
        // Workbook and CSV are read as sheets and checked cell by cell; .txt and .html are checked
        // as decoded text below.
        if (fileName.endsWith(QLatin1String(".xlsx")) || fileName.endsWith(QLatin1String(".csv"))) {
            const TSheet sheet = TWorkbookReader(file).ReadSheet(0);
            QCOMPARE(sheet.Titles, header);
            for (int row = 0; row < sheet.RowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < header.size(); ++column)
                    cells << CellText(sheet.Cell(row, column));
                rows << cells.join(QLatin1Char('|'));
            }
            QCOMPARE(rows.size(), 2);
            // Newest first: A-002's entry at 2024-01-15 23:59:59 comes before A-001's.
            QVERIFY2(rows[0].startsWith(QStringLiteral("2024-01-15 23:59:59|")), qPrintable(rows[0]));
            // A time of midnight may be written as the date alone.
            QVERIFY2(rows[1].startsWith(QStringLiteral("2024-01-10|")) ||
                         rows[1].startsWith(QStringLiteral("2024-01-10 00:00:00|")),
                     qPrintable(rows[1]));
            QVERIFY2(rows[0].contains(QStringLiteral("|新增|档案|")), qPrintable(rows[0]));
            // The empty field after the code is the before side, and the after side starts a JSON
            // object: an insert has nothing before it.
            QVERIFY2(rows[0].contains(QStringLiteral("|A-002||{")), qPrintable(rows[0]));
            QVERIFY2(rows[0].contains(QStringLiteral("\"Name\":\"采购合同\"")), qPrintable(rows[0]));
            // The quotes in A-001's notes come out escaped as \" inside the stored JSON.
            QVERIFY2(rows[1].contains(QStringLiteral("\"Notes\":\"含逗号,和\\\"引号\\\"\"")),
                     qPrintable(rows[1]));
            return;
        }
        // The log's text formats are written in GBK here, like the archive export's default for
        // .txt and .html, so they are decoded as GB18030.
        QStringDecoder decode("GB18030");
        const QString text = decode(ReadBytes(file));
        QVERIFY(!decode.hasError());
        for (const QString &caption : header)
            QVERIFY2(text.contains(caption), qPrintable(caption));
        QVERIFY(text.contains(QStringLiteral("采购合同")));
        QVERIFY(text.contains(QStringLiteral("年度工作总结")));
        QVERIFY(!text.contains(QStringLiteral("记账凭证")));
        QVERIFY(!text.contains(QStringLiteral("杂件")));
        if (fileName.endsWith(QLatin1String(".txt")))
            QCOMPARE(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 3);
    }

    // A register that cannot be reached fails with its reason and writes nothing; no window
    // is ever asked for, and no register is laid down in its place.
    void unreachableDatabase_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("message");
        // Without a settings file the message names cfg.ini.
        QTest::newRow("no settings file") << false << "cfg.ini";
        QTest::newRow("database file missing") << true << "数据库文件不存在";
    }
    void unreachableDatabase()
    {
        QFETCH(bool, configured);
        QFETCH(QString, message);
        if (!PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_unreachable")))
            return;
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        // With a settings file, the file points at a database file that is never created.
        if (configured) {
            TConfiger settings;
            settings.jetfile = HomeFile(QStringLiteral("gone.db"));
            settings.Save();
        } else {
            QVERIFY(QFile::remove(TConfiger::FileName()));
        }
        qunsetenv("PZARC_HOME");
        // The directory listing taken now must be unchanged after the run: no out.csv and no
        // database file laid down in place of the missing one.
        const QStringList before = QDir(m_home->path()).entryList(QDir::Files, QDir::Name);
        const ToolRun run = Tool(AsSa({"export", "archives", "out.csv"}));
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QCOMPARE(QDir(m_home->path()).entryList(QDir::Files, QDir::Name), before);
    }

    void backupRestoreCheck_data() { TestDb::AddEngineRows(); }
    // A cron-style round trip: backup, a change, restore brings the register back, check
    // finds it sound; the right is needed, a file that is no backup is refused.
    void backupRestoreCheck()
    {
        QFETCH(QString, engine);
        if (!PrepareRegister(engine, QStringLiteral("tool_backup")))
            return;
        const QStringList before = StoredNow();
        // The backup name holds a space and non-ASCII characters.
        const QString file = HomeFile(QStringLiteral("夜间 备份.bak"));

        // clerk lacks the backup right, refused with code 10005, and no file is made.
        const ToolRun refused = Tool(
            {"backup", file, "--user", "clerk", "--password-file", HomeFile(QStringLiteral("clerk.pw"))});
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains(QStringLiteral("(10005)")), qPrintable(refused.Err));
        QVERIFY(!QFile::exists(file));

        const ToolRun backup = Tool(AsSa({"backup", file}));
        QCOMPARE(backup.ExitCode, 0);
        QVERIFY2(backup.Out.contains(QStringLiteral("已备份到")), qPrintable(backup.Out + backup.Err));

        // Importing sheet.csv adds X-1, so the register differs from the backup.
        const ToolRun imported = Tool(AsSa({"import", "archives", HomeFile(QStringLiteral("sheet.csv"))}));
        QCOMPARE(imported.ExitCode, 0);
        QVERIFY(StoredNow() != before);

        WriteBytes(HomeFile(QStringLiteral("bogus.bak")), "不是备份\n");
        // A file that is no backup is refused with exit code 1, and the register keeps the
        // imported archive.
        const ToolRun bogus = Tool(AsSa({"restore", HomeFile(QStringLiteral("bogus.bak"))}));
        QCOMPARE(bogus.ExitCode, 1);
        QVERIFY2(bogus.Err.contains(QStringLiteral("所选文件不是本系统的备份文件")), qPrintable(bogus.Err));
        QVERIFY(StoredNow() != before);

        // Restoring the real backup removes X-1 again.
        const ToolRun restored = Tool(AsSa({"restore", file}));
        QCOMPARE(restored.ExitCode, 0);
        QCOMPARE(StoredNow(), before);

        const ToolRun checked = Tool(AsSa({"check"}));
        QCOMPARE(checked.ExitCode, 0);
        QVERIFY(checked.Out.contains(QStringLiteral("数据库完好")));

        // A missing file argument, an extra argument and an option of another command are each
        // usage errors.
        QCOMPARE(Tool(AsSa({"backup"})).ExitCode, 2);
        QCOMPARE(Tool(AsSa({"check", "extra"})).ExitCode, 2);
        QCOMPARE(Tool(AsSa({"restore", file, "--sheet", "x"})).ExitCode, 2);
    }

    void checkNamesTheCheck_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("found");
        QTest::newRow("SQLite: a trigger")
            << "sqlite"
            << QStringList{"create trigger wipe after insert on archives begin "
                           "delete from lends; end"}
            << "结构检查发现不同: 有本系统不创建的触发器 wipe";
        QTest::newRow("SQLite: a column missing")
            << "sqlite" << QStringList{"alter table archives drop column Notes"}
            << "结构检查发现不同: 数据表 archives 缺少字段 Notes";
        // The keyword index gets an entry for a rowid that no archive has.
        QTest::newRow("SQLite: an index entry without its archive")
            << "sqlite" << QStringList{"insert into archives_fts(rowid, Name) values (424242, '幽灵')"}
            << "关键词索引检查(integrity-check)失败";
        // Rows are deleted from the index's own storage table, which damages the index without
        // touching archives.
        QTest::newRow("SQLite: damage inside the keyword index")
            << "sqlite" << QStringList{"delete from archives_fts_data where id > 10"}
            << "关键词索引检查(integrity-check)失败";
        QTest::newRow("PostgreSQL: a trigger with its function")
            << "postgresql"
            << QStringList{"create function wipe() returns trigger language plpgsql as $$ begin delete from "
                           "lends; "
                           "return new; end $$",
                           "create trigger wipe after insert on archives for each row execute function "
                           "wipe()"}
            << "结构检查发现不同: 有本系统不创建的触发器 wipe";
    }
    // The check reads the register's whole shape and the keyword index's own check, and says
    // which check found what.
    void checkNamesTheCheck()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, change);
        QFETCH(QString, found);
        if (!PrepareRegister(engine, QStringLiteral("tool_check")))
            return;
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        // The test's own connection runs the changes as raw statements, so they bypass the
        // program's gateways.
        QVERIFY(Database->Open(TConfiger().ConnectionString()));
        qunsetenv("PZARC_HOME");
        for (const QString &statement : change) {
            QSqlQuery query(Database->Connection());
            QVERIFY2(query.exec(statement), qPrintable(statement));
        }
        // The connection is closed before the tool checks the register.
        Database->SetConnected(false);
        const ToolRun checked = Tool(AsSa({"check"}));
        QCOMPARE(checked.ExitCode, 1);
        QVERIFY2(checked.Err.contains(found), qPrintable(checked.Err));
        QVERIFY(!checked.Out.contains(QStringLiteral("数据库完好")));
    }

    void checkDocuments_data() { TestDb::AddEngineRows(); }

    // The document check: its exit codes, its findings and summary in Chinese, the recording
    // of missing digests, the category limit, and its options refused elsewhere.
    void checkDocuments()
    {
        QFETCH(QString, engine);
        if (!PrepareRegister(engine, QStringLiteral("tool_documents")))
            return;
        const QString recorded = HomeFile(QStringLiteral("记账凭证.txt"));
        const QString plain = HomeFile(QStringLiteral("plain.txt"));
        // The recorded file holds one line repeated 100 times.
        WriteBytes(recorded, QStringLiteral("凭证第一页\n").toUtf8().repeated(100));
        WriteBytes(plain, QStringLiteral("旧的档案\n").toUtf8());
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        QVERIFY(Database->Open(TConfiger().ConnectionString()));
        qunsetenv("PZARC_HOME");
        {
            // D-1 is saved through the gateway and is not reported as missing a digest in the
            // first check, while D-2, inserted by raw SQL with Id 100, is.
            RArchive archive;
            archive.Code = QStringLiteral("D-1");
            archive.Name = QStringLiteral("凭证扫描件");
            archive.Arcdate = QDateTime(QDate(2012, 5, 1), QTime());
            archive.Filepath = recorded;
            QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
            QSqlQuery query(Database->Connection());
            QVERIFY(
                query.exec(QStringLiteral("insert into archives(Id, Code, Name, Arcdate, Copys, Filepath) "
                                          "values (100, 'D-2', '旧档案', '2012-05-02', 1, '%1')")
                               .arg(plain)));
        }
        Database->SetConnected(false);

        const ToolRun first = Tool(AsSa({"check", "--documents"}));
        // Exit code 3 means the check found problems, as opposed to 1 for a failure.
        QCOMPARE(first.ExitCode, 3);
        QVERIFY2(first.Out.contains(QStringLiteral("未记录摘要\tD-2\t旧档案\t%1").arg(plain)),
                 qPrintable(first.Out));
        QVERIFY2(first.Out.contains(QStringLiteral("发现问题 1 个: 未记录摘要 1.")), qPrintable(first.Out));
        QVERIFY(!first.Out.contains(QStringLiteral("D-1")));

        // --record stores the missing digest and then reports no problem, exit code 0.
        const ToolRun recording = Tool(AsSa({"check", "--documents", "--record"}));
        QCOMPARE(recording.ExitCode, 0);
        QVERIFY2(recording.Out.contains(QStringLiteral("新记录摘要 1 个")), qPrintable(recording.Out));
        QVERIFY(recording.Out.contains(QStringLiteral("未发现问题")));

        QByteArray bytes = ReadBytes(recorded);
        // Changing byte 5 alters the recorded file, so the next check reports D-1's digest as
        // changed.
        bytes[5] = 'x';
        WriteBytes(recorded, bytes);
        const ToolRun changed = Tool(AsSa({"check", "--documents"}));
        QCOMPARE(changed.ExitCode, 3);
        QVERIFY2(changed.Out.contains(QStringLiteral("摘要改变\tD-1")), qPrintable(changed.Out));
        QVERIFY(changed.Out.contains(QStringLiteral("SHA-256、SM3 摘要与")));

        // Limited to a category without documents, nothing is found; an unknown code is refused.
        const ToolRun limited = Tool(AsSa({"check", "--documents", "--category", m_wenshuCode}));
        QCOMPARE(limited.ExitCode, 0);
        QVERIFY2(limited.Out.contains(QStringLiteral("检测范围: 分类 %1").arg(m_wenshuCode)),
                 qPrintable(limited.Out));
        const ToolRun unknown = Tool(AsSa({"check", "--documents", "--category", "99.99."}));
        QCOMPARE(unknown.ExitCode, 1);
        QVERIFY(unknown.Err.contains(QStringLiteral("找不到编号为\"99.99.\"的分类")));
        // The database check is what it was.
        const ToolRun database = Tool(AsSa({"check"}));
        QCOMPARE(database.ExitCode, 0);
        QVERIFY(database.Out.contains(QStringLiteral("数据库完好")));

        // Each combination below mixes an option into a command or mode it does not belong to and
        // must end with exit code 2.
        const QList<QStringList> refused = {{"check", "--record"},
                                            {"check", "--category", m_wenshuCode},
                                            {"check", "--documents", "--keyword", "x"},
                                            {"export", "archives", HomeFile("x.csv"), "--documents"}};
        for (const QStringList &arguments : refused) {
            const ToolRun run = Tool(AsSa(arguments));
            QVERIFY2(run.ExitCode == 2, qPrintable(arguments.join(' ') + ": " + run.Err));
        }
    }

    void indexDocuments_data() { TestDb::AddEngineRows(); }

    // "index" reads the documents' text, lists those it cannot read (exit code 3) and reads
    // a changed one again; "export --keyword --documents" finds the archives by that text.
    void indexDocuments()
    {
        QFETCH(QString, engine);
        if (!PrepareRegister(engine, QStringLiteral("tool_index")))
            return;
        const QString memo = HomeFile(QStringLiteral("memo.txt"));
        const QString broken = HomeFile(QStringLiteral("broken.pdf"));
        WriteBytes(memo, QStringLiteral("关于移交会计凭证的通知").toUtf8());
        // The file starts like a PDF but holds nothing readable.
        WriteBytes(broken, "%PDF-1.4 nothing");
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        QVERIFY(Database->Open(TConfiger().ConnectionString()));
        qunsetenv("PZARC_HOME");
        {
            QSqlQuery query(Database->Connection());
            QVERIFY(
                query.exec(QStringLiteral("insert into archives(Id, Code, Name, Arcdate, Copys, Filepath) "
                                          "values (200, 'T-1', '通知', '2012-05-02', 1, '%1')")
                               .arg(memo)));
            QVERIFY(
                query.exec(QStringLiteral("insert into archives(Id, Code, Name, Arcdate, Copys, Filepath) "
                                          "values (201, 'T-2', '扫描件', '2012-05-02', 1, '%1')")
                               .arg(broken)));
        }
        Database->SetConnected(false);

        const ToolRun first = Tool(AsSa({"index"}));
        // Exit code 3: T-2 is listed as unreadable with its path and a reason, and T-1 is counted
        // as read.
        QCOMPARE(first.ExitCode, 3);
        QVERIFY2(first.Out.contains(QStringLiteral("无法读取\tT-2: %1: ").arg(broken)),
                 qPrintable(first.Out));
        QVERIFY2(first.Out.contains(QStringLiteral("读取 1 份")), qPrintable(first.Out));

        const QString file = HomeFile(QStringLiteral("found.csv"));
        // With --documents the keyword is also looked for in the documents' text: T-1's name lacks
        // the word but its text has it, and the CSV gains an excerpt column showing the matching
        // text.
        const ToolRun found = Tool(AsSa({"export", "archives", file, "--keyword", "凭证", "--documents"}));
        QCOMPARE(found.ExitCode, 0);
        const QString csv = QString::fromUtf8(ReadBytes(file));
        QVERIFY2(csv.contains(QStringLiteral("T-1")) && !csv.contains(QStringLiteral("T-2")),
                 qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral("文档摘录")) && csv.contains(QStringLiteral("会计凭证")),
                 qPrintable(csv));
        // Without --documents the same keyword finds no T-1, since its record texts do not contain
        // it; the same file is overwritten.
        const ToolRun plain = Tool(AsSa({"export", "archives", file, "--keyword", "凭证"}));
        QCOMPARE(plain.ExitCode, 0);
        QVERIFY(!QString::fromUtf8(ReadBytes(file)).contains(QStringLiteral("T-1")));

        // The damaged one made good: read now, the unchanged one is not read again.
        WriteBytes(broken, QStringLiteral("扫描件的文字").toUtf8());
        // The content becomes readable text, and the file is renamed to .txt and its stored path
        // updated to match.
        QFile::rename(broken, HomeFile(QStringLiteral("broken.txt")));
        {
            qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
            QVERIFY(Database->Open(TConfiger().ConnectionString()));
            qunsetenv("PZARC_HOME");
            Database->ExecSql(QStringLiteral("update archives set Filepath=:Filepath where Id=201"),
                              {DBParam(QStringLiteral("Filepath"), HomeFile(QStringLiteral("broken.txt")))});
            Database->SetConnected(false);
        }
        const ToolRun again = Tool(AsSa({"index"}));
        QCOMPARE(again.ExitCode, 0);
        // Only the changed document is read again; --rebuild reads both regardless.
        QVERIFY2(again.Out.contains(QStringLiteral("读取 1 份, 未改变 1 份")), qPrintable(again.Out));
        const ToolRun rebuilt = Tool(AsSa({"index", "--rebuild"}));
        QVERIFY2(rebuilt.Out.contains(QStringLiteral("读取 2 份, 未改变 0 份")), qPrintable(rebuilt.Out));
        for (const QStringList &arguments : {QStringList{"index", "--keyword", "x"},
                                             QStringList{"check", "--rebuild"}, QStringList{"index", "x"}}) {
            const ToolRun run = Tool(AsSa(arguments));
            QVERIFY2(run.ExitCode == 2, qPrintable(arguments.join(' ') + ": " + run.Err));
        }
    }

    // A backup killed at any moment leaves the register sound and, under the chosen name,
    // either nothing or a whole backup.
    void killedBackup()
    {
        if (!PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_killed")))
            return;
        // Enough rows for the copy to take a moment.
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        QVERIFY(Database->Open(TConfiger().ConnectionString()));
        qunsetenv("PZARC_HOME");
        QSqlQuery fill(Database->Connection());
        // The recursive query inserts ids 1000 to 20999, which is 20000 archives each with 200 hex
        // characters of notes, so a backup takes long enough to be killed part-way.
        QVERIFY(fill.exec(QStringLiteral(
            "insert into archives(Id, Name, Notes) with recursive n(i) as (select 1000 union all select i + "
            "1 "
            "from n where i < 20999) select i, 'archive ' || i, hex(randomblob(100)) from n")));
        // The query is released before the connection is closed.
        fill = QSqlQuery();
        Database->SetConnected(false);

        const QString file = HomeFile(QStringLiteral("killed.bak"));
        // Temporary files named after the backup with a part suffix, left by backups killed
        // part-way.
        auto parts = [&] {
            return QDir(m_home->path())
                .entryInfoList({QStringLiteral("killed.bak.backup-part-*")}, QDir::Files);
        };
        bool partLeft = false;
        // Six rounds kill the backup after 20, 60, 100, 140, 180 and 220 ms.
        for (int round = 0; round < 6; ++round) {
            // The previous round's file is removed, so a file existing after the kill was made in
            // this round.
            QFile::remove(file);
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PZARC_HOME"), m_home->path());
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(PZARC_TOOL_PATH), AsSa({"backup", file}));
            QVERIFY(process.waitForStarted());
            QTest::qWait(20 + round * 40);
            process.kill(); // SIGKILL
            process.waitForFinished();
            // A part holds password digests from its first byte: owner-only.
            for (const QFileInfo &part : parts()) {
                partLeft = true;
                QCOMPARE(part.permissions() &
                             (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                         QFile::Permissions());
            }
            // A file under the chosen name must be a whole backup: at least the 20000 added
            // archives.
            if (QFile::exists(file)) {
                // The copy is opened under its own connection name so the default connection is
                // untouched; the query and handle are dropped before removeDatabase, which Qt
                // requires before a connection is removed.
                QSqlDatabase copy =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killed"));
                copy.setDatabaseName(file);
                QVERIFY(copy.open());
                QSqlQuery count(copy);
                QVERIFY(count.exec(QStringLiteral("select count(*) from archives")) && count.next());
                QVERIFY(count.value(0).toInt() >= 20000);
                count = QSqlQuery();
                copy.close();
                copy = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("killed"));
            }
        }
        // The register is still sound after every kill.
        const ToolRun checked = Tool(AsSa({"check"}));
        QCOMPARE(checked.ExitCode, 0);
        // The next backup removes what the killed ones left.
        QCOMPARE(Tool(AsSa({"backup", file})).ExitCode, 0);
        QCOMPARE(parts(), QFileInfoList());
        // Timing may let no round leave a part, and then the removal checked above was not
        // exercised.
        if (!partLeft)
            qWarning("no backup was killed half-way; the removal of parts was not exercised");
    }

    // The register to the server and back: each copy prints every table with its rows and
    // checksum, the same both ways; without a terminal it says how to switch and leaves
    // "cfg.ini" alone; a server holding archives is refused until --replace; --switch points
    // "cfg.ini" at the target, which then holds the same archives.
    void copyThereAndBack()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")) ||
            !PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_copy")))
            return;
        const QStringList before = StoredNow();
        const QString server =
            TestDb::FreshConnectionString(QStringLiteral("postgresql"), QStringLiteral("tool_copy"));

        // Copies the SQLite register to the server without --switch.
        const ToolRun there = Tool(AsSa(QStringList{"copy"} + ServerTarget(server)));
        QCOMPARE(there.Err, QString());
        QCOMPARE(there.ExitCode, 0);
        const QStringList thereLines = CheckLines(there.Out);
        // One matching line per table in Schema::TableNames; the second is archives with the 4
        // seeded rows.
        QCOMPARE(thereLines.size(), Schema::TableNames().size());
        QVERIFY2(thereLines[1].startsWith(QStringLiteral("archives 4 ")), qPrintable(thereLines[1]));
        QVERIFY(there.Out.contains(QStringLiteral("逐表核对一致")));
        // Without a terminal the tool only mentions --switch and leaves cfg.ini pointing at
        // SQLite, which StoredNow confirms.
        QVERIFY(there.Out.contains(QStringLiteral("--switch")));
        QCOMPARE(StoredNow(), before);

        // The server now holds 4 archives, so a second copy is refused until --replace, with
        // nothing on the output.
        const ToolRun refused = Tool(AsSa(QStringList{"copy", "--switch"} + ServerTarget(server)));
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains(QStringLiteral("目标数据库中已有 4 条档案")) &&
                     refused.Err.contains(QStringLiteral("--replace")),
                 qPrintable(refused.Err));
        QCOMPARE(refused.Out, QString());
        QCOMPARE(StoredNow(), before);

        const ToolRun replaced =
            Tool(AsSa(QStringList{"copy", "--replace", "--switch"} + ServerTarget(server)));
        QCOMPARE(replaced.ExitCode, 0);
        // The tables, rows and sums match the first copy apart from the log.
        QCOMPARE(WithoutLog(CheckLines(replaced.Out)), WithoutLog(thereLines));
        QVERIFY(replaced.Out.contains(QStringLiteral("已把程序的数据库连接改为 PostgreSQL 数据库")));
        QCOMPARE(StoredNow(), before);
        // After --switch, cfg.ini names the PostgreSQL provider, and StoredNow above already read
        // the same archives from the server.
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        QCOMPARE(TConfiger().providerIdx, int(TConfiger::PgProvider));
        qunsetenv("PZARC_HOME");

        // The file name holds a space and non-ASCII characters; after this copy with --switch,
        // cfg.ini points at that file.
        const QString back = HomeFile(QStringLiteral("回来 的.db"));
        const ToolRun home = Tool(AsSa({"copy", "--to-sqlite", back, "--switch"}));
        QCOMPARE(home.Err, QString());
        QCOMPARE(home.ExitCode, 0);
        QCOMPARE(WithoutLog(CheckLines(home.Out)), WithoutLog(thereLines));
        QCOMPARE(StoredNow(), before);
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        QCOMPARE(TConfiger().jetfile, back);
        qunsetenv("PZARC_HOME");
    }

    // The question on a terminal, answered through the tool's input: yes switches, no leaves
    // "cfg.ini" as it was.
    void copyAsksToSwitch_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void copyAsksToSwitch()
    {
        QFETCH(bool, yes);
        if (!PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_copy_ask")))
            return;
        const QString target = HomeFile(QStringLiteral("目标.db"));
        QStringList out;
        QStringList asked;
        Tool::Io io;
        io.Out = [&](const QString &text) { out << text; };
        io.Err = [&](const QString &text) { out << QStringLiteral("ERR ") + text; };
        // The answer comes from the data row, and the question is recorded to check its wording.
        io.AskYesNo = [&](const QString &question) -> std::optional<bool> {
            asked << question;
            return yes;
        };
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
        auto unset = qScopeGuard([] { qunsetenv("PZARC_HOME"); });
        // The connection string before the copy, used both for the "no" case and for the source's
        // checksums.
        const QString configured = TConfiger().ConnectionString();
        const int exitCode = Tool::Run({"copy", "--to-sqlite", target, "--user", "sa", "--password-file",
                                        HomeFile(QStringLiteral("sa.pw"))},
                                       io);
        QCOMPARE(exitCode, 0);
        QCOMPARE(asked, QStringList{QStringLiteral("是否把程序的数据库连接改为复制的目标? (y/N)")});
        // The output lines are joined so CheckLines can find one line per table.
        QCOMPARE(CheckLines(out.join(QLatin1Char('\n'))).size(), Schema::TableNames().size());
        // Read while PZARC_HOME is still set by the guard, so this is the data directory's cfg.ini
        // after the run.
        const TConfiger settings;
        if (yes) {
            QCOMPARE(settings.jetfile, target);
            QVERIFY(out.last().startsWith(QStringLiteral("已把程序的数据库连接改为 SQLite 数据库文件")));
        } else {
            QCOMPARE(settings.ConnectionString(), configured);
            QCOMPARE(out.last(), QStringLiteral("程序仍使用原来的数据库."));
        }
        // The target file's tables match the source, apart from the log.
        QCOMPARE(WithoutLog(RegisterCopy::Checksums(RegisterCopy::FileTarget(target))),
                 WithoutLog(RegisterCopy::Checksums(configured)));
    }

    // The copy command line and its right: each refusal ends with its exit code and makes no
    // target file.
    void copyRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The password file names are relative and resolve in the data directory, the tool's
        // working directory.
        const QStringList sa{"--user", "sa", "--password-file", "sa.pw"};
        const QStringList toFile{"copy", "--to-sqlite", "copy.db"};
        // clerk lacks the backup right, which copying needs, refused with code 10005.
        QTest::newRow("without the backup right")
            << toFile + QStringList{"--user", "clerk", "--password-file", "clerk.pw"} << 1
            << "您没有该功能的操作权限,请与管理员联系(10005)";
        QTest::newRow("no target") << QStringList{"copy"} + sa << 2 << "缺少复制的目标";
        QTest::newRow("two targets") << toFile + QStringList{"--to-postgresql"} + sa << 2 << "只能给出一个";
        QTest::newRow("server option for a file")
            << toFile + QStringList{"--server", "h"} + sa << 2 << "--server 只用于 --to-postgresql";
        QTest::newRow("server without database")
            << QStringList{"copy", "--to-postgresql", "--server", "h", "--db-user", "u"} + sa << 2
            << "--database";
        QTest::newRow("flag with a value") << toFile + QStringList{"--switch=yes"} + sa << 2 << "不带值";
        QTest::newRow("copy option of another command")
            << QStringList{"backup", "copy.db", "--replace"} + sa << 2 << "--replace";
        QTest::newRow("no operator") << toFile << 2 << "缺少 --user";
    }
    void copyRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        if (!PrepareRegister(QStringLiteral("sqlite"), QStringLiteral("tool_copy_refusals")))
            return;
        const ToolRun run = Tool(arguments);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
        // No refusal may leave a copy.db behind.
        QVERIFY(!QFile::exists(HomeFile(QStringLiteral("copy.db"))));
    }

    // "init" on a server database: one without any of the tables gets all of them in one
    // go (and a second run changes nothing); one with only some is refused, named and left
    // as it was; a command line without its server options is a usage error.
    void initServerDatabase_data()
    {
        QTest::addColumn<QStringList>("dropped"); // tables removed from a fresh register first
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("missingAfter");
        const QStringList all = Schema::TableNames();
        // With every table dropped, init creates them all; with none dropped it changes nothing.
        QTest::newRow("empty database") << all << 0 << "已在数据库" << QStringList();
        QTest::newRow("complete register") << QStringList() << 0 << "已有全部数据表" << QStringList();
        // With only lends and catas dropped, init is refused with exit code 1, names both, and
        // leaves them missing.
        QTest::newRow("some tables") << QStringList{"lends", "catas"} << 1
                                     << "缺少: " << QStringList{"catas", "lends"};
    }
    void initServerDatabase()
    {
        QFETCH(QStringList, dropped);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, missingAfter);
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        // A new data directory without cfg.ini: init gets its server from the command line alone.
        m_home = std::make_unique<QTemporaryDir>();
        const QString connection = TestDb::FreshServerWithout(QStringLiteral("tool_init"), dropped);
        QVERIFY(!connection.isEmpty());

        const auto items = ConnStr::Parse(connection);
        auto value = [&](const char *key) { return ConnStr::Value(items, QLatin1String(key)); };
        WriteBytes(HomeFile(QStringLiteral("db.pw")), value("Password").toUtf8() + "\n");
        // The port falls back to 5432 when the connection string has none.
        const QStringList server{"--provider",
                                 "PostgreSQL",
                                 "--server",
                                 value("Data Source"),
                                 "--port",
                                 value("Port").isEmpty() ? QStringLiteral("5432") : value("Port"),
                                 "--database",
                                 value("Initial Catalog"),
                                 "--db-user",
                                 value("User ID"),
                                 "--db-password-file",
                                 HomeFile(QStringLiteral("db.pw"))};
        const ToolRun run = Tool(QStringList{"init"} + server);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2((exitCode == 0 ? run.Out : run.Err).contains(message), qPrintable(run.Out + run.Err));
        for (const QString &table : missingAfter)
            QVERIFY2(run.Err.contains(table), qPrintable(run.Err));

        QVERIFY(Database->Open(connection));
        QStringList missing = Schema::MissingTables(Database->Connection());
        // Sorted so the order matches the expected list.
        missing.sort();
        QCOMPARE(missing, missingAfter);
        // A complete register holds the sa operator.
        if (missingAfter.isEmpty()) {
            TRecordSet rows;
            QCOMPARE(rows.Open(QStringLiteral("select LoginId from operator where LoginId='sa'")), 1);
            rows.DataSet()->Close();
        }
        Database->SetConnected(false);

        // The usage errors are checked only in the complete-register row.
        if (dropped.isEmpty()) {
            // Usage errors, checked once: nothing is reached without the server options.
            const ToolRun noServer =
                Tool({"init", "--provider", "PostgreSQL", "--database", "x", "--db-user", "u"});
            QCOMPARE(noServer.ExitCode, 2);
            QVERIFY2(noServer.Err.contains(QStringLiteral("--server")), qPrintable(noServer.Err));
            // mid(2) drops "--provider PostgreSQL", so SQLite is given with server options, which
            // is refused naming PostgreSQL.
            const ToolRun otherEngine = Tool(QStringList{"init", "--provider", "SQLite"} + server.mid(2));
            QCOMPARE(otherEngine.ExitCode, 2);
            QVERIFY2(otherEngine.Err.contains(QStringLiteral("PostgreSQL")), qPrintable(otherEngine.Err));
        }
    }
};

PZ_TEST(TToolTest)

#include "tst_tool.moc"
