/*
 * Turns stored log rows into what the log window shows. Table and field names become captions,
 * always looked up in lower case, because the caption tables are keyed that way. A row's two JSON
 * sides become per-field changes or one-line summaries, with fields in the form's order. TOpLogSet
 * queries the oplog table through its where record, newest first, and adds calculated columns for
 * the table caption and for both sides as text. It also lists the distinct operators and actions
 * for the search.
 */
#include "OperationLogList.h"

#include "SqlDialect.h"
#include "StatementText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace StatementText;

namespace OperationLog {

namespace {

QString Lower(const QString &text)
{
    // Every caption lookup goes through this, so a stored "ArcId" finds the "arcid" caption.
    return text.toLower();
}

const QHash<QString, QString> &TableCaptions()
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("archives"), QStringLiteral("档案")},
        {QStringLiteral("catas"), QStringLiteral("分类")},
        {QStringLiteral("lends"), QStringLiteral("借阅")},
        {QStringLiteral("operator"), QStringLiteral("操作员")},
        {QStringLiteral("company"), QStringLiteral("单位信息")},
        {QStringLiteral("backup"), QStringLiteral("备份设置")},
        {QStringLiteral("report"), QStringLiteral("报表")},
        {QStringLiteral("keyvalue"), QStringLiteral("设置")},
        {QStringLiteral("syscols"), QStringLiteral("列设置")},
        {QStringLiteral("docfixity"), QStringLiteral("文档校验")},
        {QStringLiteral("destroybatch"), QStringLiteral("销毁清册")},
        {QStringLiteral("destroyitem"), QStringLiteral("销毁清册档案")},
        {QStringLiteral("oplog"), QStringLiteral("操作日志")},
    };
    // A table not in the map shows under its stored name; see TableCaption.
    return captions;
}

using Captions = QList<std::pair<QString, QString>>;

// The captions of the columns, by table, as the program's lists and forms name them, in the
// order the forms show them: an entry lists its fields in that order.
const QHash<QString, Captions> &FieldCaptions()
{
    // Each list's order is the order OrderedKeys gives an entry's fields. The empty-named table
    // holds the fields of entries that concern the whole register.
    static const QHash<QString, Captions> captions = {
        {QStringLiteral("archives"),
         {{QStringLiteral("cataid"), QStringLiteral("分类")},
          {QStringLiteral("code"), QStringLiteral("档案编号")},
          {QStringLiteral("name"), QStringLiteral("档案名称")},
          {QStringLiteral("arcdate"), QStringLiteral("归档日期")},
          {QStringLiteral("copys"), QStringLiteral("档案份数")},
          {QStringLiteral("security"), QStringLiteral("保密级别")},
          {QStringLiteral("layplace"), QStringLiteral("存放地点")},
          {QStringLiteral("filepath"), QStringLiteral("电子文档")},
          {QStringLiteral("filebyte"), QStringLiteral("文档字节")},
          {QStringLiteral("arcdept"), QStringLiteral("归档部门")},
          {QStringLiteral("arcman"), QStringLiteral("归档人")},
          {QStringLiteral("notes"), QStringLiteral("备注")},
          {QStringLiteral("retention"), QStringLiteral("保管期限")},
          {QStringLiteral("keepuntil"), QStringLiteral("保留至")},
          {QStringLiteral("destroyid"), QStringLiteral("销毁清册")},
          // An import's one entry: the file, how many archives and their keys.
          {QStringLiteral("file"), QStringLiteral("文件")},
          {QStringLiteral("count"), QStringLiteral("档案数")},
          {QStringLiteral("id"), QStringLiteral("主键")}}},
        {QStringLiteral("catas"),
         {{QStringLiteral("code"), QStringLiteral("编码")},
          {QStringLiteral("name"), QStringLiteral("类别名称")},
          {QStringLiteral("note"), QStringLiteral("备注")},
          {QStringLiteral("path"), QStringLiteral("类别全称")},
          {QStringLiteral("slfid"), QStringLiteral("本级序号")},
          {QStringLiteral("prtid"), QStringLiteral("上级分类")},
          {QStringLiteral("coderule"), QStringLiteral("编号规则")},
          {QStringLiteral("retention"), QStringLiteral("保管期限")}}},
        {QStringLiteral("destroybatch"),
         {{QStringLiteral("title"), QStringLiteral("清册名称")},
          {QStringLiteral("approver"), QStringLiteral("批准人")},
          {QStringLiteral("witness1"), QStringLiteral("监销人一")},
          {QStringLiteral("witness2"), QStringLiteral("监销人二")},
          {QStringLiteral("destroydate"), QStringLiteral("销毁日期")},
          {QStringLiteral("method"), QStringLiteral("销毁方式")},
          {QStringLiteral("place"), QStringLiteral("销毁地点")},
          {QStringLiteral("count"), QStringLiteral("档案数")},
          {QStringLiteral("code"), QStringLiteral("档案编号")}}},
        {QStringLiteral("destroyitem"),
         {{QStringLiteral("batchid"), QStringLiteral("销毁清册")},
          {QStringLiteral("reason"), QStringLiteral("销毁原因")}}},
        {QStringLiteral("lends"),
         {{QStringLiteral("arcid"), QStringLiteral("档案")},
          {QStringLiteral("lendate"), QStringLiteral("借出日期")},
          {QStringLiteral("borrower"), QStringLiteral("借阅人")},
          {QStringLiteral("bordept"), QStringLiteral("借阅部门")},
          {QStringLiteral("checkman"), QStringLiteral("审核人")},
          {QStringLiteral("headline"), QStringLiteral("归还期限")},
          {QStringLiteral("returndate"), QStringLiteral("归还日期")},
          {QStringLiteral("notes"), QStringLiteral("备注")}}},
        {QStringLiteral("operator"),
         {{QStringLiteral("loginid"), QStringLiteral("登陆名")},
          {QStringLiteral("password"), QStringLiteral("密码")},
          {QStringLiteral("name"), QStringLiteral("姓名")},
          {QStringLiteral("contact"), QStringLiteral("联系方式")},
          {QStringLiteral("note"), QStringLiteral("备注")},
          {QStringLiteral("rights"), QStringLiteral("权限")}}},
        {QStringLiteral("company"),
         {{QStringLiteral("companyname"), QStringLiteral("企业名称")},
          {QStringLiteral("manager"), QStringLiteral("负责人")},
          {QStringLiteral("tel"), QStringLiteral("联系电话")},
          {QStringLiteral("fax"), QStringLiteral("传真号码")},
          {QStringLiteral("address"), QStringLiteral("地址")},
          {QStringLiteral("zip"), QStringLiteral("邮编")},
          {QStringLiteral("profile"), QStringLiteral("公司简介")},
          {QStringLiteral("updated"), QStringLiteral("修改时间")},
          {QStringLiteral("fondsno"), QStringLiteral("全宗号")}}},
        {QStringLiteral("backup"),
         {{QStringLiteral("typeid"), QStringLiteral("备份计划")},
          {QStringLiteral("backdir"), QStringLiteral("备份目录")}}},
        {QStringLiteral("docfixity"),
         {{QStringLiteral("started"), QStringLiteral("开始时间")},
          {QStringLiteral("finished"), QStringLiteral("结束时间")},
          {QStringLiteral("archives"), QStringLiteral("检测档案")},
          {QStringLiteral("documents"), QStringLiteral("电子文档")},
          {QStringLiteral("faults"), QStringLiteral("发现问题")},
          {QStringLiteral("cancelled"), QStringLiteral("中止")},
          {QStringLiteral("recorded"), QStringLiteral("记录摘要的档案")}}},
        // Entries of the whole register: a restore, clearing data, a copy.
        {QString(),
         {{QStringLiteral("file"), QStringLiteral("备份文件")},
          {QStringLiteral("safetycopy"), QStringLiteral("安全副本")},
          {QStringLiteral("scope"), QStringLiteral("清除范围")},
          {QStringLiteral("rows"), QStringLiteral("清除行数")},
          {QStringLiteral("from"), QStringLiteral("源数据库")},
          {QStringLiteral("to"), QStringLiteral("目标数据库")},
          {QStringLiteral("replace"), QStringLiteral("替换原有数据")}}},
    };
    return captions;
}

QString ValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Keys, counts and byte sizes are whole numbers; they show without an exponent.
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    // Arrays and nested objects are shown as compact JSON text.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// The object of a stored text; a text that is no JSON object shows whole under an empty key
// rather than being lost.
QJsonObject Parsed(const QString &text)
{
    // Whitespace-only text counts as empty, so the side shows nothing.
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    // Text that fails to parse, or that parses to something other than an object, is kept whole
    // under the empty key. Changes captions that key as 内容, and Summary shows its text alone.
    return {{QString(), text}};
}

// The keys of an entry's side in the form's order; keys the form does not show follow in
// the order of their names.
QStringList OrderedKeys(const QString &table, const QJsonObject &object)
{
    QStringList keys;
    // QJsonObject::keys is in name order, so whatever the form does not list keeps that order.
    QStringList rest = object.keys();
    for (const auto &[field, caption] : FieldCaptions().value(Lower(table))) {
        // Matching is case-insensitive, so every spelling of a field lands in the form's slot. For
        // a lends object with Notes, ArcId and Extra, the order is ArcId, Notes, Extra.
        for (const QString &key : object.keys()) {
            if (Lower(key) == field) {
                keys << key;
                rest.removeOne(key);
            }
        }
    }
    return keys + rest;
}

} // namespace

QString TableCaption(const QString &table)
{
    // An unknown table name is returned as stored.
    return TableCaptions().value(Lower(table), table);
}

QString FieldCaption(const QString &table, const QString &field)
{
    // A linear scan of the table's list; a field it does not list keeps its own name as its
    // caption.
    for (const auto &[key, caption] : FieldCaptions().value(Lower(table)))
        if (key == Lower(field))
            return caption;
    return field;
}

QList<Change> Changes(const QString &table, const QString &oldValues, const QString &newValues)
{
    const QJsonObject before = Parsed(oldValues);
    const QJsonObject after = Parsed(newValues);
    // The union of both sides' keys, so a field appears even when only one side has it. The
    // missing side's value is Undefined and shows as empty text.
    QJsonObject both = before;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        both.insert(it.key(), it.value());
    const QStringList keys = OrderedKeys(table, both);
    QList<Change> changes;
    for (const QString &key : keys)
        changes.append({key, key.isEmpty() ? QStringLiteral("内容") : FieldCaption(table, key),
                        ValueText(before.value(key)), ValueText(after.value(key))});
    return changes;
}

QString Summary(const QString &table, const QString &values)
{
    const QJsonObject object = Parsed(values);
    QStringList parts;
    // Each field shows as caption, colon and value, and the fields are joined with "; ".
    for (const QString &key : OrderedKeys(table, object))
        parts << (key.isEmpty()
                      ? ValueText(object.value(key))
                      : FieldCaption(table, key) + QStringLiteral(": ") + ValueText(object.value(key)));
    return parts.join(QStringLiteral("; "));
}

} // namespace OperationLog

// ---- TOpLogWhere ----

TOpLogWhere::TOpLogWhere(QObject *owner) : TCustomWhere(owner)
{
    // Optime1 and Optime2 bound the day range; ArcCode matches anywhere in the code (see
    // WhereText).
    m_optime1 = AddFieldDef(FieldKind::DateTime, QStringLiteral("Optime1"), 0, true, QString());
    m_optime2 = AddFieldDef(FieldKind::DateTime, QStringLiteral("Optime2"), 0, true, QString());
    m_operator = AddFieldDef(FieldKind::WideString, QStringLiteral("Operator"), 50, true, QString());
    m_action = AddFieldDef(FieldKind::WideString, QStringLiteral("Action"), 50, true, QString());
    m_arcCode = AddFieldDef(FieldKind::WideString, QStringLiteral("ArcCode"), 50, true, QString());
    m_arcId = AddFieldDef(FieldKind::Integer, QStringLiteral("ArcId"), 0, true, QString());
    CreateRecord();
}

// ---- TOpLogSet ----

TOpLogSet::TOpLogSet(QObject *owner) : TQuerySet(owner), m_where(new TOpLogWhere(this))
{
    m_id = AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
    m_optime = AddField(FieldKind::DateTime, QStringLiteral("Optime"), -1, true, QStringLiteral("时间"));
    m_optime->SetDisplayWidth(130);
    m_operator =
        AddField(FieldKind::WideString, QStringLiteral("Operator"), 20, true, QStringLiteral("操作员"));
    m_computer =
        AddField(FieldKind::WideString, QStringLiteral("Computer"), 20, true, QStringLiteral("计算机"));
    m_action = AddField(FieldKind::WideString, QStringLiteral("Action"), 12, true, QStringLiteral("操作"));
    // TableName's index is taken once here; the calculated caption reads the stored name by that
    // index on each row.
    m_tableName = AddField(FieldKind::WideString, QStringLiteral("TableName"), 20, false, QString());

    const int tableIndex = m_tableName->Index();
    TField *table = m_dataSet->AddCalcField(
        FieldKind::WideString, QStringLiteral("TableCaption"),
        [tableIndex](const TDataSet &dataSet, int row) {
            return QVariant(OperationLog::TableCaption(dataSet.PhysicalValue(row, tableIndex).toString()));
        });
    table->SetDisplayLabel(QStringLiteral("数据表"));
    table->SetDisplayWidth(60);
    table->SetSize(0);

    m_rowKey = AddField(FieldKind::WideString, QStringLiteral("RowKey"), 12, true, QStringLiteral("主键"));
    m_arcId = AddField(FieldKind::Integer, QStringLiteral("ArcId"), -1, false, QString());
    m_arcCode =
        AddField(FieldKind::WideString, QStringLiteral("ArcCode"), 30, true, QStringLiteral("档案编号"));
    m_oldValues = AddField(FieldKind::Memo, QStringLiteral("OldValues"), -1, false, QString());
    m_newValues = AddField(FieldKind::Memo, QStringLiteral("NewValues"), -1, false, QString());

    // Both sides as lines of captions and values; the raw texts stay for the exports that
    // want them whole.
    const auto side = [this, tableIndex](const QString &name, const QString &caption, int valuesIndex) {
        TField *field = m_dataSet->AddCalcField(
            FieldKind::WideString, name, [tableIndex, valuesIndex](const TDataSet &dataSet, int row) {
                return QVariant(OperationLog::Summary(dataSet.PhysicalValue(row, tableIndex).toString(),
                                                      dataSet.PhysicalValue(row, valuesIndex).toString()));
            });
        field->SetDisplayLabel(caption);
        field->SetDisplayWidth(220);
        field->SetSize(0);
    };
    side(QStringLiteral("OldText"), QStringLiteral("修改前"), m_oldValues->Index());
    side(QStringLiteral("NewText"), QStringLiteral("修改后"), m_newValues->Index());
}

QString TOpLogSet::WhereText(TOpLogWhere &where, const SqlDialect &dialect)
{
    QString text;
    // Each condition appends " and …" to the text built so far. The first %s of each pattern takes
    // the text, the second takes the value, and WhereFromClauses makes the clause from the result.
    auto add = [&text](QStringView pattern, const QString &value) { text = Format(pattern, {text, value}); };

    if (!where.ArcIdFld()->IsNull())
        add(u"%s and ArcId=%d", QString::number(where.ArcIdFld()->AsInteger()));
    if (!where.Optime1Fld()->IsNull())
        add(u"%s and Optime>=%s", dialect.DateLiteral(where.Optime1Fld()->AsDateTime().date()));
    // The last day is included whole: every moment before the day after it.
    if (!where.Optime2Fld()->IsNull())
        add(u"%s and Optime<%s", dialect.DateLiteral(where.Optime2Fld()->AsDateTime().date().addDays(1)));
    if (const QString v = where.OperatorFld()->AsString(); !v.isEmpty())
        add(u"%s and Operator='%s'", Quoted(v));
    if (const QString v = where.ActionFld()->AsString(); !v.isEmpty())
        add(u"%s and Action='%s'", Quoted(v));
    if (const QString v = where.ArcCodeFld()->AsString(); !v.isEmpty())
        add(u"%s and ArcCode like '%%%s%%'", dialect.LikeText(v));

    return WhereFromClauses(text);
}

void TOpLogSet::Query()
{
    m_where->FlushEdits();
    // Newest first; Id orders entries stamped with the same time.
    Open(Format(
        u"select Id, Optime, Operator, Computer, Action, TableName, RowKey, ArcId, ArcCode, OldValues, "
        u"NewValues from oplog %s order by Optime desc, Id desc",
        {WhereText(*m_where, Database->Dialect())}));
}

QList<OperationLog::Change> TOpLogSet::CurrentChanges() const
{
    // With the set closed or empty there is no current row to read, so the answer is no changes.
    if (!m_dataSet->Active() || m_dataSet->RecordCount() == 0)
        return {};
    return OperationLog::Changes(m_tableName->AsString(), m_oldValues->AsString(), m_newValues->AsString());
}

QStringList TOpLogSet::Operators()
{
    QStringList list;
    DistinctValues(*Database, QStringLiteral("select distinct Operator from oplog order by Operator"), list);
    // Entries written before any login carry an empty operator; that empty name is dropped from
    // the choices.
    list.removeAll(QString());
    return list;
}

QStringList TOpLogSet::Actions()
{
    QStringList list;
    DistinctValues(*Database, QStringLiteral("select distinct Action from oplog order by Action"), list);
    // The empty action is dropped as well, so the search's choices are only real actions.
    list.removeAll(QString());
    return list;
}
