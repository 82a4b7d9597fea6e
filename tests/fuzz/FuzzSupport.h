#pragma once
// Shared by the fuzz targets: each target is one LLVMFuzzerTestOneInput, linked either with
// libFuzzer (scripts/fuzz.sh, clang) or with ReplayMain.cpp, which feeds it every file of its
// corpus once (the test command, any compiler).

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// The application object the readers and the report layout need (fonts, codecs), made on the
// first input; headless.
inline void EnsureApplication()
{
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pzarc-fuzz";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A file holding the input, for readers that only take a file name. One folder per process,
// removed at exit.
inline QString WriteInput(const uint8_t *data, size_t size, const QString &fileName)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pzarc-fuzz-XXXXXX"));
    const QString path = dir.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace Fuzz
