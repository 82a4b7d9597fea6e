// Operators on real engines: rights lists, the refusal, loading by login id, the operator
// list, and passwords that never stay in the table as typed.

#include "ModulesFixture.h"
#include "ServicesTest.h"
#include "Settings.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QTest>

#include <optional>

#include "Passwords.h"

using ServicesTest::OpenFresh;
using ServicesTest::Scalar;

namespace {

// A stored digest begins with this prefix and continues as iterations$salt$digest. The salt and
// the digest are base64.
const QString DigestPrefix = QStringLiteral("pbkdf2-sha256$");

// Reads the raw column with its own query, without going through TOperator, so the tests see
// exactly what the table holds.
QString StoredPasswd(const QString &loginId)
{
    return Scalar(QStringLiteral("select [Password] from operator where LoginId=:LoginId"),
                  {DBParam(QStringLiteral("LoginId"), loginId)})
        .toString();
}

// Every non-empty password in the table is a digest; answers the first offender otherwise.
QString PlainTextInTable()
{
    TRecordSet rows;
    rows.Open(QStringLiteral("select LoginId, [Password] from operator"));
    for (rows.DataSet()->First(); !rows.DataSet()->Eof(); rows.DataSet()->Next()) {
        const QString stored = rows.DataSet()->Field(1)->AsString();
        // An empty stored password must not count as plain text here. passwordsAreStoredAsDigests
        // adds "nopw" with no password and still expects no offender.
        if (Passwords::IsPlainText(stored))
            return rows.DataSet()->Field(0)->AsString() + QStringLiteral(": ") + stored;
    }
    return {};
}

// Writes the row directly with SQL, so the password is stored exactly as given. It also bypasses
// any open TOperatorSet, so its cache does not learn of the row.
void InsertRaw(const QString &loginId, const QString &stored, const QString &rights = QString())
{
    // A null rights string is bound as an empty literal, so the column gets empty text rather than
    // a null value.
    Database->ExecSql(
        QStringLiteral("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)values(:"
                       "LoginId,:Password,'','','',:Rights)"),
        {DBParam(QStringLiteral("LoginId"), loginId), DBParam(QStringLiteral("Password"), stored),
         DBParam(QStringLiteral("Rights"), rights.isNull() ? QStringLiteral("") : rights)});
}

} // namespace

class TOperatorsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    // A rights list holds each number wrapped in its own commas, and a lookup matches only whole
    // items. For example, ",10000," contains the text "100" yet does not grant right 100.
    void hasRight_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<int>("rightNo");
        QTest::addColumn<bool>("granted");
        QTest::newRow(",10000, grants 10000") << "op"
                                              << ",10000," << 10000 << true;
        QTest::newRow(",10000, not 100") << "op"
                                         << ",10000," << 100 << false;
        QTest::newRow(",10000, not 1000") << "op"
                                          << ",10000," << 1000 << false;
        QTest::newRow(",10000, not 100001") << "op"
                                            << ",10000," << 100001 << false;
        QTest::newRow(",10000, not 10") << "op"
                                        << ",10000," << 10 << false;
        // With two items the commas double: ",100," followed by ",100001," gives ",100,,100001,",
        // and each item is still found whole.
        QTest::newRow("two items, first") << "op"
                                          << ",100,,100001," << 100 << true;
        QTest::newRow("two items, second") << "op"
                                           << ",100,,100001," << 100001 << true;
        QTest::newRow("two items, not 10000") << "op"
                                              << ",100,,100001," << 10000 << false;
        QTest::newRow("two items, not 10001") << "op"
                                              << ",100,,100001," << 10001 << false;
        QTest::newRow("two items, not 1000") << "op"
                                             << ",100,,100001," << 1000 << false;
        QTest::newRow("empty list grants nothing") << "op"
                                                   << "" << 10002 << false;
        // Login id "sa" holds every right, even with an empty list and a number that appears in no
        // catalogue. The match on the login id is case-sensitive, as the "SA" row shows.
        QTest::newRow("sa, empty list, 100") << "sa"
                                             << "" << 100 << true;
        QTest::newRow("sa, the right nobody tests") << "sa"
                                                    << "" << 10007 << true;
        QTest::newRow("sa, a number in no list") << "sa"
                                                 << "" << 424242 << true;
        QTest::newRow("SA is not the superuser") << "SA"
                                                 << "" << 100 << false;
        QTest::newRow("no operator") << ""
                                     << "" << 100 << false;
    }
    void hasRight()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, rights);
        QFETCH(int, rightNo);
        QFETCH(bool, granted);
        // The operator is built in memory only. HasRight decides from LoginId and Rights alone, so
        // these rows open no database.
        TOperator op;
        op.LoginId = loginId;
        op.Rights = rights;
        QCOMPARE(op.HasRight(rightNo), granted);
    }

    void rightsListFormat()
    {
        QString rights;
        for (const RightCaption &right : RightCaptions())
            if (right.Number == RightClearData || right.Number == RightManageOperators)
                rights = AppendRight(rights, right.Number);
        QCOMPARE(rights, QStringLiteral(",100,,100001,"));
        // The right catalogue has exactly 11 entries. The first is the clear-data right and the
        // last is RightOperationLog.
        QCOMPARE(RightCaptions().size(), 11);
        QCOMPARE(RightCaptions().first().Caption, QStringLiteral("清除数据"));
        QCOMPARE(RightCaptions().last().Number, RightOperationLog);
        QCOMPARE(RightCaptions().last().Caption, QStringLiteral("查看操作日志"));
    }

    void checkRight_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("abandon");
        QTest::newRow("refused, abandoning") << ",10000," << true;
        QTest::newRow("refused, returning") << ",10000," << false;
        QTest::newRow("granted, abandoning") << ",10000,,100001," << true;
        QTest::newRow("granted, returning") << ",100001," << false;
    }
    void checkRight()
    {
        QFETCH(QString, rights);
        QFETCH(bool, abandon);
        // A row counts as granted when its list holds 100001, the number RightManageOperators
        // carries in the refusal text below.
        const bool granted = rights.contains(QStringLiteral(",100001,"));
        TOperator op;
        op.LoginId = QStringLiteral("clerk");
        op.Rights = rights;
        ScriptedPrompter prompts;
        bool answer = true;
        bool aborted = false;
        try {
            answer = op.CheckRight(RightManageOperators, abandon);
        } catch (const EAbort &) {
            aborted = true;
        }
        // Only a refusal with abandon set throws EAbort. A refusal without abandon returns false
        // instead.
        QCOMPARE(aborted, !granted && abandon);
        if (!aborted)
            QCOMPARE(answer, granted);
        if (granted) {
            // A granted right shows no message at all.
            QVERIFY(prompts.History().isEmpty());
            return;
        }
        // The refusal box ends with the refused right's number in parentheses, here 100001.
        QCOMPARE(prompts.Texts(),
                 QStringList{QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(100001).\t")});
        QCOMPARE(prompts.History().first().caption, QStringLiteral("信息"));
        // The abort is silent: the top-level guard swallows it without a second box.
        prompts.Clear();
        // With only the right given, CheckRight abandons on refusal, and Guard turns the abort
        // into false.
        QCOMPARE(Guard([&] { op.CheckRight(RightManageOperators); }), false);
        QCOMPARE(prompts.Texts().size(), 1);
    }

    // AddEngineRows supplies the "engine" column, which is fetched as a string in each row.
    void loadByLoginId_data() { TestDb::AddEngineRows(); }
    void loadByLoginId()
    {
        QFETCH(QString, engine);
        // When the engine cannot be opened afresh, the row ends here without any checks.
        if (!OpenFresh(engine, QStringLiteral("op_load_") + engine))
            return;
        TOperatorSet operators;
        // The arguments are login id, password, rights, note, contact and name. The checks below
        // show "李四", passed last, arriving in Name.
        operators.AddOperator(QStringLiteral("clerk"), QStringLiteral("秘密pw"), QStringLiteral(",10002,"),
                              QStringLiteral("备注"), QStringLiteral("电话"), QStringLiteral("李四"));

        TOperator op;
        op.LoadByLoginId(QStringLiteral("clerk"));
        QCOMPARE(op.LoginId, QStringLiteral("clerk"));
        QCOMPARE(op.Name, QStringLiteral("李四"));
        QCOMPARE(op.Contact, QStringLiteral("电话"));
        QCOMPARE(op.Note, QStringLiteral("备注"));
        QCOMPARE(op.Rights, QStringLiteral(",10002,"));
        // After loading, Password holds the stored digest, not the text that was typed.
        QCOMPARE(op.Password, StoredPasswd(QStringLiteral("clerk")));
        QVERIFY(op.CheckPasswd(QStringLiteral("秘密pw")));
        // Password checks are case-sensitive.
        QVERIFY(!op.CheckPasswd(QStringLiteral("秘密PW")));
        QVERIFY(!op.CheckPasswd(QString()));
        QVERIFY(op.HasRight(RightPrint));
        // Loading leaves the shared record set closed.
        QVERIFY(!SharedRecordSet->DataSet()->Active());

        // An unknown login id empties the object: the old password no longer passes.
        op.LoadByLoginId(QStringLiteral("nobody"));
        // Every field is cleared, not just LoginId.
        QVERIFY(op.LoginId.isEmpty() && op.Password.isEmpty() && op.Name.isEmpty() && op.Contact.isEmpty() &&
                op.Note.isEmpty() && op.Rights.isEmpty());
        QVERIFY(!op.CheckPasswd(QStringLiteral("秘密pw")));
        QVERIFY(!op.CheckPasswd(QString()));
        QVERIFY(!op.HasRight(RightPrint));

        // The delivered superuser has an empty password and every right.
        op.LoadByLoginId(QStringLiteral("sa"));
        QCOMPARE(op.LoginId, QStringLiteral("sa"));
        QVERIFY(op.CheckPasswd(QString()));
        QVERIFY(!op.CheckPasswd(QStringLiteral(" ")));
        QVERIFY(op.HasRight(RightToolMenu));
        // The delivered "sa" row holds an empty password in the table.
        QCOMPARE(StoredPasswd(QStringLiteral("sa")), QString());
    }

    void operatorList_data() { TestDb::AddEngineRows(); }
    void operatorList()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("op_list_") + engine))
            return;
        // "zhang" is inserted before the list opens, so the list reads the row from the table.
        InsertRaw(QStringLiteral("zhang"), QString());
        TOperatorSet operators;
        TDataSet *rows = operators.DataSet();
        const QStringList labels = {QStringLiteral("登陆名"), QStringLiteral("密码"),
                                    QStringLiteral("姓名"),   QStringLiteral("联系方式"),
                                    QStringLiteral("备注"),   QStringLiteral("权限")};
        const QList<TField *> fields = {operators.UserIdField(), operators.PasswdField(),
                                        operators.NameField(),   operators.ContactField(),
                                        operators.NoteField(),   operators.RightsField()};
        // The list has six fields in this fixed order, each with its own label and visible.
        QCOMPARE(rows->FieldCount(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(rows->Field(i), fields[i]);
            QCOMPARE(fields[i]->DisplayLabel(), labels[i]);
            QVERIFY(fields[i]->Visible());
        }
        QCOMPARE(operators.RightsField()->Kind(), FieldKind::Memo);
        // The superuser is never listed.
        QCOMPARE(rows->RecordCount(), 1);
        QCOMPARE(operators.UserIdField()->AsString(), QStringLiteral("zhang"));

        // AddOperator also appends the row to the open list and makes it the current record.
        operators.AddOperator(QStringLiteral("wang"), QStringLiteral("pw"), QStringLiteral(",100,"),
                              QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("王五"));
        QCOMPARE(rows->RecordCount(), 2);
        QCOMPARE(operators.UserIdField()->AsString(), QStringLiteral("wang"));
        // The list shows the stored digest, not the typed "pw".
        QCOMPARE(operators.PasswdField()->AsString(), StoredPasswd(QStringLiteral("wang")));
        QCOMPARE(operators.NameField()->AsString(), QStringLiteral("王五"));

        // A second operator with the same login id is the table's to refuse.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 operators.AddOperator(QStringLiteral("wang"), QString(), QString(),
                                                       QString(), QString(), QString()));

        // UpdateOperator rewrites the table and, when the login id is in the list, that cached row
        // too. Locate is needed only to move back onto it.
        operators.UpdateOperator(QStringLiteral("zhang"), QStringLiteral("新密码"), QStringLiteral(",10004,"),
                                 QStringLiteral("备注2"), QStringLiteral("联系2"), QStringLiteral("张三"));
        QVERIFY(rows->Locate(QStringLiteral("LoginId"), QStringLiteral("zhang")));
        QCOMPARE(operators.NameField()->AsString(), QStringLiteral("张三"));
        QCOMPARE(operators.ContactField()->AsString(), QStringLiteral("联系2"));
        QCOMPARE(operators.NoteField()->AsString(), QStringLiteral("备注2"));
        QCOMPARE(operators.RightsField()->AsString(), QStringLiteral(",10004,"));
        QCOMPARE(operators.PasswdField()->AsString(), StoredPasswd(QStringLiteral("zhang")));
        TOperator zhang;
        zhang.LoadByLoginId(QStringLiteral("zhang"));
        QCOMPARE(zhang.Rights, QStringLiteral(",10004,"));
        QVERIFY(zhang.CheckPasswd(QStringLiteral("新密码")));

        // Unknown to the cache: only the database changes.
        InsertRaw(QStringLiteral("li"), QString());
        // For a login id the list does not hold, UpdateOperator changes the table only. The record
        // count stays at 2.
        operators.UpdateOperator(QStringLiteral("li"), QString(), QStringLiteral(",10008,"), QString(),
                                 QString(), QStringLiteral("李"));
        QCOMPARE(rows->RecordCount(), 2);
        QVERIFY(!rows->Locate(QStringLiteral("LoginId"), QStringLiteral("li")));
        QCOMPARE(Scalar(QStringLiteral("select Rights from operator where LoginId='li'")).toString(),
                 QStringLiteral(",10008,"));

        // DeleteOperator removes the row from both the list and the table.
        operators.DeleteOperator(QStringLiteral("wang"));
        QCOMPARE(rows->RecordCount(), 1);
        QVERIFY(!rows->Locate(QStringLiteral("LoginId"), QStringLiteral("wang")));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from operator where LoginId='wang'")).toInt(), 0);
        // Three rows remain: sa, zhang and li. "sa" was never listed, so it could not be deleted
        // through the list.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from operator")).toInt(), 3);
    }

    void passwordsAreStoredAsDigests_data() { TestDb::AddEngineRows(); }
    void passwordsAreStoredAsDigests()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("op_digest_") + engine))
            return;
        const QString typed = QStringLiteral("档案pw1");
        TOperatorSet operators;
        operators.AddOperator(QStringLiteral("a"), typed, QString(), QString(), QString(), QString());
        operators.AddOperator(QStringLiteral("b"), typed, QString(), QString(), QString(), QString());
        operators.AddOperator(QStringLiteral("nopw"), QString(), QString(), QString(), QString(), QString());
        // "nopw" has an empty password. The check still passes because an empty value is not
        // treated as plain text.
        QCOMPARE(PlainTextInTable(), QString());

        // The stored text names its iteration count and salt, and is what PBKDF2 gives for them.
        const QString stored = StoredPasswd(QStringLiteral("a"));
        // Dropping the prefix leaves "iterations$salt$digest", which splits into exactly three
        // parts.
        const QStringList parts = stored.mid(DigestPrefix.size()).split(QLatin1Char('$'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].toInt(), Passwords::PasswordIterations);
        const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
        QCOMPARE(salt.size(), Passwords::SaltBytes);
        // The digest is 32 bytes, the size of a SHA-256 output, derived from the UTF-8 bytes of
        // the typed text.
        QCOMPARE(QByteArray::fromBase64(parts[2].toLatin1()),
                 QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, typed.toUtf8(), salt,
                                                    Passwords::PasswordIterations, 32));
        // Each operator gets his own salt, so equal passwords do not show as equal.
        QVERIFY(StoredPasswd(QStringLiteral("b")) != stored);
        // An empty password is stored empty, not as a digest.
        QCOMPARE(StoredPasswd(QStringLiteral("nopw")), QString());

        // A change through the list stores a new digest; untouched boxes keep the old one.
        operators.UpdateOperator(QStringLiteral("a"), QStringLiteral("second"), QString(), QString(),
                                 QString(), QString());
        const QString changed = StoredPasswd(QStringLiteral("a"));
        QVERIFY(changed.startsWith(DigestPrefix));
        QVERIFY(changed != stored);
        // EditorPasswd turns a stored digest into the UnchangedPasswd marker and leaves an empty
        // password empty. An edit box therefore never receives the digest itself.
        QCOMPARE(TOperatorSet::EditorPasswd(changed), TOperatorSet::UnchangedPasswd());
        QCOMPARE(TOperatorSet::EditorPasswd(QString()), QString());
        // Passing the marker back through UpdateOperator keeps the stored digest, while the other
        // columns still change.
        operators.UpdateOperator(QStringLiteral("a"), TOperatorSet::EditorPasswd(changed),
                                 QStringLiteral(",10002,"), QStringLiteral("注"), QString(),
                                 QStringLiteral("甲"));
        QCOMPARE(StoredPasswd(QStringLiteral("a")), changed);
        QVERIFY(operators.DataSet()->Locate(QStringLiteral("LoginId"), QStringLiteral("a")));
        QCOMPARE(operators.PasswdField()->AsString(), changed);
        QCOMPARE(operators.NameField()->AsString(), QStringLiteral("甲"));

        TOperator a;
        a.LoadByLoginId(QStringLiteral("a"));
        QCOMPARE(a.Name, QStringLiteral("甲"));
        QVERIFY(a.CheckPasswd(QStringLiteral("second")));
        QVERIFY(!a.CheckPasswd(typed));
        // Typing the stored text itself gets nobody in.
        QVERIFY(!a.CheckPasswd(changed));

        // SavePasswd writes a digest and leaves the object's own copy to its caller.
        const QString before = a.Password;
        const QString saved = a.SavePasswd(QStringLiteral("third"));
        // SavePasswd returns the new stored text, and the object's Password keeps its old value.
        QCOMPARE(a.Password, before);
        QCOMPARE(StoredPasswd(QStringLiteral("a")), saved);
        QCOMPARE(PlainTextInTable(), QString());
    }

    // Rows from a database that kept passwords as typed still log in, once, as typed; the
    // successful login rewrites them as digests.
    void plainTextRowsAreRewrittenOnLogin_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("plain");
        // These rows name the two engines directly instead of using AddEngineRows, because each
        // row also carries a password.
        for (const char *engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, letters", engine) << QString::fromLatin1(engine) << "plain1";
            QTest::addRow("%s, Chinese", engine) << QString::fromLatin1(engine) << "中文密码";
            // A plain password that merely begins with the digest prefix is still checked as
            // typed.
            QTest::addRow("%s, digest prefix", engine)
                << QString::fromLatin1(engine) << "pbkdf2-sha256$1000$mysecret";
        }
    }
    void plainTextRowsAreRewrittenOnLogin()
    {
        QFETCH(QString, engine);
        QFETCH(QString, plain);
        // The password length keeps the database names apart within an engine: "plain1" gives
        // op_legacy_sqlite_6, the Chinese row _4, and the prefixed row _27.
        if (!OpenFresh(engine, QStringLiteral("op_legacy_%1_%2").arg(engine).arg(plain.size())))
            return;
        InsertRaw(QStringLiteral("old"), plain, QStringLiteral(",100,"));

        TOperator op;
        op.LoadByLoginId(QStringLiteral("old"));
        // Adding "x" keeps this a wrong password even for the Chinese text, whose toUpper is
        // unchanged.
        QVERIFY(!op.CheckPasswd(plain.toUpper() + QStringLiteral("x")));
        QVERIFY(!op.CheckPasswd(QString()));
        // A failed attempt rewrites nothing.
        QCOMPARE(StoredPasswd(QStringLiteral("old")), plain);

        // The first correct login against a plain-text row replaces the row with a digest.
        QVERIFY(op.CheckPasswd(plain));
        const QString rewritten = StoredPasswd(QStringLiteral("old"));
        QVERIFY2(rewritten != plain && Passwords::IsDigest(rewritten), qPrintable(rewritten));
        // The object's own Password follows the rewritten digest, so later checks on it use the
        // digest.
        QCOMPARE(op.Password, rewritten);
        QCOMPARE(PlainTextInTable(), QString());

        // From now on the digest decides, and nothing is rewritten again.
        QVERIFY(op.CheckPasswd(plain));
        TOperator again;
        again.LoadByLoginId(QStringLiteral("old"));
        QVERIFY(again.CheckPasswd(plain));
        // From now on a trailing blank makes the password wrong, as it does for any digest.
        QVERIFY(!again.CheckPasswd(plain + QStringLiteral(" ")));
        QCOMPARE(StoredPasswd(QStringLiteral("old")), rewritten);
    }

    // Only the whole shape of a digest makes one: a password kept as typed that merely begins
    // with the prefix is still that password.
    void prefixAloneMakesNoDigest_data()
    {
        QTest::addColumn<QString>("stored");
        const QString salt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA=="); // 16 bytes
        // 43 'A' characters and one '=' make 44 characters, the base64 length of a 32-byte digest.
        // Only the part under test is broken in each row.
        const QString digest = QString(43, QLatin1Char('A')) + QLatin1Char('=');
        QTest::newRow("prefix only") << "pbkdf2-sha256$";
        QTest::newRow("missing digest") << "pbkdf2-sha256$1000$" + salt;
        QTest::newRow("zero iterations") << "pbkdf2-sha256$0$" + salt + "$" + digest;
        // A count of 99999999 iterations is refused, even though it is a valid number.
        QTest::newRow("count too high") << "pbkdf2-sha256$99999999$" + salt + "$" + digest;
        QTest::newRow("not base64") << "pbkdf2-sha256$1000$***$###";
        // A salt that decodes shorter than Passwords::SaltBytes is refused.
        QTest::newRow("short salt") << "pbkdf2-sha256$1000$c2FsdA==$" + digest;
        QTest::newRow("short digest") << "pbkdf2-sha256$1000$" + salt + "$AAAA";
        QTest::newRow("trailing text") << "pbkdf2-sha256$1000$" + salt + "$" + digest + "x";
    }
    void prefixAloneMakesNoDigest()
    {
        QFETCH(QString, stored);
        QVERIFY(!Passwords::IsDigest(stored));
        QVERIFY(Passwords::IsPlainText(stored));
        // Such a string is treated as a plain password and matches only the exact same text.
        QVERIFY(Passwords::Matches(stored, stored));
        QVERIFY(!Passwords::Matches(stored, stored + QStringLiteral("x")));
        QVERIFY(!Passwords::Matches(stored, QString()));
    }

    // The digest is PBKDF2-HMAC-SHA256 as Qt's own digestor computes it, for keys shorter than,
    // as long as and longer than the hash's block (which HMAC hashes first).
    void digestIsStandardPbkdf2_data()
    {
        QTest::addColumn<QString>("passwd");
        QTest::addColumn<int>("iterations");
        QTest::newRow("one round") << QStringLiteral("pw") << 1;
        QTest::newRow("short") << QStringLiteral("档案pw1") << 4096;
        // SHA-256 works on 64-byte blocks. 64 ASCII letters fill one block exactly, and 65 force
        // HMAC to hash the key first.
        QTest::newRow("block long") << QString(64, QLatin1Char('k')) << 1000;
        QTest::newRow("longer than a block") << QString(65, QLatin1Char('k')) << 1000;
        // U+6863 takes three bytes in UTF-8, so 100 characters make a 300-byte key.
        QTest::newRow("Chinese, 300 bytes") << QString(100, QChar(0x6863)) << 1000;
    }
    void digestIsStandardPbkdf2()
    {
        QFETCH(QString, passwd);
        QFETCH(int, iterations);
        const QByteArray salt = QByteArrayLiteral("0123456789abcdef");
        const QByteArray expected = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, passwd.toUtf8(), salt, iterations, Passwords::DigestBytes);
        // The stored text is built by hand with counts such as 1 or 4096. Matches must therefore
        // take the iteration count from the text, not from PasswordIterations.
        const QString stored = DigestPrefix + QString::number(iterations) + QLatin1Char('$') +
                               QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
                               QString::fromLatin1(expected.toBase64());
        QVERIFY(Passwords::IsDigest(stored));
        QVERIFY(Passwords::Matches(stored, passwd));
        QVERIFY(!Passwords::Matches(stored, passwd + QLatin1Char('x')));
    }

    void digestShape()
    {
        const QString stored = Passwords::StoredForm(QStringLiteral("机密"));
        QVERIFY(Passwords::IsDigest(stored));
        QVERIFY(Passwords::Matches(stored, QStringLiteral("机密")));
        // Well formed but made from another password: a digest that matches nothing typed,
        // its own text included.
        QString other = stored;
        // Ten characters from the end falls inside the digest's base64 text and away from its '='
        // padding. Swapping A and B there keeps the text well formed but decodes to different
        // bytes.
        const qsizetype at = other.size() - 10;
        other[at] = other[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QVERIFY(Passwords::IsDigest(other));
        QVERIFY(!Passwords::Matches(other, QStringLiteral("机密")));
        QVERIFY(!Passwords::Matches(other, other));
    }

    void passwordChange_data() { TestDb::AddEngineRows(); }
    void passwordChange()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("op_change_") + engine))
            return;
        TOperator sa;
        sa.LoadByLoginId(QStringLiteral("sa"));
        ScriptedPrompter prompts;
        try {
            // ReplacePasswd checks the current password first. A wrong one throws with the
            // verification message and stores nothing.
            sa.ReplacePasswd(QStringLiteral("wrong"), QStringLiteral("new1"));
            QFAIL("a wrong current password was accepted");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("当前密码验证失败,请确认并重新输入."));
        }
        QCOMPARE(StoredPasswd(QStringLiteral("sa")), QString());
        // The failure is reported only through the exception; no message box appears.
        QVERIFY(prompts.Texts().isEmpty());

        // "sa" starts with an empty password, so an empty current password passes. Success shows
        // exactly one message box.
        sa.ReplacePasswd(QString(), QStringLiteral("new1"));
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\r\n密码更改成功! 下次登陆时请使用新密码.\t")});
        // The object's Password is set to the new stored digest.
        QCOMPARE(sa.Password, StoredPasswd(QStringLiteral("sa")));
        QCOMPARE(PlainTextInTable(), QString());

        // A second change in the same run needs the new password as the current one.
        QVERIFY_THROWS_EXCEPTION(Exception, sa.ReplacePasswd(QString(), QStringLiteral("new2")));
        sa.ReplacePasswd(QStringLiteral("new1"), QStringLiteral("new2"));
        TOperator login;
        login.LoadByLoginId(QStringLiteral("sa"));
        QVERIFY(login.CheckPasswd(QStringLiteral("new2")));
        QVERIFY(!login.CheckPasswd(QString()));

        // Back to no password: stored empty, and the empty box logs in again.
        sa.ReplacePasswd(QStringLiteral("new2"), QString());
        // Changing to an empty password stores an empty value rather than a digest of nothing.
        QCOMPARE(StoredPasswd(QStringLiteral("sa")), QString());
        login.LoadByLoginId(QStringLiteral("sa"));
        QVERIFY(login.CheckPasswd(QString()));
    }
};

PZ_TEST(TOperatorsTest)
#include "tst_operators.moc"
