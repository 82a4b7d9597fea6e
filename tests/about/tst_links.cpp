// The help menu's and tools menu's links: the delivered read-me and what's-new files, paths
// with blanks and Chinese, the web site and the sales mail, and the desktop's text editor and
// calculator found on a real search path.

#include "AboutTest.h"
#include "EnvironmentGuard.h"
#include "Links.h"
#include "Paths.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestMain.h"

#include <QTest>
#include <QUrlQuery>

// Registering std::function<void()> as a metatype is what lets it serve as a QTest data column for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(std::function<void()>)

class TLinksTest : public QObject
{
    Q_OBJECT
private slots:
    // Every test runs with this caption, and cleanup clears it again.
    void init() { SetProgramCaption(QStringLiteral("青岫档案管理系统")); }
    void cleanup()
    {
        // Restores the default maker links and an empty caption so that no test's settings leak
        // into the next.
        SetMakerLinks(std::nullopt);
        SetProgramCaption({});
    }

    // Both delivered files open from the share folder, and they say something.
    void deliveredTexts_data()
    {
        // The function under test, so one test body can cover both delivered files.
        QTest::addColumn<std::function<void()>>("open");
        QTest::addColumn<QString>("file");
        // Text the file must contain besides the program's name.
        QTest::addColumn<QString>("mentions");
        QTest::newRow("自述文件") << std::function<void()>(OpenReadme) << "readme.txt"
                                  << "~/.local/share/pzarc";
        QTest::newRow("最新功能") << std::function<void()>(OpenWhatsNew) << "whatsnew.txt"
                                  << "数据目录";
    }
    void deliveredTexts()
    {
        QFETCH(std::function<void()>, open);
        QFETCH(QString, file);
        QFETCH(QString, mentions);
        ScriptedPrompter prompts;
        open();
        // Exactly one thing is shown, and it must be a "url" entry.
        QCOMPARE(prompts.History().size(), 1);
        QCOMPARE(prompts.History().first().kind, QStringLiteral("url"));
        const QUrl url(prompts.History().first().text);
        QVERIFY(url.isLocalFile());
        // The address must be exactly the share folder joined with the file name, with nothing
        // else in between.
        QCOMPARE(url.toLocalFile(), QDir(Paths::ShareDir()).filePath(file));
        QFile text(url.toLocalFile());
        QVERIFY(text.open(QIODevice::ReadOnly));
        // The delivered files are read as UTF-8, so the Chinese checks below depend on that
        // encoding.
        const QString content = QString::fromUtf8(text.readAll());
        QVERIFY2(content.contains(QStringLiteral("青岫档案管理系统")) && content.contains(mentions),
                 qPrintable(file));
    }

    // A folder with blanks and Chinese characters reaches the shell as one file address that
    // names the file exactly.
    void oddFolderIsOneArgument()
    {
        // The temporary folder and everything created in it are removed when it goes out of scope.
        QTemporaryDir root;
        // Two nested folder names, each with a blank and Chinese characters, and mkpath creates
        // both levels.
        const QString dir = root.filePath(QStringLiteral("档案 程序/share 文件"));
        QVERIFY(QDir().mkpath(dir));
        QFile readme(QDir(dir).filePath(QStringLiteral("readme.txt")));
        // An empty file is enough, because only its existence and its address are checked.
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.close();
        ScriptedPrompter prompts;
        OpenFileIn(dir, QStringLiteral("readme.txt"));
        // Only the first entry of the history is read.
        const QUrl url(prompts.History().first().text);
        QCOMPARE(url.scheme(), QStringLiteral("file"));
        QCOMPARE(url.toLocalFile(), readme.fileName());
        QVERIFY(QFileInfo::exists(url.toLocalFile()));
        // toEncoded percent-encodes the blanks, so the address holds no raw space and reaches the
        // shell as a single argument.
        QVERIFY(!url.toEncoded().contains(' '));
    }

    // The web site and the sales mail come from the product's settings; the mail's subject
    // is the program title, one blank and "购买咨询".
    void webAndMail()
    {
        // The third field is the one the sales mail reads; its '+' checks that the plus survives
        // into the mail address, and the fourth field is left empty.
        SetMakerLinks(TMakerLinks{QStringLiteral("https://www.example.org/档案/"),
                                  QStringLiteral("s@example.org"), QStringLiteral("sales+cn@example.org"),
                                  QString()});
        ScriptedPrompter prompts;
        OpenWebSite();
        MailSales();
        // Both calls are recorded in the order they were made.
        QCOMPARE(prompts.History().size(), 2);
        // Comparing as QUrl makes the test independent of how the Chinese path segment is
        // percent-encoded.
        QCOMPARE(QUrl(prompts.History().at(0).text), QUrl(QStringLiteral("https://www.example.org/档案/")));
        const QUrl mail(prompts.History().at(1).text);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), QStringLiteral("sales+cn@example.org"));
        // FullyDecoded turns the percent-encoded subject back into text, so the comparison is made
        // against plain Chinese.
        QCOMPARE(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("青岫档案管理系统 购买咨询"));
    }

    // The defaults lie under a reserved example domain; "cfg.ini" may name others, and an
    // empty key keeps its default.
    void makerLinksFromConfig()
    {
        QTemporaryDir home;
        const QByteArray old = qgetenv("PZARC_HOME");
        // PZARC_HOME points at the temporary folder so that MakerLinks reads the cfg.ini written
        // below, and the scope guard puts back the old value even when a QCOMPARE returns early.
        qputenv("PZARC_HOME", QFile::encodeName(home.path()));
        const auto restore = qScopeGuard([&] { qputenv("PZARC_HOME", old); });
        const TMakerLinks defaults = DefaultMakerLinks();
        for (const QString &link : {defaults.WebSite, defaults.FeedbackUrl})
            QCOMPARE(QUrl(link).host(), QStringLiteral("www.example.com"));
        QFile config(home.filePath(QStringLiteral("cfg.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The [db] section comes before [Product], which sets FeedbackUrl, leaves SalesMail empty
        // and has no WebSite, and all lines end in CRLF.
        config.write("[db]\r\nproviderIdx=1\r\n[Product]\r\nFeedbackUrl=http://intranet.local/back.asp\r\n"
                     "SalesMail=\r\n");
        config.close();
        // Expected result: FeedbackUrl is taken from the file, while the empty SalesMail and the
        // missing WebSite both fall back to their defaults.
        const TMakerLinks links = MakerLinks();
        QCOMPARE(links.FeedbackUrl, QStringLiteral("http://intranet.local/back.asp"));
        QCOMPARE(links.SalesMail, defaults.SalesMail);
        QCOMPARE(links.WebSite, defaults.WebSite);
    }

    // Without a handler on the desktop, each link says which file or address it could not
    // open, instead of nothing happening.
    void noOpenerSaysSo_data()
    {
        QTest::addColumn<std::function<void()>>("open");
        // Text the failure message must contain; for the web site it is the default host's
        // address, which makerLinksFromConfig checks, and for the mail it is only the scheme.
        QTest::addColumn<QString>("named");
        QTest::newRow("自述文件") << std::function<void()>(OpenReadme) << "readme.txt";
        QTest::newRow("最新功能") << std::function<void()>(OpenWhatsNew) << "whatsnew.txt";
        QTest::newRow("网站") << std::function<void()>(OpenWebSite) << "https://www.example.com";
        QTest::newRow("邮件") << std::function<void()>(MailSales) << "mailto:";
    }
    void noOpenerSaysSo()
    {
        QFETCH(std::function<void()>, open);
        QFETCH(QString, named);
        ScriptedPrompter prompts;
        // With no opener installed, the attempt to open the address is recorded and then followed
        // by a message.
        prompts.SetOpenerInstalled(false);
        open();
        // Two history entries are expected: the "url" attempt first, then the single text message.
        QCOMPARE(prompts.History().size(), 2);
        QCOMPARE(prompts.History().first().kind, QStringLiteral("url"));
        QCOMPARE(prompts.Texts().size(), 1);
        // The message must say it could not open, name the target, and mention xdg-utils.
        QVERIFY2(prompts.LastText().contains(QStringLiteral("无法打开")) &&
                     prompts.LastText().contains(named) &&
                     prompts.LastText().contains(QStringLiteral("xdg-utils")),
                 qPrintable(prompts.LastText()));
    }

    // "记事本" starts the editor the desktop's mimeapps.list names for text, with the
    // arguments of its desktop entry but no placeholder for files; a named editor that is not
    // installed is passed over for the next.
    void notepadIsTheDesktopsEditor()
    {
        QTemporaryDir root;
        // The XDG config and data homes are moved into the temporary folder, and the system-wide
        // folders point at a folder that does not exist, so only the files written here count.
        const QString config = root.filePath(QStringLiteral("config"));
        const QString data = root.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(data + QStringLiteral("/applications")));
        const EnvironmentGuard configHome("XDG_CONFIG_HOME", config);
        const EnvironmentGuard configDirs("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("none")));
        const EnvironmentGuard dataHome("XDG_DATA_HOME", data);
        const EnvironmentGuard dataDirs("XDG_DATA_DIRS", root.filePath(QStringLiteral("none")));
        // An empty current desktop means no desktop-specific mimeapps list is consulted.
        const EnvironmentGuard desktop("XDG_CURRENT_DESKTOP", QString());
        // Succeeds only when the file opens and every byte is written.
        const auto write = [](const QString &path, const QByteArray &text) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        // text/plain has an added association and a default list. The default list gives
        // gone.desktop, which has no entry; notinstalled.desktop, whose program is not on the
        // path; and my-editor.desktop, which is expected to win. The added association
        // other.desktop and the text/html line must not be chosen.
        QVERIFY(write(config + QStringLiteral("/mimeapps.list"),
                      "[Added Associations]\ntext/plain=other.desktop;\n"
                      "[Default Applications]\ntext/html=browser.desktop\n"
                      "text/plain=gone.desktop;notinstalled.desktop;my-editor.desktop;\n"));
        QVERIFY(write(data + QStringLiteral("/applications/notinstalled.desktop"),
                      "[Desktop Entry]\nType=Application\nExec=no-such-editor %F\n"));
        // The main Exec line carries --new-window and the %U placeholder, while the action's Exec
        // line carries --other; the expected command shows that only the main line is used, with
        // %U dropped.
        QVERIFY(write(data + QStringLiteral("/applications/my-editor.desktop"),
                      "[Desktop Entry]\nType=Application\nName=编辑器\nExec=myedit --new-window %U\n"
                      "[Desktop Action New]\nExec=myedit --other\n"));
        AboutTest::TSearchPath path;
        // Install returns the full path that the editor must be started with, and gedit is
        // installed too, so the mimeapps choice has to beat a program that is merely present.
        const QString myedit = path.Install(QStringLiteral("myedit"));
        path.Install(QStringLiteral("gedit"));
        QCOMPARE(DefaultApplicationCommand(QStringLiteral("text/plain")),
                 QStringList({myedit, QStringLiteral("--new-window")}));
        // A type with no entry at all yields an empty command.
        QCOMPARE(DefaultApplicationCommand(QStringLiteral("image/png")), QStringList());

        ScriptedPrompter prompts;
        // One "program" entry is expected, whose text is the program's full path and whose buttons
        // field holds the argument list.
        RunNotepad();
        QCOMPARE(prompts.History().size(), 1);
        QCOMPARE(prompts.History().first().kind, QStringLiteral("program"));
        QCOMPARE(prompts.History().first().text, myedit);
        QCOMPARE(prompts.History().first().buttons, QStringList({QStringLiteral("--new-window")}));
    }

    // The first installed of the desktop's programs starts, without arguments; with none, the
    // editor falls back to the read-me and the calculator tells the operator what to install.
    void desktopPrograms_data()
    {
        // Chooses between RunCalculator and RunNotepad.
        QTest::addColumn<bool>("calculator");
        // Programs put on the search path, in this order.
        QTest::addColumn<QStringList>("installed");
        // Which program must start; empty means none starts.
        QTest::addColumn<QString>("started");
        // gedit is chosen over the installed xed and kate, so it ranks ahead of both in the
        // program's own list, and the order of installation does not matter.
        QTest::newRow("editor: the first of the list")
            << false << QStringList{"xed", "gedit", "kate"} << "gedit";
        QTest::newRow("editor: the last of the list") << false << QStringList{"xed"} << "xed";
        QTest::newRow("editor: none") << false << QStringList{} << "";
        // kcalc is chosen over qalculate-gtk, so it ranks ahead of it.
        QTest::newRow("calculator: the first of the list")
            << true << QStringList{"qalculate-gtk", "kcalc"} << "kcalc";
        // gedit is no calculator, so nothing qualifies and the calculator falls back to a message.
        QTest::newRow("calculator: none") << true << QStringList{"gedit"} << "";
    }
    void desktopPrograms()
    {
        QFETCH(bool, calculator);
        QFETCH(QStringList, installed);
        QFETCH(QString, started);
        AboutTest::TSearchPath path;
        QString startedPath;
        for (const QString &program : installed) {
            const QString file = path.Install(program);
            // Keeps the installed path of the expected program so that its full path can be
            // compared.
            if (program == started)
                startedPath = file;
        }
        ScriptedPrompter prompts;
        // Either way, exactly one history entry follows.
        calculator ? RunCalculator() : RunNotepad();
        QCOMPARE(prompts.History().size(), 1);
        const ScriptedPrompter::Shown &shown = prompts.History().first();
        if (!started.isEmpty()) {
            QCOMPARE(shown.kind, QStringLiteral("program"));
            QCOMPARE(shown.text, startedPath);
            // Desktop programs start with an empty argument list.
            QCOMPARE(shown.buttons, QStringList());
        } else if (!calculator) {
            QCOMPARE(shown.kind, QStringLiteral("url"));
            // The editor with nothing to run falls back to opening the delivered read-me.
            QCOMPARE(QUrl(shown.text).toLocalFile(),
                     QDir(Paths::ShareDir()).filePath(QStringLiteral("readme.txt")));
        } else {
            QCOMPARE(shown.kind, QStringLiteral("message"));
            QCOMPARE(shown.caption, QStringLiteral("信息"));
            // The calculator's message must report that none was found and name gnome-calculator
            // as something to install.
            QVERIFY2(shown.text.contains(QStringLiteral("没有找到计算器")) &&
                         shown.text.contains(QStringLiteral("gnome-calculator")),
                     qPrintable(shown.text));
        }
    }
};

PZ_TEST(TLinksTest)
#include "tst_links.moc"
