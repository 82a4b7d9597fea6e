// Editing the template's structure from the designer's commands: deleting, adding bands, the
// clipboard, duplicating, arranging objects, adding and deleting pages.

#include "Designer.h"

#include "DesignerPanel.h"
#include "DesignerScene.h"
#include "DesignerSupport.h"
#include "Prompter.h"
#include "ReportEngine.h"
#include "ReportModel.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUndoStack>

#include <algorithm>

using namespace Report;

namespace {

// Clipboard format for copied objects. Paste ignores clipboard data in any other format.
const QString ObjectsMimeType = QStringLiteral("application/x-pzarc-report-objects");

// The whole template before and after a change that the place-based history cannot express
// (pages added or taken away).
class SnapshotCommand : public QUndoCommand
{
public:
    // Both states are held as serialized XML, together with the page index shown before and after
    // the change.
    SnapshotCommand(const QString &text, QByteArray before, QByteArray after, int pageBefore, int pageAfter,
                    std::function<Document &()> document, std::function<void(int page)> changed)
        : QUndoCommand(text), m_before(std::move(before)), m_after(std::move(after)),
          m_pageBefore(pageBefore), m_pageAfter(pageAfter), m_document(std::move(document)),
          m_changed(std::move(changed))
    {
    }
    // QUndoStack calls redo on push, so the first redo reloads the state just saved, which is the
    // current one. It then shows the page the change leads to.
    void redo() override
    {
        m_document().LoadFromXml(m_after);
        m_changed(m_pageAfter);
    }
    // Restores the whole template from before and shows the page that was current then.
    void undo() override
    {
        m_document().LoadFromXml(m_before);
        m_changed(m_pageBefore);
    }

private:
    QByteArray m_before, m_after;
    int m_pageBefore, m_pageAfter;
    std::function<Document &()> m_document;
    std::function<void(int page)> m_changed;
};

// `r` lined up with (or sized like) `anchor`.
QRectF Arranged(QRectF r, const QRectF &anchor, TDesignerFrm::Arrange arrange)
{
    using Arrange = TDesignerFrm::Arrange;
    // For example, with anchor (10,10,40,20) and r 20 wide, CentreH gives left = 30 − 10 = 20.
    switch (arrange) {
    case Arrange::Left:
        r.moveLeft(anchor.left());
        break;
    case Arrange::Right:
        // The move functions keep the rect's size. Only the three Same cases resize it.
        r.moveRight(anchor.right());
        break;
    case Arrange::Top:
        r.moveTop(anchor.top());
        break;
    case Arrange::Bottom:
        r.moveBottom(anchor.bottom());
        break;
    case Arrange::CentreH:
        r.moveLeft(anchor.center().x() - r.width() / 2);
        break;
    case Arrange::CentreV:
        r.moveTop(anchor.center().y() - r.height() / 2);
        break;
    case Arrange::SameWidth:
        r.setWidth(anchor.width());
        break;
    case Arrange::SameHeight:
        r.setHeight(anchor.height());
        break;
    case Arrange::SameSize:
        r.setSize(anchor.size());
        break;
    }
    return r;
}

} // namespace

// The order is: first selected band, band of the first selected object, the page's master data
// band, the page's first band. Returns null only when the page has no bands.
Band *TDesignerFrm::TargetBand() const
{
    const auto bands = SelectedBands();
    if (!bands.empty())
        return bands.front();
    const auto objects = SelectedObjects();
    if (!objects.empty())
        return m_engine.Document().BandOf(objects.front());
    const Page &page = *m_engine.Document().pages[size_t(m_page)];
    if (Band *data = page.FindBand(BandKind::MasterData))
        return data;
    return page.bands.empty() ? nullptr : page.bands.front().get();
}

// Returns a master data band only: the selected one, the one holding the first selected object, or
// else the page's own. It may be null.
Band *TDesignerFrm::SelectedDataBand() const
{
    Band *band = nullptr;
    if (const auto bands = SelectedBands(); !bands.empty())
        band = bands.front();
    else if (const auto objects = SelectedObjects(); !objects.empty())
        band = m_engine.Document().BandOf(objects.front());
    if (band != nullptr && band->kind == BandKind::MasterData)
        return band;
    return m_engine.Document().pages[size_t(m_page)]->FindBand(BandKind::MasterData);
}

// Selected objects and bands are removed together as one undo step.
void TDesignerFrm::DeleteSelection()
{
    const auto objects = SelectedObjects();
    const auto bands = SelectedBands();
    DocumentChange change;
    change.Remove(Doc(), std::vector<const Object *>(objects.begin(), objects.end()),
                  std::vector<const Band *>(bands.begin(), bands.end()));
    Push(QStringLiteral("删除"), std::move(change));
}

void TDesignerFrm::AddBand(BandKind kind)
{
    Document &doc = Doc();
    const Page &page = *doc.pages[size_t(m_page)];
    // A second band of a single-only kind is ignored. UpdateActions also disables its menu entry.
    if (BandKindIsSingle(kind) && page.FindBand(kind) != nullptr)
        return;
    // The position comes from BandInsertIndex, relative to the selected data band if there is one.
    const int index = BandInsertIndex(page, kind, SelectedDataBand());
    auto band = std::make_unique<Band>(kind);
    band->name = doc.UniqueName(BandKindTitle(kind));
    // A new master data band is bound to the engine's first data set name, if it has any.
    if (kind == BandKind::MasterData && !m_engine.DataSetNames().isEmpty())
        band->dataSet = m_engine.DataSetNames().front();
    DocumentChange change;
    change.AddBand(m_page, index, std::move(band));
    Push(QStringLiteral("添加%1").arg(BandKindTitle(kind)), std::move(change));
}

// ---- clipboard, arranging, pages ----

QString TDesignerFrm::FreeName(ObjectKind kind, std::vector<QString> &taken) const
{
    // Tries n = 1, 2, … for a name not used in the document and not handed out in this batch.
    // taken is needed because the batch's names are not in the document until the change is
    // pushed. For example, with Text1 and Text2 existing, two calls give Text3 and Text4.
    for (int n = 1;; ++n) {
        const QString name = NamePrefix(kind) + QString::number(n);
        if (std::find(taken.begin(), taken.end(), name) == taken.end() && NameIsFree(name, nullptr)) {
            taken.push_back(name);
            return name;
        }
    }
}

void TDesignerFrm::CopySelection()
{
    const auto objects = SelectedObjects();
    if (objects.empty())
        return;
    // The copied objects go into one master data band on the first page of a fresh Document, which
    // is then serialized to XML.
    Document clip;
    Band *band = clip.pages[0]->AddBand(BandKind::MasterData, QStringLiteral("Clip"));
    for (const Object *object : objects)
        band->objects.push_back(std::make_unique<Object>(*object));
    // QClipboard::setMimeData takes ownership of the mime object.
    auto *mime = new QMimeData;
    mime->setData(ObjectsMimeType, clip.SaveToXml());
    QApplication::clipboard()->setMimeData(mime);
}

void TDesignerFrm::Paste()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasFormat(ObjectsMimeType))
        return;
    Document clip;
    // Data that does not parse, or that has no band, is ignored.
    if (!clip.LoadFromXml(mime->data(ObjectsMimeType)) || clip.pages[0]->bands.empty())
        return;
    Band *band = TargetBand();
    if (band == nullptr) {
        DesignerWarning(QStringLiteral("请先添加一个数据带。"));
        return;
    }
    Document &doc = Doc();
    DocumentChange change;
    std::vector<QString> taken;
    std::vector<QString> names;
    // Only the objects in the clip's first band are pasted, which is the one band CopySelection
    // writes.
    for (const auto &object : clip.pages[0]->bands[0]->objects) {
        Object value = *object;
        value.name = FreeName(value.kind, taken);
        // Pasted over its original, a copy would hide behind it.
        for (const auto &other : band->objects)
            if (other->rect == value.rect)
                value.rect.translate(m_scene->Grid(), m_scene->Grid());
        names.push_back(value.name);
        change.AddObject(doc, band, value);
    }
    Push(QStringLiteral("粘贴"), std::move(change));
    // The pasted objects can be found by name only after Push has applied the change.
    Selection selection;
    for (const QString &name : names)
        if (Object *pasted = doc.FindObject(name))
            selection.objects.push_back(pasted);
    Select(selection);
}

void TDesignerFrm::Duplicate()
{
    const auto objects = SelectedObjects();
    if (objects.empty())
        return;
    Document &doc = Doc();
    DocumentChange change;
    std::vector<QString> taken;
    std::vector<QString> names;
    for (const Object *object : objects) {
        Object value = *object;
        value.name = FreeName(value.kind, taken);
        // Copies are offset one grid step diagonally from their originals.
        value.rect.translate(m_scene->Grid(), m_scene->Grid());
        names.push_back(value.name);
        // Each copy goes into the same band as its original.
        change.AddObject(doc, doc.BandOf(object), value);
    }
    Push(QStringLiteral("创建副本"), std::move(change));
    Selection selection;
    for (const QString &name : names)
        if (Object *copy = doc.FindObject(name))
            selection.objects.push_back(copy);
    Select(selection);
}

void TDesignerFrm::ArrangeSelection(Arrange arrange)
{
    // The anchor is the first object in item order (see SelectedObjects), not the first one
    // clicked.
    const auto objects = SelectedObjects();
    if (objects.size() < 2) {
        DesignerWarning(QStringLiteral("请先选中两个或更多对象：第一个对象是对齐的基准。"));
        return;
    }
    const QRectF anchor = objects.front()->rect;
    Document &doc = Doc();
    DocumentChange change;
    for (size_t i = 1; i < objects.size(); ++i) {
        Object value = *objects[i];
        value.rect = Arranged(value.rect, anchor, arrange);
        if (!(value == *objects[i]))
            change.ChangeObject(doc, objects[i], value);
    }
    // The undo step's name depends on whether sizes or positions changed.
    const bool sizing =
        arrange == Arrange::SameWidth || arrange == Arrange::SameHeight || arrange == Arrange::SameSize;
    Push(sizing ? QStringLiteral("调整大小") : QStringLiteral("对齐"), std::move(change));
    // The objects are edited in place: the whole selection stays for the next arrangement.
    Select(Selection{objects, {}});
}

// The caller takes the before state ahead of editing and calls this after. The after state is
// taken here from the current document, and pageBefore is the page shown now.
void TDesignerFrm::PushSnapshot(const QString &text, const QByteArray &before, int pageAfter)
{
    const int pageBefore = m_page;
    m_undo->push(new SnapshotCommand(
        text, before, Doc().SaveToXml(), pageBefore, pageAfter, [this]() -> Document & { return Doc(); },
        [this](int page) {
            // Sets the page, then rebuilds with an empty selection. Rebuild clamps the page index.
            m_page = page;
            Rebuild({});
        }));
}

void TDesignerFrm::AddPage()
{
    // Runs before the before state is saved, so whatever it commits becomes part of that state.
    CommitPendingEdit();
    Document &doc = Doc();
    const QByteArray before = doc.SaveToXml();
    // Pages are reached through pointers, so this reference stays valid when AddPage grows the
    // page list.
    const Page &current = *doc.pages[size_t(m_page)];
    // A new page takes the paper of the page shown.
    Page *page = doc.AddPage(doc.UniqueName(QStringLiteral("页面")));
    ApplySetup(*page, [&] {
        PageSetup setup = SetupOf(current);
        setup.name = page->name;
        return setup;
    }());
    // The new page is last and is shown after the step.
    PushSnapshot(QStringLiteral("添加页"), before, int(doc.pages.size()) - 1);
}

void TDesignerFrm::DeletePage()
{
    CommitPendingEdit();
    Document &doc = Doc();
    // The template always keeps at least one page.
    if (doc.pages.size() < 2) {
        DesignerWarning(QStringLiteral("报表至少要有一页，不能删除唯一的一页。"));
        return;
    }
    const Page &page = *doc.pages[size_t(m_page)];
    // Confirmation is asked only when the page has bands. Button 0 deletes, and the default, 1,
    // cancels.
    if (!page.bands.empty() &&
        Prompter().MessageBox(MsgIcon::Question, QStringLiteral("报表设计"),
                              QStringLiteral("\n确定要删除页“%1”及其中的全部数据带吗？\t").arg(page.name),
                              {QStringLiteral("删除"), QStringLiteral("取消")}, 1) != 0)
        return;
    const QByteArray before = doc.SaveToXml();
    doc.RemovePage(&page);
    // Stays on the same index, or moves to the new last page. For example, deleting index 2 of
    // three pages shows min(2, 1) = 1.
    PushSnapshot(QStringLiteral("删除页"), before, std::min(m_page, int(doc.pages.size()) - 1));
}
