/*
 * Keeps the company record in a TCompany: LoadCompany clears the fields and then reads the first
 * row of Company, if there is one. SaveCompany updates the row with its Id, or inserts one when no
 * such row exists, and writes an operation log entry inside the same OperationLog::Together call.
 * For that entry, the stored row is read again before writing, as the before image. LoadCompany,
 * CompanyExists and SaveCompany all go through the shared record set, so each reads its rows
 * before the next query reuses that set.
 */
#include "CompanyInfo.h"

#include "Gbk.h"
#include "OperationLog.h"
#include "QuerySets.h"

namespace {

const QString LoadStatement = QStringLiteral("select * from Company");
const QString ExistsStatement = QStringLiteral("select 1 from Company where Id=:Id");
const QString ChangeStatement =
    QStringLiteral("update Company set CompanyName=:CompanyName,Manager=:Manager,Tel=:Tel,Fax=:Fax,Address=:"
                   "Address,Zip=:Zip,Profile=:Profile,Updated=:Updated,FondsNo=:FondsNo where Id=:Id");
const QString InsertStatement = QStringLiteral(
    "insert into Company(Id,CompanyName,Manager,Tel,Fax,Address,Zip,Profile,Updated,FondsNo)values(:Id,:"
    "CompanyName,:Manager,:Tel,:Fax,:Address,:Zip,:Profile,:Updated,:FondsNo)");

// Text parameters bind non-null, so that an empty box stores empty text.
QVariant Text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// The keys are the column names; Id is left out because the log entry carries it as the record
// key.
QJsonObject CompanyRecord(const TCompany &company)
{
    return {{QStringLiteral("CompanyName"), company.CompanyName},
            {QStringLiteral("Manager"), company.Manager},
            {QStringLiteral("Tel"), company.Tel},
            {QStringLiteral("Fax"), company.Fax},
            {QStringLiteral("Address"), company.Address},
            {QStringLiteral("Zip"), company.Zip},
            {QStringLiteral("Profile"), company.Profile},
            {QStringLiteral("Updated"), company.Updated},
            {QStringLiteral("FondsNo"), company.FondsNo}};
}

} // namespace

void TCompany::Clear()
{
    // Id 0 is what a record keeps when no stored row was loaded.
    Id = 0;
    CompanyName.clear();
    Manager.clear();
    Tel.clear();
    Fax.clear();
    Address.clear();
    Zip.clear();
    Profile.clear();
    FondsNo.clear();
    Updated = false;
}

void TCompany::LoadCompany()
{
    Clear();
    // Open gives the number of rows: with 0 rows the record stays cleared, and with more than one
    // only the first row is read.
    if (SharedRecordSet->Open(LoadStatement) == 0)
        return;
    TDataSet *rows = SharedRecordSet->DataSet();
    rows->First();
    Id = rows->FieldByName(QStringLiteral("Id"))->AsInteger();
    CompanyName = rows->FieldByName(QStringLiteral("CompanyName"))->AsString();
    Manager = rows->FieldByName(QStringLiteral("Manager"))->AsString();
    Tel = rows->FieldByName(QStringLiteral("Tel"))->AsString();
    Fax = rows->FieldByName(QStringLiteral("Fax"))->AsString();
    Address = rows->FieldByName(QStringLiteral("Address"))->AsString();
    Zip = rows->FieldByName(QStringLiteral("Zip"))->AsString();
    Profile = rows->FieldByName(QStringLiteral("Profile"))->AsString();
    Updated = rows->FieldByName(QStringLiteral("Updated"))->AsBoolean();
    FondsNo = rows->FieldByName(QStringLiteral("FondsNo"))->AsString();
}

bool TCompany::CompanyExists()
{
    // True only when exactly one row has this Id.
    return SharedRecordSet->Open(ExistsStatement, {DBParam(QStringLiteral("Id"), Id)}) == 1;
}

void TCompany::SaveCompany()
{
    // Parameters are bound before the stored row is read; with Id 0 an insert stores Id 0.
    const TDBParameters params = {DBParam(QStringLiteral("CompanyName"), Text(CompanyName)),
                                  DBParam(QStringLiteral("Manager"), Text(Manager)),
                                  DBParam(QStringLiteral("Tel"), Text(Tel)),
                                  DBParam(QStringLiteral("Fax"), Text(Fax)),
                                  DBParam(QStringLiteral("Address"), Text(Address)),
                                  DBParam(QStringLiteral("Zip"), Text(Zip)),
                                  DBParam(QStringLiteral("Profile"), Text(Profile)),
                                  DBParam(QStringLiteral("Updated"), Updated),
                                  DBParam(QStringLiteral("FondsNo"), Text(FondsNo)),
                                  DBParam(QStringLiteral("Id"), Id)};
    OperationLog::Together(*Database, [&] {
        TCompany stored;
        // stored reads the first row, not necessarily the row with this Id; its values are copied
        // out before CompanyExists reuses the shared record set.
        stored.LoadCompany();
        const bool exists = CompanyExists();
        Database->ExecSql(exists ? ChangeStatement : InsertStatement, params);
        // An insert logs an empty before image; for an edit, both images go through
        // KeepDifferences before the entry is written.
        QJsonObject before = exists ? CompanyRecord(stored) : QJsonObject();
        QJsonObject after = CompanyRecord(*this);
        if (exists)
            OperationLog::KeepDifferences(before, after);
        OperationLog::Write(*Database, {exists ? OperationLog::Edited : OperationLog::Added,
                                        QStringLiteral("Company"),
                                        QString::number(Id),
                                        {},
                                        {},
                                        before,
                                        after});
    });
}

bool TCompany::HasLongName() const
{
    // The length is measured by Gbk::ByteLength, not in characters; 8 is the threshold.
    return Gbk::ByteLength(CompanyName) >= 8;
}
