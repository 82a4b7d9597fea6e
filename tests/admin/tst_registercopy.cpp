// Moving the register between SQLite files and the PostgreSQL server: a register with every
// kind of value goes there and back unchanged, a target with archives is refused unless
// replacing is asked for, and every failure (a refused statement, a disagreeing check, a
// cancel) leaves the target as it was.

#include "ClearDataWindow.h"
#include "ConfigFixture.h"
#include "ConnectionString.h"
#include "Controls.h"
#include "DBConfig.h"
#include "Database.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "RegisterCopy.h"
#include "RegisterCopyFrm.h"
#include "Schema.h"
#include "SchemaCheck.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <optional>

using RegisterCopy::TableSum;

namespace QTest {
// Lets QCOMPARE on TableSum values and lists print table, rows and checksum on failure. QTest
// frees the returned buffer, so it is qstrdup'd.
template <> inline char *toString(const RegisterCopy::TableSum &sum)
{
    return qstrdup(
        qPrintable(QStringLiteral("%1: %2 rows, %3").arg(sum.Table).arg(sum.Rows).arg(sum.Checksum)));
}
} // namespace QTest

namespace {

// Above the 32-bit range, so the copies must carry a 64-bit document size intact.
const qint64 LargeDocument = 5000000000LL;

// All 256 byte values followed by UTF-8 text, so any byte lost or altered by text conversion of
// the blob shows in the comparison.
QByteArray TemplateBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes + QStringLiteral("<报表 名称=\"自定义\"/>").toUtf8();
}

// Runs on the program's open database, which is the copy's source.
void Exec(const QString &statement, const TDBParameters &params = {})
{
    Database->ExecSql(statement, params);
}

// Something of every kind the tables hold: Chinese texts with quotes and line breaks, dates
// with and without a time of day, nulls beside empty texts, a 64-bit document size, floats,
// Booleans, and binary templates and photos.
void FillRegister()
{
    // Short form for named parameters in the statements below.
    const auto p = [](const char *name, const QVariant &value) {
        return DBParam(QLatin1String(name), value);
    };
    TestRows::Cata(1).Code("01").Name("文书档案").Note("说明").SlfId(1).PrtId(0).Insert();
    // The second catalogue row is a child of the first through PrtId and has a null note.
    TestRows::Cata(2).Code("0101").Name("合同").Note(QString()).SlfId(2).PrtId(1).Insert();
    // Archive 1 sets every column: a date at midnight, a 64-bit size, and notes with a line break,
    // both quote kinds and a semicolon.
    TestRows::Archive(1)
        .CataId(1)
        .Code("WS-001")
        .Name(QStringLiteral("年度工作总结"))
        .Arcdept(QStringLiteral("办公室"))
        .Arcman(QStringLiteral("张三"))
        .Arcdate(QDateTime(QDate(2012, 5, 1), QTime(0, 0)))
        .Security(QStringLiteral("秘密"))
        .Copys(2)
        .Layplace(QStringLiteral("一号柜"))
        .Filepath(QStringLiteral("/srv/文档/总结 2012.pdf"))
        .Filebyte(LargeDocument)
        .Notes(QStringLiteral("第一行\r\n第二行 '单引号' \"双引号\"; 分号"))
        .Insert();
    // Archive 7 leaves most columns null, some through QVariant() and some through a null
    // QString(), and has a date with a time of day.
    TestRows::Archive(7)
        .CataId(QVariant())
        .Code("HT-002")
        .Name("采购合同")
        .Arcdept(QVariant())
        .Arcman(QString())
        .Arcdate(QDateTime(QDate(2013, 7, 12), QTime(10, 30, 5)))
        .Security(QString())
        .Copys(1)
        .Layplace(QString())
        .Filepath(QString())
        .Filebyte(QVariant())
        .Notes(QString())
        .Insert();
    // A lending with no return date, so a null date has to survive the copy.
    TestRows::Lend(1)
        .ArcId(1)
        .Lendate(QDateTime(QDate(2013, 1, 10), QTime(0, 0)))
        .Borrower("李四")
        .Bordept("财务科")
        .Checkman("王五")
        .Headline(QDateTime(QDate(2013, 2, 10), QTime(0, 0)))
        .Returndate(QVariant())
        .Notes("急")
        .Insert();
    // The operator row is written by SQL, with the password as given.
    Exec(QStringLiteral(
             "insert into operator(LoginId, [Password], Name, Contact, [Note], Rights) values(:LoginId, "
             ":Password, :Name, :Contact, :Note, :Rights)"),
         {p("LoginId", "clerk"), p("Password", "pw"), p("Name", QStringLiteral("文员")),
          p("Contact", QString()), p("Note", QVariant()), p("Rights", ",10005,")});
    // The company row with Id 1 is a delivered row and is updated, not inserted; the backup plan
    // below is changed the same way.
    Exec(QStringLiteral("update Company set CompanyName=:Name, Updated=:Updated where Id=1"),
         {p("Name", QStringLiteral("青岫档案馆")), p("Updated", true)});
    // A full-precision double beside a null Boolean. The second keyvalue row sets only its key.
    Exec(QStringLiteral("insert into keyvalue(KeyId, Vint, Vstr, Vfloat, Vbool) values(0, 7, '设置', "
                        ":Vfloat, null)"),
         {p("Vfloat", 3.141592653589793)});
    Exec(QStringLiteral("insert into keyvalue(KeyId) values(1)"));
    Exec(QStringLiteral("insert into options([Key], List) values(1, :List)"),
         {p("List", QStringLiteral("甲\r\n乙"))});
    // A template added beside the delivered ones, so the report table holds one row more than
    // delivered.
    Exec(QStringLiteral("insert into report(Id, GrpId, Title, Fr3File) values(20, 1002, :Title, :File)"),
         {p("Title", QStringLiteral("自定义报表")), p("File", TemplateBytes())});
    Exec(QStringLiteral("insert into syscols(F02, F06) values(1003, :F06)"),
         {p("F06", QStringLiteral("列=宽"))});
    Exec(QStringLiteral("update [backup] set TypeId=2, BackDir=:Dir"),
         {p("Dir", QStringLiteral("/srv/备份/"))});
    Exec(QStringLiteral(
             "insert into department(Id, PrtId, Code, Name, [Note]) values(1, 0, 'D01', :Name, '')"),
         {p("Name", QStringLiteral("办公室"))});
    Exec(QStringLiteral("insert into employee(Id, DeptId, Code, Name) values(1, 1, 'E01', :Name)"),
         {p("Name", QStringLiteral("赵六"))});
    // The blob starts with a zero byte, so a photo cut short at the first zero would show.
    Exec(QStringLiteral("insert into photo(Id, EmpId, Photo) values(1, 1, :Photo)"),
         {p("Photo", QByteArray("\x00\xff\x10", 3))});
    Exec(
        QStringLiteral("insert into tests(Id, EmpId, Name, TestDate, Score) values(1, 1, :Name, :Day, 98.5)"),
        {p("Name", QStringLiteral("考试")), p("Day", QDateTime(QDate(2013, 3, 1), QTime(0, 0)))});
}

// The sums of every table but the log, which a copy's target continues with an entry of its own.
QList<TableSum> WithoutLog(QList<TableSum> sums)
{
    // Drops the log's sums by table name, keeping the order of the rest.
    sums.removeIf([](const TableSum &sum) { return sum.Table == QLatin1String("oplog"); });
    return sums;
}

// Runs statements on a database of its own connection (not the program's); answers the first
// column of the rows they read.
QStringList OnDatabase(const QString &connectionString, const QStringList &statements)
{
    QStringList read;
    // Each call registers its own uniquely named connection, so it never touches the program's
    // connection or an earlier one.
    const ConnStr::QtSettings settings = ConnStr::ToQt(connectionString, ConnStr::DefaultAliasFile());
    const QString name = QStringLiteral("copytest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, name);
        db.setDatabaseName(settings.databaseName);
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            for (const QString &statement : statements) {
                QSqlQuery query(db);
                // The first failing statement stops the rest. Its error is thrown together with
                // the statement, but only after the connection has been removed.
                if (!query.exec(statement)) {
                    failure = query.lastError().text() + QStringLiteral(": ") + statement;
                    break;
                }
                // Only the first column is collected. Statements that read nothing add nothing.
                while (query.next())
                    read << query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw Exception(failure);
    return read;
}

// The rows of a table of a SQLite file exactly as stored: the storage class of every value
// and the value itself, in an order of their own.
QStringList StoredRows(const QString &file, const QString &table)
{
    // A raw Qt SQLite connection, bypassing the program's layer, so values are seen as the file
    // stores them.
    const QString name = QStringLiteral("copyraw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("select * from %1").arg(table));
        while (query.next()) {
            QStringList cells;
            for (int c = 0; c < query.record().count(); ++c) {
                const QVariant value = query.value(c);
                // A cell becomes "NULL", "blob:" with hex, or type name, colon and value. A text
                // "5" and an integer 5 therefore differ, e.g. "qlonglong:5000000000" for archive
                // 1's size.
                cells << (value.isNull() ? QStringLiteral("NULL")
                          : value.typeId() == QMetaType::QByteArray
                              ? QStringLiteral("blob:") + QString::fromLatin1(value.toByteArray().toHex())
                              : QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        // Sorted so that rows from two files compare equal whatever order each file returns them
        // in.
        rows.sort();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QString SqliteString(const QString &file)
{
    // The path is quoted, as the test paths contain spaces and Chinese characters.
    return QStringLiteral("Provider=SQLite;Data Source=%1").arg(ConnStr::QuoteValue(file));
}

QString FileOf(const QString &connectionString)
{
    // Gives the database file named by a SQLite connection string, looked up without an alias
    // file.
    return ConnStr::ToQt(connectionString, QString()).databaseName;
}

// Answers the Exception's message, or "<no failure>" when the body returns; other exception types
// pass through.
QString FailureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

// Module fixtures live for the whole test case. Every test gets a new temporary directory, and its
// connection is closed before the directory is removed.
class TRegisterCopyTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;
    std::optional<QTemporaryDir> m_dir;

    // A fresh SQLite register holding FillRegister's rows, open as the program's database.
    bool OpenSource(const QString &name)
    {
        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), name))
            return false;
        FillRegister();
        return true;
    }

    // A target of the kind: "sqlite" (delivered file), "new sqlite" (no file yet), "postgresql"
    // (delivered database) or "empty postgresql" (a database without any table).
    QString Target(const QString &kind, const QString &name)
    {
        // "new sqlite" only names a path in the temporary directory; no file is created here.
        if (kind == QLatin1String("new sqlite"))
            return SqliteString(m_dir->filePath(name + QStringLiteral(" 新.db")));
        // Both PostgreSQL kinds end in "postgresql", so the engine is chosen by suffix.
        const QString engine = kind.endsWith(QLatin1String("postgresql")) ? QStringLiteral("postgresql")
                                                                          : QStringLiteral("sqlite");
        const QString connection = TestDb::FreshConnectionString(engine, name);
        // Every schema table is dropped through a separate connection, leaving a server database
        // without tables.
        if (kind == QLatin1String("empty postgresql")) {
            QStringList drops;
            for (const QString &table : Schema::TableNames())
                drops << QStringLiteral("drop table %1").arg(table);
            OnDatabase(connection, drops);
        }
        return connection;
    }

private slots:
    void initTestCase() { m_modules.emplace(ModulesFixture::With::DataOnly); }
    void cleanupTestCase() { m_modules.reset(); }
    void init() { m_dir.emplace(); }
    void cleanup()
    {
        Database->SetConnected(false);
        m_dir.reset();
    }

    void targets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("dropped"); // tables a register of an older kind lacks
        QTest::newRow("sqlite file") << "sqlite" << QStringList();
        QTest::newRow("new sqlite file") << "new sqlite" << QStringList();
        QTest::newRow("sqlite without personnel tables") << "sqlite" << QStringList{"photo", "employee"};
        QTest::newRow("postgresql") << "postgresql" << QStringList();
        QTest::newRow("empty postgresql") << "empty postgresql" << QStringList();
        QTest::newRow("postgresql without personnel tables") << "postgresql" << QStringList{"tests"};
    }
    // Every kind of target ends up with exactly the source's rows, its delivered rows (sa, the
    // company, the backup plan, the report templates) replaced; the checks agree table by
    // table, in the order of the tables, and progress reaches every table's total.
    void targets()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, dropped);
        // Server rows return early when RequireEngine reports that the engine is not available.
        if (kind.endsWith(QLatin1String("postgresql")) &&
            !TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        // The data tag becomes part of the database name, with spaces as underscores.
        const QString name =
            QStringLiteral("copy_target_") + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_');
        const QString target = Target(kind, name);
        QStringList drops;
        for (const QString &table : dropped)
            drops << QStringLiteral("drop table %1").arg(table);
        // Tables are dropped to make a register of an older kind; with an empty list no statement
        // runs.
        OnDatabase(target, drops);
        QVERIFY(OpenSource(name + QStringLiteral("_src")));

        QStringList copyingOrder;
        QHash<QString, qint64> reached;
        RegisterCopy::Request request;
        request.Target = target;
        // Every report must keep done within total. Each table's first Copying report records the
        // copying order; the last Verifying report per table holds how far checking got.
        request.Progress = [&](const QString &table, qint64 done, qint64 total, RegisterCopy::Stage stage) {
            QVERIFY(done <= total);
            if (stage == RegisterCopy::Stage::Copying && !copyingOrder.contains(table))
                copyingOrder << table;
            if (stage == RegisterCopy::Stage::Verifying)
                reached[table] = done;
        };
        const QList<RegisterCopy::TableCheck> checks = RegisterCopy::Copy(request);

        // Tables are copied in exactly the schema's order.
        QCOMPARE(copyingOrder, Schema::TableNames());
        const QList<TableSum> source = RegisterCopy::OpenDatabaseChecksums();
        const QList<TableSum> copied = RegisterCopy::Checksums(target);
        // checks, source and copied line up by position, table for table, so they are compared by
        // index.
        QCOMPARE(checks.size(), source.size());
        for (qsizetype i = 0; i < source.size(); ++i) {
            const RegisterCopy::TableCheck &check = checks[i];
            QVERIFY2(check.Agrees(), qPrintable(check.Table));
            QCOMPARE(check.Table, source[i].Table);
            QCOMPARE(check.Rows, source[i].Rows);
            QCOMPARE(check.SourceChecksum, source[i].Checksum);
            // A default of -1 makes a table that never reported in the Verifying stage fail.
            QCOMPARE(reached.value(check.Table, -1), check.Rows);
            // The target's log goes on with the copy's own entry after the copied ones.
            if (check.Table == QLatin1String("oplog")) {
                // The log's checksum differs because of that extra entry, so only its row count is
                // compared.
                QCOMPARE(copied[i].Rows, source[i].Rows + 1);
                continue;
            }
            QCOMPARE(copied[i].Rows, source[i].Rows);
            QCOMPARE(copied[i].Checksum, source[i].Checksum);
        }
        const QStringList logged =
            OnDatabase(target, {QStringLiteral("select Action from oplog order by Id")});
        QCOMPARE(logged.value(logged.size() - 1), QStringLiteral("转移数据库"));
        // Archives 1 and 7 make two rows in the second table.
        QCOMPARE(checks[1].Table, QStringLiteral("archives"));
        QCOMPARE(checks[1].Rows, qint64(2));
        QCOMPARE(source[7].Table, QStringLiteral("report"));
        QCOMPARE(source[7].Rows, qint64(11)); // the ten delivered templates and the one added
        // For file targets the index is checked on the file directly, outside the program's
        // connection.
        if (kind.contains(QLatin1String("sqlite"))) {
            // The file's keyword index, built in one pass, holds every copied archive.
            const QString name =
                QStringLiteral("copyindex-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(FileOf(target));
                QVERIFY(db.open());
                QCOMPARE(Schema::SqliteKeywordIndexProblems(db), QStringList());
                QSqlQuery query(db);
                // Matches a word from archive 1's name, so the index must give back rowid 1.
                QVERIFY(query.exec(
                    QStringLiteral("select rowid from archives_fts where archives_fts match '\"总结\"'")));
                QVERIFY(query.next());
                QCOMPARE(query.value(0).toInt(), 1);
                // The query is released before close, so no query still holds the connection when
                // it is removed.
                query = QSqlQuery();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }

    // SQLite to the server and back to a new file: every value comes back exactly as it was
    // stored, down to SQLite's storage class, and the checksums agree at every step.
    void roundTrip()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        QVERIFY(OpenSource(QStringLiteral("copy_roundtrip")));
        // The source file is kept, so stored rows can later be compared with the final copy.
        const QString first = FileOf(Database->ConnectionString());
        const QList<TableSum> before = RegisterCopy::OpenDatabaseChecksums();
        const QString server = Target(QStringLiteral("postgresql"), QStringLiteral("copy_roundtrip"));
        // The request's fields are the target, the replacing flag (true in the replacing tests),
        // progress, and a cancel flag pointer; here there is no progress and no cancel.
        RegisterCopy::Copy({server, false, {}, nullptr});
        // The server becomes the program's database, so the next copy goes from the server back to
        // a file.
        Database->SetConnected(false);

        QVERIFY(Database->Open(server));
        QCOMPARE(WithoutLog(RegisterCopy::OpenDatabaseChecksums()), WithoutLog(before));
        QSqlQuery read(Database->Connection());
        QVERIFY(read.exec(QStringLiteral("select Filebyte, Arcdate, Name from archives where Id=1")) &&
                read.next());
        // The 64-bit size, the midnight date and the Chinese text must read back unchanged from
        // the server.
        QCOMPARE(read.value(0).toLongLong(), LargeDocument);
        QCOMPARE(read.value(1).toDateTime(), QDateTime(QDate(2012, 5, 1), QTime(0, 0)));
        QCOMPARE(read.value(2).toString(), QStringLiteral("年度工作总结"));
        QVERIFY(read.exec(QStringLiteral("select Fr3File from report where Id=20")) && read.next());
        QCOMPARE(read.value(0).toByteArray(), TemplateBytes());
        // Releases the query before the next copy uses the connection.
        read = QSqlQuery();

        const QString back = m_dir->filePath(QStringLiteral("回来.db"));
        RegisterCopy::Copy({SqliteString(back), false, {}, nullptr});
        Database->SetConnected(false);
        QCOMPARE(WithoutLog(RegisterCopy::Checksums(SqliteString(back))), WithoutLog(before));
        // Stored rows compare storage classes too, so a value stored as text instead of integer
        // would fail here even where checksums agree.
        for (const QString &table : Schema::TableNames())
            if (table != QLatin1String("oplog"))
                QCOMPARE(StoredRows(back, table), StoredRows(first, table));
        QVERIFY(StoredRows(back, QStringLiteral("archives"))
                    .first()
                    .contains(QStringLiteral("qlonglong:5000000000")));
        // The new file must not be readable by group or others.
        QVERIFY(!(QFile::permissions(back) & (QFile::ReadGroup | QFile::ReadOther)));
    }

    void refusesArchives_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    // A target that holds archives is refused with their number and left as it was; asked to
    // replace them, the copy empties it and fills it with the source's rows.
    void refusesArchives()
    {
        QFETCH(QString, engine);
        if (!TestDb::RequireEngine(engine))
            return;
        const QString target = Target(engine, QStringLiteral("copy_refuse_") + engine);
        // Three archives are written straight into the target. Their count must appear in the
        // refusal.
        OnDatabase(target, {QStringLiteral("insert into archives(Id, Name) values(1, '旧档案')"),
                            QStringLiteral("insert into archives(Id, Name) values(2, '旧档案二')"),
                            QStringLiteral("insert into archives(Id, Name) values(3, '旧档案三')")});
        const QList<TableSum> before = RegisterCopy::Checksums(target);
        QVERIFY(OpenSource(QStringLiteral("copy_refuse_src_") + engine));

        try {
            // Without replacing, the copy must throw before writing, and the checksums must equal
            // the ones taken first.
            RegisterCopy::Copy({target, false, {}, nullptr});
            QFAIL("a target with archives was not refused");
        } catch (const RegisterCopy::ETargetHoldsArchives &refused) {
            QCOMPARE(refused.Count(), qint64(3));
            QCOMPARE(refused.Message(), QStringLiteral("目标数据库中已有 3 条档案, 没有改动."));
        }
        QCOMPARE(RegisterCopy::Checksums(target), before);

        // With replacing asked for, the same target is emptied and ends up with the source's rows.
        RegisterCopy::Copy({target, true, {}, nullptr});
        QCOMPARE(WithoutLog(RegisterCopy::Checksums(target)),
                 WithoutLog(RegisterCopy::OpenDatabaseChecksums()));
    }

    void failureLeavesTarget_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("change"); // made to the target first
        // A table name cancels while it is copied; a name followed by " checked" cancels while it
        // is verified.
        QTest::addColumn<QString>("cancelAt");   // the table whose progress sets the cancel flag
        QTest::addColumn<QString>("message");    // what the failure says

        // A trigger refuses inserts into lends, so the copy fails after earlier tables were
        // already written.
        QTest::newRow("sqlite refuses lendings in the middle")
            << "sqlite"
            << QStringList{"create trigger refuse before insert on lends begin select raise(abort, "
                           "'不收借阅'); end"}
            << QString() << "lends";
        QTest::newRow("server column too narrow")
            << "postgresql"
            << QStringList{"update report set Title = left(Title, 2)",
                           "alter table report alter column Title type varchar(2)"}
            << QString() << "report";
        QTest::newRow("server column that pads texts")
            << "postgresql" << QStringList{"alter table operator alter column Name type char(20)"}
            << QString() << "不一致的数据表: operator";
        QTest::newRow("server column missing")
            << "postgresql" << QStringList{"alter table syscols drop column F06"} << QString()
            << "没有列 F06";
        QTest::newRow("server with only some tables")
            << "postgresql" << QStringList{"drop table lends"} << QString() << "缺少: lends";
        QTest::newRow("sqlite cancelled") << "sqlite" << QStringList() << "lends"
                                          << "已取消";
        QTest::newRow("new sqlite cancelled") << "new sqlite" << QStringList() << "report"
                                              << "已取消";
        QTest::newRow("server cancelled while checking")
            << "postgresql" << QStringList() << "archives checked"
            << "已取消";
    }
    // Whatever fails, and wherever: the target reads as it did before, a new file is not
    // there at all, and the error names the cause.
    void failureLeavesTarget()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, change);
        QFETCH(QString, cancelAt);
        QFETCH(QString, message);
        if (kind == QLatin1String("postgresql") && !TestDb::RequireEngine(kind))
            return;
        const QString name =
            QStringLiteral("copy_failure_%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
        const QString target = Target(kind, name);
        const bool isNew = kind == QLatin1String("new sqlite");
        // Each existing target first gets an archive plus the row's change, so a replacing copy
        // has something to replace and the snapshot has content to keep.
        if (!isNew)
            OnDatabase(target,
                       QStringList{QStringLiteral("insert into archives(Id, Name) values(9, '旧档案')")} +
                           change);
        // A new file has nothing to snapshot; its check is that no file exists afterwards.
        const QList<TableSum> before = isNew ? QList<TableSum>() : RegisterCopy::Checksums(target);
        QVERIFY(OpenSource(name + QStringLiteral("_src")));

        std::atomic<bool> cancel = false;
        // Replacing is asked for, so the refusal of a target with archives does not pre-empt the
        // failure under test.
        RegisterCopy::Request request{target, true, {}, &cancel};
        request.Progress = [&](const QString &table, qint64, qint64, RegisterCopy::Stage stage) {
            // Every stage other than Copying gets " checked", so "archives checked" cancels during
            // verification.
            const QString at =
                stage == RegisterCopy::Stage::Copying ? table : table + QStringLiteral(" checked");
            if (at == cancelAt)
                cancel = true;
        };
        const QString failure = FailureOf([&] { RegisterCopy::Copy(request); });
        QVERIFY2(failure.contains(message), qPrintable(failure));
        // No transaction may be left open on the program's database after a failure.
        QVERIFY(!Database->InTransaction());
        if (isNew) {
            // Hidden entries are listed too, so no journal or temporary file may be left behind
            // either.
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QCOMPARE(RegisterCopy::Checksums(target), before);
        // The source is untouched and still works.
        QCOMPARE(RegisterCopy::OpenDatabaseChecksums()[1].Rows, qint64(2));
    }

    // A local register takes texts of any length; the server's columns do not. The copy names
    // the table, the row and the column of a text that would not fit and leaves the server as
    // it was.
    void tooLongForServer()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        const QString target = Target(QStringLiteral("postgresql"), QStringLiteral("copy_too_long"));
        // The snapshot is taken before the source is opened, so it shows the server's delivered
        // state.
        const QList<TableSum> before = RegisterCopy::Checksums(target);
        QVERIFY(OpenSource(QStringLiteral("copy_too_long_src")));
        // 300 copies of one non-ASCII character, more than the server column takes while the local
        // file stores it.
        Exec(QStringLiteral("update archives set Layplace=:Place where Id=7"),
             {DBParam(QStringLiteral("Place"), QString(300, QChar(0x67dc)))});

        const QString failure = FailureOf([&] { RegisterCopy::Copy({target, true, {}, nullptr}); });
        // The message must name the table, the row's Id, the column, the text's length and the
        // column's limit.
        for (const char *part : {"数据表 archives", "(Id 为 7)", "列 Layplace", "300 个字符", "最多存放 255"})
            QVERIFY2(failure.contains(QString::fromUtf8(part)), qPrintable(failure));
        QCOMPARE(RegisterCopy::Checksums(target), before);
    }

    // Other targets that are refused before anything is done.
    void refusedTargets()
    {
        QVERIFY(OpenSource(QStringLiteral("copy_refused")));
        const QString self = Database->ConnectionString();
        // Copying onto the database in use is refused.
        QVERIFY(FailureOf([&] {
                    RegisterCopy::Copy({self, true, {}, nullptr});
                }).contains(QStringLiteral("当前使用的数据库")));

        const QString notADatabase = m_dir->filePath(QStringLiteral("笔记.txt"));
        {
            QFile file(notADatabase);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Enough text to fill a file header, so the file is refused as not SQLite rather than
            // as too short.
            file.write("这不是数据库, just some text that is long enough to be read as a header.\n");
        }
        const QString failure = FailureOf([&] {
            RegisterCopy::Copy({SqliteString(notADatabase), true, {}, nullptr});
        });
        QVERIFY2(failure.contains(QStringLiteral("不是 SQLite 数据库文件")), qPrintable(failure));
        QVERIFY(
            FailureOf([&] {
                // A file in directories that do not exist cannot be created, and the copy says so.
                RegisterCopy::Copy(
                    {SqliteString(m_dir->filePath(QStringLiteral("没有/这个/目录.db"))), true, {}, nullptr});
            }).contains(QStringLiteral("无法创建数据库文件")));
    }

    void switchConfiguration_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("defaultFile");
        // The password is quoted because it contains a semicolon, which must survive the parsing.
        QTest::newRow("server")
            << "Provider=PostgreSQL;Data Source=db.example;Port=5433;Initial Catalog=档案;User "
               "ID=pz;Password=\"p;w\""
            << int(TConfiger::PgProvider) << false;
        QTest::newRow("other file") << "Provider=SQLite;Data Source=/srv/档案/pzarc.db"
                                    << int(TConfiger::LocalFileProvider) << false;
        // An empty target is replaced in the test by the default database file's connection
        // string.
        QTest::newRow("default file") << "" << int(TConfiger::LocalFileProvider) << true;
    }
    // Switching writes "cfg.ini" as the connection form saves it, so that the next start opens
    // the target; the password is not kept in plain text.
    void switchConfiguration()
    {
        QFETCH(QString, target);
        QFETCH(int, provider);
        QFETCH(bool, defaultFile);
        // Settings and the default file go to the temporary directory. The guard unsets the
        // variable however the test returns.
        qputenv("PZARC_HOME", QFile::encodeName(m_dir->path()));
        auto unset = qScopeGuard([] { qunsetenv("PZARC_HOME"); });
        const QString defaultPath = m_dir->filePath(Schema::DefaultDatabaseFileName());
        if (defaultFile) {
            Schema::CreateDeliveredDatabase(defaultPath);
            target = SqliteString(defaultPath);
        }
        {
            // An earlier configuration is saved in its own scope; the file cases check that its
            // jetPw survives the switch.
            TConfiger before;
            before.jetPw = QStringLiteral("kept");
            before.Save();
        }
        RegisterCopy::SwitchConfiguration(target);

        const TConfiger after;
        QCOMPARE(after.providerIdx, provider);
        if (provider == TConfiger::PgProvider) {
            QCOMPARE(after.pgServer, QStringLiteral("db.example"));
            QCOMPARE(after.pgPort, 5433);
            QCOMPARE(after.pgDb, QStringLiteral("档案"));
            QCOMPARE(after.pgUser, QStringLiteral("pz"));
            QCOMPARE(after.pgPw, QStringLiteral("p;w"));
            QCOMPARE(ConnStr::ToQt(after.ConnectionString(), QString()).password, QStringLiteral("p;w"));
            // The saved file must not contain the password as plain text, even though it reads
            // back.
            QVERIFY(!ConfigFixture::ReadAll(TConfiger::FileName()).contains("p;w"));
        } else {
            // defaultCon is set only when the target is the default file.
            QCOMPARE(after.defaultCon, defaultFile);
            QCOMPARE(FileOf(after.ConnectionString()), FileOf(target));
            QCOMPARE(after.jetPw, QStringLiteral("kept"));
        }
    }
};

// The window, driven as the operator would: what it refuses to start with, a copy that is
// switched to (and restarts the program), a refusal followed by a replacing copy that is not
// switched to, and stopping a copy while it runs.
class TRegisterCopyFrmTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;
    // Each test gets its own data home; "cfg.ini" is checked inside it.
    std::optional<ConfigFixture::DataHome> m_home;

    // Clicks "开始" of the shown window; the copy runs before the click returns.
    static void Start(TRegisterCopyFrm &window)
    {
        // The copy runs within the click, so it must be finished when the click returns.
        QTest::mouseClick(Control<QPushButton>(window, "StartBtn1"), Qt::LeftButton);
        QVERIFY(!window.Running());
    }

    static QStringList Column(const QTableWidget &grid, int column)
    {
        QStringList cells;
        for (int row = 0; row < grid.rowCount(); ++row)
            cells << grid.item(row, column)->text();
        return cells;
    }

private slots:
    void initTestCase() { m_modules.emplace(ModulesFixture::With::DataOnly); }
    void cleanupTestCase() { m_modules.reset(); }
    void init()
    {
        // The data home is made before the database, which is then filled with FillRegister's rows
        // as the copy's source.
        m_home.emplace();
        const QString name = QStringLiteral("copyfrm_") + QString::fromLatin1(QTest::currentTestFunction());
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), name));
        FillRegister();
    }
    void cleanup()
    {
        Database->SetConnected(false);
        m_home.reset();
    }

    void refusedEntries_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QStringList>("entries"); // server, port, database, login, or the file
        QTest::addColumn<QString>("message");
        QTest::newRow("no server") << false << QStringList{"", "5432", "pzarc", "pz"} << "请输入服务器.";
        QTest::newRow("port not a number")
            << false << QStringList{"h", "54x", "pzarc", "pz"} << "端口须为 1 到 65535";
        QTest::newRow("port too large")
            << false << QStringList{"h", "70000", "pzarc", "pz"} << "端口须为 1 到 65535";
        // A database name of only a space counts as missing.
        QTest::newRow("no database") << false << QStringList{"h", "5432", " ", "pz"} << "请输入数据库名.";
        QTest::newRow("no login") << false << QStringList{"h", "5432", "pzarc", ""} << "请输入登录名.";
        QTest::newRow("no file") << true << QStringList{""} << "请输入或选择目标数据库文件.";
    }
    // Missing or wrong entries are named before anything is touched.
    void refusedEntries()
    {
        QFETCH(bool, file);
        QFETCH(QStringList, entries);
        QFETCH(QString, message);
        ScriptedPrompter prompts;
        TRegisterCopyFrm window;
        window.show();
        (file ? Control<QRadioButton>(window, "rbFile1") : Control<QRadioButton>(window, "rbServer1"))
            ->click();
        if (file) {
            Control<QLineEdit>(window, "edtFile1")->setText(entries[0]);
        } else {
            Control<QLineEdit>(window, "edtServer1")->setText(entries[0]);
            Control<QLineEdit>(window, "edtPort1")->setText(entries[1]);
            Control<QLineEdit>(window, "edtDatabase1")->setText(entries[2]);
            Control<QLineEdit>(window, "edtUser1")->setText(entries[3]);
        }
        Start(window);
        // Exactly one message, beginning with the expected text, and an empty grid show that
        // nothing was started.
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY2(prompts.LastText().startsWith(QStringLiteral("\r\n") + message),
                 qPrintable(prompts.LastText()));
        QCOMPARE(Control<QTableWidget>(window, "ResultGrid1")->rowCount(), 0);
    }

    // A new file: the checks fill the grid, the switch is offered and taken, "cfg.ini" names
    // the file, and the program restarts.
    void copyAndSwitch()
    {
        QWidget main;
        main.show();
        // A shown widget is registered as the main window, so the restart can be seen hiding it;
        // the guard unregisters it.
        WindowBehaviour::SetMainWindow(&main);
        auto forget = qScopeGuard([] { WindowBehaviour::SetMainWindow(nullptr); });
        const QString file = m_home->FilePath(QStringLiteral("新 档案.db"));
        ScriptedPrompter prompts;
        // Queued answers are taken in order: the file dialog gets the path, then the switch
        // question gets button 0.
        prompts.Answer(file); // the file dialog
        prompts.Answer(0);    // switch: 是
        TRegisterCopyFrm window;
        window.show();
        Control<QRadioButton>(window, "rbFile1")->click();
        // The tool button opens the file dialog, whose answer fills the file box.
        QTest::mouseClick(Control<QToolButton>(window, "btnFile1"), Qt::LeftButton);
        QCOMPARE(Control<QLineEdit>(window, "edtFile1")->text(), file);
        Start(window);

        // One grid row per table in schema order. Column 3 reports agreement for each, and row 1,
        // column 1 holds the two archives.
        QCOMPARE(Column(*Control<QTableWidget>(window, "ResultGrid1"), 0), Schema::TableNames());
        QCOMPARE(Column(*Control<QTableWidget>(window, "ResultGrid1"), 3),
                 QStringList(Schema::TableNames().size(), QStringLiteral("一致")));
        QCOMPARE(Control<QTableWidget>(window, "ResultGrid1")->item(1, 1)->text(), QStringLiteral("2"));
        QCOMPARE(WithoutLog(RegisterCopy::Checksums(RegisterCopy::FileTarget(file))),
                 WithoutLog(RegisterCopy::OpenDatabaseChecksums()));
        const QStringList texts = prompts.Texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[0].contains(QStringLiteral("是否把程序的数据库连接改为复制的目标?")),
                 qPrintable(texts[0]));
        // Two messages: the switch question and the restart notice.
        QCOMPARE(texts[1], QStringLiteral("\r\n程序的数据库连接已改为复制的目标, 软件将重新启动!\t"));
        const TConfiger settings;
        QCOMPARE(settings.providerIdx, int(TConfiger::LocalFileProvider));
        QVERIFY(!settings.defaultCon);
        QCOMPARE(settings.jetfile, file);
        // The last entry is of kind "program", taken here as the restart.
        QCOMPARE(prompts.History().last().kind, QStringLiteral("program"));
        QVERIFY(!main.isVisible());
        QVERIFY(!window.isVisible());
    }

    // A server database with archives is refused until replacing is chosen and confirmed;
    // declining the switch leaves "cfg.ini" alone and the window open.
    void refusalThenReplace()
    {
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        const QString target =
            TestDb::FreshConnectionString(QStringLiteral("postgresql"), QStringLiteral("copyfrm_replace"));
        OnDatabase(target, {QStringLiteral("insert into archives(Id, Name) values(1, '旧档案')")});
        // The target's connection string is split into the fields typed into the server page.
        const ConnStr::QtSettings server = ConnStr::ToQt(target, QString());
        ScriptedPrompter prompts;
        TRegisterCopyFrm window;
        window.show();
        Control<QRadioButton>(window, "rbServer1")->click();
        Control<QLineEdit>(window, "edtServer1")->setText(server.host);
        Control<QLineEdit>(window, "edtPort1")->setText(QString::number(server.port));
        Control<QLineEdit>(window, "edtDatabase1")->setText(server.databaseName);
        Control<QLineEdit>(window, "edtUser1")->setText(server.user);
        Control<QLineEdit>(window, "edtPassword1")->setText(server.password);
        Start(window);
        // One message, the archive count, and no grid rows: the target is refused untouched.
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY2(prompts.LastText().startsWith(QStringLiteral("\r\n目标数据库中已有 1 条档案, 没有改动.")),
                 qPrintable(prompts.LastText()));
        QCOMPARE(Control<QTableWidget>(window, "ResultGrid1")->rowCount(), 0);

        Control<QCheckBox>(window, "chkReplace1")->setChecked(true);
        // Clears the texts from the refused attempt, so the count that follows covers this run
        // only.
        prompts.Clear();
        prompts.Answer(0); // replace: 确定
        prompts.Answer(1); // switch: 否
        Start(window);
        QCOMPARE(prompts.Texts().size(), 2);
        QCOMPARE(Control<QTableWidget>(window, "ResultGrid1")->rowCount(), int(Schema::TableNames().size()));
        QCOMPARE(WithoutLog(RegisterCopy::Checksums(target)),
                 WithoutLog(RegisterCopy::OpenDatabaseChecksums()));
        // With the switch declined, no configuration file is written in the fresh data home.
        QVERIFY(!QFile::exists(TConfiger::FileName()));
        QVERIFY(window.isVisible());
    }

    void stop_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("停止") << false;
        QTest::newRow("close box") << true;
    }
    // "停止", and closing the window, while the copy runs: the copy stops, the new file is not
    // made, and the window stays open and usable.
    void stop()
    {
        QFETCH(bool, closeBox);
        const QString file = m_home->FilePath(QStringLiteral("停止.db"));
        ScriptedPrompter prompts;
        TRegisterCopyFrm window;
        window.show();
        Control<QRadioButton>(window, "rbFile1")->click();
        Control<QLineEdit>(window, "edtFile1")->setText(file);
        // The zero timer fires from events processed while the copy runs. It checks that the
        // window reports running and shows the stop text, then stops it by rejecting or by
        // clicking.
        QTimer::singleShot(0, &window, [&] {
            QVERIFY(window.Running());
            QCOMPARE(Control<QPushButton>(window, "StartBtn1")->text(), QStringLiteral("停止"));
            if (closeBox)
                window.reject();
            else
                QTest::mouseClick(Control<QPushButton>(window, "StartBtn1"), Qt::LeftButton);
        });
        Start(window);
        // Only the cancel message is shown, no file is left, and the window is back in its idle
        // state.
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\r\n转移已取消, 目标数据库没有改动.\t")});
        QVERIFY(!QFile::exists(file));
        QVERIFY(window.isVisible());
        QCOMPARE(Control<QPushButton>(window, "StartBtn1")->text(), QStringLiteral("开始"));
        QVERIFY(window.CloseBtn1->isEnabled() && Control<QLineEdit>(window, "edtFile1")->isEnabled());
    }

    // Nothing clipped on either page, at the normal and a larger font.
    void layout()
    {
        // Each page is checked in a fresh window, selected by checking its radio button.
        for (bool file : {false, true}) {
            TRegisterCopyFrm window;
            (file ? Control<QRadioButton>(window, "rbFile1") : Control<QRadioButton>(window, "rbServer1"))
                ->setChecked(true);
            QCOMPARE(LayoutCheck::ClippedAtBothSizes(window), QString());
        }
    }
};

PZ_TEST(TRegisterCopyTest)
PZ_TEST(TRegisterCopyFrmTest)
#include "tst_registercopy.moc"
