// Reading the text of real documents: PDF with text, scanned pages (an image, a PDF without a
// text layer), office packages, plain text in its encodings; damaged files and kinds not read.

#include "DocExtract.h"
#include "DocText.h"
#include "DocTextTest.h"
#include "Gbk.h"
#include "TestMain.h"

#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace DocTextTest;

// Qt Test slots in which each name_data slot fills rows that the slot of the same name takes one
// at a time through QFETCH; every test writes real files into a QTemporaryDir, which is removed
// when the slot returns.
class TDocExtractTest : public QObject
{
    Q_OBJECT

private slots:
    void plainText_data()
    {
        // One column of raw file bytes; every row is the same sentence in a different encoding,
        // and plainText expects the identical string from each.
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("关于档案整理的通知 No.7");
        QTest::newRow("utf-8") << text.toUtf8();
        // The three bytes are the UTF-8 byte order mark; since plainText compares exactly, the
        // mark must not show up in the extracted text.
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QStringEncoder le(QStringEncoder::Utf16LE);
        // The encoder is built without the WriteBom flag, so the little-endian mark FF FE is put
        // in front by hand.
        QTest::newRow("utf-16le with mark") << QByteArray("\xFF\xFE") + QByteArray(le(text));
        QStringEncoder be(QStringEncoder::Utf16BE);
        QTest::newRow("utf-16be with mark") << QByteArray("\xFE\xFF") + QByteArray(be(text));
        // Unlike the UTF-16 rows, this one carries no mark, yet it must read back as the same
        // text.
        QTest::newRow("gb18030") << Gbk::Encode(text);
    }

    // Every encoding a clerk's text file comes in reads as the same text.
    void plainText()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // The file name is Chinese, so Extract is also handed a path that is not plain ASCII.
        const QString path = dir.filePath(QStringLiteral("通知.txt"));
        WriteFile(path, bytes);
        const DocExtract::Result result = DocExtract::Extract(path);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        // Exact comparison: no mark, no added line end, nothing else around the sentence.
        QCOMPARE(result.Text, QStringLiteral("关于档案整理的通知 No.7"));
    }

    // A PDF written by Qt with Chinese text: its text layer is read, no page goes to OCR.
    void pdfWithText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        WriteTextPdf(path, {QStringLiteral("二〇一三年度审计报告"), QStringLiteral("Annual audit 2013")});
        const DocExtract::Result result = DocExtract::Extract(path);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        // Only containment is checked, so spacing or line breaks between the two drawn lines do
        // not matter; on failure the message prints the whole text.
        QVERIFY2(result.Text.contains(QStringLiteral("审计报告")), qPrintable(result.Text));
        QVERIFY2(result.Text.contains(QStringLiteral("Annual audit 2013")), qPrintable(result.Text));
        // WriteTextPdf draws everything on one page, so one page is counted, and none of it needs
        // OCR because the text layer is there.
        QCOMPARE(result.Pages, 1);
        QCOMPARE(result.OcrPages, 0);
    }

    // Office packages: the paragraphs of a .docx and the shared strings of an .xlsx, in order.
    void officePackages()
    {
        QTemporaryDir dir;
        const QString docx = dir.filePath(QStringLiteral("letter.docx"));
        QVERIFY(WriteDocx(docx, {QStringLiteral("致各部门:"), QStringLiteral("请于月底前移交会计凭证。")}));
        DocExtract::Result result = DocExtract::Extract(docx);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        // Every paragraph ends with a line end, the last one too.
        QCOMPARE(result.Text, QStringLiteral("致各部门:\n请于月底前移交会计凭证。\n"));

        const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
        QVERIFY(WritePackage(
            xlsx,
            {{QStringLiteral("xl/sharedStrings.xml"),
              QStringLiteral("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<si><t>移交清单</t></si><si><r><t>凭证</t></r><r><t>目录</t></r></si></sst>")},
             {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("<worksheet/>")}}));
        result = DocExtract::Extract(xlsx);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        // A shared string built from several runs joins them with no separator (凭证 + 目录 gives
        // 凭证目录); each string then ends its own line. The sheet holds no cells, so all text comes
        // from the shared strings.
        QCOMPARE(result.Text, QStringLiteral("移交清单\n凭证目录\n"));

        const QString odt = dir.filePath(QStringLiteral("memo.odt"));
        QVERIFY(WritePackage(
            odt,
            {{QStringLiteral("content.xml"),
              QStringLiteral("<office:document-content "
                             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                             "<office:text><text:h>备忘</text:h><text:p>第一<text:s/>条</text:p>"
                             "</office:text></office:body></office:document-content>")}}));
        result = DocExtract::Extract(odt);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        // The heading and the paragraph each give one line, and the empty text:s element becomes a
        // single space between 第一 and 条.
        QCOMPARE(result.Text, QStringLiteral("备忘\n第一 条\n"));
    }

    // A scanned page, as a picture and as a PDF without a text layer: OCR reads the Chinese
    // words without the blanks it puts between characters.
    void scannedPages()
    {
        QTemporaryDir dir;
        // Three lines, so ScannedPage makes an image 1600 by 300 + 180 × 3 = 840 pixels.
        const QImage page =
            ScannedPage({QStringLiteral("档案移交清单"), QStringLiteral("请各部门于月底前移交会计档案"),
                         QStringLiteral("关于召开年度工作会议的通知")});
        const QString png = dir.filePath(QStringLiteral("scan.png"));
        QVERIFY(page.save(png));
        DocExtract::Result result = DocExtract::Extract(png);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        // OCR may misread some characters, so only a few words are checked, not the whole text.
        QVERIFY2(result.Text.contains(QStringLiteral("移交清单")), qPrintable(result.Text));
        QVERIFY2(result.Text.contains(QStringLiteral("会计档案")), qPrintable(result.Text));
        QCOMPARE(result.OcrPages, 1);

        const QString pdf = dir.filePath(QStringLiteral("scan.pdf"));
        // The same image becomes the only content of a one-page PDF, so the text has to come from
        // OCR there as well.
        WriteScannedPdf(pdf, page);
        result = DocExtract::Extract(pdf);
        QCOMPARE(result.status, DocExtract::Result::Extracted);
        QCOMPARE(result.OcrPages, 1);
        QVERIFY2(result.Text.contains(QStringLiteral("会计档案")), qPrintable(result.Text));
    }

    void joinCjk_data()
    {
        QTest::addColumn<QString>("ocr");
        QTest::addColumn<QString>("joined");
        // Runs of blanks between Chinese characters are dropped, whatever their length (two
        // between 计 and 凭).
        QTest::newRow("chinese") << QStringLiteral("会 计  凭 证") << QStringLiteral("会计凭证");
        QTest::newRow("latin kept") << QStringLiteral("audit report 2013")
                                    << QStringLiteral("audit report 2013");
        QTest::newRow("mixed") << QStringLiteral("第 3 号 凭 证 No. 7")
                               << QStringLiteral("第 3 号凭证 No. 7");
        // A line end is not one of the blanks that get removed.
        QTest::newRow("line ends kept") << QStringLiteral("会 计\n凭 证") << QStringLiteral("会计\n凭证");
    }

    void joinCjk()
    {
        QFETCH(QString, ocr);
        QFETCH(QString, joined);
        QCOMPARE(DocExtract::JoinCjk(ocr), joined);
    }

    void damagedAndUnknown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("pdf of garbage")
            << QStringLiteral("a.pdf") << QByteArray("%PDF-1.4\n\x01\x02garbage", 19)
            << int(DocExtract::Result::Damaged);
        // The eight-byte PNG signature followed by four bytes that are no image, 8 + 4 = 12 bytes
        // in all.
        QTest::newRow("png of garbage") << QStringLiteral("a.png") << QByteArray("\x89PNG\r\n\x1a\nxxxx", 12)
                                        << int(DocExtract::Result::Damaged);
        // A zip local header signature followed by bytes that form no archive.
        QTest::newRow("docx not a zip") << QStringLiteral("a.docx") << QByteArray("PK\x03\x04 broken")
                                        << int(DocExtract::Result::Damaged);
        // The .dwg kind is not read at all and is reported as unsupported rather than as damaged.
        QTest::newRow("unknown kind")
            << QStringLiteral("a.dwg") << QByteArray("AC1027") << int(DocExtract::Result::Unsupported);
    }

    // Each is reported with a reason in Chinese, and nothing is read from it.
    void damagedAndUnknown()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        const DocExtract::Result result = DocExtract::Extract(path);
        // The status is carried in the data as int and compared as int.
        QCOMPARE(int(result.status), status);
        QVERIFY(result.Text.isEmpty());
        QVERIFY(!result.Problem.isEmpty());
        // At least one character from the CJK Unified Ideographs block, U+4E00 to U+9FFF, must be
        // present in the reason.
        QVERIFY2(result.Problem.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
                 qPrintable(result.Problem));
    }

    // The reader program answers many documents in one process, and one that makes it fail
    // costs only that document.
    void readerProgram()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("1.txt"));
        const QString fault = dir.filePath(QStringLiteral("fault.txt"));
        const QString damaged = dir.filePath(QStringLiteral("3.pdf"));
        const QString last = dir.filePath(QStringLiteral("4.txt"));
        WriteFile(first, QStringLiteral("第一份").toUtf8());
        WriteFile(fault, QStringLiteral("第二份").toUtf8());
        WriteFile(damaged, "%PDF-1.4 nothing");
        WriteFile(last, Gbk::Encode(QStringLiteral("第四份")));
        // This variable stays set for every read in this slot; the scope guard clears it whenever
        // the slot returns, also after a failed check.
        qputenv("PZARC_DOC_READER_FAULT", "crash");
        const auto restore = qScopeGuard([] { qunsetenv("PZARC_DOC_READER_FAULT"); });
        // One reader object takes all four files in order; putting the faulting file second means
        // the two reads after it show that one failure did not stop the reader.
        DocReaderProcess reader;
        using Answer = DocReaderProcess::Answer;
        Answer answer = reader.Read(first);
        QCOMPARE(answer.status, Answer::Extracted);
        QCOMPARE(answer.Text, QStringLiteral("第一份"));
        answer = reader.Read(fault);
        QCOMPARE(answer.status, Answer::Damaged);
        // Unlike the damaged results of Extract, the answer for the faulting document is expected
        // to carry some text.
        QVERIFY(!answer.Text.isEmpty());
        answer = reader.Read(damaged);
        QCOMPARE(answer.status, Answer::Damaged);
        answer = reader.Read(last);
        // The last file is GB-encoded, so even after the fault the encoding is still recognised.
        QCOMPARE(answer.status, Answer::Extracted);
        QCOMPARE(answer.Text, QStringLiteral("第四份"));
    }
};

PZ_TEST(TDocExtractTest)
#include "tst_docextract.moc"
