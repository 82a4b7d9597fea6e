// The data tree beside the canvas, and the text objects that show its fields once they are
// double-clicked or dropped on a band.

#include "Designer.h"

#include "DataSet.h"
#include "DesignerScene.h"
#include "DesignerSupport.h"
#include "Prompter.h"
#include "ReportEngine.h"
#include "ReportModel.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QTreeWidget>

#include <algorithm>

using namespace Report;

namespace {

// [d0.Code]; a field name that is not an identifier takes the quoted form [d0."Field name"].
QString FieldExpression(const QString &dataSet, const QString &field)
{
    static const QRegularExpression identifier(QStringLiteral("^[\\p{L}_$][\\p{L}\\p{N}_$]*$"));
    if (identifier.match(field).hasMatch())
        return QStringLiteral("[%1.%2]").arg(dataSet, field);
    return QStringLiteral("[%1.\"%2\"]").arg(dataSet, field);
}

// The data set an expression from the data tree reads ("d0" of "[d0.Code]").
QString DataSetOfExpression(const QString &expression)
{
    const int dot = expression.indexOf(QLatin1Char('.'));
    if (!expression.startsWith(QLatin1Char('[')) || dot < 0)
        return QString();
    return expression.mid(1, dot - 1);
}

class FieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {FieldMimeType()}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty() || items.front()->data(0, Qt::UserRole).toString().isEmpty())
            return nullptr;
        const QString expression = items.front()->data(0, Qt::UserRole).toString();
        auto *mime = new QMimeData;
        mime->setData(FieldMimeType(), expression.toUtf8());
        mime->setText(expression);
        return mime;
    }
};

} // namespace

QTreeWidget *Report::NewFieldTree()
{
    return new FieldTree;
}

void TDesignerFrm::BuildDataTree()
{
    m_tree->setHeaderHidden(true);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    // Each field under its caption (the list's column title, or what a variable holds); the
    // tip and what is inserted are the expression.
    auto addSet = [this](const QString &name, const QStringList &fields, const QStringList &captions) {
        auto *top = new QTreeWidgetItem(m_tree, {name});
        top->setFlags(Qt::ItemIsEnabled);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString &field = fields[i];
            const QString caption = i < captions.size() ? captions[i] : field;
            auto *item = new QTreeWidgetItem(
                top, {caption == field ? field : QStringLiteral("%1（%2）").arg(caption, field)});
            item->setData(0, Qt::UserRole, FieldExpression(name, field));
            item->setToolTip(0, FieldExpression(name, field));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
        top->setExpanded(true);
    };
    for (const QString &name : m_engine.DataSetNames()) {
        QStringList fields, captions;
        if (const TDataSet *dataSet = m_engine.DataSetByName(name))
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                fields << dataSet->Field(i)->FieldName();
                captions << dataSet->Field(i)->DisplayLabel();
            }
        addSet(name, fields, captions);
    }
    if (!m_engine.UserDataSetName().isEmpty()) {
        static const std::pair<const char *, const char *> known[] = {
            {"u_Company", "单位名称"}, {"u_Tel", "电话"},     {"u_Fax", "传真"},
            {"u_Address", "地址"},     {"u_Zip", "邮政编码"}, {"u_Operator", "操作员"}};
        QStringList captions;
        for (const QString &field : m_engine.UserFieldNames()) {
            QString caption = field;
            for (const auto &[variable, text] : known)
                if (field.compare(QLatin1String(variable), Qt::CaseInsensitive) == 0)
                    caption = QString::fromUtf8(text);
            captions << caption;
        }
        addSet(m_engine.UserDataSetName(), m_engine.UserFieldNames(), captions);
    }

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *item, int) {
                const QString expression = item->data(0, Qt::UserRole).toString();
                if (!expression.isEmpty())
                    InsertField(expression);
            }));
}

void TDesignerFrm::InsertField(const QString &expression, Band *band, std::optional<QPointF> at)
{
    if (band == nullptr)
        band = TargetBand();
    if (band == nullptr) {
        DesignerWarning(QStringLiteral("请先添加一个数据带。"));
        return;
    }
    Document &doc = Doc();
    Object object;
    object.kind = ObjectKind::Text;
    object.name = doc.UniqueName(NamePrefix(object.kind));
    object.text = expression;
    if (at) {
        object.rect.moveTopLeft(QPointF(std::max<qreal>(0, at->x()), std::max<qreal>(0, at->y())));
    } else {
        // Fields added one after another line up left to right, as a row of a list is read.
        qreal x = 0;
        for (const auto &other : band->objects)
            x = std::max(x, other->rect.right());
        x = m_scene->Snap(x);
        if (x + object.rect.width() > doc.pages[size_t(m_page)]->ContentRect().width())
            x = 0;
        object.rect.moveTopLeft(QPointF(x, 0));
    }

    DocumentChange change;
    // A data band without a data set prints once; the first field dropped into it says which
    // rows it is meant to repeat for.
    const QString dataSet = DataSetOfExpression(expression);
    if (band->kind == BandKind::MasterData && band->dataSet.isEmpty() &&
        m_engine.DataSetNames().contains(dataSet)) {
        BandSetup setup = SetupOf(*band);
        setup.dataSet = dataSet;
        change.ChangeBand(doc, band, setup);
    }
    change.AddObject(doc, band, object);
    Push(QStringLiteral("插入字段"), std::move(change));
    if (Object *added = doc.FindObject(object.name))
        Select(Selection{{added}, {}});
}

bool TDesignerFrm::HandleField(const QString &expression, const QPointF &scenePos, bool drop)
{
    BandItem *bandItem = m_view->BandAt(scenePos);
    if (bandItem == nullptr)
        return false;
    if (drop)
        Guard([&] {
            InsertField(expression, bandItem->GetBand(), m_scene->Snap(bandItem->mapFromScene(scenePos)));
        });
    return true;
}
