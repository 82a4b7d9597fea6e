/*
 * Keeps the program's process-wide service objects and two record-set caches over settings tables.
 * StartServices creates each object in a file-local unique_ptr and then publishes raw pointers to
 * them; StopServices clears each pointer before freeing its object. TKeyValue2 reads table
 * keyvalue into its cache once, creates a key's row when the key is first used, and writes to the
 * database before mirroring the values in the cache. TPickListSet reads table options and can only
 * add rows to reach a count. MakerLinks answers the links fixed by SetMakerLinks, or else reads
 * cfg.ini over the built-in defaults on every call.
 */
#include "Settings.h"

#include "DBConfig.h"
#include "IniFile.h"

#include <memory>

// Raw pointers that the rest of the program uses; each is non-null only between StartServices and
// StopServices, and the unique_ptrs below own the objects.
TCompany *Company = nullptr;
TKeyValue2 *SettingsStore = nullptr;
TPickListSet *PickListStore = nullptr;
TOperator *CurrentOperator = nullptr;

namespace {

std::unique_ptr<TCompany> g_company;
std::unique_ptr<TKeyValue2> g_settingsStore;
std::unique_ptr<TPickListSet> g_pickListStore;
std::unique_ptr<TOperator> g_currentOperator;
// When it holds a value, MakerLinks returns that value and does not read cfg.ini.
std::optional<TMakerLinks> g_makerLinks;

const QString SettingsOpen = QStringLiteral("select * from keyvalue");
const QString SettingsCreate = QStringLiteral("insert into keyvalue(KeyId) values (:KeyId)");
// Tried first by WriteValues; it changes nothing when the row is missing, and then
// SettingsWriteMissing inserts the row. Both statements use the same parameter names, so one
// parameter list binds either of them.
const QString SettingsWrite = QStringLiteral(
    "update keyvalue set Vstr=:Vstr, Vint=:Vint, Vfloat=:Vfloat, Vbool=:Vbool where KeyId=:KeyId");
const QString SettingsWriteMissing = QStringLiteral(
    "insert into keyvalue(Vstr, Vint, Vfloat, Vbool, KeyId)values(:Vstr, :Vint, :Vfloat, :Vbool, :KeyId)");
const QString ListsOpen = QStringLiteral("select * from options order by [Key]");
const QString ListsHighestKey = QStringLiteral("select max([Key]) from options");
const QString ListsAdd = QStringLiteral("insert into options([Key], List) values (:Key, :List)");

} // namespace

// ---- TKeyValue2 ----

TKeyValue2::TKeyValue2(QObject *owner) : TRecordSet(owner)
{
    m_keyId = AddField(FieldKind::Integer, QStringLiteral("KeyId"), -1, true, QString());
    m_vint = AddField(FieldKind::Integer, QStringLiteral("Vint"), -1, true, QString());
    m_vstr = AddField(FieldKind::Memo, QStringLiteral("Vstr"), -1, true, QString());
    m_vfloat = AddField(FieldKind::Float, QStringLiteral("Vfloat"), -1, true, QString());
    m_vbool = AddField(FieldKind::Boolean, QStringLiteral("Vbool"), -1, true, QString());
}

// Trace for a new key 5: the cache is opened and 5 is not found, so the cache is closed and a row
// with KeyId 5 is inserted. The second pass opens the cache again and finds it. If it were still
// missing, the exception ends the loop.
void TKeyValue2::SelectKey(int keyId)
{
    // One insert is all it takes; a row that still cannot be found after it means the
    // table does not hold what was written, and going round again would never end.
    for (bool inserted = false;; inserted = true) {
        if (!m_dataSet->Active())
            Open(SettingsOpen);
        if (m_dataSet->Locate(QStringLiteral("KeyId"), keyId))
            return;
        if (inserted)
            throw EDatabaseError(QStringLiteral("设置项 %1 写入 keyvalue 表后仍然找不到").arg(keyId));
        // Closing the cache makes the next pass run SettingsOpen again, so the re-read includes
        // the row that was just inserted.
        m_dataSet->Close();
        Database->ExecSql(SettingsCreate, {DBParam(QStringLiteral("KeyId"), keyId)});
    }
}

bool TKeyValue2::GetByIndex(int keyId)
{
    // Reading an unknown key inserts its row, so even a read can write to the table.
    SelectKey(keyId);
    return m_vbool->AsBoolean();
}

void TKeyValue2::SetByIndex(int keyId, bool value)
{
    SelectKey(keyId);
    // Overwrites the key's Vstr, Vint and Vfloat with empty values, not only its Vbool.
    WriteValues(keyId, QString(), 0, 0, value);
}

bool TKeyValue2::WriteValues(int keyId, const QString &vstr, int vint, double vfloat, bool vbool)
{
    const TDBParameters params = {
        DBParam(QStringLiteral("Vstr"), vstr.isNull() ? QVariant(QStringLiteral("")) : QVariant(vstr)),
        DBParam(QStringLiteral("Vint"), vint), DBParam(QStringLiteral("Vfloat"), vfloat),
        DBParam(QStringLiteral("Vbool"), vbool), DBParam(QStringLiteral("KeyId"), keyId)};
    // Any row count other than exactly 1 counts as not written, and the insert is tried next.
    bool written = Database->ExecSql(SettingsWrite, params) == 1;
    if (!written)
        written = Database->ExecSql(SettingsWriteMissing, params) == 1;
    // The cache changes only after the database accepted the write. Edit works on the current
    // record, which must be the row SelectKey found; a failed write returns false and leaves the
    // cache as it was.
    if (written) {
        m_dataSet->Edit();
        m_vstr->SetAsString(vstr);
        m_vint->SetAsInteger(vint);
        m_vfloat->SetAsFloat(vfloat);
        m_vbool->SetAsBoolean(vbool);
        m_dataSet->Post();
    }
    return written;
}

// ---- TPickListSet ----

TPickListSet::TPickListSet(QObject *owner) : TRecordSet(owner)
{
    m_key = AddField(FieldKind::Integer, QStringLiteral("Key"), -1, true, QString());
    m_label = AddField(FieldKind::WideString, QStringLiteral("Label"), 255, true, QString());
    m_list = AddField(FieldKind::Memo, QStringLiteral("List"), -1, true, QString());
}

void TPickListSet::OpenLists(bool reload)
{
    // Passing true forces a re-read even of an open cache; passing false reads the table only the
    // first time.
    if (reload || !m_dataSet->Active())
        Open(ListsOpen);
}

int TPickListSet::GetCount()
{
    OpenLists(false);
    return m_dataSet->RecordCount();
}

void TPickListSet::SetCount(int count)
{
    OpenLists(false);
    // Rows are only ever added; a count lower than the current one changes nothing.
    if (m_dataSet->RecordCount() >= count)
        return;
    // The maximum key is read through SharedRecordSet, so the cursor of this set's own cache is
    // not moved.
    SharedRecordSet->Open(ListsHighestKey);
    int highest = SharedRecordSet->DataSet()->Field(0)->AsInteger();
    // Example: with 3 rows cached, a highest key of 7 and a count of 5, rows 8 and 9 are inserted
    // with an empty List.
    while (m_dataSet->RecordCount() < count) {
        ++highest;
        Database->ExecSql(ListsAdd,
                          {DBParam(QStringLiteral("Key"), highest), DBParam(QStringLiteral("List"), {})});
        // Appending to the cache is what raises RecordCount; without it the loop condition would
        // never change.
        m_dataSet->Append();
        m_key->SetAsInteger(highest);
        m_list->SetAsString(QString());
        m_dataSet->Post();
    }
}

// ---- start and stop ----

void StartServices()
{
    SetDateFormats();
    NullStrictConvert = false;
    g_company = std::make_unique<TCompany>();
    g_settingsStore = std::make_unique<TKeyValue2>();
    g_pickListStore = std::make_unique<TPickListSet>();
    g_currentOperator = std::make_unique<TOperator>();
    // The globals are set only after all four objects have been created.
    Company = g_company.get();
    SettingsStore = g_settingsStore.get();
    PickListStore = g_pickListStore.get();
    CurrentOperator = g_currentOperator.get();
}

void StopServices()
{
    // Each global is cleared before its object is destroyed, so no global points at a freed
    // object.
    Company = nullptr;
    g_company.reset();
    SettingsStore = nullptr;
    g_settingsStore.reset();
    PickListStore = nullptr;
    g_pickListStore.reset();
    CurrentOperator = nullptr;
    g_currentOperator.reset();
}

// ---- the maker's addresses ----

TMakerLinks DefaultMakerLinks()
{
    return {QStringLiteral("https://www.example.com/pzarc/"), QStringLiteral("support@example.com"),
            QStringLiteral("sales@example.com"), QStringLiteral("https://www.example.com/pzarc/back.asp")};
}

TMakerLinks MakerLinks()
{
    if (g_makerLinks)
        return *g_makerLinks;
    TMakerLinks links = DefaultMakerLinks();
    const TIniFile ini(TConfiger::FileName());
    const QByteArray section = QByteArrayLiteral("Product");
    // A key left empty keeps the default: an empty address would open nothing.
    auto read = [&](const char *key, QString &value) {
        // Trimming the value also keeps the default when a key holds only spaces.
        const QString given = ini.ReadString(section, key).trimmed();
        if (!given.isEmpty())
            value = given;
    };
    read("WebSite", links.WebSite);
    read("SupportMail", links.SupportMail);
    read("SalesMail", links.SalesMail);
    read("FeedbackUrl", links.FeedbackUrl);
    return links;
}

// Passing nullopt makes MakerLinks read cfg.ini again.
void SetMakerLinks(const std::optional<TMakerLinks> &links)
{
    g_makerLinks = links;
}
