// The process-wide date formats, which must not follow the locale, and the start and stop of
// the service objects.

#include "Settings.h"
#include "TestMain.h"

#include <QLocale>
#include <QTest>

class TDateFormatsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        NullStrictConvert = false;
    }

    void startServicesFixesFormats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("German, day first with dots") << "de_DE";
        QTest::newRow("US, month first with slashes") << "en_US";
        QTest::newRow("Chinese") << "zh_CN";
        QTest::newRow("Arabic digits") << "ar_EG";
    }
    void startServicesFixesFormats()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // Whatever a caller left in the variables, starting the services puts them back.
        ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        DateSeparator = QLatin1Char('.');
        // StartServices is what must overwrite the dotted format set just above, whatever the
        // default locale is. Every row expects the same text, so no locale's own order, separators
        // or digits may show.
        StartServices();
        const QDateTime moment(QDate(2013, 7, 12), QTime(9, 5, 3));
        QCOMPARE(DateToStr(moment.date()), QStringLiteral("2013-07-12"));
        // DateToStr on a QDateTime keeps only the date part. 2013-07-12 09:05:03 gives
        // "2013-07-12", the same as the plain QDate on the line before.
        QCOMPARE(DateToStr(moment), QStringLiteral("2013-07-12"));
        // Each time part is padded to two digits, so hour 9, minute 5 and second 3 print as
        // "09:05:03".
        QCOMPARE(DateTimeToStr(moment), QStringLiteral("2013-07-12 09:05:03"));
        QCOMPARE(StrToDate(QStringLiteral("2013-07-12")), QDate(2013, 7, 12));
        // The parsed value must equal the whole moment, seconds included, so the round trip with
        // DateTimeToStr loses nothing.
        QCOMPARE(StrToDateTime(QStringLiteral("2013-07-12 09:05:03")), moment);
        StopServices();
    }

    void serviceObjectsLiveBetweenStartAndStop()
    {
        StartServices();
        QVERIFY(Company && SettingsStore && PickListStore && CurrentOperator);
        QCOMPARE(Company->Id, 0);
        QVERIFY(Company->CompanyName.isEmpty());
        QVERIFY(CurrentOperator->LoginId.isEmpty());
        // An operator with an empty login id holds no right. The "no operator" row of hasRight in
        // the operators test checks the same thing.
        QVERIFY(!CurrentOperator->HasRight(RightPrint));
        // The stores do not touch the database until first used.
        QVERIFY(!SettingsStore->DataSet()->Active());
        QVERIFY(!PickListStore->DataSet()->Active());
        StopServices();
        // StopServices must null each of the four pointers, not only destroy the objects behind
        // them.
        QVERIFY(!Company && !SettingsStore && !PickListStore && !CurrentOperator);
    }

    void strToDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: refused
        QTest::newRow("full") << "2013-07-12" << QDate(2013, 7, 12);
        // Blanks around the text are dropped, and month and day may each be a single digit.
        QTest::newRow("single digits, blanks around") << " 2013-7-2 " << QDate(2013, 7, 2);
        // A two-digit year is read in this century, so "13" becomes 2013.
        QTest::newRow("two-digit year") << "13-07-12" << QDate(2013, 7, 12);
        QTest::newRow("leap day") << "2012-02-29" << QDate(2012, 2, 29);
        QTest::newRow("no leap day") << "2013-02-29" << QDate();
        QTest::newRow("month 13") << "2013-13-01" << QDate();
        QTest::newRow("slashes") << "2013/07/12" << QDate();
        QTest::newRow("day first") << "12-07-2013" << QDate();
        QTest::newRow("two parts") << "2013-07" << QDate();
        // A year of three digits is refused, while two or four digits are accepted.
        QTest::newRow("three-digit year") << "213-07-12" << QDate();
        QTest::newRow("letters") << "2013-O7-12" << QDate();
        QTest::newRow("time attached") << "2013-07-12 10:00" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void strToDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        SetDateFormats();
        // The output is seeded with 1999-01-01 so that the check below can show a refused text
        // leaves the caller's date untouched.
        QDate parsed(1999, 1, 1);
        // TryStrToDate answers true exactly when the row expects a valid date, and it never throws
        // for bad text.
        QCOMPARE(TryStrToDate(text, parsed), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(parsed, expected);
            QCOMPARE(StrToDate(text), expected);
            return;
        }
        QCOMPARE(parsed, QDate(1999, 1, 1));
        try {
            StrToDate(text);
            QFAIL("the text was accepted");
        } catch (const EConvertError &e) {
            // The message quotes the input as given. For the "empty" row, %1 becomes nothing and
            // the message begins with two adjacent quote marks.
            QCOMPARE(e.Message(), QStringLiteral("\"%1\" 不是有效的日期.").arg(text));
        }
    }

    void strToDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: refused
        QTest::newRow("seconds") << "2013-07-12 09:05:03" << QDateTime(QDate(2013, 7, 12), QTime(9, 5, 3));
        // The hour may be a single digit and the seconds may be left out. Seconds that are left
        // out become 0.
        QTest::newRow("minutes only") << "2013-07-12 9:05" << QDateTime(QDate(2013, 7, 12), QTime(9, 5));
        // A date with no time part is read as midnight of that day.
        QTest::newRow("date only") << "2013-07-12" << QDateTime(QDate(2013, 7, 12), QTime(0, 0));
        QTest::newRow("hour 25") << "2013-07-12 25:00" << QDateTime();
        // An hour without minutes is refused, not read as 10:00.
        QTest::newRow("hour only") << "2013-07-12 10" << QDateTime();
        QTest::newRow("bad date") << "2013-02-30 10:00" << QDateTime();
    }
    void strToDateTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        SetDateFormats();
        QDateTime parsed;
        QCOMPARE(TryStrToDateTime(text, parsed), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed, expected);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateTime(text));
    }

    void formatDateTime_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // 2013-07-02 08:04:06.007
        QTest::newRow("backup file date") << "yyyymmdd"
                                          << "20130702";
        // In the default mode, a slash in the picture prints as the date separator '-'. Single
        // letters print without padding, so July 2 becomes "7-2".
        QTest::newRow("short, no padding") << "yy/m/d"
                                           << "13-7-2";
        // An "mm" that directly follows an hour means minutes, so it prints 04 rather than the
        // month 07.
        QTest::newRow("m after h is minutes") << "hh:mm"
                                              << "08:04";
        QTest::newRow("n is minutes") << "h:n:s"
                                      << "8:4:6";
        QTest::newRow("milliseconds") << "ss.zzz"
                                      << "06.007";
        // Text inside single or double quotes is copied as it is, without its quotes, so 'mm:' is
        // not read as a month.
        QTest::newRow("quoted text kept") << "'mm:' yyyy \"dd\""
                                          << "mm: 2013 dd";
        QTest::newRow("upper case letters") << "YYYY-MM-DD HH:NN"
                                            << "2013-07-02 08:04";
    }
    void formatDateTime()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        SetDateFormats();
        QCOMPARE(FormatDateTime(format, QDateTime(QDate(2013, 7, 2), QTime(8, 4, 6, 7))), expected);
    }

    // Report templates print separators as typed and have no month or day names.
    void formatDateTimeAsWritten_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("asWritten");
        // 2013-07-02 08:04:06.007
        QTest::newRow("separators") << "yyyy/mm/dd hh:nn"
                                    << "2013-07-02 08:04"
                                    << "2013/07/02 08:04";
        // In system mode "mmm" prints the short month name of the default locale, even after an
        // hour. Written as typed, it is the minutes "04".
        QTest::newRow("long minutes after an hour")
            << "h:mmm"
            << "8:" + QLocale().monthName(7, QLocale::ShortFormat) << "8:04";
        // Runs of four letters print the long month and day names in system mode. Written as
        // typed, they print as two-digit numbers.
        QTest::newRow("long month and day runs")
            << "mmmm dddd" << QLocale().monthName(7) + " " + QLocale().dayName(2) << "07 02";
        // A single z gives the milliseconds unpadded in system mode ("7"). Written as typed, it
        // always gives three digits ("007").
        QTest::newRow("one z") << "s.z"
                               << "6.7"
                               << "6.007";
        QTest::newRow("same elsewhere") << "'mm:' yy-m-d h:n:s.zzz"
                                        << "mm: 13-7-2 8:4:6.007"
                                        << "mm: 13-7-2 8:4:6.007";
    }
    void formatDateTimeAsWritten()
    {
        QFETCH(QString, format);
        QFETCH(QString, system);
        QFETCH(QString, asWritten);
        SetDateFormats();
        const QDateTime value(QDate(2013, 7, 2), QTime(8, 4, 6, 7));
        QCOMPARE(FormatDateTime(format, value), system);
        // Leaving out the mode must behave like DatePicture::System. The two comparisons above it
        // both expect the same text.
        QCOMPARE(FormatDateTime(format, value, DatePicture::System), system);
        QCOMPARE(FormatDateTime(format, value, DatePicture::AsWritten), asWritten);
    }

    void invalidDatesGiveEmptyText()
    {
        // An invalid date or date-time yields an empty string rather than throwing.
        QCOMPARE(DateToStr(QDate()), QString());
        QCOMPARE(DateTimeToStr(QDateTime()), QString());
    }

    void nullConversions_data()
    {
        QTest::addColumn<bool>("strict");
        QTest::newRow("lenient, as the services leave it") << false;
        QTest::newRow("strict") << true;
    }
    void nullConversions()
    {
        QFETCH(bool, strict);
        StartServices();
        // StartServices leaves null conversion lenient. The row sets strictness only after that
        // call, so StartServices cannot undo it.
        QVERIFY(!NullStrictConvert);
        NullStrictConvert = strict;
        const QVariant null;
        if (strict) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, VarToInt(null));
            QVERIFY_THROWS_EXCEPTION(EConvertError, VarToStr(null));
            QVERIFY_THROWS_EXCEPTION(EConvertError, VarToBool(null));
            QVERIFY_THROWS_EXCEPTION(EConvertError, VarToFloat(null));
        } else {
            // When lenient, a null variant becomes zero, an empty string, false or 0.0, depending
            // on the target type.
            QCOMPARE(VarToInt(null), 0);
            QCOMPARE(VarToStr(null), QString());
            QCOMPARE(VarToBool(null), false);
            QCOMPARE(VarToFloat(null), 0.0);
        }
        // Values convert the same either way; dates as text take the process formats.
        QCOMPARE(VarToInt(QVariant(QStringLiteral("42"))), 42);
        QCOMPARE(VarToBool(QVariant(QStringLiteral("True"))), true);
        QCOMPARE(VarToStr(QVariant(QDate(2013, 7, 12))), QStringLiteral("2013-07-12"));
        // Text that is not a number throws EConvertError whether or not strict mode is on.
        QVERIFY_THROWS_EXCEPTION(EConvertError, VarToInt(QVariant(QStringLiteral("x"))));
        StopServices();
    }
};

PZ_TEST(TDateFormatsTest)
#include "tst_dateformats.moc"
