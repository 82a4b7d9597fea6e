// The workbook reader on real files: .xlsx workbooks written by libxlsxwriter with numbers,
// dates in several number formats, empty cells, sparse columns and several sheets; .xlsx and
// .xls workbooks written by other programs; .csv in each encoding; and files that cannot be
// read, which must give a message and never crash, among them .xls files whose structure the
// reader refuses before FreeXL reads them.

#include "ExchangeTest.h"
#include "Gbk.h"
#include "ReaderParts.h"
#include "TestMain.h"
#include "WorkbookReader.h"
#include "XlsStructure.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <xlsxwriter.h>

using namespace ExchangeTest;

namespace {

lxw_datetime Stamp(int year, int month, int day, int hour = 0, int minute = 0, double second = 0)
{
    return lxw_datetime{year, month, day, hour, minute, second};
}

lxw_format *NumberFormat(lxw_workbook *book, const char *code)
{
    lxw_format *format = workbook_add_format(book);
    format_set_num_format(format, code);
    return format;
}

// Three sheets, listed in the workbook in the order 档案, Zeta, Alpha (not sorted by name).
bool WriteSample(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *book = workbook_new(path.constData());
    lxw_worksheet *main = workbook_add_worksheet(book, "档案");
    workbook_add_worksheet(book, "Zeta"); // left empty
    lxw_worksheet *offset = workbook_add_worksheet(book, "Alpha");
    lxw_format *date = NumberFormat(book, "yyyy-mm-dd");
    lxw_format *dateTime = NumberFormat(book, "yyyy-mm-dd hh:mm:ss");
    lxw_format *time = NumberFormat(book, "hh:mm");
    lxw_format *chineseDate = NumberFormat(book, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *builtinDate = workbook_add_format(book);
    format_set_num_format_index(builtinDate, 14);

    // Titles, B1 left empty.
    const char *titles[] = {"编号", nullptr, "日期", "数量", "时间", "标志"};
    for (lxw_col_t c = 0; c < 6; ++c)
        if (titles[c])
            worksheet_write_string(main, 0, c, titles[c], nullptr);
    // Row 2.
    worksheet_write_string(main, 1, 0, "00123", nullptr);
    lxw_datetime d1 = Stamp(2012, 5, 1);
    worksheet_write_datetime(main, 1, 2, &d1, date);
    worksheet_write_number(main, 1, 3, 3, nullptr);
    lxw_datetime d2 = Stamp(2013, 7, 12, 8, 30, 15);
    worksheet_write_datetime(main, 1, 4, &d2, dateTime);
    worksheet_write_boolean(main, 1, 5, 1, nullptr);
    // Row 3 stays empty. Row 4.
    worksheet_write_number(main, 3, 0, 12.5, nullptr);
    lxw_datetime d3 = Stamp(2013, 1, 31);
    worksheet_write_datetime(main, 3, 2, &d3, builtinDate);
    worksheet_write_number(main, 3, 3, 0.5, time);
    lxw_datetime d4 = Stamp(2000, 2, 29);
    worksheet_write_datetime(main, 3, 4, &d4, chineseDate);
    worksheet_write_string(main, 3, 5, "末", nullptr);
    // Row 5: a time of day hidden by a date-only format; midnight under a date-time format.
    lxw_datetime d5 = Stamp(2012, 5, 1, 10, 0);
    worksheet_write_datetime(main, 4, 0, &d5, date);
    lxw_datetime d6 = Stamp(2012, 5, 1);
    worksheet_write_datetime(main, 4, 4, &d6, dateTime);
    // Row 11: one number far down, in column D only.
    worksheet_write_number(main, 10, 3, 42, nullptr);

    // The used area of Alpha starts at C3.
    worksheet_write_string(offset, 2, 2, "甲", nullptr);
    worksheet_write_string(offset, 2, 3, "乙", nullptr);
    worksheet_write_string(offset, 3, 2, "1", nullptr);
    worksheet_write_string(offset, 4, 3, "x", nullptr);
    return workbook_close(book) == LXW_NO_ERROR;
}

QByteArray CompoundFileHead()
{
    QByteArray head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    head.append(QByteArray(1016, '\0'));
    return head;
}

QVariant Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Numbers under the formats other programs give them, and what the spreadsheet shows: the
// value as a python expression, the number format, the text the clerk sees.
struct ShownCase
{
    const char *Tag;
    const char *Value;
    const char *Format;
    const char *Shown;
    // Where an .xls file, which holds the number as a double and not as its text, shows
    // another text.
    const char *ShownFromDouble = nullptr;
};
const ShownCase ShownCases[] = {
    {"general whole number", "1001", "General", "1001"},
    {"general fraction", "12345.5", "General", "12345.5"},
    {"general negative", "-42", "General", "-42"},
    // The .xlsx file holds 1.234567890123457e+19: every digit it has, and no exponent; the
    // .xls file the double, whose shortest text has one digit more.
    {"general 20-digit code", "12345678901234567890", "General", "12345678901234570000",
     "12345678901234567000"},
    {"general binary noise", "0.1 + 0.2", "General", "0.3"},
    {"chinese general", "101", "G/通用格式", "101"},
    {"general in sections", "-3", "General;-General", "-3"},
    {"scientific", "12345.5", "0.00E+00", "1.23E+04"},
    {"zero padding", "123", "00000", "00123"},
    {"fixed decimals", "3.14159", "0.00", "3.14"},
    {"decimal rounding", "2.675", "0.00", "2.68"},
    {"thousands", "1234567.891", "#,##0.00", "1,234,567.89"},
    {"percent", "0.125", "0.0%", "12.5%"},
    {"negative section", "-5", "0.00;(0.00)", "(5.00)"},
    {"literal text", "7", "0\"份\"", "7份"},
    {"currency", "1234.5", "[$¥-804]#,##0.00", "¥1,234.50"},
    {"date", "datetime.datetime(2012, 5, 1)", "yyyy-mm-dd", "2012-05-01"},
    {"chinese date", "datetime.datetime(2013, 7, 12)", "yyyy\"年\"m\"月\"d\"日\"", "2013-07-12"},
    {"time", "datetime.time(8, 30)", "hh:mm", "08:30:00"},
    {"date and time", "datetime.datetime(2013, 7, 12, 8, 30, 15)", "yyyy-mm-dd hh:mm:ss",
     "2013-07-12 08:30:15"},
    {"text", "'00123'", "@", "00123"},
};

} // namespace

class TWorkbookReaderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // Written once each by another program: one case a row, below a title.
    QHash<QString, QString> m_shownBooks;

private slots:
    // Workbooks written by other programs (openpyxl for .xlsx, xlwt for .xls): a number is a
    // date only under a date or time format; under any other format it comes in as the text
    // the spreadsheet shows.
    void numbersAsShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        for (const QString &kind : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
            for (int i = 0; i < int(std::size(ShownCases)); ++i) {
                const ShownCase &c = ShownCases[i];
                const char *shown =
                    kind == QLatin1String("xls") && c.ShownFromDouble ? c.ShownFromDouble : c.Shown;
                QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QLatin1String(c.Tag)))
                    << kind << i << QString::fromUtf8(shown);
            }
        }
    }
    void numbersAsShown()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QString &book = m_shownBooks[kind];
        if (book.isEmpty()) {
            const bool xls = kind == QLatin1String("xls");
            const QString module = xls ? QStringLiteral("xlwt") : QStringLiteral("openpyxl");
            const QString python = PythonWith(module);
            if (python.isEmpty())
                QSKIP(qPrintable(
                    QStringLiteral("python3-%1 is not installed (scripts/install-deps.sh installs it)")
                        .arg(module)));
            QString cases;
            for (const ShownCase &c : ShownCases)
                cases += QStringLiteral("(%1, %2),\n")
                             .arg(QString::fromUtf8(c.Value),
                                  QStringLiteral("'") + QString::fromUtf8(c.Format) + QStringLiteral("'"));
            const QString script =
                xls ? QStringLiteral("import sys, datetime, xlwt\n"
                                     "book = xlwt.Workbook(encoding='utf-8')\n"
                                     "sheet = book.add_sheet('值')\n"
                                     "sheet.write(0, 0, '值')\n"
                                     "for row, (value, code) in enumerate([\n%1], 1):\n"
                                     "    sheet.write(row, 0, value, xlwt.easyxf(num_format_str=code))\n"
                                     "book.save(sys.argv[1])\n")
                          .arg(cases)
                    : QStringLiteral("import sys, datetime, openpyxl\n"
                                     "book = openpyxl.Workbook()\n"
                                     "sheet = book.active\n"
                                     "sheet.append(['值'])\n"
                                     "for value, code in [\n%1]:\n"
                                     "    sheet.append([value])\n"
                                     "    sheet.cell(row=sheet.max_row, column=1).number_format = code\n"
                                     "book.save(sys.argv[1])\n")
                          .arg(cases);
            const QString file = Path(QStringLiteral("shown.") + kind);
            const QString error = RunPython(python, script, {file});
            QVERIFY2(error.isEmpty(), qPrintable(error));
            book = file;
        }
        const TSheet sheet = TWorkbookReader(book).ReadSheet(0);
        QCOMPARE(sheet.RowCount(), int(std::size(ShownCases)));
        QCOMPARE(sheet.Cell(row, 0), QVariant(shown));
    }

    // A package whose sheet expands far beyond anything a sheet needs (a zip bomb) is refused
    // as damaged at once: whether the directory says so or hides it behind a small stated
    // size, the reader never inflates more than that.
    void zipBombRefused_data()
    {
        QTest::addColumn<bool>("statedHonestly");
        QTest::newRow("stated size") << true;
        QTest::newRow("hidden behind a small stated size") << false;
    }
    void zipBombRefused()
    {
        QFETCH(bool, statedHonestly);
        const QByteArray workbook =
            "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
            "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
            "<sheet name=\"炸弹\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        const QByteArray rels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
            "officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/></Relationships>";
        // 256 MB of empty rows, about a quarter of a megabyte once deflated.
        const QByteArray rows = QByteArray("<row/>").repeated(1 << 16);
        int pieces = 0;
        ZipEntry bomb = DeflatedEntry(QStringLiteral("xl/worksheets/sheet1.xml"), [&]() -> QByteArray {
            if (pieces == 0) {
                ++pieces;
                return "<worksheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
            }
            return pieces++ <= 680 ? rows : QByteArray();
        });
        QVERIFY(bomb.Size > 256u * 1000 * 1000);
        if (!statedHonestly)
            bomb.Size = 1024 * 1024;
        const QString file = Path(QStringLiteral("bomb.xlsx"));
        QVERIFY(
            WriteZipEntries(file, {StoredEntry(QStringLiteral("xl/workbook.xml"), workbook),
                                   StoredEntry(QStringLiteral("xl/_rels/workbook.xml.rels"), rels), bomb}));
        QVERIFY(QFileInfo(file).size() < 2 * 1024 * 1024);

        QElapsedTimer clock;
        clock.start();
        const QString error = ErrorOf<EFileError>([&] { TWorkbookReader(file).ReadSheet(0); });
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(error.contains(QStringLiteral("已损坏")), qPrintable(error));
    }

    void xlsxSheetsInWorkbookOrder()
    {
        const QString file = Path(QStringLiteral("sample.xlsx"));
        QVERIFY(WriteSample(file));
        TWorkbookReader reader(file);
        QCOMPARE(reader.SheetNames(), (QStringList{QStringLiteral("档案"), "Zeta", "Alpha"}));
        QCOMPARE(reader.ReadSheet(QStringLiteral("Alpha")).Name, QStringLiteral("Alpha"));
        const QString error = ErrorOf<EFileError>([&] { reader.ReadSheet(QStringLiteral("Beta")); });
        QVERIFY2(error.contains(QStringLiteral("Beta")), qPrintable(error));
    }

    // Texts from the shared-string table, numbers as the text they show, date formats (custom, built-in,
    // Chinese, with and without time, time alone) as date texts, logical values, empty cells
    // and rows, and a sparse row far below: every cell where the sheet has it.
    void xlsxCellValues()
    {
        const QString file = Path(QStringLiteral("values.xlsx"));
        QVERIFY(WriteSample(file));
        const TSheet sheet = TWorkbookReader(file).ReadSheet(0);
        QCOMPARE(sheet.Titles,
                 (QStringList{QStringLiteral("编号"), "F2", QStringLiteral("日期"), QStringLiteral("数量"),
                              QStringLiteral("时间"), QStringLiteral("标志")}));
        QCOMPARE(sheet.FirstRow, 1);
        QCOMPARE(sheet.RowCount(), 10);
        const QVariant none;
        const QList<QVariantList> expected{
            {Text("00123"), none, Text("2012-05-01"), Text("3"), Text("2013-07-12 08:30:15"), true},
            {none, none, none, none, none, none},
            {Text("12.5"), none, Text("2013-01-31"), Text("12:00:00"), Text("2000-02-29"), Text("末")},
            {Text("2012-05-01"), none, none, none, Text("2012-05-01"), none},
        };
        for (int r = 0; r < expected.size(); ++r) {
            for (int c = 0; c < 6; ++c) {
                const QVariant cell = sheet.Cell(r, c);
                const QString where =
                    QStringLiteral("row %1 column %2: %3").arg(r).arg(c).arg(cell.toString());
                QVERIFY2(cell.typeId() == expected[r][c].typeId(), qPrintable(where));
                QVERIFY2(cell == expected[r][c], qPrintable(where));
            }
        }
        for (int r = 4; r < 9; ++r)
            QVERIFY(sheet.Row(r).isEmpty());
        QCOMPARE(sheet.Cell(9, 3), Text("42"));
        QCOMPARE(sheet.SheetRow(9), 11);
        QCOMPARE(CellText(sheet.Cell(0, 3)), QStringLiteral("3"));
        QCOMPARE(CellText(sheet.Cell(2, 0)), QStringLiteral("12.5"));
    }

    // A real .xls workbook (tests/fuzz/make-corpus.py writes it): the sheets, texts, numbers
    // and date formats come back from the reading child process as the workbook holds them.
    void xlsCellValues()
    {
        TWorkbookReader reader(QStringLiteral(PZ_FUZZ_CORPUS "/xls/kinds.xls"));
        QCOMPARE(reader.SheetNames(), (QStringList{QStringLiteral("档案"), "Two"}));
        const TSheet sheet = reader.ReadSheet(0);
        QCOMPARE(sheet.Name, QStringLiteral("档案"));
        QCOMPARE(sheet.Titles, (QStringList{QStringLiteral("档号"), QStringLiteral("题名"),
                                            QStringLiteral("日期"), "F4", "F5"}));
        QCOMPARE(sheet.RowCount(), 3);
        const QVariant none;
        const QList<QVariantList> expected{
            {Text("A-001"), Text("合同"), Text("2020-01-01"), Text("2020-01-01 18:00:00"), none},
            {Text("7"), Text("1"), none, none, none},
            {none, none, none, none, Text("-2.5")},
        };
        for (int r = 0; r < expected.size(); ++r) {
            for (int c = 0; c < 5; ++c) {
                const QVariant cell = sheet.Cell(r, c);
                const QString where =
                    QStringLiteral("row %1 column %2: %3").arg(r).arg(c).arg(cell.toString());
                QVERIFY2(cell.typeId() == expected[r][c].typeId(), qPrintable(where));
                QVERIFY2(cell == expected[r][c], qPrintable(where));
            }
        }
        const TSheet two = reader.ReadSheet(QStringLiteral("Two"));
        QCOMPARE(two.Titles, QStringList{"x"});
        QCOMPARE(two.AllRows(), (QList<QVariantList>{{Text("1")}}));
    }

    // A workbook with numbers in every record a number comes in (NUMBER, RK whole and in
    // hundredths, MULRK, formula results) under its own format codes and the fixed ones
    // (make-corpus.py writes it): each comes in as its cell shows it.
    void xlsNumberFormats_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("shown");
        const struct
        {
            const char *Tag;
            int Row;
            int Column;
            const char *Shown;
        } cases[] = {
            {"general", 0, 1, "12345.5"},
            {"scientific", 1, 1, "1.23E+04"},
            {"zero padding", 2, 1, "00123"},
            {"fixed decimals", 3, 1, "3.14"},
            {"date", 4, 1, "2013-07-12"},
            {"time", 5, 1, "08:30:00"},
            {"chinese date", 6, 1, "2013-07-12"},
            {"literal text", 7, 1, "7份"},
            {"fixed 0.00", 8, 1, "2.68"},
            {"fixed 0.00E+00", 9, 1, "1.23E-04"},
            {"fixed date", 10, 1, "2013-07-12"},
            {"fixed time", 11, 1, "18:00:00"},
            {"fixed date and time", 12, 1, "2013-07-12 12:00:00"},
            {"rk in hundredths", 13, 1, "12.34"},
            {"mulrk zero padding", 14, 1, "00005"},
            {"mulrk date", 14, 2, "2013-07-12"},
            {"mulrk fixed decimals", 14, 3, "1.50"},
            {"formula number", 15, 1, "00042"},
            {"formula date and time", 16, 1, "2013-07-12 06:00:00"},
            {"formula text", 17, 1, nullptr},
            {"label record", 18, 0, "LABEL"},
            {"negative fixed decimals", 18, 1, "-0.50"},
        };
        for (const auto &c : cases)
            QTest::newRow(c.Tag) << c.Row << c.Column << (c.Shown ? Text(c.Shown) : QVariant());
    }
    void xlsNumberFormats()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, shown);
        const TSheet sheet = TWorkbookReader(QStringLiteral(PZ_FUZZ_CORPUS "/xls/formats.xls")).ReadSheet(0);
        QCOMPARE(sheet.Titles, (QStringList{QStringLiteral("格式"), QStringLiteral("值"), "F3", "F4"}));
        QCOMPARE(sheet.Cell(row, column), shown);
    }

    // Sound workbooks pass the examination and read whole: the workbook stream in big sectors
    // or, below 4096 bytes, in the mini stream.
    void xlsSoundWorkbooks_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"kinds.xls", "date1904.xls", "formats.xls", "ministream.xls", "biff5.xls"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void xlsSoundWorkbooks()
    {
        QFETCH(QString, name);
        const QString file = QStringLiteral(PZ_FUZZ_CORPUS "/xls/") + name;
        QCOMPARE(int(ReaderParts::XlsStructure(ReadBytes(file), -1).Refused()),
                 int(ReaderParts::XlsStructure::Flaw::None));
        TWorkbookReader reader(file);
        for (int i = 0; i < reader.SheetNames().size(); ++i)
            QVERIFY(reader.ReadSheet(i).RowCount() > 0);
    }

    // A workbook of the older version (BIFF5): texts and format codes in the workbook's code
    // page (GBK), texts in their own records.
    void xlsOlderVersion()
    {
        TWorkbookReader reader(QStringLiteral(PZ_FUZZ_CORPUS "/xls/biff5.xls"));
        QCOMPARE(reader.SheetNames(), QStringList{QStringLiteral("档案")});
        const TSheet sheet = reader.ReadSheet(0);
        QCOMPARE(sheet.Titles,
                 (QStringList{QStringLiteral("档号"), QStringLiteral("份数"), QStringLiteral("日期")}));
        QCOMPARE(sheet.AllRows(), (QList<QVariantList>{{Text("甲-001"), Text("7份"), Text("2013-07-12")}}));
    }

    // The same workbook read from the mini stream and from big sectors.
    void xlsFromMiniStream()
    {
        TWorkbookReader mini(QStringLiteral(PZ_FUZZ_CORPUS "/xls/ministream.xls"));
        TWorkbookReader big(QStringLiteral(PZ_FUZZ_CORPUS "/xls/kinds.xls"));
        QCOMPARE(mini.SheetNames(), big.SheetNames());
        for (int i = 0; i < big.SheetNames().size(); ++i) {
            const TSheet fromMini = mini.ReadSheet(i);
            const TSheet fromBig = big.ReadSheet(i);
            QCOMPARE(fromMini.Titles, fromBig.Titles);
            QCOMPARE(fromMini.AllRows(), fromBig.AllRows());
        }
    }

    // Workbooks whose structure FreeXL would misread are refused before it reads them, each
    // for what is wrong in it, and reported damaged (an encrypted one as protected by a
    // password). The first ones were found by fuzzing: FreeXL read a directory name of the
    // stated length past its buffer, freed a sheet's cells after a second dimension record
    // (freeing blocks twice), and stopped silently at an overlong record with a broken chain
    // behind it; the others (make-corpus.py) are sound but for one thing each.
    void xlsStructureRefused_data()
    {
        using Flaw = ReaderParts::XlsStructure::Flaw;
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("flaw");
        const struct
        {
            const char *Name;
            Flaw Found;
        } cases[] = {
            {"freexl-string-overread.xls", Flaw::Directory},
            {"freexl-double-free.xls", Flaw::Dimension},
            {"freexl-close-leak.xls", Flaw::WorkbookStream},
            {"7ba4f85de06c13fb8ba0c0f7857725cb849decf6", Flaw::AllocationTable},
            {"huge-dimensions.xls", Flaw::Dimension},
            {"refused-directory-name.xls", Flaw::Directory},
            {"refused-chain-loop.xls", Flaw::WorkbookStream},
            {"refused-stream-size.xls", Flaw::WorkbookStream},
            {"refused-mini-stream-place.xls", Flaw::WorkbookStream},
            {"refused-record-length.xls", Flaw::RecordLength},
            {"refused-substream-open.xls", Flaw::Substreams},
            {"refused-substream-nested.xls", Flaw::Substreams},
            {"refused-sheet-offset.xls", Flaw::SheetOffsets},
            {"refused-dimension-twice.xls", Flaw::Dimension},
            {"refused-dimension-missing.xls", Flaw::Dimension},
            {"refused-shared-string-length.xls", Flaw::SharedStrings},
            {"refused-shared-string-count.xls", Flaw::SharedStrings},
            {"refused-label-length.xls", Flaw::TextLength},
            {"refused-format-length.xls", Flaw::TextLength},
            {"refused-day-beyond-calendar.xls", Flaw::DayBeyondCalendar},
            {"password.xls", Flaw::Password},
        };
        for (const auto &c : cases)
            QTest::newRow(c.Name) << QString::fromLatin1(c.Name) << int(c.Found);
    }
    void xlsStructureRefused()
    {
        QFETCH(QString, name);
        QFETCH(int, flaw);
        const QString file = QStringLiteral(PZ_FUZZ_CORPUS "/xls/") + name;
        QCOMPARE(int(ReaderParts::XlsStructure(ReadBytes(file), -1).Refused()), flaw);
        const QString error = ErrorOf<EFileError>([&] {
            TWorkbookReader reader(file);
            for (int i = 0; i < reader.SheetNames().size(); ++i)
                reader.ReadSheet(i);
        });
        const bool password = flaw == int(ReaderParts::XlsStructure::Flaw::Password);
        QVERIFY2(error.contains(password ? QStringLiteral("密码") : QStringLiteral("已损坏")),
                 qPrintable(error));
        QVERIFY2(error.contains(file), qPrintable(error));
    }

    // The table starts where the sheet's used area starts; an empty sheet has no table.
    void xlsxUsedArea()
    {
        const QString file = Path(QStringLiteral("area.xlsx"));
        QVERIFY(WriteSample(file));
        TWorkbookReader reader(file);
        const TSheet alpha = reader.ReadSheet(2);
        QCOMPARE(alpha.FirstRow, 3);
        QCOMPARE(alpha.Titles, (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        QCOMPARE(alpha.RowCount(), 2);
        QCOMPARE(alpha.Cell(0, 0), Text("1"));
        QCOMPARE(alpha.Cell(1, 1), Text("x"));
        QCOMPARE(alpha.SheetRow(1), 5);
        const TSheet zeta = reader.ReadSheet(1);
        QCOMPARE(zeta.ColumnCount(), 0);
        QCOMPARE(zeta.RowCount(), 0);
    }

    // Cells given out of order (as some writers and the .xls cell table give them) end up
    // where an in-order reading puts them, a later value of a cell winning; the used area
    // starts at the first filled row and column; repeated short texts are stored once.
    void sheetBuilderOrderAndRepeats()
    {
        const auto build = [](const QList<std::tuple<int, int, QString>> &cells) {
            ReaderParts::SheetBuilder builder;
            for (const auto &[row, column, text] : cells)
                builder.SetCell(row, column, text);
            return builder.Finish(QStringLiteral("表"));
        };
        const QList<std::tuple<int, int, QString>> inOrder{{2, 3, "编号"}, {2, 4, "名称"}, {3, 3, "A1"},
                                                           {5, 4, "乙"},   {6, 2, "左"},   {6, 4, "丙"}};
        QList<std::tuple<int, int, QString>> shuffled{{6, 4, "丙"},   {3, 3, "旧"}, {5, 4, "乙"},
                                                      {2, 4, "名称"}, {6, 2, "左"}, {3, 3, "A1"},
                                                      {2, 3, "编号"}};
        for (const TSheet &sheet : {build(inOrder), build(shuffled)}) {
            QCOMPARE(sheet.FirstRow, 3);
            QCOMPARE(sheet.Titles, (QStringList{"F1", "编号", "名称"}));
            QCOMPARE(sheet.AllRows(), (QList<QVariantList>{{QVariant(), Text("A1")},
                                                           {},
                                                           {QVariant(), QVariant(), Text("乙")},
                                                           {Text("左"), QVariant(), Text("丙")}}));
            QVERIFY(sheet.IsBlankRow(1));
            QVERIFY(!sheet.IsBlankRow(2));
            QCOMPARE(sheet.Cell(3, 2), Text("丙"));
            QCOMPARE(sheet.Cell(3, 7), QVariant());
        }

        // A column of a few departments takes far less than a column of distinct codes.
        ReaderParts::SheetBuilder departments;
        ReaderParts::SheetBuilder codes;
        for (int row = 0; row < 20000; ++row) {
            departments.SetCell(row, 0, QStringLiteral("办公室第%1科").arg(row % 7));
            codes.SetCell(row, 0, QStringLiteral("WS-2024-%1").arg(row, 6, 10, QLatin1Char('0')));
        }
        const TSheet few = departments.Finish(QStringLiteral("甲"));
        const TSheet many = codes.Finish(QStringLiteral("乙"));
        QCOMPARE(few.Cell(19998, 0), Text("办公室第0科")); // sheet row 19999
        QCOMPARE(many.Cell(19998, 0), Text("WS-2024-019999"));
        QVERIFY2(few.StoredBytes() * 2 < many.StoredBytes(),
                 qPrintable(QStringLiteral("%1 / %2").arg(few.StoredBytes()).arg(many.StoredBytes())));
    }

    // A package as other programs write it: entries stored uncompressed, the workbook found
    // through the package relationships, a sheet named by an absolute path, no style or
    // shared-string part, texts inside the cells, cells without references, formula texts,
    // error cells and escaped control characters.
    void xlsxFromOtherWriters()
    {
        const QString file = Path(QStringLiteral("other.xlsx"));
        const QByteArray rels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"R1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/officeDocument\" Target=\"book/main.xml\"/></Relationships>";
        const QByteArray workbook =
            "<?xml version=\"1.0\"?><x:workbook "
            "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
            "main\" "
            "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
            "<x:sheet name=\"第一页\" sheetId=\"7\" rel:id=\"s1\"/></x:sheets></x:workbook>";
        const QByteArray workbookRels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/worksheet\" Target=\"/sheets/one.xml\"/></Relationships>";
        const QByteArray sheetXml =
            "<?xml version=\"1.0\"?><x:worksheet "
            "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
            "main\"><x:sheetData>"
            "<x:row><x:c t=\"inlineStr\"><x:is><x:t>名称</x:t></x:is></x:c><x:c "
            "t=\"inlineStr\"><x:is><x:r><x:t>"
            "合</x:t></x:r><x:r><x:t>计</x:t></x:r><x:rPh><x:t>HEJI</x:t></x:rPh></x:is></x:c></x:row>"
            "<x:row><x:c t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\"> 甲_x000D_乙 </x:t></x:is></x:c>"
            "<x:c t=\"str\"><x:f>A2&amp;A2</x:f><x:v>结果</x:v></x:c></x:row>"
            "<x:row r=\"5\"><x:c r=\"B5\" t=\"e\"><x:v>#N/A</x:v></x:c><x:c r=\"A5\"><x:v>1.5E3</x:v></x:c>"
            "</x:row></x:sheetData></x:worksheet>";
        QVERIFY(WriteZip(file, {{QStringLiteral("_rels/.rels"), rels},
                                {QStringLiteral("book/main.xml"), workbook},
                                {QStringLiteral("book/_rels/main.xml.rels"), workbookRels},
                                {QStringLiteral("sheets/one.xml"), sheetXml}}));
        TWorkbookReader reader(file);
        QCOMPARE(reader.SheetNames(), QStringList{QStringLiteral("第一页")});
        const TSheet sheet = reader.ReadSheet(0);
        QCOMPARE(sheet.Titles, (QStringList{QStringLiteral("名称"), QStringLiteral("合计")}));
        QCOMPARE(sheet.RowCount(), 4);
        QCOMPARE(sheet.Cell(0, 0), Text(" 甲\r乙 "));
        QCOMPARE(sheet.Cell(0, 1), Text("结果"));
        QVERIFY(sheet.Row(1).isEmpty() && sheet.Row(2).isEmpty());
        QCOMPARE(sheet.Cell(3, 0), Text("1500"));
        QCOMPARE(sheet.Cell(3, 1), Text("#N/A"));
    }

    // The same comma-separated content in every encoding the reader recognises reads the same.
    void csvEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text =
            QStringLiteral("编号,名称,备注\r\n001,\"甲,乙\",\"说\"\"好\"\"\r\n第二行\"\r\n\r\n002,丙\n");
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("gbk") << Gbk::Encode(text);
        QTest::newRow("utf-16 with bom") << QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text));
    }
    void csvEncodings()
    {
        QFETCH(QByteArray, bytes);
        const QString file = Path(QStringLiteral("档案清单-%1.csv").arg(QTest::currentDataTag()));
        QVERIFY(WriteBytes(file, bytes));
        TWorkbookReader reader(file);
        QCOMPARE(reader.SheetNames(),
                 QStringList{QStringLiteral("档案清单-%1").arg(QTest::currentDataTag())});
        const TSheet sheet = reader.ReadSheet(0);
        QCOMPARE(sheet.Titles,
                 (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("备注")}));
        QCOMPARE(sheet.RowCount(), 3);
        QCOMPARE(sheet.Row(0), (QVariantList{Text("001"), Text("甲,乙"), Text("说\"好\"\r\n第二行")}));
        QVERIFY(sheet.Row(1).isEmpty());
        QCOMPARE(sheet.Row(2), (QVariantList{Text("002"), Text("丙")}));
    }

    // A file of several megabytes is read a piece at a time: quoted fields with line breaks,
    // commas and doubled quotes that straddle the pieces come out whole, in UTF-8 and in GBK.
    void csvReadInPieces_data()
    {
        QTest::addColumn<bool>("gbk");
        QTest::newRow("utf-8") << false;
        QTest::newRow("gbk") << true;
    }
    void csvReadInPieces()
    {
        QFETCH(bool, gbk);
        QString text = QStringLiteral("编号,说明,末列\r\n");
        int rows = 0;
        const auto note = [](int row) { return QStringLiteral("第%1行\r\n续,\"引\"").arg(row); };
        while (text.size() < 1600000) {
            text += QStringLiteral("%1,\"%2\",末%1\r\n")
                        .arg(rows)
                        .arg(QString(note(rows)).replace(QLatin1String("\""), QLatin1String("\"\"")));
            ++rows;
        }
        const QString file = Path(QStringLiteral("pieces-%1.csv").arg(QTest::currentDataTag()));
        QVERIFY(WriteBytes(file, gbk ? Gbk::Encode(text) : text.toUtf8()));
        const TSheet sheet = TWorkbookReader(file).ReadSheet(0);
        QCOMPARE(sheet.RowCount(), rows);
        for (int row = 0; row < rows; ++row) {
            if (sheet.Cell(row, 1) != QVariant(note(row)) ||
                sheet.Cell(row, 2) != QVariant(QStringLiteral("末%1").arg(row)))
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(row).arg(sheet.Cell(row, 1).toString())));
        }
    }

    // A workbook damaged anywhere (directory, headers, compressed data) is either still read
    // or refused with the damaged-file message; it never crashes or hangs the reader.
    void damagedAnywhere()
    {
        const QString whole = Path(QStringLiteral("intact.xlsx"));
        QVERIFY(WriteSample(whole));
        const QByteArray intact = ReadBytes(whole);
        QRandomGenerator random(20130712);
        const QString file = Path(QStringLiteral("damaged.xlsx"));
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = intact;
            const int changes = 1 + random.bounded(4);
            for (int i = 0; i < changes; ++i) {
                // Half the rounds hit the directory at the end, where sizes and offsets live.
                const qsizetype at =
                    round % 2 ? bytes.size() - 1 - random.bounded(qMin<qsizetype>(600, bytes.size()))
                              : random.bounded(bytes.size());
                bytes[at] = char(random.bounded(256));
            }
            QVERIFY(WriteBytes(file, bytes));
            try {
                TWorkbookReader reader(file);
                for (int i = 0; i < reader.SheetNames().size(); ++i)
                    reader.ReadSheet(i);
            } catch (const EFileError &error) {
                // A change to the very first bytes makes it no zip package at all.
                QVERIFY2(error.Message().contains(QStringLiteral("已损坏")) ||
                             error.Message().contains(QStringLiteral("不是 Excel 工作簿")),
                         qPrintable(error.Message()));
                ++refused;
            }
        }
        QVERIFY(refused > 100);
    }

    void xlsReaderWalls_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("reader crashes") << QByteArray("crash");
        QTest::newRow("reader hangs") << QByteArray("hang");
        QTest::newRow("reader opens a file") << QByteArray("open");
        QTest::newRow("reader opens a socket") << QByteArray("socket");
        QTest::newRow("reader takes all memory") << QByteArray("memory");
    }
    // The .xls reader runs shut in: whatever it does wrong once inside (made to here by its
    // test switch) ends it, the file is reported damaged, and the next read works.
    void xlsReaderWalls()
    {
        QFETCH(QByteArray, fault);
#if defined(__SANITIZE_ADDRESS__)
        if (fault == "memory")
            QSKIP("the address sanitizer's reader has no memory limit");
#endif
        const QString file = QStringLiteral(PZ_FUZZ_CORPUS "/xls/kinds.xls");
        ReaderParts::SetXlsReadTimeLimit(3000);
        qputenv("PZARC_XLS_READER_FAULT", fault);
        QElapsedTimer clock;
        clock.start();
        const QString error = ErrorOf<EFileError>([&] { TWorkbookReader reader(file); });
        qunsetenv("PZARC_XLS_READER_FAULT");
        ReaderParts::SetXlsReadTimeLimit(0);
        QVERIFY2(error.contains(QStringLiteral("已损坏")) && error.contains(file), qPrintable(error));
        QVERIFY(clock.elapsed() < 30000);
        TWorkbookReader reader(file);
        QVERIFY(!reader.SheetNames().isEmpty());
        QVERIFY(reader.ReadSheet(0).RowCount() > 0);
    }

    // Files that cannot be read give a message naming the file and the cause; none crashes.
    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("empty file") << "empty.xlsx"
                                    << "empty" << QStringLiteral("是空的");
        QTest::newRow("truncated workbook") << "cut.xlsx"
                                            << "truncated" << QStringLiteral("已损坏");
        QTest::newRow("package without workbook") << "nobook.xlsx"
                                                  << "nobook" << QStringLiteral("已损坏");
        QTest::newRow("broken workbook part") << "badxml.xlsx"
                                              << "badxml" << QStringLiteral("已损坏");
        QTest::newRow("sheet part missing") << "nosheet.xlsx"
                                            << "nosheet" << QStringLiteral("已损坏");
        QTest::newRow("text under a workbook name") << "text.xlsx"
                                                    << "text" << QStringLiteral("不是 Excel 工作簿");
        QTest::newRow("broken compound file") << "bad.xls"
                                              << "compound" << QStringLiteral("已损坏");
        // Found by fuzzing: a sheet claiming three thousand million rows of no column.
        QTest::newRow("sheet larger than the format") << "huge.xls"
                                                      << "huge" << QStringLiteral("已损坏");
        // Found by fuzzing: FreeXL frees one block twice on this workbook, and the C library
        // ends a process that does so; the reading child ends, the program carries on.
        QTest::newRow("workbook the library frees twice") << "twice.xls"
                                                          << "twice" << QStringLiteral("已损坏");
        QTest::newRow("encrypted workbook") << "secret.xlsx"
                                            << "encrypted" << QStringLiteral("密码");
        QTest::newRow("unclosed quote") << "quote.csv"
                                        << "quote" << QStringLiteral("第 2 行的引号没有结束");
        QTest::newRow("only a byte-order mark") << "bom.csv"
                                                << "bom" << QStringLiteral("是空的");
        QTest::newRow("missing file") << "missing.xlsx"
                                      << "missing" << QStringLiteral("不存在");
    }
    void unreadableFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString file = Path(name);
        const QByteArray workbookXml =
            "<?xml version=\"1.0\"?><workbook "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        const QByteArray workbookRels =
            "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/></Relationships>";
        if (kind == QLatin1String("empty")) {
            QVERIFY(WriteBytes(file, QByteArray()));
        } else if (kind == QLatin1String("truncated")) {
            const QString whole = Path(QStringLiteral("whole.xlsx"));
            QVERIFY(WriteSample(whole));
            const QByteArray bytes = ReadBytes(whole);
            QVERIFY(WriteBytes(file, bytes.left(bytes.size() * 3 / 5)));
        } else if (kind == QLatin1String("nobook")) {
            QVERIFY(WriteZip(file, {{QStringLiteral("readme.txt"), "not a workbook"}}));
        } else if (kind == QLatin1String("badxml")) {
            QVERIFY(WriteZip(file, {{QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet name="}}));
        } else if (kind == QLatin1String("nosheet")) {
            QVERIFY(WriteZip(file, {{QStringLiteral("xl/workbook.xml"), workbookXml},
                                    {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels}}));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(WriteBytes(file, "编号,名称\n1,2\n"));
        } else if (kind == QLatin1String("compound")) {
            QVERIFY(WriteBytes(file, CompoundFileHead() + QByteArray(4096, '\x5A')));
        } else if (kind == QLatin1String("huge")) {
            QVERIFY(WriteBytes(file, ReadBytes(QStringLiteral(PZ_FUZZ_CORPUS "/xls/huge-dimensions.xls"))));
        } else if (kind == QLatin1String("twice")) {
            QVERIFY(
                WriteBytes(file, ReadBytes(QStringLiteral(PZ_FUZZ_CORPUS "/xls/freexl-double-free.xls"))));
        } else if (kind == QLatin1String("encrypted")) {
            const QString marker = QStringLiteral("EncryptedPackage");
            QVERIFY(WriteBytes(
                file, CompoundFileHead() +
                          QByteArray(reinterpret_cast<const char *>(marker.utf16()), marker.size() * 2) +
                          QByteArray(2048, '\0')));
        } else if (kind == QLatin1String("quote")) {
            QVERIFY(WriteBytes(file, "a,b\r\n1,\"open\r\n2,3\r\n"));
        } else if (kind == QLatin1String("bom")) {
            QVERIFY(WriteBytes(file, "\xEF\xBB\xBF\r\n"));
        }
        const QString error = ErrorOf<EFileError>([&] {
            TWorkbookReader reader(file);
            for (int i = 0; i < reader.SheetNames().size(); ++i)
                reader.ReadSheet(i);
        });
        QVERIFY2(error.contains(cause), qPrintable(error));
        QVERIFY2(error.contains(file), qPrintable(error));
    }
};

PZ_TEST(TWorkbookReaderTest)
#include "tst_workbookreader.moc"
