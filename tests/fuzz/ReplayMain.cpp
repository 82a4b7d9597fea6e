// Runs fuzz targets over their corpora once, without libFuzzer: "fuzz_replay TARGET DIR..."
// feeds every file in the folders to the target. An input that crashes fails the run through
// the crash itself; one that takes longer than the fuzzer's hang limit fails it here.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#define PZ_FUZZ_TARGET(name) extern "C" int Fuzz_##name(const uint8_t *data, size_t size);
#include "FuzzTargets.inc"
#undef PZ_FUZZ_TARGET

namespace {

using Target = int (*)(const uint8_t *, size_t);

const std::map<std::string, Target> &Targets()
{
    static const std::map<std::string, Target> targets = {
#define PZ_FUZZ_TARGET(name) {#name, &Fuzz_##name},
#include "FuzzTargets.inc"
#undef PZ_FUZZ_TARGET
    };
    return targets;
}

// The same limit scripts/fuzz.sh gives libFuzzer.
constexpr qint64 HangMs = 5000;

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || !Targets().count(argv[1])) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET CORPUS-DIR...\ntargets:");
        for (const auto &[name, target] : Targets())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const Target target = Targets().at(argv[1]);
    int inputs = 0;
    int slow = 0;
    for (int a = 2; a < argc; ++a) {
        const QFileInfoList files =
            QDir(QString::fromLocal8Bit(argv[a])).entryInfoList(QDir::Files, QDir::Name);
        if (files.isEmpty()) {
            std::fprintf(stderr, "%s: no inputs\n", argv[a]);
            return 1;
        }
        for (const QFileInfo &info : files) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: cannot read\n", qPrintable(info.filePath()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            QElapsedTimer timer;
            timer.start();
            target(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            const qint64 ms = timer.elapsed();
            if (ms > HangMs) {
                std::fprintf(stderr, "%s: took %lld ms\n", qPrintable(info.filePath()),
                             static_cast<long long>(ms));
                ++slow;
            }
            ++inputs;
        }
    }
    std::printf("%s: %d inputs replayed\n", argv[1], inputs);
    return slow ? 1 : 0;
}
