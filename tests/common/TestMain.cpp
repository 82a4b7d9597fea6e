#include "TestMain.h"

#include "TestDb.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
struct Entry
{
    const char *name;
    std::function<QObject *()> factory;
};

std::vector<Entry> &Entries()
{
    static std::vector<Entry> entries;
    return entries;
}
// Points the desktop's data, settings and cache folders at a fresh folder for one test class,
// so that no test writes into the real data directory (a window remembering its size, a
// test that leaves PZARC_HOME unset, a PZARC_HOME of the developer's own) and nothing one class leaves behind
// is seen by the next.
class ClassHome
{
public:
    ClassHome()
    {
        qunsetenv("PZARC_HOME");
        for (const char *name : Names)
            qputenv(name,
                    QFile::encodeName(QDir(m_dir.path()).filePath(QString::fromLatin1(name).toLower())));
    }
    ~ClassHome()
    {
        for (const char *name : Names)
            qunsetenv(name);
    }
    ClassHome(const ClassHome &) = delete;
    ClassHome &operator=(const ClassHome &) = delete;

private:
    static constexpr const char *Names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    QTemporaryDir m_dir;
};
} // namespace

void TestRegistry::Add(const char *name, std::function<QObject *()> factory)
{
    Entries().push_back({name, std::move(factory)});
}

// Runs every registered class; a first argument naming a class runs that class alone and
// passes the remaining arguments to it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args[1].startsWith(QLatin1Char('-'))) {
        for (const Entry &entry : Entries()) {
            if (args[1] == QLatin1String(entry.name)) {
                only = args.takeAt(1);
                break;
            }
        }
    }
    int failures = 0;
    for (const Entry &entry : Entries()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        const ClassHome home;
        std::unique_ptr<QObject> test(entry.factory());
        failures += QTest::qExec(test.get(), args);
        // The class's modules are down once it is gone; only then are its databases dropped.
        test.reset();
        if (!TestDb::DropMade())
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
