// The finder: packing of its nine conditions, a fresh finder starting empty, and searches run
// through its callback the way the main window runs them, on a real SQLite database.

#include "ArchiveList.h"
#include "Controls.h"
#include "Database.h"
#include "Finder.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <optional>

using LayoutCheck::Clipped;
using LayoutCheck::EnlargeFont;

namespace {

// What the main window does with the finder's conditions.
bool ApplyWhere(TArchiveList &list, const RArchiveWhere &where)
{
    list.Where() = where;
    list.Query();
    return true;
}

// Collects the Id column of every row in the order the query returned them, so the expected lists
// in searches_data must follow that order as well as hold the right Ids.
QList<int> Ids(TArchiveList &list)
{
    QList<int> ids;
    for (int row = 0; row < list.DataSet()->RecordCount(); ++row)
        ids << list.DataSet()->ValueAt(row, list.Rows()->IdFld()->Index()).toInt();
    return ids;
}

// A time of day other than midnight is attached so the finder is always handed a full date-time;
// the packing test shows that only the day part reaches the conditions.
void SetDate(Uis::TDateTimePicker *picker, const QDate &date)
{
    picker->SetAsDate(QDateTime(date, QTime(15, 30)));
}

} // namespace

// All tests share one database that initTestCase creates once, and no test writes archive rows, so
// every search sees the same five archives.
class TFinderTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    void initTestCase()
    {
        // Opened once for the whole class rather than per test, because the searches rows all read
        // the same archives and none of them changes them.
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("finder")));
        // Catalogue 1 exists so that archives 1 and 3 can refer to it; the other archives get a
        // null CataId.
        TestRows::Cata(1).Code("1.").Name("A").SlfId(1).PrtId(0).Insert();
        // Inserts one archive row with every column the finder can search on, converting each
        // UTF-8 literal to a QString.
        const auto archive = [](int id, const QVariant &cataId, const char *code, const char *name,
                                const char *dept, const char *man, const QVariant &date, const char *security,
                                int copys, const char *place, const char *file) {
            TestRows::Archive(id)
                .CataId(cataId)
                .Code(QString::fromUtf8(code))
                .Name(QString::fromUtf8(name))
                .Arcdept(QString::fromUtf8(dept))
                .Arcman(QString::fromUtf8(man))
                .Arcdate(date)
                .Security(QString::fromUtf8(security))
                .Copys(copys)
                .Layplace(QString::fromUtf8(place))
                .Filepath(QString::fromUtf8(file))
                .Insert();
        };
        // Archives 1, 3 and 5 share this day, archive 2 is on the next day and archive 4 has none,
        // which is why the "one day" row expects only 1 and 3 once the destroyed archive 5 is left
        // out.
        const QVariant march1 = QStringLiteral("2013-03-01");
        archive(1, 1, "HT-001", "供货合同", "办公室", "张三", march1, "机密", 1, "一号柜", "/docs/ht1.pdf");
        archive(2, QVariant(), "HT-002", "租赁合同", "财务部", "李四", QStringLiteral("2013-03-02"), "秘密",
                1, "二号柜", "");
        archive(3, 1, "BG-001", "年度报告", "办公室二组", "张三", march1, "机密", 2, "一号柜甲",
                "/docs/bg.doc");
        // Archive 4 has no date, security, storage place or document, so it can only match
        // conditions that are left empty.
        archive(4, QVariant(), "BG-002", "季度报告", "办公室", "王五", QVariant(), "", 1, "", "");
        archive(5, QVariant(), "BG-003", "已销毁的报告", "办公室", "王五", march1, "", 1, "", "");
        // Retention is set afterwards by plain SQL on archives 2, 3 and 5; the "retention period"
        // rows depend on these three.
        Database->ExecSql(QStringLiteral("update archives set Retention='D10' where Id in (2, 3, 5)"));
        // Archive 5 is marked destroyed, which keeps it out of every search unless the destroyed
        // box is ticked: the untouched search gives 1 to 4, the one with the box ticked gives 1 to
        // 5.
        Database->ExecSql(QStringLiteral("update archives set DestroyId=1 where Id=5"));
    }

    // Each row pairs the date-times handed in with the plain days expected back: nulls stay null,
    // a date-time with a time of day becomes its QDate, and a bare QDate with a missing second end
    // stays as it is.
    void packing_data()
    {
        QTest::addColumn<QVariant>("date1");
        QTest::addColumn<QVariant>("date2");
        QTest::addColumn<QVariant>("day1");
        QTest::addColumn<QVariant>("day2");
        QTest::newRow("no dates") << QVariant() << QVariant() << QVariant() << QVariant();
        QTest::newRow("dates with time") << QVariant(QDateTime(QDate(2013, 3, 1), QTime(9, 15)))
                                         << QVariant(QDateTime(QDate(2013, 3, 2), QTime(23, 59)))
                                         << QVariant(QDate(2013, 3, 1)) << QVariant(QDate(2013, 3, 2));
        QTest::newRow("days only") << QVariant(QDate(2012, 12, 31)) << QVariant()
                                   << QVariant(QDate(2012, 12, 31)) << QVariant();
    }
    void packing()
    {
        QFETCH(QVariant, date1);
        QFETCH(QVariant, date2);
        QFETCH(QVariant, day1);
        QFETCH(QVariant, day2);
        // Every text condition is filled and the name is padded with spaces, so each one can be
        // checked for being passed on exactly as typed.
        TFinderInput input;
        input.Code = QStringLiteral("HT");
        input.Name = QStringLiteral(" 合同 ");
        input.Arcdept = QStringLiteral("办公室");
        input.Arcman = QStringLiteral("张三");
        input.Arcdate1 = date1;
        input.Arcdate2 = date2;
        input.Layplace = QStringLiteral("柜");
        input.Security = QStringLiteral("机密");
        input.Filepath = QStringLiteral(".pdf");
        // PackFinderWhere turns the input into the list's condition set; the finder has no Id,
        // catalogue code or keyword box, so those three must come out null or empty whatever the
        // input holds.
        const RArchiveWhere where = PackFinderWhere(input);
        QVERIFY(where.Id.isNull());
        QCOMPARE(where.CataCode, QString());
        QCOMPARE(where.Keyword, QString());
        QCOMPARE(where.Code, input.Code);
        QCOMPARE(where.Name, input.Name); // nothing is trimmed
        QCOMPARE(where.Arcdept, input.Arcdept);
        QCOMPARE(where.Arcman, input.Arcman);
        QCOMPARE(where.Layplace, input.Layplace);
        QCOMPARE(where.Security, input.Security);
        QCOMPARE(where.Filepath, input.Filepath);
        // Compared with the day columns, not with date1 and date2: any time of day must be dropped
        // while a null date stays null.
        QCOMPARE(where.Arcdate1, day1);
        QCOMPARE(where.Arcdate2, day2);
    }

    // A first finder is filled, then a second one is created; each of its boxes must be empty, and
    // its combo boxes must hold no items at all, so no typed value or list entry carries over
    // between finders.
    void freshFinderIsEmpty()
    {
        // Created with no parent and an empty callback, since this test never presses "确定".
        const auto first = TFinderFrm::CreateFinder(nullptr, {});
        QCOMPARE(first->windowTitle(), QStringLiteral("查找"));
        Control<Uis::TEdit>(first, "edtCode1")->setText(QStringLiteral("HT"));
        Control<Uis::TComboBox>(first, "edtArcman1")->SetText(QStringLiteral("张三"));
        SetDate(Control<Uis::TDateTimePicker>(first, "edtArcdate1"), QDate(2013, 3, 1));

        const auto second = TFinderFrm::CreateFinder(nullptr, {});
        for (QLineEdit *edit : {static_cast<QLineEdit *>(Control<Uis::TEdit>(second, "edtCode1")),
                                static_cast<QLineEdit *>(Control<Uis::TEdit>(second, "edtName1")),
                                static_cast<QLineEdit *>(Control<Uis::TEdit>(second, "edtFilepath1"))})
            QCOMPARE(edit->text(), QString());
        for (Uis::TComboBox *combo :
             {Control<Uis::TComboBox>(second, "edtArcdept1"), Control<Uis::TComboBox>(second, "edtArcman1"),
              Control<Uis::TComboBox>(second, "edtLayplace1"),
              Control<Uis::TComboBox>(second, "edtSecurity1")}) {
            QCOMPARE(combo->Text(), QString());
            QCOMPARE(combo->count(), 0);
        }
        // Both date pickers start unticked; the first still shows today's date, yet Where() below
        // must report no date because an unticked picker sets no condition.
        QVERIFY(!Control<Uis::TDateTimePicker>(second, "edtArcdate1")->CheckBox()->isChecked());
        QVERIFY(!Control<Uis::TDateTimePicker>(second, "edtArcdate2")->CheckBox()->isChecked());
        QCOMPARE(Control<Uis::TDateTimePicker>(second, "edtArcdate1")->DateTime().date(),
                 QDate::currentDate());
        // Where() is read straight from the form without pressing "确定", so it shows what a search
        // from an untouched finder would hand over.
        const RArchiveWhere where = second->Where();
        QVERIFY(where.Arcdate1.isNull());
        QVERIFY(where.Arcdate2.isNull());
        QCOMPARE(where.Code, QString());
    }

    // The code box has the focus as the finder opens, in the focus colour; Tab takes its
    // colour back to what it was before.
    void firstBoxGivesBackFocusColour()
    {
        // ScriptedPrompter catches the modal dialog; the handler given to OnDialog runs while the
        // dialog is shown, and its return value is taken as the dialog's result.
        ScriptedPrompter prompts;
        const auto frm = TFinderFrm::CreateFinder(nullptr, {});
        // The code box's normal base colour, read before the finder is shown, is what it must
        // return to once it loses the focus.
        const QColor before = Control<Uis::TEdit>(frm, "edtCode1")->palette().color(QPalette::Base);
        bool active = false;
        QColor focused;
        QColor left;
        prompts.OnDialog([&](QDialog &dialog) {
            // Waits until the dialog is the active window, since focus, and with it the focus
            // colour, only takes effect then.
            active = QTest::qWaitForWindowActive(&dialog);
            // The colour is only recorded while the code box really has the focus; otherwise an
            // invalid QColor is stored and the comparison below fails.
            focused = Control<Uis::TEdit>(frm, "edtCode1")->hasFocus()
                          ? Control<Uis::TEdit>(frm, "edtCode1")->palette().color(QPalette::Base)
                          : QColor();
            // Tab should move the focus to the name box, and the code box's colour is only read
            // once that has happened.
            QTest::keyClick(Control<Uis::TEdit>(frm, "edtCode1"), Qt::Key_Tab);
            left = Control<Uis::TEdit>(frm, "edtName1")->hasFocus()
                       ? Control<Uis::TEdit>(frm, "edtCode1")->palette().color(QPalette::Base)
                       : QColor();
            // Rejecting closes the finder; its result does not matter to this test.
            return int(QDialog::Rejected);
        });
        frm->ShowModal();
        QVERIFY(active);
        // ColorOnEnter is the colour the edit shows while it has the focus.
        QCOMPARE(focused, Control<Uis::TEdit>(frm, "edtCode1")->ColorOnEnter());
        QCOMPARE(left, before);
    }

    void searches_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("ids");
        // No condition set: all four archives that are not destroyed.
        QTest::newRow("untouched: every archive") << ""
                                                  << "" << QList<int>{1, 2, 3, 4};
        QTest::newRow("one day") << "day"
                                 << "2013-03-01" << QList<int>{1, 3};
        // Security matches only the whole value, so typing just its first character finds nothing,
        // unlike the storage place, which matches any part of the text.
        QTest::newRow("security typed partially") << "security"
                                                  << "机" << QList<int>{};
        QTest::newRow("security in full") << "security"
                                          << "机密" << QList<int>{1, 3};
        QTest::newRow("storage place contains") << "layplace"
                                                << "一号" << QList<int>{1, 3};
        // Department matches at the start: archives 1 and 4 have exactly this value, archive 3 has
        // it followed by more text, archive 2 has another one, and archive 5 is destroyed, giving
        // 1, 3 and 4.
        QTest::newRow("department begins with") << "arcdept"
                                                << "办公室" << QList<int>{1, 3, 4};
        // The person must match in full, so part of a name finds nothing.
        QTest::newRow("person equals") << "arcman"
                                       << "张" << QList<int>{};
        // Code and name match any part of the text: every code contains "-00", while the name word
        // is found in archives 3, 4 and 5, and 5 is left out as destroyed.
        QTest::newRow("code contains") << "code"
                                       << "-00" << QList<int>{1, 2, 3, 4};
        QTest::newRow("name contains") << "name"
                                       << "报告" << QList<int>{3, 4};
        QTest::newRow("document contains") << "filepath"
                                           << ".pdf" << QList<int>{1};
        // Retention D10 is set on 2, 3 and 5, but only 2 and 3 are found until the destroyed box
        // is ticked as well, as the last row shows.
        QTest::newRow("retention period") << "retention"
                                          << "D10" << QList<int>{2, 3};
        QTest::newRow("with the destroyed ones") << "destroyed"
                                                 << "" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("period, destroyed ones too") << "retention destroyed"
                                                    << "D10" << QList<int>{2, 3, 5};
    }
    void searches()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QList<int>, ids);
        ScriptedPrompter prompts;
        // The list stands in for the main window's own list, so the test sees the rows a search
        // really returns.
        TArchiveList list;
        // Whatever the main window searched before does not restrict the finder.
        list.Where() = {};
        list.Where().CataCode = CataCodeNulled;
        list.Where().Keyword = QStringLiteral("不存在的词");
        list.Query();

        // Keeps the conditions handed to the callback so their catalogue code and keyword can be
        // checked after the dialog closes.
        RArchiveWhere handed;
        const auto finder = TFinderFrm::CreateFinder(nullptr, [&](const RArchiveWhere &where) {
            handed = where;
            return ApplyWhere(list, where);
        });
        // Fills only the control named by the row's field column. Retention and destroyed are
        // tested outside the else-if chain so that the combined "retention destroyed" row sets
        // both.
        prompts.OnDialog([&](QDialog &dialog) {
            TFinderFrm &form = *finder;
            if (field == QLatin1String("day")) {
                const QDate day = QDate::fromString(value, Qt::ISODate);
                // Both ends get the same day, and rows stored under that day are still expected to
                // match even though SetDate adds a time of day.
                SetDate(Control<Uis::TDateTimePicker>(form, "edtArcdate1"), day);
                SetDate(Control<Uis::TDateTimePicker>(form, "edtArcdate2"), day);
            } else if (field == QLatin1String("security")) {
                Control<Uis::TComboBox>(form, "edtSecurity1")->SetText(value);
            } else if (field == QLatin1String("layplace")) {
                Control<Uis::TComboBox>(form, "edtLayplace1")->SetText(value);
            } else if (field == QLatin1String("arcdept")) {
                Control<Uis::TComboBox>(form, "edtArcdept1")->SetText(value);
            } else if (field == QLatin1String("arcman")) {
                Control<Uis::TComboBox>(form, "edtArcman1")->SetText(value);
            } else if (field == QLatin1String("code")) {
                Control<Uis::TEdit>(form, "edtCode1")->setText(value);
            } else if (field == QLatin1String("name")) {
                Control<Uis::TEdit>(form, "edtName1")->setText(value);
            } else if (field == QLatin1String("filepath")) {
                Control<Uis::TEdit>(form, "edtFilepath1")->setText(value);
            }
            // The retention item is chosen by its item data rather than its text; findData gives
            // -1 for an unknown value, which leaves nothing selected.
            if (field.startsWith(QLatin1String("retention")))
                Control<QComboBox>(form, "edtRetention1")
                    ->setCurrentIndex(Control<QComboBox>(form, "edtRetention1")->findData(value));
            if (field.endsWith(QLatin1String("destroyed")))
                Control<QCheckBox>(form, "chkDestroyed1")->setChecked(true);
            // Pressing "确定" packs the conditions and runs the callback; the finder closes only
            // when the callback returns true.
            QTest::mouseClick(Control<QPushButton>(form, "btnOk1"), Qt::LeftButton);
            // Answers -1 while the finder is still visible, as a modal loop that has not ended
            // would, and otherwise the result the finder closed with.
            return dialog.isVisible() ? -1 : dialog.result();
        });
        QCOMPARE(finder->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(Ids(list), ids);
        QCOMPARE(handed.CataCode, QString());
        QCOMPARE(handed.Keyword, QString());
        // No message box may be shown along the way, not even for a search that finds nothing.
        QVERIFY(prompts.Texts().isEmpty());
    }

    void refusedSearchKeepsFinderOpen()
    {
        ScriptedPrompter prompts;
        int calls = 0;
        // The callback refuses the first search and accepts every later one.
        const auto finder = TFinderFrm::CreateFinder(nullptr, [&](const RArchiveWhere &) {
            ++calls;
            return calls > 1;
        });
        prompts.OnDialog([&](QDialog &dialog) {
            Control<Uis::TEdit>(finder, "edtName1")->setText(QStringLiteral("合同"));
            QTest::mouseClick(Control<QPushButton>(finder, "btnOk1"), Qt::LeftButton);
            // After the refused first click the finder must still be visible and keep the typed
            // name; otherwise -1 is returned, ShowModal does not report Accepted and the test
            // fails.
            if (!dialog.isVisible() ||
                Control<Uis::TEdit>(finder, "edtName1")->text() != QStringLiteral("合同"))
                return -1;
            QTest::mouseClick(Control<QPushButton>(finder, "btnOk1"), Qt::LeftButton);
            return dialog.result();
        });
        QCOMPARE(finder->ShowModal(), int(QDialog::Accepted));
        // Exactly two calls: the refused search and the accepted one.
        QCOMPARE(calls, 2);

        // Cancel hands nothing over.
        prompts.OnDialog([&](QDialog &dialog) {
            // Button2 closes the finder without running the callback, so the call count stays at
            // two.
            QTest::mouseClick(Control<QPushButton>(finder, "Button2"), Qt::LeftButton);
            return dialog.result();
        });
        QCOMPARE(finder->ShowModal(), int(QDialog::Rejected));
        QCOMPARE(calls, 2);
    }

    // Every caption and condition is whole, at the designed size and with a font half as
    // large again; the finder grows to fit rather than cutting them.
    void nothingClipped()
    {
        const auto finder = TFinderFrm::CreateFinder(nullptr, {});
        TFinderFrm &form = *finder;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The finder first opens at its designed size of 520 by 230.
        QCOMPARE(form.size(), QSize(520, 230));
        // Clipped lists every widget whose text does not fit; joining the list gives the failure
        // message.
        QVERIFY2(Clipped(&form).isEmpty(), qPrintable(Clipped(&form).join('\n')));

        // The button height before the font change is kept so QTRY_VERIFY can wait until the
        // layout has reacted to the larger font before checking it again.
        const int buttonHeight = Control<QPushButton>(form, "btnOk1")->height();
        EnlargeFont(form);
        QTRY_VERIFY(Control<QPushButton>(form, "btnOk1")->height() > buttonHeight);
        QVERIFY2(Clipped(&form).isEmpty(), qPrintable(Clipped(&form).join('\n')));
    }
};

PZ_TEST(TFinderTest)
#include "tst_finder.moc"
