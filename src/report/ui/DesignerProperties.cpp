// The designer's side of the property panel: each edit the panel reports becomes one undoable
// change of the selected objects, the selected band or the shown page, names kept unique.

#include "Designer.h"

#include "DesignerPanel.h"
#include "DesignerSupport.h"
#include "Prompter.h"
#include "ReportEngine.h"
#include "ReportModel.h"

#include <QAbstractSpinBox>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>

using namespace Report;

// Each of the panel's four callbacks runs the matching designer method through Guard. The edit
// callbacks pass the panel's name for the change and the function that changes the value straight
// through.
void TDesignerFrm::ConnectPanel()
{
    m_panel->onObjectEdit = [this](const QString &what, const std::function<void(Object &)> &edit) {
        Guard([&] { EditObjects(what, edit); });
    };
    m_panel->onBandEdit = [this](const QString &what, const std::function<void(BandSetup &)> &edit) {
        Guard([&] { EditBand(what, edit); });
    };
    m_panel->onPageEdit = [this](const QString &what, const std::function<void(PageSetup &)> &edit) {
        Guard([&] { EditPage(what, edit); });
    };
    m_panel->onLoadPicture = [this] { Guard([&] { LoadPicture(); }); };
}

// Only a focused widget inside the panel counts. A line edit is finished through its own
// editingFinished signal, and only when its text was changed, so an untouched field reports no
// edit. A spin box re-reads its typed text, which emits its value signal if the value differs.
void TDesignerFrm::CommitPendingEdit()
{
    // A toolbar click leaves the focus where it was, so the typed value has not been taken yet.
    QWidget *focus = focusWidget();
    if (focus == nullptr || !m_panel->isAncestorOf(focus))
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(focus); edit != nullptr && edit->isModified())
        emit edit->editingFinished();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        spin->interpretText();
}

// An empty name is never free. A name is taken when any object, band or page other than `owner`
// carries it. `owner` is compared by address, so it may be an object, a band or a page, and an
// item keeping its own name passes.
bool TDesignerFrm::NameIsFree(const QString &name, const void *owner) const
{
    if (name.isEmpty())
        return false;
    const Document &doc = m_engine.Document();
    if (const Object *object = doc.FindObject(name); object != nullptr && object != owner)
        return false;
    if (const Band *band = doc.FindBand(name); band != nullptr && band != owner)
        return false;
    for (const auto &page : doc.pages)
        if (page->name == name && page.get() != owner)
            return false;
    return true;
}

// Each selected object is copied, edited and compared, and only copies that differ enter the
// change. A rename that clashes on any one object drops the whole edit: nothing is pushed, and
// SelectionChanged runs before returning. The name check runs only when the edit changed that
// object's name.
void TDesignerFrm::EditObjects(const QString &what, const std::function<void(Object &)> &edit)
{
    Document &doc = Doc();
    DocumentChange change;
    for (const Object *object : SelectedObjects()) {
        Object value = *object;
        edit(value);
        if (value.name != object->name && !NameIsFree(value.name, object)) {
            DesignerWarning(QStringLiteral("名称\"%1\"为空或已被使用。").arg(value.name));
            SelectionChanged();
            return;
        }
        if (!(value == *object))
            change.ChangeObject(doc, object, value);
    }
    Push(what, std::move(change));
}

// The same pattern as for objects, on the band's setup. The edited setup is compared with a fresh
// SetupOf, so only bands that really changed are recorded.
void TDesignerFrm::EditBand(const QString &what, const std::function<void(BandSetup &)> &edit)
{
    Document &doc = Doc();
    DocumentChange change;
    for (const Band *band : SelectedBands()) {
        BandSetup setup = SetupOf(*band);
        edit(setup);
        if (setup.name != band->name && !NameIsFree(setup.name, band)) {
            DesignerWarning(QStringLiteral("名称\"%1\"为空或已被使用。").arg(setup.name));
            SelectionChanged();
            return;
        }
        if (!(setup == SetupOf(*band)))
            change.ChangeBand(doc, band, setup);
    }
    Push(what, std::move(change));
}

// Only the page at `m_page` is edited. Unlike objects and bands, an empty page name is let through
// without a name check. An unchanged setup pushes nothing.
void TDesignerFrm::EditPage(const QString &what, const std::function<void(PageSetup &)> &edit)
{
    Document &doc = Doc();
    const Page &page = *doc.pages[size_t(m_page)];
    PageSetup setup = SetupOf(page);
    edit(setup);
    if (setup.name != page.name && !setup.name.isEmpty() && !NameIsFree(setup.name, &page)) {
        DesignerWarning(QStringLiteral("名称\"%1\"已被使用。").arg(setup.name));
        SelectionChanged();
        return;
    }
    if (setup == SetupOf(page))
        return;
    DocumentChange change;
    change.ChangePage(doc, m_page, setup);
    Push(what, std::move(change));
}

// Returns nothing when the dialog is cancelled, and also with a warning when the file is empty,
// cannot be read or does not decode as an image. `size` is written only on success. The format is
// judged from the bytes, not the file name, so a BMP saved as ".png" still gets re-encoded as PNG
// from the decoded image.
std::optional<QByteArray> TDesignerFrm::AskPicture(QSize *size)
{
    const QString path = Prompter().OpenFileName(
        QStringLiteral("打开图片"), QStringLiteral("图片文件|*.png;*.jpg;*.jpeg;*.bmp;*.gif|所有文件|*.*"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes)) {
        DesignerWarning(QStringLiteral("无法读取图片文件\"%1\"。").arg(path));
        return std::nullopt;
    }
    QBuffer buffer(&bytes);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    // Templates keep PNG or JPEG only; anything else is stored as PNG.
    if (format != "png" && format != "jpeg") {
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        bytes = png;
    }
    *size = image.size();
    return bytes;
}

// The picture's bytes replace only the image of selected Picture objects. Other selected kinds
// stay equal to their originals and so stay out of the change.
void TDesignerFrm::LoadPicture()
{
    QSize size;
    const auto image = AskPicture(&size);
    if (!image)
        return;
    EditObjects(QStringLiteral("载入图片"), [&](Object &object) {
        if (object.kind == ObjectKind::Picture)
            object.image = *image;
    });
}
