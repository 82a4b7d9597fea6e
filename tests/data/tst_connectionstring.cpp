// Values in connection strings: what the connection form saves comes back unchanged however
// awkward it is, strings stored before values were quoted read as they always did, and real
// connections open through quoted values.

#include "ConnectionString.h"
#include "DBConfig.h"
#include "Database.h"
#include "Exceptions.h"
#include "ModulesFixture.h"
#include "Schema.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using ConnStr::Parse;
using ConnStr::Value;

// Each test gets a data-only modules fixture and a home directory of its own, named by PZARC_HOME,
// so the files a test lays down never reach the real home or another test.
class TConnectionStringTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

    // Held by pointer so init can make a new directory for every test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_home;

private slots:
    // QtTest calls this before each test function and each of its data rows, so every row starts
    // in an empty directory.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("PZARC_HOME", QFile::encodeName(m_home->path()));
    }
    void cleanup()
    {
        // The shared Database is disconnected before the directory goes, so a register opened from
        // inside it is let go first and the next Open starts unconnected.
        Database->SetConnected(false);
        qunsetenv("PZARC_HOME");
        m_home.reset();
    }

    // Each provider's saved string gives back exactly what was typed into each field.
    void savedValuesComeBack_data()
    {
        // One awkward value per row; it is typed into every text field of each provider, so a
        // single row checks servers, names, users and passwords at once.
        QTest::addColumn<QString>("value");
        QTest::newRow("semicolon") << "pa;ss";
        QTest::newRow("leading blank") << " secret";
        QTest::newRow("trailing blank") << "secret ";
        QTest::newRow("double quotes inside") << "say \"hi\"";
        QTest::newRow("single quote inside") << "it's";
        QTest::newRow("in single quotes") << "'both'";
        QTest::newRow("in double quotes") << "\"both\"";
        QTest::newRow("looks like more items") << "x=1;Password=y";
        QTest::newRow("Chinese") << "密码;档案";
        QTest::newRow("plain") << "secret";
    }
    void savedValuesComeBack()
    {
        QFETCH(QString, value);
        const QString aliases = m_home->filePath(QStringLiteral("aliases.ini"));
        // Saves the settings, then reads the string back through a new TConfiger, so what is
        // checked is what a later start would get from the stored settings, not from the object
        // that was filled.
        auto saved = [](int provider, const std::function<void(TConfiger &)> &fill) {
            TConfiger c;
            c.providerIdx = provider;
            c.defaultCon = false;
            fill(c);
            c.Save();
            return TConfiger().ConnectionString();
        };

        const QString pg = saved(TConfiger::PgProvider, [&](TConfiger &c) {
            c.pgServer = QStringLiteral("pg.example");
            c.pgDb = value;
            c.pgUser = value;
            c.pgPw = value;
        });
        // ToQt turns the stored string into the settings a Qt connection uses; the aliases file
        // lies in the test's home.
        const ConnStr::QtSettings pgSettings = ConnStr::ToQt(pg, aliases);
        QCOMPARE(pgSettings.host, QStringLiteral("pg.example"));
        QCOMPARE(pgSettings.databaseName, value);
        QCOMPARE(pgSettings.user, value);
        QCOMPARE(pgSettings.password, value);

        const QString local = saved(TConfiger::LocalFileProvider, [&](TConfiger &c) {
            // The value also sits inside a path: for the "semicolon" row the file is
            // "/数据/pa;ss.db", which must come back whole.
            c.jetfile = QStringLiteral("/数据/") + value + QStringLiteral(".db");
            c.jetPw = value;
        });
        QCOMPARE(ConnStr::ToQt(local, aliases).databaseName,
                 QStringLiteral("/数据/") + value + QStringLiteral(".db"));
        // The Jet password is not among the settings checked here, so it is read from the parsed
        // items instead.
        QCOMPARE(Value(Parse(local), QStringLiteral("Jet OLEDB:Database Password")), value);

        const QString msSql = saved(TConfiger::MsSqlProvider, [&](TConfiger &c) {
            c.mssqlServer = QStringLiteral("ms.example");
            c.mssqlDb = value;
            c.mssqlUser = value;
            c.mssqlPw = value;
        });
        const auto items = Parse(msSql);
        QCOMPARE(Value(items, QStringLiteral("Data Source")), QStringLiteral("ms.example"));
        QCOMPARE(Value(items, QStringLiteral("Initial Catalog")), value);
        QCOMPARE(Value(items, QStringLiteral("User ID")), value);
        QCOMPARE(Value(items, QStringLiteral("Password")), value);
        // The saved string always carries this Workstation ID, whatever was typed.
        QCOMPARE(Value(items, QStringLiteral("Workstation ID")), QStringLiteral("PZARC"));
    }

    // Strings as they were stored before values were quoted.
    void unquotedStringsReadAsBefore_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // One old string with blanks around "=", non-ASCII text and no ";" after its last item.
        const QString typed =
            QStringLiteral("Provider=SQLite;Mode = ReadWrite;Jet OLEDB:Database Password=密码;"
                           "Data Source=/srv/档案.db;Persist Security Info=True");
        QTest::newRow("file") << typed << "Data Source"
                              << "/srv/档案.db";
        // The key is found in another letter case, and "Mode = ReadWrite" reads as ReadWrite once
        // blanks are trimmed.
        QTest::newRow("blanks around the =") << typed << "mode"
                                             << "ReadWrite";
        QTest::newRow("last item") << typed << "Persist Security Info"
                                   << "True";
        // In old strings a quote that does not open the value is kept as plain text.
        QTest::newRow("quote inside") << "Provider=PostgreSQL;Password=a'b\"c;User ID=u"
                                      << "Password"
                                      << "a'b\"c";
        // A quote with no partner does not quote: ";" still ends the item, and the value keeps its
        // quote mark.
        QTest::newRow("opening quote only") << "Provider=PostgreSQL;Password='open;User ID=u"
                                            << "Password"
                                            << "'open";
        // The closing quote is not followed by ";", so the whole text, quotes included, is read as
        // written.
        QTest::newRow("text after the closing quote") << "Provider=PostgreSQL;Password=\"x\"y;User ID=u"
                                                      << "Password"
                                                      << "\"x\"y";
        // Blanks around the value are dropped, the blank inside it is kept, and a final ";" is
        // allowed.
        QTest::newRow("blanks trimmed") << "Provider=SQLite;Data Source=  /a b.db  ;"
                                        << "Data Source"
                                        << "/a b.db";
    }
    void unquotedStringsReadAsBefore()
    {
        QFETCH(QString, connection);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(Value(Parse(connection), key), value);
    }

    void malformedStrings_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("message");
        // The error is an EDatabaseError naming the item that fails; " =x" is named trimmed, as
        // "=x".
        QTest::newRow("item without =") << "Provider=SQLite;junk;Data Source=/a.db"
                                        << "连接字符串格式不正确: junk";
        QTest::newRow("item without key") << "Provider=SQLite; =x"
                                          << "连接字符串格式不正确: =x";
        // The quote with no partner is kept as text, so ";" still splits the string, and the
        // leftover "b" is an item without "=".
        QTest::newRow("unclosed quote runs into the next item") << "Password=\"a;b"
                                                                << "连接字符串格式不正确: b";
        // A blank string has its own message, not the per-item one.
        QTest::newRow("blank") << "  "
                               << "连接字符串为空。";
    }
    void malformedStrings()
    {
        QFETCH(QString, connection);
        QFETCH(QString, message);
        try {
            Parse(connection);
            QFAIL("parsed");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), message);
        }
    }

    // The connection's own reading of a value: the exact key text, the value up to its ";"
    // (none for the last item), quoted values read whole and never searched.
    void valueAfterKey_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString jet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;"
                                           "Persist Security Info=False");
        QTest::newRow("provider") << jet << "Provider"
                                  << "Microsoft.Jet.OLEDB.4.0";
        QTest::newRow("data source") << jet << "Data Source"
                                     << "C:\\a.mdb";
        // ValueAfterKey needs the ";" after a value, so the last item reads as nothing.
        QTest::newRow("last item, no ;") << jet << "Persist Security Info" << QString();
        // Keys are matched letter for letter here, unlike Parse and Value.
        QTest::newRow("other letter case") << jet << "provider" << QString();
        QTest::newRow("absent") << jet << "Password" << QString();
        QTest::newRow("quoted with ;")
            << "Provider=SQLite;Data Source=\"/home/a;b/pzarc.db\";Persist Security Info=True"
            << "Data Source"
            << "/home/a;b/pzarc.db";
        // The quoted password is skipped whole, so its "Data Source=" text is never matched and
        // the later real item is the one read.
        QTest::newRow("key text inside a quoted value")
            << "Provider=SQLite;Password=\"Data Source=/evil.db;\";Data Source=/real.db;"
            << "Data Source"
            << "/real.db";
        // Inside quotes a doubled quote stands for one quote mark.
        QTest::newRow("doubled quotes") << "Password=\"say \"\"hi\"\"\";User ID=u"
                                        << "Password"
                                        << "say \"hi\"";
        // A quoted value with no ";" after it still reads as nothing, as for any last item.
        QTest::newRow("quoted last item") << "Provider=SQLite;Data Source=\"/a;b.db\""
                                          << "Data Source" << QString();
    }
    void valueAfterKey()
    {
        QFETCH(QString, connection);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(ConnStr::ValueAfterKey(connection, key), value);
    }

    // A data directory whose name holds ";" and quotes: the first start's register opens.
    void defaultDatabaseInAwkwardDirectory()
    {
        // The name holds ";", single and double quotes and non-ASCII text, all of which must come
        // through in the generated Data Source.
        const QString home = m_home->filePath(QStringLiteral("档案;备份 'x' \"y\""));
        QVERIFY(QDir().mkpath(home));
        qputenv("PZARC_HOME", QFile::encodeName(home));
        // PZARC_HOME was just pointed at the awkward directory, so the delivered register is laid
        // down there.
        QVERIFY(Schema::EnsureDeliveredFiles());
        const QString connection = TConfiger().ConnectionString();
        // Records the texts Open would show, so a failed open reports them.
        ScriptedPrompter prompts;
        QVERIFY2(Database->Open(connection), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
        QSqlQuery sa(Database->Connection());
        // The delivered register holds exactly one operator with LoginId 'sa', which shows that
        // the file opened is the delivered one.
        QVERIFY(sa.exec(QStringLiteral("select count(*) from operator where LoginId='sa'")));
        QVERIFY(sa.next());
        QCOMPARE(sa.value(0).toInt(), 1);
        // Reading the string back gives the exact path, quotes and ";" included.
        QCOMPARE(ConnStr::ToQt(connection, {}).databaseName,
                 QDir(home).filePath(Schema::DefaultDatabaseFileName()));
    }

    // A server connection whose every value is quoted opens like the plain one.
    void quotedValuesOpenPostgreSQL()
    {
        // Returns early when RequireEngine reports that no PostgreSQL server is available.
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        const auto items = Parse(TestDb::FreshConnectionString(QStringLiteral("postgresql"), "connstr"));
        QString quoted = QStringLiteral("Provider=PostgreSQL");
        // Rebuilds every item but Provider (matched in any letter case) with its value in double
        // quotes and inner quotes doubled, so a"b becomes "a""b".
        for (const auto &[key, value] : items) {
            if (key.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0)
                continue;
            QString doubled = value;
            doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            quoted += QStringLiteral(";%1=\"%2\"").arg(key, doubled);
        }
        ScriptedPrompter prompts;
        QVERIFY2(Database->Open(quoted), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
        QSqlQuery sa(Database->Connection());
        QVERIFY(sa.exec(QStringLiteral("select count(*) from operator where LoginId='sa'")));
        QVERIFY(sa.next());
        QCOMPARE(sa.value(0).toInt(), 1);
    }
};

PZ_TEST(TConnectionStringTest)
#include "tst_connectionstring.moc"
