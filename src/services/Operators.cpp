/*
 * Keeps the operator register: loading one operator for a login, checking and rewriting passwords,
 * testing rights against the comma-delimited rights text, and adding, changing and deleting rows.
 * Each change runs its SQL and its operation-log entry inside one OperationLog::Together block.
 * Only after that block returns does it copy the change into TOperatorSet's cached rows, so if the
 * block throws, the list stays as it was. Passwords reach the table only in the form
 * Passwords::StoredForm gives. LoadByLoginId closes the shared record set on every path.
 */
#include "Operators.h"

#include "OperationLog.h"
#include "Passwords.h"
#include "Prompts.h"

namespace {

// LoadByLoginId reads these columns by position 0 to 5, so their order here must stay in step with
// those indexes.
const QString LoadStatement =
    QStringLiteral("select LoginId,Password,Name,Contact,[Note],Rights from operator where LoginId=:LoginId");
// The superuser row never enters the cached list, so the editor cannot show or change it; HasRight
// grants him every right anyway.
const QString ListStatement = QStringLiteral("select * from operator where LoginId<>'sa'");
const QString AddStatement =
    QStringLiteral("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)values(:"
                   "LoginId,:Password,:Name,:Contact,:Note,:Rights)");
const QString ChangeStatement =
    QStringLiteral("update operator set [Password]=:Password,Name=:Name,Contact=:Contact,["
                   "Note]=:Note,Rights=:Rights where LoginId=:LoginId");
// The change when the editor left the password boxes untouched.
const QString ChangeKeepingPasswdStatement = QStringLiteral(
    "update operator set Name=:Name,Contact=:Contact,[Note]=:Note,Rights=:Rights where LoginId=:LoginId");
const QString DeleteStatement = QStringLiteral("delete from operator where LoginId=:LoginId");
const QString PasswdStatement =
    QStringLiteral("update operator set [Password]=:Password where LoginId=:LoginId");

// Text parameters bind non-null, so that an empty box stores empty text as it always has.
QVariant Text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// The password and login id are left out; this is the record a change's log entry compares before
// and after.
QJsonObject OperatorRecord(const QString &name, const QString &contact, const QString &note,
                           const QString &rights)
{
    return {{QStringLiteral("Name"), name},
            {QStringLiteral("Contact"), contact},
            {QStringLiteral("Note"), note},
            {QStringLiteral("Rights"), rights}};
}

// The stored operator's description, as an entry shows it before a change.
QJsonObject StoredOperator(const QString &loginId)
{
    // A separate object is loaded so that the signed-in operator's fields are not touched. An
    // unknown id gives an empty record, which makes LogOperator skip the comparison.
    TOperator stored;
    stored.LoadByLoginId(loginId);
    if (stored.LoginId.isEmpty())
        return {};
    return OperatorRecord(stored.Name, stored.Contact, stored.Note, stored.Rights);
}

void LogOperator(const QString &action, const QString &loginId, QJsonObject before, QJsonObject after)
{
    // An addition has no before and a deletion no after, so only edits pass through
    // KeepDifferences.
    if (!before.isEmpty() && !after.isEmpty())
        OperationLog::KeepDifferences(before, after);
    OperationLog::Write(*Database, {action, QStringLiteral("operator"), loginId, {}, {}, before, after});
}

} // namespace

const QList<RightCaption> &RightCaptions()
{
    // Built once, on the first call; the list's order is the order of the editor's checkboxes.
    static const QList<RightCaption> captions = {
        {RightClearData, QStringLiteral("清除数据")},
        {RightCompanyInfo, QStringLiteral("公司信息设置")},
        {RightManageOperators, QStringLiteral("操作员及权限管理")},
        {RightPrint, QStringLiteral("打印")},
        {RightPrintDesign, QStringLiteral("打印设计")},
        {RightDataExport, QStringLiteral("数据导出")},
        {RightColumnSelect, QStringLiteral("列选择")},
        {RightColumnStyleSave, QStringLiteral("列样式保存")},
        {RightBackupSettings, QStringLiteral("备份设置")},
        {RightToolMenu, QStringLiteral("工具菜单设置")},
        {RightOperationLog, QStringLiteral("查看操作日志")},
    };
    return captions;
}

QString RightItem(int rightNo)
{
    // For example, 100 gives ",100,", which HasRight finds only as a whole item and never inside
    // ",10000,".
    return QStringLiteral(",%1,").arg(rightNo);
}

QString AppendRight(const QString &rights, int rightNo)
{
    // Appending a right already granted repeats its item; HasRight still answers true for it.
    return rights + RightItem(rightNo);
}

// ---- TOperator ----

void TOperator::Clear()
{
    LoginId.clear();
    Password.clear();
    Name.clear();
    Contact.clear();
    Note.clear();
    Rights.clear();
}

void TOperator::LoadByLoginId(const QString &loginId)
{
    TDataSet *rows = SharedRecordSet->DataSet();
    try {
        // Exactly one row counts as found; no row or several rows empty the object.
        if (SharedRecordSet->Open(LoadStatement, {DBParam(QStringLiteral("LoginId"), Text(loginId))}) == 1) {
            rows->First();
            LoginId = rows->Field(0)->AsString();
            Password = rows->Field(1)->AsString();
            Name = rows->Field(2)->AsString();
            Contact = rows->Field(3)->AsString();
            Note = rows->Field(4)->AsString();
            Rights = rows->Field(5)->AsString();
        } else {
            Clear();
        }
    } catch (...) {
        // A failed load must not leave the previous operator's identity in the object.
        Clear();
        // The shared record set is closed before rethrowing so the next caller does not find it
        // still open.
        rows->Close();
        throw;
    }
    rows->Close();
}

bool TOperator::CheckPasswd(const QString &passwd)
{
    // An empty LoginId means the load found no operator, so even an empty typed password is
    // refused.
    if (LoginId.isEmpty())
        return false;
    // Matches handles all three stored forms; an empty stored text matches only an empty typed
    // password.
    if (!Passwords::Matches(Password, passwd))
        return false;
    if (Passwords::IsPlainText(Password)) {
        // The login has succeeded already; a database that refuses the rewrite (read-only,
        // gone away) must not turn it into a failure. The next login tries again.
        try {
            // SavePasswd writes a fresh digest and logs a password change; Password takes the new
            // text only if that write returned.
            Password = SavePasswd(passwd);
        } catch (const EDatabaseError &) {
        }
    }
    return true;
}

bool TOperator::LogIn(const QString &loginId, const QString &passwd)
{
    LoadByLoginId(loginId);
    const bool accepted = CheckPasswd(passwd);
    // SetOperator runs before the entry is built, so OperationLog::Operator() below names the
    // operator who has just logged in. A failed login builds its entry from the typed id, because
    // Clear has emptied LoginId.
    if (accepted)
        OperationLog::SetOperator(LoginId);
    else
        Clear();
    // A login is no change to the register: one the log cannot take (a read-only file) still
    // goes through. The main window's list may still be reading its rows; the entry waits for
    // them rather than make the window wait for the whole list.
    const OperationLog::Entry entry{accepted ? OperationLog::LoggedIn : OperationLog::LoginFailed,
                                    QStringLiteral("operator"),
                                    accepted ? LoginId : loginId,
                                    {},
                                    {},
                                    {},
                                    {}};
    // The entry and the operator are captured by value because the callback may run after LogIn
    // has returned.
    Database->AfterReading(
        [entry, by = OperationLog::Operator()] { OperationLog::WriteAs(*Database, entry, by); });
    return accepted;
}

bool TOperator::HasRight(int rightNo) const
{
    // For example, Rights ",10002,", asked for 10002, answers true; the login id "sa" answers true
    // for any number.
    return Rights.contains(RightItem(rightNo)) || LoginId == SuperUserId;
}

bool TOperator::CheckRight(int rightNo, bool abandon) const
{
    if (HasRight(rightNo))
        return true;
    ShowInfo(QStringLiteral("对不起,您没有该功能的操作权限,请与管理员联系(%1).").arg(rightNo));
    if (abandon)
        Abort();
    return false;
}

QString TOperator::SavePasswd(const QString &newPasswd)
{
    // The slow derivation happens before Together opens its block, so the block holds only the
    // update and its log entry.
    const QString stored = Passwords::StoredForm(newPasswd);
    OperationLog::Together(*Database, [&] {
        Database->ExecSql(PasswdStatement, {DBParam(QStringLiteral("Password"), Text(stored)),
                                            DBParam(QStringLiteral("LoginId"), LoginId)});
        // The entry carries neither before nor after, so the log records only that a change took
        // place.
        LogOperator(OperationLog::PasswordChanged, LoginId, {}, {});
    });
    return stored;
}

void TOperator::ReplacePasswd(const QString &prePasswd, const QString &newPasswd)
{
    // The check is against the object's Password, that is, the text loaded at login or last set
    // through this object, not a fresh read of the table.
    if (LoginId.isEmpty() || !Passwords::Matches(Password, prePasswd))
        throw Exception(QStringLiteral("当前密码验证失败,请确认并重新输入."));
    // If SavePasswd throws, Password keeps its old text and no confirmation is shown.
    Password = SavePasswd(newPasswd);
    ShowInfo(QStringLiteral("密码更改成功! 下次登陆时请使用新密码."));
}

// ---- TOperatorSet ----

TOperatorSet::TOperatorSet(QObject *owner) : TRecordSet(owner)
{
    // A stored digest is far longer than a short text's default size; the list keeps it whole.
    m_userId = AddField(FieldKind::String, QStringLiteral("LoginId"), 255, true, QStringLiteral("登陆名"));
    m_passwd = AddField(FieldKind::String, QStringLiteral("Password"), 255, true, QStringLiteral("密码"));
    m_name = AddField(FieldKind::String, QStringLiteral("Name"), 255, true, QStringLiteral("姓名"));
    m_contact = AddField(FieldKind::String, QStringLiteral("Contact"), 255, true, QStringLiteral("联系方式"));
    m_note = AddField(FieldKind::String, QStringLiteral("Note"), 255, true, QStringLiteral("备注"));
    // Rights is a memo field, unlike the five text fields, because the list grows by one item for
    // each right granted.
    m_rights = AddField(FieldKind::Memo, QStringLiteral("Rights"), -1, true, QStringLiteral("权限"));
    // The list opens as soon as it is constructed, so a new TOperatorSet holds the table's current
    // rows.
    Open(ListStatement);
}

void TOperatorSet::AddOperator(const QString &loginId, const QString &passwd, const QString &rights,
                               const QString &note, const QString &contact, const QString &name)
{
    const QString stored = Passwords::StoredForm(passwd);
    OperationLog::Together(*Database, [&] {
        Database->ExecSql(AddStatement, {DBParam(QStringLiteral("LoginId"), Text(loginId)),
                                         DBParam(QStringLiteral("Password"), Text(stored)),
                                         DBParam(QStringLiteral("Name"), Text(name)),
                                         DBParam(QStringLiteral("Contact"), Text(contact)),
                                         DBParam(QStringLiteral("Note"), Text(note)),
                                         DBParam(QStringLiteral("Rights"), Text(rights))});
        LogOperator(OperationLog::Added, loginId, {}, OperatorRecord(name, contact, note, rights));
    });
    // The cached row is appended only after the insert and its log entry. It holds the stored
    // form, never the typed password.
    m_dataSet->Append();
    m_userId->SetAsString(loginId);
    m_passwd->SetAsString(stored);
    m_name->SetAsString(name);
    m_contact->SetAsString(contact);
    m_note->SetAsString(note);
    m_rights->SetAsString(rights);
    m_dataSet->Post();
}

void TOperatorSet::UpdateOperator(const QString &loginId, const QString &passwd, const QString &rights,
                                  const QString &note, const QString &contact, const QString &name)
{
    // Any other text replaces the password. An empty box gives an empty stored text, which means
    // no password.
    const bool keepPasswd = passwd == UnchangedPasswd();
    TDBParameters params = {
        DBParam(QStringLiteral("Name"), Text(name)), DBParam(QStringLiteral("Contact"), Text(contact)),
        DBParam(QStringLiteral("Note"), Text(note)), DBParam(QStringLiteral("Rights"), Text(rights)),
        DBParam(QStringLiteral("LoginId"), Text(loginId))};
    QString stored;
    if (!keepPasswd) {
        stored = Passwords::StoredForm(passwd);
        // Only ChangeStatement binds :Password; the statement that keeps the password has no such
        // parameter.
        params.prepend(DBParam(QStringLiteral("Password"), Text(stored)));
    }
    OperationLog::Together(*Database, [&] {
        // Read inside the block and before the update, so that "before" is the row the update
        // replaces.
        QJsonObject before = StoredOperator(loginId);
        Database->ExecSql(keepPasswd ? ChangeKeepingPasswdStatement : ChangeStatement, params);
        QJsonObject after = OperatorRecord(name, contact, note, rights);
        // The password itself is never logged, only that it changed.
        if (!keepPasswd)
            after.insert(QStringLiteral("Password"), QStringLiteral("(已更改)"));
        LogOperator(OperationLog::Edited, loginId, before, after);
    });
    // An id missing from the list, such as the superuser's, still changes the table but leaves the
    // cached rows as they are.
    if (!m_dataSet->Locate(QStringLiteral("LoginId"), loginId))
        return;
    m_dataSet->Edit();
    m_name->SetAsString(name);
    if (!keepPasswd)
        m_passwd->SetAsString(stored);
    m_contact->SetAsString(contact);
    m_note->SetAsString(note);
    m_rights->SetAsString(rights);
    m_dataSet->Post();
}

void TOperatorSet::DeleteOperator(const QString &loginId)
{
    OperationLog::Together(*Database, [&] {
        const QJsonObject before = StoredOperator(loginId);
        // Logged only when a row was really deleted, so an unknown id leaves no entry.
        if (Database->ExecSql(DeleteStatement, {DBParam(QStringLiteral("LoginId"), Text(loginId))}) > 0)
            LogOperator(OperationLog::Deleted, loginId, before, {});
    });
    // The cached row goes whether or not the table had one, as long as the list still holds it.
    if (m_dataSet->Locate(QStringLiteral("LoginId"), loginId))
        DeleteRow();
}

QString TOperatorSet::UnchangedPasswd()
{
    // Private-use characters: no keyboard types them, and a masked box shows eight stars.
    return QString(8, QChar(0xE000));
}

QString TOperatorSet::EditorPasswd(const QString &stored)
{
    // For example, an empty stored text gives a null QString and empty boxes; any digest or plain
    // password gives the eight private-use characters.
    return stored.isEmpty() ? QString() : UnchangedPasswd();
}
