// The text exports: the exact bytes of each layout in each encoding, values that carry the
// layout's own separators, and what a cancel or an unwritable target leaves behind.

#include "ExchangeTest.h"
#include "Gbk.h"
#include "TestMain.h"
#include "TextExport.h"
#include "WorkbookReader.h"

#include <QTemporaryDir>

using namespace ExchangeTest;
using namespace Exchange;

// QTest::addColumn and QFETCH carry only types known to the meta-type system, so both enums are
// declared here before the data tables below use them.
Q_DECLARE_METATYPE(Exchange::TextFormat)
Q_DECLARE_METATYPE(Exchange::TextEncoding)

namespace {

// Shared by every test: two columns, so each record in the expected texts has exactly two fields.
const QStringList Header{QStringLiteral("档案编号"), QStringLiteral("档案名称")};

// Values that carry every character a layout treats specially.
const QList<QStringList> Rows{
    {QStringLiteral("A-001"), QStringLiteral("年度报告, 第一册")},
    {QStringLiteral("B\t002"), QStringLiteral("说 \"甲\" 与 <乙> & 丙")},
    {QString(), QStringLiteral("第一行\r\n第二行\n第三行")},
};

// The bytes a whole expected text should become. Utf8 gives plain UTF-8; every other encoding goes
// through Gbk::Encode. The byte-order mark is not added here; exactBytes passes it separately as
// prefix.
QByteArray Encoded(const QString &text, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? text.toUtf8() : Gbk::Encode(text);
}

} // namespace

class TextExportTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The whole file, byte for byte, for every layout and encoding.
    void exactBytes_data()
    {
        QTest::addColumn<TextFormat>("format");
        QTest::addColumn<TextEncoding>("encoding");
        // prefix holds the bytes written before the encoded text. Only the comma-separated UTF-8
        // case has one, the three-byte order mark.
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QString>("text");

        // In the tab layout every field, the last included, is followed by a tab, and each line
        // ends in CR LF. A tab inside a value becomes a space, and so does each line break, with
        // CR LF counted as one break. Commas, quotes and angle brackets stay as they are.
        const QString tab = QStringLiteral("档案编号\t档案名称\t\r\n"
                                           "A-001\t年度报告, 第一册\t\r\n"
                                           "B 002\t说 \"甲\" 与 <乙> & 丙\t\r\n"
                                           "\t第一行 第二行 第三行\t\r\n");
        // In the comma layout a field is quoted only if it holds a comma, a quote or a line break.
        // Inner quotes are doubled and line breaks are kept as written inside the quotes. "B\t002"
        // stays bare because a tab needs no quoting here.
        const QString csv = QStringLiteral("档案编号,档案名称\r\n"
                                           "A-001,\"年度报告, 第一册\"\r\n"
                                           "B\t002,\"说 \"\"甲\"\" 与 <乙> & 丙\"\r\n"
                                           ",\"第一行\r\n第二行\n第三行\"\r\n");
        // Every cell ends in &nbsp;, so the empty first cell of the last record becomes just
        // &nbsp;. Quote, <, > and & become entities. Each line break, whether CR LF or a lone LF,
        // becomes one <br>. The tab is left in place.
        const QString htmlBody = QStringLiteral(
            "<title></title>\r\n</head>\r\n<body>\r\n<table>\r\n"
            "<tr>\r\n<td nowrap>档案编号&nbsp;</td>\r\n<td nowrap>档案名称&nbsp;</td>\r\n</tr>\r\n"
            "<tr>\r\n<td nowrap>A-001&nbsp;</td>\r\n<td nowrap>年度报告, 第一册&nbsp;</td>\r\n</tr>\r\n"
            "<tr>\r\n<td nowrap>B\t002&nbsp;</td>\r\n"
            "<td nowrap>说 &quot;甲&quot; 与 &lt;乙&gt; &amp; 丙&nbsp;</td>\r\n</tr>\r\n"
            "<tr>\r\n<td nowrap>&nbsp;</td>\r\n<td nowrap>第一行<br>第二行<br>第三行&nbsp;</td>\r\n</tr>\r\n"
            "</table>\r\n</body>\r\n</html>\r\n");
        // The head is kept apart so that each HTML row can put its own charset line between the
        // head and the body.
        const QString htmlHead = QStringLiteral("<html>\r\n<head>\r\n");

        QTest::newRow("tab, gbk") << TextFormat::Tab << TextEncoding::Gbk << QByteArray() << tab;
        QTest::newRow("tab, utf-8") << TextFormat::Tab << TextEncoding::Utf8 << QByteArray() << tab;
        QTest::newRow("csv, gbk") << TextFormat::Csv << TextEncoding::Gbk << QByteArray() << csv;
        // Only this case expects the UTF-8 byte-order mark before the text; the UTF-8 tab and HTML
        // cases expect none.
        QTest::newRow("csv, utf-8 with bom")
            << TextFormat::Csv << TextEncoding::Utf8 << QByteArray("\xEF\xBB\xBF") << csv;
        QTest::newRow("html, gbk") << TextFormat::Html << TextEncoding::Gbk << QByteArray()
                                   << htmlHead + QStringLiteral("<meta charset=\"gbk\">\r\n") + htmlBody;
        QTest::newRow("html, utf-8") << TextFormat::Html << TextEncoding::Utf8 << QByteArray()
                                     << htmlHead + QStringLiteral("<meta charset=\"utf-8\">\r\n") + htmlBody;
    }
    void exactBytes()
    {
        QFETCH(TextFormat, format);
        QFETCH(TextEncoding, encoding);
        QFETCH(QByteArray, prefix);
        QFETCH(QString, text);
        // DefaultSuffix picks the extension for each layout, so rows with the same layout write to
        // the same file name in the shared folder.
        const QString file = m_dir.filePath(QStringLiteral("export.") + DefaultSuffix(format));
        // The return value counts records only: three here, with the header line not counted.
        QCOMPARE(ExportText(file, format, encoding, Header, RowsOf(Rows)), qint64(3));
        const QByteArray bytes = ReadBytes(file);
        QCOMPARE(bytes, prefix + Encoded(text, encoding));
        if (encoding == TextEncoding::Gbk)
            QVERIFY(!bytes.contains("\xE6\xA1\xA3")); // 档 in UTF-8: the file really is GBK
    }

    // An empty list still has its header; an empty header gives a header line of nothing.
    void noRecords()
    {
        const QString file = m_dir.filePath(QStringLiteral("empty.html"));
        // With no records the result is 0, yet the page still holds a table. That table has one
        // <tr> for the header and a <td nowrap> for each of the two titles.
        QCOMPARE(ExportText(file, TextFormat::Html, TextEncoding::Utf8, Header, RowsOf({})), qint64(0));
        const QString page = QString::fromUtf8(ReadBytes(file));
        QCOMPARE(page.count(QStringLiteral("<tr>")), 1);
        QCOMPARE(page.count(QStringLiteral("<td nowrap>")), 2);
    }

    // What the comma-separated export writes, the reader gives back unchanged, in both
    // encodings: quotes, commas, line breaks and Chinese included.
    void csvRoundTrip_data()
    {
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("gbk") << TextEncoding::Gbk;
        QTest::newRow("utf-8") << TextEncoding::Utf8;
    }
    void csvRoundTrip()
    {
        QFETCH(TextEncoding, encoding);
        // The encoding's integer value goes into the name, so the two rows write separate files.
        const QString file = m_dir.filePath(QStringLiteral("round-%1.csv").arg(int(encoding)));
        ExportText(file, TextFormat::Csv, encoding, Header, RowsOf(Rows));
        // The reader takes the first line as Titles and the rest as rows. Comparing every cell
        // checks that the quoted commas, doubled quotes and inner line breaks come back intact.
        const TSheet sheet = TWorkbookReader(file).ReadSheet(0);
        QCOMPARE(sheet.Titles, Header);
        QCOMPARE(sheet.RowCount(), int(Rows.size()));
        for (int r = 0; r < Rows.size(); ++r)
            for (int c = 0; c < Header.size(); ++c)
                QCOMPARE(CellText(sheet.Cell(r, c)), Rows[r][c]);
    }

    // A text a spreadsheet program would run as a formula is written with an apostrophe in
    // front, in both delimited layouts; numbers and ordinary texts stay as they are; reading
    // the comma-separated file back gives every text as it was.
    void formulaLikeTextsStayTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                                << "'=HYPERLINK(\"http://x\")";
        QTest::newRow("plus") << "+86 10 1234"
                              << "'+86 10 1234";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // A leading minus gets the apostrophe only when a number does not follow. The next three
        // rows show "-12.5", "-.5" and a lone "-" left unchanged.
        QTest::newRow("minus before a word") << "-cmd"
                                             << "'-cmd";
        QTest::newRow("negative number") << "-12.5"
                                         << "-12.5";
        QTest::newRow("negative fraction") << "-.5"
                                           << "-.5";
        QTest::newRow("lone minus") << "-"
                                    << "-";
        // A text that already starts with an apostrophe gets a second one only when a formula sign
        // follows it, as the next row shows.
        QTest::newRow("apostrophe before a formula") << "'=1+1"
                                                     << "''=1+1";
        QTest::newRow("apostrophe before a word") << "'引号"
                                                  << "'引号";
        QTest::newRow("formula sign inside") << "A=B"
                                             << "A=B";
    }
    void formulaLikeTextsStayTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        // A one-field tab line is the field plus its trailing tab, so the tab layout must show the
        // apostrophe form directly.
        QCOMPARE(TabLine({text}), written + QLatin1Char('\t'));
        const QString csvField = CsvLine({text});
        // A comma field that contains quotes comes back wrapped in quotes, as in the HYPERLINK
        // row. The wrapping quotes are stripped and doubled quotes halved before comparing it with
        // the written form.
        QCOMPARE(
            csvField.startsWith(u'"')
                ? csvField.mid(1, csvField.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                : csvField,
            written);

        // Every data row overwrites this one file. The read-back then proves that the added
        // apostrophe disappears again, so the cell equals the original text.
        const QString file = m_dir.filePath(QStringLiteral("formula.csv"));
        ExportText(file, TextFormat::Csv, TextEncoding::Utf8, {QStringLiteral("名称")}, RowsOf({{text}}));
        QCOMPARE(CellText(TWorkbookReader(file).ReadSheet(0).Cell(0, 0)), text);
    }

    // 100,000 records stream through; a cancel part way leaves the existing file as it was
    // and no temporary file beside it.
    void streamAndCancel()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("list.txt"));
        int next = 0;
        // The source fills row and returns true until 100000 records have been given, then returns
        // false. It captures next by reference, so resetting next restarts the same source.
        const RowSource rows = [&next](QStringList &row) {
            if (next == 100000)
                return false;
            ++next;
            row = {QString::number(next), QStringLiteral("名称")};
            return true;
        };
        QCOMPARE(ExportText(file, TextFormat::Tab, TextEncoding::Gbk, Header, rows), qint64(100000));
        const QByteArray full = ReadBytes(file);
        // 100001 line ends: one for the header and one for each record.
        QCOMPARE(full.count("\r\n"), 100001);
        QVERIFY(full.endsWith("100000\t" + Gbk::Encode(QStringLiteral("名称")) + "\t\r\n"));

        next = 0;
        const QString error = ErrorOf<EAbort>([&] {
            // The progress callback stops the pass once done reaches 50000, which throws EAbort.
            // The file then still holds the earlier tab export byte for byte. The folder listing
            // shows nothing else was left beside it.
            ExportText(file, TextFormat::Csv, TextEncoding::Utf8, Header, rows,
                       [](qint64 done) { return done < 50000; });
        });
        QCOMPARE(error, EAbort().Message());
        QCOMPARE(ReadBytes(file), full);
        QCOMPARE(FolderEntries(folder.path()), QStringList{QStringLiteral("list.txt")});
    }

    void unwritableTargetIsReported()
    {
        // The subfolder does not exist, so the file cannot be created.
        const QString file = m_dir.filePath(QStringLiteral("没有这个文件夹/导出.csv"));
        const QString error = ErrorOf<EFileError>(
            [&] { ExportText(file, TextFormat::Csv, TextEncoding::Gbk, Header, RowsOf(Rows)); });
        // The message must begin with the fixed prefix and include the full target path.
        QVERIFY2(error.startsWith(QStringLiteral("无法写入文件")) && error.contains(file), qPrintable(error));
        // A failed export leaves no file at the target path.
        QVERIFY(!QFile::exists(file));
    }
};

PZ_TEST(TextExportTest)
#include "tst_textexport.moc"
