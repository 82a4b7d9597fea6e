// The digests of documents against the system's own tools, the reader stream's order and
// kinds of findings, and libmagic's naming of formats.

#include "DocDigest.h"
#include "FixityTest.h"
#include "TestMain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace FixityTest;

class TDocDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void digestsMatchTools_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The rows sit at and just past multiples of block (4 MiB = 4,194,304 bytes): one full
        // block, one block plus a byte, and 8,388,608 + 12,345 = 8,400,953 bytes for two blocks
        // and a rest.
        const qsizetype block = 4 * 1024 * 1024;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("a");
        QTest::newRow("chinese text") << QStringLiteral("档案检测\n第二行\n").toUtf8();
        QTest::newRow("one read block") << RandomBytes(block, 1);
        QTest::newRow("block and a byte") << RandomBytes(block + 1, 2);
        QTest::newRow("several blocks") << RandomBytes(2 * block + 12345, 3);
    }

    // One file through the single-file path and through the stream, each against sha256sum
    // and openssl.
    void digestsMatchTools()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("文档 1.bin"));
        WriteFile(path, bytes);
        const QString sha256 = Sha256sum(path);
        const QString sm3 = OpensslSm3(path);
        // Each tool's first word must be 64 hex digits. A failed or absent tool yields "<program
        // failed>" and stops the test here instead of at a confusing digest comparison.
        QCOMPARE(sha256.size(), 64);
        QCOMPARE(sm3.size(), 64);

        const DocReading single = DigestFile(path);
        QCOMPARE(single.status, DocReading::Read);
        QCOMPARE(single.Size, qint64(bytes.size()));
        QCOMPARE(single.Sha256, sha256);
        QCOMPARE(single.Sm3, sm3);
        QVERIFY(single.Modified.isValid());

        // The same file twice between others, so that blocks of different files follow each other.
        const QString other = dir.filePath(QStringLiteral("other.bin"));
        WriteFile(other, RandomBytes(777, 9));
        // The stream and DigestFile must give the same digests as sha256sum for every row size.
        DigestStream stream({{path, -1}, {other, -1}, {path, -1}}, false);
        DocReading reading;
        // Findings come back in the order the items were given, so the expected digests are listed
        // in that same order.
        for (const QString &expected : {sha256, Sha256sum(other), sha256}) {
            QVERIFY(stream.Next(reading));
            QCOMPARE(reading.status, DocReading::Read);
            QCOMPARE(reading.Sha256, expected);
        }
        QVERIFY(!stream.Next(reading));
        // The same file is counted each time it is read: for the "one byte" row that is 1 + 777 +
        // 1 = 779.
        QCOMPARE(stream.BytesRead(), 2 * qint64(bytes.size()) + 777);
    }

    // Every kind of finding of the stream, in the order the documents were given.
    void streamFindings()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.txt"));
        WriteFile(good, "plain text\n");
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        WriteFile(other, "another text, of another length\n");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // The good file is 11 bytes ("plain text\n"), so its given size 11 matches and it is read.
        // The other file is 32 bytes, so the given 5 does not match.
        DigestStream stream({{good, 11},
                             {dir.filePath(QStringLiteral("missing.txt")), -1},
                             {dir.filePath(QStringLiteral("no-folder/x.txt")), -1},
                             {dir.filePath(QStringLiteral("folder")), -1},
                             {other, 5},
                             {QString(), -1},
                             {good, -1}},
                            true);
        // A missing file, a path through a missing folder and an empty path all count as Missing.
        // A folder counts as Unreadable, and a size mismatch counts as SizeOnly.
        const DocReading::Status expected[] = {
            DocReading::Read,     DocReading::Missing, DocReading::Missing, DocReading::Unreadable,
            DocReading::SizeOnly, DocReading::Missing, DocReading::Read};
        DocReading reading;
        for (const DocReading::Status status : expected) {
            QVERIFY(stream.Next(reading));
            QCOMPARE(reading.status, status);
            if (status == DocReading::SizeOnly) {
                // SizeOnly reports the size found on disk (32), not the given 5, and carries no
                // digest.
                QCOMPARE(reading.Size, qint64(32));
                QVERIFY(reading.Sha256.isEmpty());
                QVERIFY(FormatNamer::IsKnown(reading.Format)); // the head is named all the same
            }
            if (status == DocReading::Read)
                QCOMPARE(reading.Sha256, Sha256sum(good));
        }
        // Once all seven items are reported, Next returns false.
        QVERIFY(!stream.Next(reading));
    }

    void unreadableFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.txt"));
        WriteFile(path, "secret\n");
        // Clearing all permissions is how the file is made unreadable. The guard hands the owner
        // read and write back at scope end, also when QSKIP or a failed check leaves the function
        // early.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        // Root reads the file regardless of its permissions, so the check would prove nothing
        // there.
        if (!PermissionsStopReading(path))
            QSKIP("running as root: permissions do not stop reading");
        // Both the single-file path and the stream must report Unreadable, and the stream must
        // also fill in an error text.
        QCOMPARE(DigestFile(path).status, DocReading::Unreadable);
        DigestStream stream({{path, -1}}, true);
        DocReading reading;
        QVERIFY(stream.Next(reading));
        QCOMPARE(reading.status, DocReading::Unreadable);
        QVERIFY(!reading.Error.isEmpty());
    }

    // A stream dropped half-way stops its reader without waiting for the rest.
    void streamDroppedEarly()
    {
        QTemporaryDir dir;
        std::vector<DigestStream::Item> items;
        for (int i = 0; i < 40; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.bin").arg(i));
            WriteFile(path, RandomBytes(1024 * 1024, quint32(i)));
            items.push_back({path, -1});
        }
        // Forty files of 1 MiB each. Only the first is taken below, and the other 39 are still
        // pending when the stream goes out of scope at the end of the test.
        DigestStream stream(std::move(items), true);
        DocReading reading;
        QVERIFY(stream.Next(reading));
        QCOMPARE(reading.status, DocReading::Read);
    }

    void formats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("known");
        QTest::newRow("pdf") << QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n") << true;
        QTest::newRow("png") << QByteArray::fromHex(
                                    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489")
                             << true;
        QTest::newRow("text") << QStringLiteral("会议纪要\n").toUtf8() << true;
        // RandomBytes sets the first byte to 0x8f so the head matches no format by chance. An
        // empty file is likewise expected to be unknown.
        QTest::newRow("random bytes") << RandomBytes(4096, 7) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void formats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, known);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("document"));
        WriteFile(path, bytes);
        const DocReading reading = DigestFile(path, true);
        // Every row, including the empty and unknown ones, must still be read; only the format
        // name differs.
        QCOMPARE(reading.status, DocReading::Read);
        // On failure, the message shows the name that was actually given.
        QVERIFY2(FormatNamer::IsKnown(reading.Format) == known, qPrintable(reading.Format));
    }
};

PZ_TEST(TDocDigestTest)
#include "tst_docdigest.moc"
