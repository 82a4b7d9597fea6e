// Archive numbers by rule on the screens: the category editor keeps a rule and shows an
// example of it, the archive form proposes the rule's next code for a new archive, a code
// another clerk took meanwhile is replaced at save time, and a code already in use is asked
// about before it is saved.

#include "ArchiveEdit.h"
#include "ArchiveGateway.h"
#include "CategoryWindow.h"
#include "Controls.h"
#include "Database.h"
#include "ModulesFixture.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QString Rule = QStringLiteral("{全宗号}-HT-{年度}-{件号:3}");

// Clicks a button of a shown window and answers how the window ended (99 while still open).
int Click(QDialog &dialog, QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    return dialog.isVisible() ? 99 : dialog.result();
}

QString Year(int offset = 0)
{
    return QString::number(QDate::currentDate().year() + offset);
}

QStringList StoredCodes()
{
    QStringList codes;
    SharedRecordSet->Open(QStringLiteral("select Code from archives order by Id"));
    TDataSet &rows = *SharedRecordSet->DataSet();
    for (rows.First(); !rows.Eof(); rows.Next())
        codes << rows.Field(0)->AsString();
    return codes;
}

} // namespace

class TNumberingFormTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    void initTestCase()
    {
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("numberingform")));
    }
    void init()
    {
        Database->ExecSql(QStringLiteral("delete from archives"));
        Database->ExecSql(QStringLiteral("delete from catas"));
        Database->ExecSql(QStringLiteral("update Company set FondsNo='0012'"));
        TestRows::Cata(11).Code("1.").Name("合同类").SlfId(1).PrtId(0).Insert();
        Database->ExecSql(QStringLiteral("update catas set CodeRule=:Rule where Id=11"),
                          {DBParam(QStringLiteral("Rule"), Rule)});
        TestRows::Cata(12).Code("2.").Name("无规则").SlfId(2).PrtId(0).Insert();
        TestRows::Archive(1)
            .CataId(11)
            .Code(QStringLiteral("0012-HT-%1-004").arg(Year()))
            .Name("甲")
            .Copys(1)
            .Insert();
    }

    // The category editor shows an example code of the rule typed, or what is wrong with it;
    // a rule that cannot be read keeps the window open with everything typed, a good one is
    // stored with the category.
    void categoryEditorKeepsTheRule()
    {
        ScriptedPrompter prompts;
        RCata cata;
        cata.Id = 12;
        cata.Name = QStringLiteral("无规则");
        cata.Code = QStringLiteral("2.");
        cata.SlfId = 2;
        const RCata read = cata;
        const auto frm = TCataRelEditFrm::CreateEdit(nullptr, cata, [&](RCata &edited) {
            return bool(CategoryGateway(*Database).UpdateCata(edited, &read));
        });
        QString emptyPreview;
        QString goodPreview;
        QString badPreview;
        int firstOk = 0;
        QString keptRule;
        prompts.OnDialog([&](QDialog &dialog) {
            auto *rule = Control<QLineEdit>(dialog, "edtCodeRule1");
            auto *preview = Control<QLabel>(dialog, "lblCodePreview1");
            auto *ok = Control<QPushButton>(dialog, "btnEditOk1");
            if (!rule || !preview || !ok)
                return int(QDialog::Rejected);
            emptyPreview = preview->text();
            rule->setText(QStringLiteral("{全宗号}-WS-{件号:4}"));
            goodPreview = preview->text();
            rule->setText(QStringLiteral("{全宗号}-WS"));
            badPreview = preview->text();
            firstOk = Click(dialog, ok);
            keptRule = rule->text();
            rule->setText(QStringLiteral("{全宗号}-WS-{件号:4}"));
            return Click(dialog, ok);
        });
        QCOMPARE(frm->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(emptyPreview, QStringLiteral("没有编号规则: 档案编号由录入人填写."));
        QCOMPARE(goodPreview, QStringLiteral("示例: 0012-WS-0007"));
        QVERIFY2(badPreview.contains(QStringLiteral("编号规则中没有 {件号}")), qPrintable(badPreview));
        QCOMPARE(firstOk, 99);
        QCOMPARE(keptRule, QStringLiteral("{全宗号}-WS"));
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(prompts.Texts().first().contains(QStringLiteral("编号规则中没有 {件号}")));
        QCOMPARE(CategoryGateway(*Database).NumberingRule(12), QStringLiteral("{全宗号}-WS-{件号:4}"));

        // Opened again, the window shows the stored rule.
        const auto again = TCataRelEditFrm::CreateEdit(nullptr, cata, {});
        QCOMPARE(Control<QLineEdit>(*again, "edtCodeRule1")->text(), QStringLiteral("{全宗号}-WS-{件号:4}"));
    }

    // A new archive in a category with a rule gets the rule's next code; the code follows the
    // filing date while the clerk keeps it, the button proposes it again, and a category
    // without a rule proposes nothing and hides the button.
    void newArchiveGetsTheProposal()
    {
        ScriptedPrompter prompts;
        TArchiveEditFrm form;
        RArchive archive;
        archive.CataId = 11;
        archive.CataName = QStringLiteral("合同类");
        archive.Arcdate = QDate::currentDate();
        form.LoadRecord(archive);
        auto *code = Control<QLineEdit>(form, "edtCode1");
        auto *propose = Control<QPushButton>(form, "btnProposeCode1");
        QVERIFY(code && propose);
        QCOMPARE(code->text(), QStringLiteral("0012-HT-%1-005").arg(Year()));
        QVERIFY(!propose->isHidden());

        Control<Uis::TDateTimePicker>(form, "edtArcdate1")->SetAsDate(QDate(2020, 6, 1));
        QCOMPARE(code->text(), QStringLiteral("0012-HT-2020-001"));
        code->setText(QStringLiteral("自编-1"));
        Control<Uis::TDateTimePicker>(form, "edtArcdate1")->SetAsDate(QDate::currentDate());
        QCOMPARE(code->text(), QStringLiteral("自编-1"));
        QTest::mouseClick(propose, Qt::LeftButton);
        QCOMPARE(code->text(), QStringLiteral("0012-HT-%1-005").arg(Year()));

        RArchive other;
        other.CataId = 12;
        other.CataName = QStringLiteral("无规则");
        form.LoadRecord(other);
        QCOMPARE(code->text(), QString());
        QVERIFY(propose->isHidden());
        QVERIFY(prompts.Texts().isEmpty());
    }

    // The clerk keeps the proposal; another clerk stores that code before OK. The save takes
    // the next free number and tells the clerk the code the archive was saved with.
    void proposalTakenMeanwhile()
    {
        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &dialog) {
            auto *code = Control<QLineEdit>(dialog, "edtCode1");
            auto *name = Control<QLineEdit>(dialog, "edtName1");
            if (!code || !name)
                return int(QDialog::Rejected);
            name->setText(QStringLiteral("乙"));
            TestRows::Archive(2).CataId(11).Code(code->text()).Name("他人").Copys(1).Insert();
            return Click(dialog, Control<QPushButton>(dialog, "Button1"));
        });
        RArchive archive;
        archive.CataId = 11;
        archive.CataName = QStringLiteral("合同类");
        archive.Arcdate = QDate::currentDate();
        archive.Copys = 1;
        QVERIFY(TArchiveEditFrm::EditArchive(archive, {}, [&](RArchive &edited) {
            return bool(ArchiveGateway(*Database).SaveArchive(edited));
        }));
        const QString taken = QStringLiteral("0012-HT-%1-005").arg(Year());
        const QString saved = QStringLiteral("0012-HT-%1-006").arg(Year());
        QCOMPARE(StoredCodes(), QStringList({QStringLiteral("0012-HT-%1-004").arg(Year()), taken, saved}));
        QCOMPARE(prompts.Texts(),
                 QStringList({QStringLiteral("\r\n档案编号“%1”已被其他操作员使用, 这份档案保存为“%2”.\t")
                                  .arg(taken, saved)}));
    }

    // A code another archive carries is asked about: "取消" keeps the form open with what was
    // typed, "保存" saves it anyway. A changed archive keeping its own code is not asked about.
    void usedCodeIsAskedAbout()
    {
        ScriptedPrompter prompts;
        const QString used = QStringLiteral("0012-HT-%1-004").arg(Year());
        int first = 0;
        QString kept;
        prompts.OnDialog([&](QDialog &dialog) {
            auto *code = Control<QLineEdit>(dialog, "edtCode1");
            auto *ok = Control<QPushButton>(dialog, "Button1");
            if (!code || !ok)
                return int(QDialog::Rejected);
            code->setText(used);
            prompts.Answer(1);
            first = Click(dialog, ok);
            kept = code->text();
            prompts.Answer(0);
            return Click(dialog, ok);
        });
        RArchive archive;
        archive.CataId = 12;
        archive.Copys = 1;
        QVERIFY(TArchiveEditFrm::EditArchive(archive, {}, [&](RArchive &edited) {
            return bool(ArchiveGateway(*Database).SaveArchive(edited));
        }));
        QCOMPARE(first, 99);
        QCOMPARE(kept, used);
        const QString question =
            QStringLiteral("\r\n档案编号“%1”已被档案“甲”使用.\r\n仍要保存吗?\t").arg(used);
        QCOMPARE(prompts.Texts(), QStringList({question, question}));
        QCOMPARE(StoredCodes(), QStringList({used, used}));

        prompts.Clear();
        RArchive stored;
        ArchiveGateway(*Database).LoadArchive(1, stored);
        prompts.OnDialog(
            [&](QDialog &dialog) { return Click(dialog, Control<QPushButton>(dialog, "Button1")); });
        QVERIFY(TArchiveEditFrm::EditArchive(stored, {}, [&](RArchive &edited) {
            return bool(ArchiveGateway(*Database).SaveArchive(edited));
        }));
        // Archive 2 carries the same code, so the question comes; archive 1's own code alone
        // would not be asked about.
        QCOMPARE(prompts.Texts().size(), 1);
        Database->ExecSql(QStringLiteral("delete from archives where Id=2"));
        prompts.Clear();
        ArchiveGateway(*Database).LoadArchive(1, stored);
        prompts.OnDialog(
            [&](QDialog &dialog) { return Click(dialog, Control<QPushButton>(dialog, "Button1")); });
        QVERIFY(TArchiveEditFrm::EditArchive(stored, {}, [&](RArchive &edited) {
            return bool(ArchiveGateway(*Database).SaveArchive(edited));
        }));
        QVERIFY(prompts.Texts().isEmpty());
    }
};

PZ_TEST(TNumberingFormTest)
#include "tst_numberingform.moc"
