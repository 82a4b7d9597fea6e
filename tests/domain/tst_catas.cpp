// The category tree on real engines: tree order, provisional and canonical codes, and the
// all-or-nothing delete and renumbering passes.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "StatementText.h"
#include "TestMain.h"
#include "TestRows.h"

using namespace DomainTest;

namespace {

// "Name:SlfId:PrtId:Code" of every stored category in Id order; a null code reads "<null>".
QStringList StoredTree()
{
    QStringList rows;
    // Rows come back in Id order, not tree order, so a renumbering pass can be checked against the
    // unchanged insertion order while SlfId, PrtId and Code change.
    SharedRecordSet->Open(QStringLiteral("select Name, SlfId, PrtId, Code from catas order by Id"));
    TDataSet &set = *SharedRecordSet->DataSet();
    for (set.First(); !set.Eof(); set.Next()) {
        // A category left out of a renumbering pass has its code cleared, and this placeholder
        // lets the expected lists show that case, for example "D:2:0:<null>".
        const QString code = set.Field(3)->IsNull() ? QStringLiteral("<null>") : set.Field(3)->AsString();
        rows << QStringLiteral("%1:%2:%3:%4")
                    .arg(set.Field(0)->AsString(), set.Field(1)->AsString(), set.Field(2)->AsString(), code);
    }
    return rows;
}

// Id, SlfId and Code are left unset for AddCata to fill in. The note is derived from the name so a
// test can check that it was stored, as "new7" becomes "new7 note" in addCata.
RCata NewCata(const QString &name, int prtId)
{
    RCata cata;
    cata.Name = name;
    cata.Note = name + QStringLiteral(" note");
    cata.PrtId = prtId;
    return cata;
}

} // namespace

class TCatasTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    void addCata_data() { TestDb::AddEngineRows(); }
    // Each engine row opens a fresh database, and a false return from OpenFresh ends that row
    // before any check runs.
    void addCata()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;

        // The first category under the root (PrtId 0) takes Id 1, SlfId 1 and the provisional code
        // ".1.", which is its SlfId wrapped in dots.
        RCata first = NewCata(QStringLiteral("first"), 0);
        QVERIFY(CategoryGateway(*Database).AddCata(first));
        QCOMPARE(first.Id, 1);
        QCOMPARE(first.SlfId, 1);
        QCOMPARE(first.Code, QStringLiteral(".1."));

        // A renumbered tree up to SlfId 6, then new categories get provisional codes.
        first.Code = QStringLiteral("1.");
        QVERIFY(CategoryGateway(*Database).UpdateCata(first));
        TestRows::Cata(2).Code("1.2.").Name("two").Note("").SlfId(2).PrtId(1).Insert();
        for (int n = 3; n <= 6; ++n)
            TestRows::Cata(n)
                .Code(QStringLiteral("%1.").arg(n))
                .Name(QStringLiteral("n%1").arg(n))
                .Note("")
                .SlfId(n)
                .PrtId(0)
                .Insert();

        struct Case
        {
            int prtId;
            int id;
            const char *code;
        };
        // A new child appends its own dotted number to its parent's code. Under SlfId 2 (code
        // "1.2.") Id 7 gives "1.2." + ".7." = "1.2..7.". Under the root, Id 8 gives ".8.". A
        // parent 99 that does not exist also gives root form ".9.", though PrtId stays 99. Ids
        // continue after the highest stored Id, 6.
        const Case cases[] = {{2, 7, "1.2..7."}, {0, 8, ".8."}, {99, 9, ".9."}};
        for (const Case &c : cases) {
            RCata cata = NewCata(QStringLiteral("new%1").arg(c.id), c.prtId);
            QVERIFY(CategoryGateway(*Database).AddCata(cata));
            QCOMPARE(cata.Id, c.id);
            QCOMPARE(cata.SlfId, c.id);
            QCOMPARE(cata.Code, QString::fromLatin1(c.code));
        }
        // The first six rows are the tree inserted above; only the three added ones are compared.
        QCOMPARE(StoredTree().mid(6),
                 (QStringList{QStringLiteral("new7:7:2:1.2..7."), QStringLiteral("new8:8:0:.8."),
                              QStringLiteral("new9:9:99:.9.")}));
        QCOMPARE(Column(QStringLiteral("select Note from catas where Id=7")),
                 QStringList{QStringLiteral("new7 note")});
    }

    void loadAllAndUpdate_data() { TestDb::AddEngineRows(); }
    void loadAllAndUpdate()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        // Stored out of tree order on purpose.
        TestRows::Cata(1).Code("1.2.3.").Name("C").Note("").SlfId(3).PrtId(2).Insert();
        TestRows::Cata(2).Code("1.").Name("A").Note("").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(3).Code("1.2.").Name("B").Note("").SlfId(2).PrtId(1).Insert();

        TCataSet set;
        // The code field carries a Chinese display label and the Id field is hidden, so these
        // checks run before any data is loaded.
        QCOMPARE(set.CodeFld()->DisplayLabel(), QStringLiteral("编码"));
        QVERIFY(!set.IdFld()->Visible());
        // LoadAll orders rows by code, so A, B and C (codes "1.", "1.2.", "1.2.3.") come out in
        // that order even though their Ids are 2, 3 and 1.
        set.LoadAll();
        QStringList seen;
        for (set.DataSet()->First(); !set.DataSet()->Eof(); set.DataSet()->Next()) {
            const RCata cata = set.ReadCata();
            // A freshly loaded row's Path equals its Name; the deep-path step below writes a
            // longer path only into the data set.
            QCOMPARE(cata.Path, cata.Name);
            seen << QStringLiteral("%1/%2/%3/%4/%5")
                        .arg(cata.Name)
                        .arg(cata.Id)
                        .arg(cata.SlfId)
                        .arg(cata.PrtId)
                        .arg(cata.Code);
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("A/2/1/0/1."), QStringLiteral("B/3/2/1/1.2."),
                                    QStringLiteral("C/1/3/2/1.2.3.")}));

        // The tree writes each full name into the row; a deep tree's name stays whole.
        const QString deepPath = QStringLiteral("档案/文书/合同/").repeated(30);
        set.DataSet()->Last();
        set.DataSet()->Edit();
        set.PathFld()->SetAsString(deepPath);
        set.DataSet()->Post();
        QCOMPARE(set.ReadCata().Path, deepPath);

        set.DataSet()->First();
        RCata a = set.ReadCata();
        a.Name = QStringLiteral("A'renamed");
        a.Note = QStringLiteral("备注");
        QVERIFY(CategoryGateway(*Database).UpdateCata(a));
        // Reloading rereads from the database, and A stays first because UpdateCata changed only
        // its name and note, not its code.
        set.LoadAll();
        QCOMPARE(set.ReadCata().Name, QStringLiteral("A'renamed"));
        QCOMPARE(set.NoteFld()->AsString(), QStringLiteral("备注"));

        // Deleted meanwhile: nothing changes and the caller hears so.
        a.Id = 42;
        // UpdateCata reports false when no row has the given Id.
        QVERIFY(!CategoryGateway(*Database).UpdateCata(a));
    }

    void deleteCatas_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("vanished"); // deleted behind the caller's back first; 0 for none
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("remaining");
        for (const char *engine : AllEngines) {
            auto row = [engine](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", engine, name) << engine;
            };
            // Deleting A, B and C, the whole first subtree, leaves only the separate root D.
            row("subtree") << QList<int>{1, 2, 3} << 0 << true << QStringList{QStringLiteral("D")};
            // B (Id 2) is deleted directly before the call, so one requested Id is missing. The
            // call fails and A and C survive, so nothing in the list was deleted.
            row("one vanished") << QList<int>{1, 2, 3} << 2 << false
                                << QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")};
            // An unknown Id at the end of the list undoes the deletes of 1, 2 and 3 that ran
            // before it.
            row("unknown last") << QList<int>{1, 2, 3, 99} << 0 << false
                                << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                               QStringLiteral("D")};
            // An empty list succeeds and deletes nothing.
            row("empty list") << QList<int>{} << 0 << true
                              << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                             QStringLiteral("D")};
        }
    }
    void deleteCatas()
    {
        QFETCH(QString, engine);
        QFETCH(QList<int>, ids);
        QFETCH(int, vanished);
        QFETCH(bool, result);
        QFETCH(QStringList, remaining);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        TestRows::Cata(1).Code("1.").Name("A").Note("").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(2).Code("1.2.").Name("B").Note("").SlfId(2).PrtId(1).Insert();
        TestRows::Cata(3).Code("1.2.3.").Name("C").Note("").SlfId(3).PrtId(2).Insert();
        TestRows::Cata(4).Code("4.").Name("D").Note("").SlfId(4).PrtId(0).Insert();
        // The direct delete bypasses the gateway, acting like a change made by someone else before
        // DeleteCatas runs.
        if (vanished)
            Database->ExecSql(QStringLiteral("delete from catas where Id=:Id"),
                              {DBParam(QStringLiteral("Id"), vanished)});

        // Only Ids are filled in, which is all DeleteCatas needs to find each row.
        RCatas list;
        for (int id : ids) {
            RCata cata;
            cata.Id = id;
            list << cata;
        }
        QCOMPARE(CategoryGateway(*Database).DeleteCatas(list), result);
        // Whether it succeeds or fails, DeleteCatas must not leave a transaction open on the
        // shared connection.
        QVERIFY(!Database->InTransaction());
        QCOMPARE(Column(QStringLiteral("select Name from catas order by Id")), remaining);
    }

    void renumberCatas_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("tree");
        // Stored by AddCata in the order A, D, B (under A), C (under B): provisional codes.
        const QStringList before{QStringLiteral("A:1:0:.1."), QStringLiteral("D:2:0:.2."),
                                 QStringLiteral("B:3:1:.1..3."), QStringLiteral("C:4:3:.1..3..4.")};
        for (const char *engine : AllEngines) {
            auto row = [engine](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", engine, name) << engine << name;
            };
            // Ids keep their order A, D, B, C. D is numbered last in tree order, so it takes SlfId
            // 4 and code "4.", while B and C move to SlfIds 2 and 3 under their renumbered
            // parents.
            row("whole tree") << true
                              << QStringList{QStringLiteral("A:1:0:1."), QStringLiteral("D:4:0:4."),
                                             QStringLiteral("B:2:1:1.2."), QStringLiteral("C:3:2:1.2.3.")};
            // C is deleted before the pass, so RenumberCatas fails and A, D and B keep their
            // provisional values.
            row("one vanished") << false << QStringList{before[0], before[1], before[2]};
            // D is not in the list. The pass still succeeds, renumbers the other three, clears D's
            // code and leaves D's SlfId at 2.
            row("one left out") << true
                                << QStringList{QStringLiteral("A:1:0:1."), QStringLiteral("D:2:0:<null>"),
                                               QStringLiteral("B:2:1:1.2."), QStringLiteral("C:3:2:1.2.3.")};
        }
    }
    void renumberCatas()
    {
        QFETCH(QString, engine);
        QFETCH(QString, variant);
        QFETCH(bool, result);
        QFETCH(QStringList, tree);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        RCata a = NewCata(QStringLiteral("A"), 0);
        RCata d = NewCata(QStringLiteral("D"), 0);
        QVERIFY(CategoryGateway(*Database).AddCata(a));
        QVERIFY(CategoryGateway(*Database).AddCata(d));
        // B's parent is A's SlfId as AddCata set it (1), and C's parent below is B's (3).
        RCata b = NewCata(QStringLiteral("B"), a.SlfId);
        QVERIFY(CategoryGateway(*Database).AddCata(b));
        RCata c = NewCata(QStringLiteral("C"), b.SlfId);
        QVERIFY(CategoryGateway(*Database).AddCata(c));

        // The canonical numbers of A(B(C)), D as the tree view computes them.
        auto canonical = [](RCata cata, int slfId, int prtId, const char *code) {
            cata.SlfId = slfId;
            cata.PrtId = prtId;
            cata.Code = QString::fromLatin1(code);
            return cata;
        };
        RCatas list{canonical(a, 1, 0, "1."), canonical(b, 2, 1, "1.2."), canonical(c, 3, 2, "1.2.3."),
                    canonical(d, 4, 0, "4.")};
        // The delete runs after the list is built, so the list still names C.
        if (variant == QLatin1String("one vanished"))
            Database->ExecSql(QStringLiteral("delete from catas where Id=:Id"),
                              {DBParam(QStringLiteral("Id"), c.Id)});
        // removeLast drops D, the only category not under A.
        if (variant == QLatin1String("one left out"))
            list.removeLast();

        QCOMPARE(CategoryGateway(*Database).RenumberCatas(list), result);
        QVERIFY(!Database->InTransaction());
        QCOMPARE(StoredTree(), tree);
    }

    // An error inside the transaction undoes what ran before it and reaches the caller.
    void errorRollsBack_data() { TestDb::AddEngineRows(); }
    void errorRollsBack()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        TestRows::Cata(1).Code("1.").Name("A").Note("").SlfId(1).PrtId(0).Insert();
        bool raised = false;
        try {
            // The second statement fails on a missing table. The exception leaves the lambda
            // before it returns true, and AllOrNothing passes it on to the caller.
            StatementText::AllOrNothing([] {
                Database->ExecSql(QStringLiteral("delete from catas where Id=1"));
                Database->ExecSql(QStringLiteral("delete from nosuchtable where Id=1"));
                return true;
            });
        } catch (const EDatabaseError &e) {
            raised = true;
            // The error message ends with a CRLF followed by the text of the failing statement.
            QVERIFY2(e.Message().endsWith(QStringLiteral("\r\ndelete from nosuchtable where Id=1")),
                     qPrintable(e.Message()));
        }
        QVERIFY(raised);
        QVERIFY(!Database->InTransaction());
        // A is still present, so the delete that ran first was rolled back with the failure.
        QCOMPARE(Column(QStringLiteral("select Name from catas")), QStringList{QStringLiteral("A")});
    }
};

PZ_TEST(TCatasTest)
#include "tst_catas.moc"
