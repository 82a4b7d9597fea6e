#pragma once
// Shared by the domain tests: fresh databases on the real engines and direct row setup.

#include "Archive.h"
#include "Database.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <QTest>
#include <initializer_list>
#include <utility>

namespace DomainTest {

inline const char *const AllEngines[] = {"sqlite", "postgresql"};

using TestDb::OpenFresh;

// A name unique to the running test function and data row, for FreshConnectionString.
inline QString RowDbName(const char *prefix)
{
    QString name =
        QString::fromLatin1(prefix) + QLatin1Char('_') + QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromUtf8(QTest::currentDataTag());
    return name;
}

// Search conditions by field name, for data rows: Cond({{"Name", "abc"}, {"Id", 3}}).
inline QVariantMap Cond(std::initializer_list<std::pair<const char *, QVariant>> pairs)
{
    QVariantMap map;
    for (const auto &[key, value] : pairs)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// Sets exactly the given conditions on a condition record.
template <class Where> void SetConditions(Where &where, const QVariantMap &conditions)
{
    where.Reset();
    for (auto it = conditions.cbegin(); it != conditions.cend(); ++it)
        where.DataSet()->FieldByName(it.key())->SetValue(it.value());
}

// The archive conditions by field name.
inline void SetConditions(RArchiveWhere &where, const QVariantMap &conditions)
{
    static const QHash<QString, QVariant RArchiveWhere::*> values = {
        {QStringLiteral("Id"), &RArchiveWhere::Id},
        {QStringLiteral("Arcdate1"), &RArchiveWhere::Arcdate1},
        {QStringLiteral("Arcdate2"), &RArchiveWhere::Arcdate2}};
    static const QHash<QString, QString RArchiveWhere::*> texts = {
        {QStringLiteral("CataCode"), &RArchiveWhere::CataCode},
        {QStringLiteral("Code"), &RArchiveWhere::Code},
        {QStringLiteral("Name"), &RArchiveWhere::Name},
        {QStringLiteral("Arcdept"), &RArchiveWhere::Arcdept},
        {QStringLiteral("Arcman"), &RArchiveWhere::Arcman},
        {QStringLiteral("Security"), &RArchiveWhere::Security},
        {QStringLiteral("Filepath"), &RArchiveWhere::Filepath},
        {QStringLiteral("Layplace"), &RArchiveWhere::Layplace},
        {QStringLiteral("Keyword"), &RArchiveWhere::Keyword}};
    where = {};
    for (auto it = conditions.cbegin(); it != conditions.cend(); ++it) {
        if (values.contains(it.key()))
            where.*values.value(it.key()) = it.value();
        else if (texts.contains(it.key()))
            where.*texts.value(it.key()) = it.value().toString();
        else
            qFatal("unknown archive condition %s", qPrintable(it.key()));
    }
}

// The first column of every row of a statement, as text (null reads as "<null>").
inline QStringList Column(const QString &statement)
{
    QStringList values;
    SharedRecordSet->Open(statement);
    TDataSet &rows = *SharedRecordSet->DataSet();
    for (rows.First(); !rows.Eof(); rows.Next())
        values << (rows.Field(0)->IsNull() ? QStringLiteral("<null>") : rows.Field(0)->AsString());
    return values;
}

inline QDateTime Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace DomainTest
