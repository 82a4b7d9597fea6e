#pragma once
// Reading the operation log: the list of entries under the log window's conditions (a time
// range, an operator, an action, an archive code, one archive), and the entries' texts as the
// program shows them: tables and fields by the captions the screens give them, and an entry's
// changed fields side by side, before and after. Nothing here writes to the log.

#include "QuerySets.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class SqlDialect;

namespace OperationLog {

// The Chinese name of a stored table ("archives" gives "档案"); an unknown table as it is.
QString TableCaption(const QString &table);
// The caption the program gives a column of the table ("Name" of "archives" gives "档案名称",
// "Code" of "catas" gives "编码"); an unknown key as it is.
QString FieldCaption(const QString &table, const QString &field);

// One changed field of an entry.
struct Change
{
    QString Field;
    QString Caption;
    QString Before;
    QString After;
};
// The fields of an entry's before and after texts (JSON objects, either may be empty), in the
// order the program's form shows them, fields it does not show last. A value shows as text:
// null as empty, numbers as their digits.
QList<Change> Changes(const QString &table, const QString &oldValues, const QString &newValues);
// One side of an entry in a line: "档案名称: 新名; 归档人: 张三".
QString Summary(const QString &table, const QString &values);

} // namespace OperationLog

// The conditions of the log window. Every condition is optional; an unset one does not narrow.
class TOpLogWhere : public TCustomWhere
{
    Q_OBJECT
public:
    explicit TOpLogWhere(QObject *owner = nullptr);

    // The first and the last day of the range, both included.
    TField *Optime1Fld() const { return m_optime1; }
    TField *Optime2Fld() const { return m_optime2; }
    // Exact operator and action.
    TField *OperatorFld() const { return m_operator; }
    TField *ActionFld() const { return m_action; }
    // A part of the archive code.
    TField *ArcCodeFld() const { return m_arcCode; }
    // One archive's entries.
    TField *ArcIdFld() const { return m_arcId; }

private:
    TField *m_optime1;
    TField *m_optime2;
    TField *m_operator;
    TField *m_action;
    TField *m_arcCode;
    TField *m_arcId;
};

// The entries under the conditions, newest first. Besides the stored columns the list has the
// table's Chinese name and both sides of the change as lines of captions and values, for the
// grid, its exports and the printed list.
class TOpLogSet : public TQuerySet
{
    Q_OBJECT
public:
    explicit TOpLogSet(QObject *owner = nullptr);

    TOpLogWhere *Where() const { return m_where; }
    void Query();
    static QString WhereText(TOpLogWhere &where, const SqlDialect &dialect);

    TField *IdFld() const { return m_id; }
    TField *OptimeFld() const { return m_optime; }
    TField *OperatorFld() const { return m_operator; }
    TField *ActionFld() const { return m_action; }
    TField *TableNameFld() const { return m_tableName; }
    TField *ArcIdFld() const { return m_arcId; }
    TField *ArcCodeFld() const { return m_arcCode; }
    TField *OldValuesFld() const { return m_oldValues; }
    TField *NewValuesFld() const { return m_newValues; }
    // The current entry's changed fields.
    QList<OperationLog::Change> CurrentChanges() const;

    // The operators and the actions the log names, for the window's choices.
    static QStringList Operators();
    static QStringList Actions();

private:
    TOpLogWhere *m_where;
    TField *m_id;
    TField *m_optime;
    TField *m_operator;
    TField *m_computer;
    TField *m_action;
    TField *m_tableName;
    TField *m_rowKey;
    TField *m_arcId;
    TField *m_arcCode;
    TField *m_oldValues;
    TField *m_newValues;
};
