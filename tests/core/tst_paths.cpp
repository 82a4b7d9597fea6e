// Where the program keeps its data and finds its delivered files: the data directory with its
// overrides, the one-time move of a register an earlier version kept beside the program, and
// the share folder of a build tree and of an installation. Real folders throughout, with
// blanks and Chinese in their names.

#include "EnvironmentGuard.h"
#include "Paths.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A register as an earlier version left it beside the program: settings, a database larger
// than one copy chunk, and the SQL Server aliases.
struct OldRegister
{
    QByteArray config = "[db]\r\nproviderIdx=1\r\ndefaultCon=1\r\n[Login]\r\nLastLoginId=张三\r\n";
    QByteArray database;
    QByteArray aliases = "[ConnectTo]\r\nsrv=DBMSSOCN,srv,1433\r\n";

    OldRegister()
    {
        database.reserve(3 << 20);
        for (int i = 0; database.size() < (3 << 20); ++i)
            database += QByteArray::number(i) + ',';
    }
    bool LayDown(const QDir &dir) const
    {
        return WriteAll(dir.filePath(QStringLiteral("cfg.ini")), config) &&
               WriteAll(dir.filePath(QStringLiteral("pzarc.db")), database) &&
               WriteAll(dir.filePath(QStringLiteral("mssql-aliases.ini")), aliases);
    }
};

} // namespace

class TPathsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_program; // a program folder with blanks and Chinese in its name
    QString m_xdg;     // $XDG_DATA_HOME
    QString Default() const { return m_xdg + QStringLiteral("/pzarc"); }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_program = m_root->filePath(QStringLiteral("程序 目录/bin"));
        m_xdg = m_root->filePath(QStringLiteral("home data"));
        QVERIFY(QDir().mkpath(m_program));
    }

    // $PZARC_HOME overrides everything; the portable marker keeps the data beside the program;
    // otherwise it is $XDG_DATA_HOME/pzarc, made on demand.
    void dataDirChoice_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << false << false << "xdg";
        QTest::newRow("portable") << false << true << "program";
        QTest::newRow("PZARC_HOME") << true << false << "home";
        QTest::newRow("PZARC_HOME over portable") << true << true << "home";
    }
    void dataDirChoice()
    {
        QFETCH(bool, home);
        QFETCH(bool, portable);
        QFETCH(QString, expected);
        const QString homeDir = m_root->filePath(QStringLiteral("我的 数据"));
        const EnvironmentGuard xdg("XDG_DATA_HOME", m_xdg);
        const EnvironmentGuard pzarcHome("PZARC_HOME", home ? homeDir : QString());
        if (portable)
            QVERIFY(WriteAll(QDir(m_program).filePath(Paths::PortableMarker()), {}));

        const QString chosen = Paths::DataDirFor(m_program);
        const QString want = expected == QLatin1String("xdg")       ? Default()
                             : expected == QLatin1String("program") ? m_program
                                                                    : homeDir;
        QCOMPARE(chosen, QDir(want).absolutePath());
        QVERIFY(QFileInfo(chosen).isDir());
    }

    // A register beside the program moves to the new default once: the copies are byte for
    // byte the originals, the originals stay under ".moved" names with a note beside them, and
    // a second start finds nothing more to move.
    void oldRegisterMovesOnce()
    {
        const EnvironmentGuard xdg("XDG_DATA_HOME", m_xdg);
        const EnvironmentGuard pzarcHome("PZARC_HOME", QString());
        const OldRegister old;
        const QDir program(m_program);
        QVERIFY(old.LayDown(program));
        ScriptedPrompter prompts;

        QCOMPARE(Paths::DataDirFor(m_program), Default());
        const QDir moved(Default());
        QCOMPARE(ReadAll(moved.filePath(QStringLiteral("cfg.ini"))), old.config);
        QCOMPARE(ReadAll(moved.filePath(QStringLiteral("pzarc.db"))), old.database);
        QCOMPARE(ReadAll(moved.filePath(QStringLiteral("mssql-aliases.ini"))), old.aliases);
        QVERIFY(moved.entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

        QVERIFY(!program.exists(QStringLiteral("cfg.ini")));
        QVERIFY(!program.exists(QStringLiteral("pzarc.db")));
        QCOMPARE(ReadAll(program.filePath(QStringLiteral("cfg.ini.moved"))), old.config);
        QCOMPARE(ReadAll(program.filePath(QStringLiteral("pzarc.db.moved"))), old.database);
        const QString note = QString::fromUtf8(ReadAll(program.filePath(Paths::MovedNoteName())));
        QVERIFY2(note.contains(QDir::toNativeSeparators(Default())), qPrintable(note));
        QVERIFY(prompts.History().isEmpty());

        // The register in its new place is the one used from now on, changed or not.
        QVERIFY(WriteAll(moved.filePath(QStringLiteral("cfg.ini")), "[db]\r\nproviderIdx=3\r\n"));
        QCOMPARE(Paths::DataDirFor(m_program), Default());
        QCOMPARE(ReadAll(moved.filePath(QStringLiteral("cfg.ini"))), QByteArray("[db]\r\nproviderIdx=3\r\n"));
        QCOMPARE(ReadAll(program.filePath(QStringLiteral("cfg.ini.moved"))), old.config);
    }

    // A register already in the new place wins; the old one is left exactly as it was, and
    // the operator is told once where both are, with a note in the data directory that
    // keeps later starts quiet.
    void registerInNewPlaceWins()
    {
        const EnvironmentGuard xdg("XDG_DATA_HOME", m_xdg);
        const EnvironmentGuard pzarcHome("PZARC_HOME", QString());
        const OldRegister old;
        QVERIFY(old.LayDown(QDir(m_program)));
        QVERIFY(QDir().mkpath(Default()));
        QVERIFY(WriteAll(QDir(Default()).filePath(QStringLiteral("pzarc.db")), "newer"));
        ScriptedPrompter prompts;

        QCOMPARE(Paths::DataDirFor(m_program), Default());
        QCOMPARE(ReadAll(QDir(m_program).filePath(QStringLiteral("pzarc.db"))), old.database);
        QCOMPARE(ReadAll(QDir(Default()).filePath(QStringLiteral("pzarc.db"))), QByteArray("newer"));
        QVERIFY(!QDir(Default()).exists(QStringLiteral("cfg.ini")));
        QVERIFY(!QDir(m_program).exists(Paths::MovedNoteName()));

        QCOMPARE(prompts.Texts().size(), 1);
        QCOMPARE(prompts.History().first().icon, MsgIcon::Warning);
        for (const QString &named :
             {QDir::toNativeSeparators(m_program), QDir::toNativeSeparators(Default())})
            QVERIFY2(prompts.LastText().contains(named), qPrintable(prompts.LastText()));
        const QString note =
            QString::fromUtf8(ReadAll(QDir(Default()).filePath(Paths::IgnoredRegisterNoteName())));
        QVERIFY2(note.contains(QDir::toNativeSeparators(m_program)), qPrintable(note));
        QCOMPARE(Paths::DataDirFor(m_program), Default());
        QCOMPARE(prompts.Texts().size(), 1);
    }

    // When the new place cannot be made, the operator is told and the register stays in use
    // where it is, untouched, instead of the program starting on an empty one.
    void failedMoveKeepsTheOldPlace()
    {
        const EnvironmentGuard xdg("XDG_DATA_HOME", m_xdg);
        const EnvironmentGuard pzarcHome("PZARC_HOME", QString());
        const OldRegister old;
        QVERIFY(old.LayDown(QDir(m_program)));
        QVERIFY(QDir().mkpath(m_xdg));
        // A file where the folder should be: not even root can make the folder there.
        QVERIFY(WriteAll(Default(), "in the way"));
        ScriptedPrompter prompts;

        QCOMPARE(Paths::DataDirFor(m_program), m_program);
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY2(prompts.LastText().contains(QDir::toNativeSeparators(m_program)),
                 qPrintable(prompts.LastText()));
        // The message says why, not only that it failed.
        QVERIFY2(prompts.LastText().contains(QStringLiteral("无法建立目录")) &&
                     prompts.LastText().contains(QStringLiteral("不是文件夹")),
                 qPrintable(prompts.LastText()));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Warning);
        QCOMPARE(ReadAll(QDir(m_program).filePath(QStringLiteral("cfg.ini"))), old.config);
        QCOMPARE(ReadAll(QDir(m_program).filePath(QStringLiteral("pzarc.db"))), old.database);
        // Asked once per start, not at every file the program opens.
        QCOMPARE(Paths::DataDirFor(m_program), m_program);
        QCOMPARE(prompts.Texts().size(), 1);
    }

    // MoveRegister refuses a target that holds a register and changes nothing on either side.
    void moveRefusesAnOccupiedTarget()
    {
        const OldRegister old;
        const QString target = m_root->filePath(QStringLiteral("目标"));
        QVERIFY(old.LayDown(QDir(m_program)));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(WriteAll(QDir(target).filePath(QStringLiteral("cfg.ini")), "theirs"));
        QString reason;
        QVERIFY(!Paths::MoveRegister(m_program, target, &reason));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(ReadAll(QDir(target).filePath(QStringLiteral("cfg.ini"))), QByteArray("theirs"));
        QVERIFY(!QDir(target).exists(QStringLiteral("pzarc.db")));
        QCOMPARE(ReadAll(QDir(m_program).filePath(QStringLiteral("cfg.ini"))), old.config);
    }

    // The share folder: beside the executable in a build tree, ../share/pzarc in an
    // installation, the build tree's one or two folders up for a test program (only a folder
    // with the help's contents and tips), else the missing one beside the executable.
    void shareDir_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("delivered"); // the folder holds the help's contents and tips
        QTest::addColumn<QString>("expected");
        QTest::newRow("build tree") << "share" << false << "share";
        QTest::newRow("installed") << "../share/pzarc" << false << "../share/pzarc";
        QTest::newRow("test program") << "../../share" << true << "../../share";
        QTest::newRow("one folder down") << "../share" << true << "../share";
        QTest::newRow("a system's share folder") << "../share" << false << "share";
        QTest::newRow("neither") << "" << false << "share";
    }
    void shareDir()
    {
        QFETCH(QString, layout);
        QFETCH(bool, delivered);
        QFETCH(QString, expected);
        const QDir program(m_program);
        if (!layout.isEmpty()) {
            const QString folder = program.filePath(layout);
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/help")));
            if (delivered) {
                QVERIFY(WriteAll(folder + QStringLiteral("/help/index.htm"), "<html></html>"));
                QVERIFY(WriteAll(folder + QStringLiteral("/help/tips.txt"), "tip"));
            }
        }
        QCOMPARE(Paths::ShareDirFor(m_program), QDir::cleanPath(program.filePath(expected)));
    }

    // The program's own share folder, as the test programs find it in the build tree.
    void shareDirOfThisProgram()
    {
        QVERIFY2(QFileInfo(QDir(Paths::ShareDir()).filePath(QStringLiteral("help/index.htm"))).isFile(),
                 qPrintable(Paths::ShareDir()));
    }
};

PZ_TEST(TPathsTest)
#include "tst_paths.moc"
