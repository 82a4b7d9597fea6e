// The archive screens' controls: the edit box that holds a picked record, and the combo
// boxes filled with the values stored so far (on a real SQLite database).

#include "ArchiveControls.h"
#include "ModulesFixture.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <optional>

class TUisTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // Opens one fresh SQLite database named "uis" for the whole class. No slot clears it, so the
    // archives and lendings that fills inserts remain for any slot that runs after it.
    void initTestCase()
    {
        ScriptedPrompter prompts;
        QVERIFY(
            Database->Open(TestDb::FreshConnectionString(QStringLiteral("sqlite"), QStringLiteral("uis"))));
    }

    // Typing or pasting past the column's size is refused; a longer value an older register
    // holds is shown whole, and can be shortened.
    void textsHeldToTheirColumns()
    {
        // The Name column of archives takes 255 characters. After 254 'a' only the 'b' of "bcd"
        // still fits, so the box ends at 254 + 1 characters.
        Uis::TEdit edit;
        Uis::HoldToColumn(&edit, QStringLiteral("archives"), QStringLiteral("Name"));
        QTest::keyClicks(&edit, QString(254, u'a'));
        QTest::keyClicks(&edit, QStringLiteral("bcd"));
        QCOMPARE(edit.text(), QString(254, u'a') + u'b');
        // setText is not typing, so a 300-character value that is already stored is shown whole
        // instead of being cut to the column.
        edit.setText(QString(300, u'x'));
        QCOMPARE(edit.text().size(), 300);
        // Backspace at the end shortens an over-long value (300 to 299), but typing 'y' is still
        // refused because 299 remains above 255.
        edit.setCursorPosition(300);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text().size(), 299);
        QTest::keyClicks(&edit, QStringLiteral("y"));
        QCOMPARE(edit.text().size(), 299);

        // The limit also reaches the line edit inside an editable combo: of 256 'z' typed for
        // lends.Borrower, 255 are kept.
        Uis::TComboBox combo;
        combo.SetEditable(true);
        Uis::HoldToColumn(&combo, QStringLiteral("lends"), QStringLiteral("Borrower"));
        QTest::keyClicks(combo.lineEdit(), QString(256, u'z'));
        QCOMPARE(combo.currentText().size(), 255);
    }

    void heldCategory()
    {
        Uis::TEdit edit;
        QVERIFY(edit.HeldId().isNull());
        // SetCata takes an id and the text to show. HeldId reports the id, not the text, and
        // HoldsCata tells a category apart from an archive.
        edit.SetCata(7, QStringLiteral("合同类"));
        QCOMPARE(edit.text(), QStringLiteral("合同类"));
        QCOMPARE(edit.HeldId(), QVariant(7));
        QVERIFY(edit.HoldsCata());
        // A category box has no archive to give.
        QCOMPARE(edit.HeldArchive().Id, 0);
        // A null id empties the box and ignores the text it is given, so the box never shows a
        // name without an id behind it.
        edit.SetCata(QVariant(), QStringLiteral("ignored"));
        QVERIFY(edit.HeldId().isNull());
        QCOMPARE(edit.text(), QString());

        RCata picked;
        picked.Id = 12;
        picked.Code = QStringLiteral("1.2.");
        picked.Name = QStringLiteral("人事档案");
        // SetCataRecord takes the Id and Name of the record, and its result is checked as a
        // success flag.
        QVERIFY(edit.SetCataRecord(picked));
        QCOMPARE(edit.text(), QStringLiteral("人事档案"));
        QCOMPARE(edit.HeldId(), QVariant(12));
        // Clear drops both the held id and the text.
        edit.Clear();
        QVERIFY(edit.HeldId().isNull());
        QVERIFY(edit.text().isEmpty());
    }

    void heldArchive()
    {
        Uis::TEdit edit;
        // SetArchive keeps id, code and name. Only the name is shown, and HeldArchive rebuilds the
        // record from the held values.
        edit.SetArchive(5, QStringLiteral("PZ-5"), QStringLiteral("年度报告"));
        QCOMPARE(edit.text(), QStringLiteral("年度报告"));
        QCOMPARE(edit.HeldId(), QVariant(5));
        const RArchive held = edit.HeldArchive();
        QCOMPARE(held.Id, 5);
        QCOMPARE(held.Code, QStringLiteral("PZ-5"));
        // The record decides the value: typing over the name does not change it.
        edit.setText(QStringLiteral("别的"));
        QCOMPARE(edit.HeldArchive().Name, QStringLiteral("年度报告"));
        RArchive other;
        other.Id = 9;
        other.Name = QStringLiteral("会议纪要");
        // SetArchiveRecord replaces the whole held record, so the empty Code of the new record
        // overwrites "PZ-5".
        QVERIFY(edit.SetArchiveRecord(other));
        QCOMPARE(edit.HeldId(), QVariant(9));
        QCOMPARE(edit.HeldArchive().Code, QString());
    }

    // The box opens the category picker over its window; a cancelled picker changes nothing.
    void pickCata()
    {
        ScriptedPrompter prompts;
        QWidget window;
        auto *edit = new Uis::TEdit(&window);
        QWidget *shownOver = nullptr;
        // The handler records which widget the picker was shown over and returns 0, which the box
        // treats as a cancelled pick.
        prompts.OnDialog([&](QDialog &dialog) {
            shownOver = dialog.parentWidget();
            return 0;
        });
        edit->PickCata();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TCataRelEditFrm")});
        // The edit's parent window, not the edit itself, is the picker's parent.
        QCOMPARE(shownOver, &window);
        QVERIFY(edit->HeldId().isNull());
        QVERIFY(edit->text().isEmpty());
    }

    void fills()
    {
        // Three archives share two security values and two places, and three lendings share two
        // borrowers, so each fill must drop the duplicates to give two items.
        const auto archive = [](int id, const QString &security, const QString &place) {
            TestRows::Archive(id).Code("c").Name("n").Security(security).Copys(1).Layplace(place).Insert();
        };
        archive(1, QStringLiteral("秘密"), QStringLiteral("一号柜"));
        archive(2, QStringLiteral("绝密"), QStringLiteral("一号柜"));
        archive(3, QStringLiteral("秘密"), QStringLiteral("二号柜"));
        TestRows::Lend(1).ArcId(1).Borrower("张三").Insert();
        TestRows::Lend(2).ArcId(2).Borrower("张三").Insert();
        TestRows::Lend(3).ArcId(3).Borrower("李四").Insert();

        Uis::TComboBox combo;
        // A stray item is added first, so a fill that appended instead of replacing would leave it
        // in the list.
        combo.addItem(QStringLiteral("旧的"));
        // The items are sorted before comparing, so the test does not depend on the order the
        // query returns.
        const auto items = [&] {
            QStringList list;
            for (int i = 0; i < combo.count(); ++i)
                list << combo.itemText(i);
            list.sort();
            return list;
        };
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        // Each fill replaces what was there; distinct values only.
        combo.FillSecuritys();
        QCOMPARE(items(), sorted({"秘密", "绝密"}));
        combo.FillLayplaces();
        QCOMPARE(items(), sorted({"一号柜", "二号柜"}));
        combo.FillBorrowers();
        QCOMPARE(items(), sorted({"张三", "李四"}));
    }
};

PZ_TEST(TUisTest)
#include "tst_archivecontrols.moc"
