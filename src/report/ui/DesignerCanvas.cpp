// The canvas: the shown page, its bands and objects as scene items rebuilt from the template,
// the selection, placing new objects with a tool, and moving by keys or by dragging.

#include "Designer.h"

#include "DesignerPanel.h"
#include "DesignerScene.h"
#include "DesignerSupport.h"
#include "Prompter.h"
#include "ReportEngine.h"
#include "ReportModel.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

using namespace Report;

namespace {

// The band's caption bar shows its title and name, plus its data set for master data or its
// condition for a group header, e.g. "title: name (set)".
QString CaptionOf(const Band &band)
{
    QString caption = QStringLiteral("%1: %2").arg(BandKindTitle(band.kind), band.name);
    if (band.kind == BandKind::MasterData && !band.dataSet.isEmpty())
        caption += QStringLiteral(" (%1)").arg(band.dataSet);
    if (band.kind == BandKind::GroupHeader && !band.condition.isEmpty())
        caption += QStringLiteral(" [%1]").arg(band.condition);
    return caption;
}

} // namespace

// Every item is discarded and rebuilt from the document, then the selection is restored by
// pointer. m_rebuilding silences SelectionChanged during all this, and the single call at the end
// updates the panel once.
void TDesignerFrm::Rebuild(const Selection &selection)
{
    m_rebuilding = true;
    // Old items must go first: the item lists are cleared there, so ItemOf and SelectedObjects
    // cannot return items from the old scene.
    RetireItems();
    Document &doc = Doc();
    // A cleared or empty template still opens with a page to design on.
    if (doc.pages.empty())
        doc.AddPage(doc.UniqueName(QStringLiteral("页面")));
    // Keeps the shown page in range after pages are removed, e.g. m_page 2 with two pages left
    // becomes 1. The upper bound is at least 0 because the previous step guarantees a page.
    m_page = std::clamp(m_page, 0, int(doc.pages.size()) - 1);
    RebuildPageTabs();
    BuildPageItems(*doc.pages[size_t(m_page)]);
    SelectItems(selection);
    m_rebuilding = false;
    SelectionChanged();
}

void TDesignerFrm::RetireItems()
{
    if (m_pageItem != nullptr) {
        // Band and object items are children of the page item, so removing it takes them all off
        // the scene. They are deleted only when the zero-delay timer clears m_retired after
        // control returns to the event loop.
        m_scene->removeItem(m_pageItem);
        m_retired.emplace_back(m_pageItem);
        m_pageItem = nullptr;
        // Each retirement schedules its own clear. Whichever clear runs first deletes every item
        // retired so far.
        QTimer::singleShot(0, this, [this] { m_retired.clear(); });
    }
    m_bandItems.clear();
    m_objectItems.clear();
}

void TDesignerFrm::RebuildPageTabs()
{
    const Document &doc = Doc();
    // Tabs are rebuilt from scratch so that their count and names match the document's pages.
    while (m_pageTabs->count() > 0)
        m_pageTabs->removeTab(0);
    for (size_t i = 0; i < doc.pages.size(); ++i)
        m_pageTabs->addTab(doc.pages[i]->name.isEmpty() ? QStringLiteral("第%1页").arg(i + 1)
                                                        : doc.pages[i]->name);
    m_pageTabs->setCurrentIndex(m_page);
    // The tab bar is shown only when there are two or more pages.
    m_pageTabs->setVisible(doc.pages.size() > 1);
}

void TDesignerFrm::BuildPageItems(const Page &page)
{
    // Bands stack downward from the content top, each under a caption bar BandCaptionMM high. For
    // example, top 10, caption 5 and bands 20 and 30 high give bottom = 10 + 25 + 35 = 70.
    const QRectF content = page.ContentRect();
    qreal bottom = content.top();
    for (const auto &band : page.bands)
        bottom += BandCaptionMM + band->height;
    const QSizeF printed = page.PrintedSize();
    // The paper and the content area grow past the printed size when the bands need more room, so
    // every band stays visible on the canvas.
    const QRectF paper(0, 0, printed.width(), std::max(printed.height(), bottom + page.margins.bottom()));
    const QRectF area(content.left(), content.top(), content.width(),
                      std::max(content.height(), bottom - content.top()));
    m_pageItem = new PageItem(paper, area);
    m_scene->addItem(m_pageItem);

    qreal y = content.top();
    // Walks the same sum as above: a caption bar first, then the band at y, then its height.
    for (const auto &band : page.bands) {
        y += BandCaptionMM;
        auto *bandItem = new BandItem(band.get(), content.width(), CaptionOf(*band), m_pageItem);
        bandItem->setPos(content.left(), y);
        // Each band above the next: its lower edge overlaps the next band's caption bar.
        bandItem->setZValue(-qreal(m_bandItems.size()));
        m_bandItems.push_back(bandItem);
        for (const auto &object : band->objects)
            m_objectItems.push_back(new ObjectItem(object.get(), bandItem));
        y += band->height;
    }
    // The scene leaves an 8-unit border around the paper.
    m_scene->setSceneRect(paper.adjusted(-8, -8, 8, 8));
}

// The objects of the selection, or its bands when it names no object.
void TDesignerFrm::SelectItems(const Selection &selection)
{
    // Items that no longer exist, such as deleted objects, have no item and are skipped.
    for (const Object *object : selection.objects)
        if (ObjectItem *item = ItemOf(object))
            item->setSelected(true);
    if (selection.objects.empty())
        for (const Band *band : selection.bands)
            if (BandItem *item = ItemOf(band))
                item->setSelected(true);
}

void TDesignerFrm::RebuildKeepingSelection()
{
    // The selection is held as document pointers rather than items, because Rebuild replaces every
    // item but not the document's objects.
    Rebuild(Selection{SelectedObjects(), SelectedBands()});
}

// Results come in item order (band by band, then each band's objects), not in the order the user
// clicked them. ArrangeSelection takes the first one as its anchor.
std::vector<Object *> TDesignerFrm::SelectedObjects() const
{
    std::vector<Object *> objects;
    for (ObjectItem *item : m_objectItems)
        if (item->isSelected())
            objects.push_back(item->GetObject());
    return objects;
}

std::vector<Band *> TDesignerFrm::SelectedBands() const
{
    std::vector<Band *> bands;
    for (BandItem *item : m_bandItems)
        if (item->isSelected())
            bands.push_back(item->GetBand());
    return bands;
}

// Unlike SelectItems, this clears the selection first and selects both objects and bands.
// m_rebuilding stops each setSelected from updating the panel on its own.
void TDesignerFrm::Select(const Selection &selection)
{
    m_rebuilding = true;
    m_scene->clearSelection();
    for (const Object *object : selection.objects)
        if (ObjectItem *item = ItemOf(object))
            item->setSelected(true);
    for (const Band *band : selection.bands)
        if (BandItem *item = ItemOf(band))
            item->setSelected(true);
    m_rebuilding = false;
    SelectionChanged();
}

// A linear search over the current items. It returns null for objects that are not on the shown
// page.
ObjectItem *TDesignerFrm::ItemOf(const Object *object) const
{
    for (ObjectItem *item : m_objectItems)
        if (item->GetObject() == object)
            return item;
    return nullptr;
}

BandItem *TDesignerFrm::ItemOf(const Band *band) const
{
    for (BandItem *item : m_bandItems)
        if (item->GetBand() == band)
            return item;
    return nullptr;
}

// Objects take priority over bands, and the page is shown when nothing is selected. The panel gets
// the whole object list, but the status line shows only the first object.
void TDesignerFrm::SelectionChanged()
{
    if (m_rebuilding)
        return;
    const auto objects = SelectedObjects();
    const auto bands = SelectedBands();
    if (!objects.empty()) {
        m_panel->ShowObjects(objects);
        const QRectF r = objects.front()->rect;
        // For example, "name  left 10  top 5  width 40  height 20 mm", with the labels in the
        // designer's language.
        m_status->setText(QStringLiteral("%1  左 %2  上 %3  宽 %4  高 %5 mm")
                              .arg(objects.front()->name)
                              .arg(r.left())
                              .arg(r.top())
                              .arg(r.width())
                              .arg(r.height()));
    } else if (!bands.empty()) {
        m_panel->ShowBand(*bands.front(), m_engine.DataSetNames());
        m_status->setText(QStringLiteral("%1  高 %2 mm").arg(bands.front()->name).arg(bands.front()->height));
    } else {
        m_panel->ShowPage(*Doc().pages[size_t(m_page)]);
        m_status->clear();
    }
    // Action states are refreshed after every effective selection change.
    UpdateActions();
}

// An empty change adds no undo step. QUndoStack::push calls the command's redo at once, so the
// change is applied here, not just recorded.
void TDesignerFrm::Push(const QString &text, DocumentChange change)
{
    if (change.IsEmpty())
        return;
    m_undo->push(new DesignCommand(
        text, std::move(change), [this]() -> Document & { return Doc(); },
        [this](const Selection &selection) { Rebuild(selection); }));
}

// ---- placing and moving ----

void TDesignerFrm::StartPlacing(ObjectKind kind)
{
    // A prototype object with a default rect per kind. The text kind keeps Object's own defaults.
    Object object;
    object.kind = kind;
    switch (kind) {
    case ObjectKind::Text:
        break;
    case ObjectKind::Line:
        // A line is a rect of zero height: 40 wide, flat.
        object.rect = QRectF(0, 0, 40, 0);
        break;
    case ObjectKind::Rect:
        object.rect = QRectF(0, 0, 40, 20);
        break;
    case ObjectKind::Barcode:
        object.rect = QRectF(0, 0, 50, 15);
        // A barcode starts with sample digits so that it has something to draw.
        object.text = QStringLiteral("12345678");
        break;
    case ObjectKind::Picture: {
        // AskPicture fills size with the image's pixel size, which sets the height below.
        QSize size;
        const auto image = AskPicture(&size);
        // On a cancelled dialog the picture tool is unchecked and m_placing is left as it was.
        if (!image) {
            for (const auto &[toolKind, action] : m_toolActions)
                if (toolKind == kind)
                    action->setChecked(false);
            return;
        }
        object.image = *image;
        const qreal width = 30;
        // The height keeps the image's aspect ratio at 30 wide, clamped to 1..200. For example,
        // 800×600 gives 30·600/800 = 22.5. max(1, …) avoids dividing by zero width.
        object.rect =
            QRectF(0, 0, width, std::clamp(width * size.height() / std::max(1, size.width()), 1.0, 200.0));
        break;
    }
    }
    // m_placing holds the prototype. PlaceAt copies it and gives the copy a name and position.
    m_placing = object;
    m_status->setText(QStringLiteral("单击数据带放置%1").arg(ObjectKindTitle(kind)));
}

// Returns true when a tool is active, so every click while placing is consumed, even one beside
// the bands.
bool TDesignerFrm::PlaceAt(const QPointF &scenePos)
{
    if (!m_placing)
        return false;
    BandItem *bandItem = m_view->BandAt(scenePos);
    // A click beside the bands keeps the tool: the object needs a band to live in.
    if (bandItem == nullptr)
        return true;
    Object object = *m_placing;
    // The name is the kind's prefix made unique within the whole document.
    object.name = Doc().UniqueName(NamePrefix(object.kind));
    // The click is converted to band-local coordinates and snapped. Negative x or y is raised to 0
    // so the object starts inside the band.
    const QPointF at = m_scene->Snap(bandItem->mapFromScene(scenePos));
    object.rect.moveTopLeft(QPointF(std::max<qreal>(0, at.x()), std::max<qreal>(0, at.y())));
    // The tool works for one placement only and is dropped before the insert is pushed.
    DropTool();

    DocumentChange change;
    change.AddObject(Doc(), bandItem->GetBand(), object);
    // Push applies the insert immediately, and the rebuild it triggers runs under Guard.
    Guard([&] { Push(QStringLiteral("插入%1").arg(ObjectKindTitle(object.kind)), std::move(change)); });
    if (object.kind == ObjectKind::Text || object.kind == ObjectKind::Barcode) {
        // What a new text object needs first is its text.
        m_panel->TextEditor()->setFocus();
        m_panel->TextEditor()->selectAll();
    }
    return true;
}

// Returns true when the key was handled, and false for any key it does not use.
bool TDesignerFrm::HandleKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Delete) {
        DeleteSelection();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape must not close the designer: it drops the tool, or else the selection.
        if (m_placing)
            DropTool();
        else
            m_scene->clearSelection();
        return true;
    }
    qreal dx = 0, dy = 0;
    // Arrow keys move or resize by one grid step.
    const qreal step = m_scene->Grid();
    switch (key) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    default:
        return false;
    }
    // With Shift held, arrows resize instead of moving.
    return NudgeSelection(dx, dy, event->modifiers() & Qt::ShiftModifier);
}

// Selected objects take precedence. Bands are handled only when no object is selected, and only by
// height. Returns whether the key was used.
bool TDesignerFrm::NudgeSelection(qreal dx, qreal dy, bool resize)
{
    const qreal step = m_scene->Grid();
    Document &doc = Doc();
    DocumentChange change;
    const auto objects = SelectedObjects();
    if (!objects.empty()) {
        for (const Object *object : objects) {
            Object value = *object;
            if (resize) {
                // Lines may shrink to zero width or height, while other objects keep at least one
                // grid step. For example, with grid 5 and width 5, a step of -5 gives max(5, 0) =
                // 5.
                const qreal least = object->kind == ObjectKind::Line ? 0 : step;
                value.rect.setWidth(std::max(least, value.rect.width() + dx));
                value.rect.setHeight(std::max(least, value.rect.height() + dy));
            } else {
                value.rect.translate(dx, dy);
            }
            // Objects that did not change are left out. If none changed, Push drops the empty
            // change, but the key still counts as handled.
            if (!(value == *object))
                change.ChangeObject(doc, object, value);
        }
        Push(resize ? QStringLiteral("调整大小") : QStringLiteral("移动"), std::move(change));
        return true;
    }
    const auto bands = SelectedBands();
    // Bands cannot be moved: only Shift with Up or Down changes their height.
    if (!bands.empty() && resize && dy != 0) {
        for (const Band *band : bands) {
            BandSetup setup = SetupOf(*band);
            // A band keeps at least one grid step of height.
            setup.height = std::max(step, setup.height + dy);
            change.ChangeBand(doc, band, setup);
        }
        Push(QStringLiteral("调整数据带高度"), std::move(change));
        return true;
    }
    return false;
}

// Compares each selected item's dragged rect with its object's rect and collects every moved
// object into one undo step.
void TDesignerFrm::ObjectsDragged()
{
    Document &doc = Doc();
    DocumentChange change;
    for (ObjectItem *item : m_objectItems) {
        if (!item->isSelected())
            continue;
        QRectF rect = item->CurrentRect();
        if (rect == item->GetObject()->rect)
            continue;
        // The band under the object's centre takes it; dropped beside every band, it stays.
        BandItem *target = m_view->BandAt(item->mapToScene(QRectF(QPointF(0, 0), rect.size()).center()));
        if (target != nullptr && target != item->Owner())
            rect.moveTopLeft(m_scene->Snap(target->mapFromScene(item->scenePos())));
        Object value = *item->GetObject();
        value.rect = rect;
        // A null target band is passed when no band lies under the centre.
        change.MoveObject(doc, item->GetObject(), target ? target->GetBand() : nullptr, value);
    }
    Push(QStringLiteral("移动"), std::move(change));
}
