/*
 * Wraps a TDataSet owned by DataSetOwner as query lists, scratch record sets and in-memory
 * condition records. TQuerySet and TRecordSet open through the shared Database and OpenList, which
 * turns a database error into the SQL error box followed by a silent abort, while parameter errors
 * go through unchanged. TQuerySet keeps its statement and parameters for Reload and copies saved
 * records into its cached rows. TRecordSet takes its fields from the result unless some were
 * declared. TPzClientDataSet and TCustomWhere hold field definitions built in memory, the latter a
 * single appended record.
 */
#include "QuerySets.h"

#include "Prompts.h"

#include <QScopeGuard>

// Null until it is assigned; every user must go through it after that.
TRecordSet *SharedRecordSet = nullptr;

QString SqlErrorText(const QString &statement, const QString &message)
{
    // The statement and the message separated by CRLF lines, as shown in the error box.
    return QStringLiteral("SQL语句错误,原文如下:\r\n") + statement + QStringLiteral("\r\n\r\n错误提示:\r\n") +
           message;
}

namespace {

// Shared by the two list kinds: a failing SELECT shows the SQL error box, leaves the set
// closed and ends the command silently (EAbort): the box has said everything.
int OpenList(TDataSet &dataSet, const QString &statement, const TDBParameters &params, bool fieldsFromResult)
{
    Database->EnsureOpen();
    // The set is closed before the open and again on failure, so a partly read result never stays
    // visible.
    dataSet.Close();
    try {
        Database->OpenQuery(statement, params, dataSet, fieldsFromResult);
    } catch (const EParamError &) {
        // A parameter error reaches the caller unchanged, without the SQL error box.
        throw;
    } catch (const EDatabaseError &e) {
        dataSet.Close();
        ShowInfo(SqlErrorText(statement, e.Message()));
        // Abort raises, so the row count below is reached only after a successful open.
        Abort();
    }
    return dataSet.RecordCount();
}

} // namespace

// ---- DataSetOwner ----

DataSetOwner::DataSetOwner(QObject *owner) : QObject(owner), m_dataSet(new TDataSet(this)) {}

DataSetOwner::~DataSetOwner() = default;

TField *DataSetOwner::DeclareField(FieldKind kind, const QString &name, bool visible, const QString &caption)
{
    TField *field = m_dataSet->AddField(kind, name);
    field->SetDisplayLabel(caption);
    field->SetVisible(visible);
    return field;
}

TField *DataSetOwner::DeclareListField(FieldKind kind, const QString &name, bool visible,
                                       const QString &caption)
{
    TField *field = DeclareField(kind, name, visible, caption);
    // A list hands its rows back to the edit forms, which write them to the database: a text
    // cut here would be cut in the table too. Lists therefore keep every text whole.
    field->SetSize(0);
    return field;
}

// ---- TQuerySet ----

TQuerySet::TQuerySet(QObject *owner) : DataSetOwner(owner)
{
    // Portion loads that fail later report here with the statement last opened, since the lambda
    // reads m_statement when the signal fires.
    connect(m_dataSet, &TDataSet::LoadFailed, this,
            [this](const QString &message) { ShowInfo(SqlErrorText(m_statement, message)); });
}

TQuerySet::~TQuerySet() = default;

int TQuerySet::Open(const QString &statement, const TDBParameters &params)
{
    m_statement = statement;
    m_params = params;
    // False: a TQuerySet always keeps its declared fields instead of taking them from the result.
    return OpenList(*m_dataSet, statement, params, false);
}

void TQuerySet::OpenInPortions(const QString &statement, qint64 expected)
{
    // About a screenful and more, read before the first paint.
    constexpr int FirstRows = 2000;
    m_statement = statement;
    // Cleared so that a later Reload reruns this statement without parameters.
    m_params.clear();
    Database->EnsureOpen();
    m_dataSet->Close();
    try {
        Database->OpenQueryInPortions(statement, {}, *m_dataSet, FirstRows, expected);
    } catch (const EParamError &) {
        throw;
    } catch (const EDatabaseError &e) {
        m_dataSet->Close();
        ShowInfo(SqlErrorText(statement, e.Message()));
        Abort();
    }
}

TField *TQuerySet::AddField(FieldKind kind, const QString &name, int size, bool visible,
                            const QString &caption)
{
    // The size is ignored; texts are never cut (see DeclareListField).
    Q_UNUSED(size);
    TField *field = DeclareListField(kind, name, visible, caption);
    field->SetDisplayWidth(75);
    return field;
}

void TQuerySet::Reload(TField *keyField)
{
    // The key value is read before the reopen replaces the rows the field reads from.
    QVariant key;
    QString keyName;
    if (keyField) {
        keyName = keyField->FieldName();
        key = keyField->Value();
    }
    // A set that was never opened stays closed, and no row is located.
    if (m_dataSet->Active()) {
        m_dataSet->DisableControls();
        // Controls are enabled again even when the reopen throws.
        const auto enable = qScopeGuard([this] { m_dataSet->EnableControls(); });
        try {
            Database->OpenQuery(m_statement, m_params, *m_dataSet);
        } catch (...) {
            // A reload is a close and a reopen: the old rows no longer stand for the table, and
            // a list showing them after a failed reopen would pass for current.
            m_dataSet->Close();
            throw;
        }
    }
    if (keyField && m_dataSet->Active())
        m_dataSet->Locate(keyName, key);
}

void TQuerySet::MirrorRow(const QString &keyName, const QVariant &key, const std::function<void()> &fill)
{
    if (!m_dataSet->Active())
        return;
    // Locate moves the cursor to the matching row. The row is then edited, or a new one is
    // appended; fill writes the values and Post stores them in the cache only.
    if (m_dataSet->Locate(keyName, key))
        m_dataSet->Edit();
    else
        m_dataSet->Append();
    fill();
    m_dataSet->Post();
}

// ---- TRecordSet ----

TRecordSet::TRecordSet(QObject *owner) : DataSetOwner(owner) {}

TRecordSet::~TRecordSet() = default;

int TRecordSet::Open(const QString &statement, const TDBParameters &params)
{
    m_statement = statement;
    // Result columns become fields only while no field has been declared.
    return OpenList(*m_dataSet, statement, params, !m_declared);
}

TField *TRecordSet::AddField(FieldKind kind, const QString &name, int size, bool visible,
                             const QString &caption)
{
    Q_UNUSED(size);
    // The first declared field switches Open to keep the declared fields.
    m_declared = true;
    return DeclareListField(kind, name, visible, caption);
}

void TRecordSet::DeleteRow()
{
    // Only a current row can be deleted: an inactive or empty set is left alone.
    if (m_dataSet->Active() && !m_dataSet->IsEmpty())
        m_dataSet->Delete();
}

void TRecordSet::ClearRows()
{
    if (m_dataSet->Active())
        m_dataSet->DeleteAll();
}

QString TRecordSet::JoinValues(TField *field, const QString &separator)
{
    if (!m_dataSet->Active() || m_dataSet->IsEmpty())
        return {};
    // Example: the rows "A", "B", "C" with separator ", " give "A, B, C". The first value is taken
    // without a separator.
    m_dataSet->First();
    QString result = field->AsString();
    m_dataSet->Next();
    while (!m_dataSet->Eof()) {
        result += separator + field->AsString();
        m_dataSet->Next();
    }
    return result;
}

// ---- TPzClientDataSet ----

TPzClientDataSet::TPzClientDataSet(QObject *owner) : DataSetOwner(owner) {}

TPzClientDataSet::~TPzClientDataSet()
{
    // The set is closed here, before the base class's destruction.
    m_dataSet->Close();
}

TField *TPzClientDataSet::AddField(FieldKind kind, const QString &name, bool visible, const QString &caption)
{
    return DeclareField(kind, name, visible, caption);
}

TField *TPzClientDataSet::AddFieldDef(FieldKind kind, const QString &name, int size, bool visible,
                                      const QString &caption)
{
    TField *field = AddField(kind, name, visible, caption);
    // Example: size 30 keeps 30, size 200 gives 140, and size 20 keeps the kind's default.
    if (size > 20)
        field->SetSize(qMin(size, 140));
    return field;
}

// ---- TCustomWhere ----

TCustomWhere::TCustomWhere(QObject *owner) : TPzClientDataSet(owner) {}

void TCustomWhere::CreateRecord()
{
    // The set is created from the declared fields, and then one record is appended and left
    // unposted.
    m_dataSet->CreateDataSet();
    m_dataSet->Append();
}

void TCustomWhere::Reset()
{
    // Cancel drops the pending record and Append starts a new one whose fields are all null.
    m_dataSet->Cancel();
    m_dataSet->Append();
}

void TCustomWhere::FlushEdits()
{
    const DataSetState state = m_dataSet->State();
    // Writing back is only asked for while a record is being edited or inserted.
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        m_dataSet->UpdateRecord();
}
