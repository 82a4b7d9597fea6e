// The report designer driven like a user would: the window is shown through the scripted
// prompter, and mouse clicks, keys and typed values go to its real canvas, data tree and
// property panel. Every check reads the engine's template, and the end-to-end test prints it.

#include "DataSet.h"
#include "Designer.h"
#include "DesignerEdit.h"
#include "DesignerPanel.h"
#include "DesignerScene.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include <algorithm>

using namespace Report;

namespace {

// Three rows give A-0001/Archive 1 to A-0003/Archive 3, with the code padded to four digits.
// designedTemplatePrints looks for exactly these texts in print.
std::unique_ptr<TDataSet> Archives(int rows)
{
    auto ds = std::make_unique<TDataSet>();
    ds->AddField(FieldKind::String, QStringLiteral("Code"), 20);
    ds->AddField(FieldKind::WideString, QStringLiteral("Name"), 100);
    ds->BeginLoad();
    for (int i = 1; i <= rows; ++i) {
        // The two values are in field order, Code then Name, as LoadRow reads them.
        const QVariant values[] = {QStringLiteral("A-%1").arg(i, 4, 10, QLatin1Char('0')),
                                   QStringLiteral("Archive %1").arg(i)};
        ds->LoadRow(values);
    }
    ds->EndLoad();
    return ds;
}

// An engine as the runner sets it up: "d0" bound, the user data set "u" with two variables.
struct Setup
{
    // This member is declared before the engine, so it is destroyed after it; the engine is given
    // only a raw pointer to this set.
    std::unique_ptr<TDataSet> archives = Archives(3);
    TReportEngine engine;
    Setup()
    {
        // d0 is bound to the three archive rows.
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        // Every user field reads back as its own name in angle brackets, so u_Company gives
        // <u_Company>. The preview check in designedTemplatePrints expects exactly that.
        engine.SetUserDataSet(
            QStringLiteral("u"), {QStringLiteral("u_Company"), QStringLiteral("u_Operator")},
            [](const QString &field) { return QVariant(QStringLiteral("<%1>").arg(field)); });
    }
};

// This always makes a text object. The rect and text go straight into the model, so templates
// built this way before the designer opens carry no undo steps.
Object *AddObject(Band &band, const QString &name, const QRectF &rect, const QString &text = QString())
{
    Object *object = band.AddObject(ObjectKind::Text, name);
    object->rect = rect;
    object->text = text;
    return object;
}

// Shows the designer over the engine and runs `body` while it is open.
void Design(TReportEngine &engine, ScriptedPrompter &prompter,
            const std::function<void(TDesignerFrm &)> &body)
{
    // The handler is set before ShowDesigner, because the designer only appears during that call.
    // It accepts every dialog it is handed but runs the body only for the designer. A body that
    // installs its own handler replaces this one for the dialogs that follow.
    prompter.OnDialog([&](QDialog &dialog) {
        auto *designer = qobject_cast<TDesignerFrm *>(&dialog);
        if (designer != nullptr) {
            // The size a desktop gives it (the offscreen screen is smaller): the drags below
            // are measured in its view.
            designer->resize(1000, 700);
            // Activating the layout gives the view its final size now, before the show event and
            // before any scene point is mapped to a pixel.
            designer->layout()->activate();
            // The page-width zoom follows the new width, as when the window is shown.
            QShowEvent shown;
            QCoreApplication::sendEvent(designer, &shown);
            body(*designer);
        }
        return int(QDialog::Accepted);
    });
    // The references captured by the handler are used only during this call, while the caller's
    // locals are alive.
    engine.ShowDesigner(nullptr);
}

QPoint ViewPoint(TDesignerFrm &designer, const QPointF &scenePos)
{
    // The view scrolls first, keeping 20 pixels of room, so the point lies inside the viewport.
    // The mapping is taken after the scroll because the scroll changes it.
    designer.View()->ensureVisible(QRectF(scenePos, QSizeF(1, 1)), 20, 20);
    return designer.View()->mapFromScene(scenePos);
}

void Click(TDesignerFrm &designer, const QPointF &scenePos, Qt::KeyboardModifiers modifiers = {})
{
    // Events go to the viewport, which is where a graphics view takes its mouse input. Scene
    // points are in millimetres, as the 210 by 297 paper rectangle in pageFitsWindowAtOpen shows.
    QTest::mouseClick(designer.View()->viewport(), Qt::LeftButton, modifiers, ViewPoint(designer, scenePos));
}

// A point of a band's strip given in the band's millimetres.
QPointF InBand(TDesignerFrm &designer, const Band *band, const QPointF &mm)
{
    // A negative y reaches the caption bar above the band's strip; the tests pick bands this way
    // with y = -2.
    return designer.ItemOf(band)->mapToScene(mm);
}

QPointF CentreOf(TDesignerFrm &designer, const Object *object)
{
    // The object's item has its origin at the object's top left, so a 40 by 6 object is hit at
    // local (20, 3).
    return designer.ItemOf(object)->mapToScene(QRectF(QPointF(0, 0), object->rect.size()).center());
}

QAction *Action(TDesignerFrm &designer, const char *name)
{
    // Controls are looked up by object name; the result is null when no child has that name.
    return designer.findChild<QAction *>(QLatin1String(name));
}

template <class W> W *Control(TDesignerFrm &designer, const char *name)
{
    return designer.findChild<W *>(QLatin1String(name));
}

// Replaces the editor's text and presses Return. Chinese arrives as an input method's commit,
// as it does from a real keyboard.
void Type(QWidget *editor, const QString &text)
{
    // Ctrl+A selects whatever the editor holds, so the new text replaces it, in line edits and
    // spin boxes alike.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // Only plain ASCII is sent as key presses. Any other text goes as one committed string and
    // arrives whole.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
        QTest::keyClicks(editor, text);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(editor, &commit);
    }
    // Return finishes the edit, as a user confirming the field would.
    QTest::keyClick(editor, Qt::Key_Return);
}

// A click on the box itself: a check box without a text is no wider than that.
void Tick(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    // initFrom copies the box's size, state and direction, so the indicator is placed for this box
    // under its current style.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// A widget's double click as the window system delivers it: press, release, double click.
void DoubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // This is the centre of the item's row rectangle, in viewport coordinates.
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

QTreeWidgetItem *TreeItem(QTreeWidget *tree, const QString &set, const QString &field)
{
    // Only top-level items are matched as data sets, and only their direct children as fields. The
    // first matching child wins, and the result is nullptr when the set or the field is absent.
    // The bracket is part of the suffix match, so Code does not match a field listed with ArcCode
    // in brackets.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        if (top->text(0) != set)
            continue;
        // A field is listed under its caption with its name in brackets, "档案编号（Code）".
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->text(0) == field ||
                top->child(j)->text(0).endsWith(QStringLiteral("（%1）").arg(field)))
                return top->child(j);
    }
    return nullptr;
}

QStringList AllTexts(const TReportEngine &engine)
{
    // This collects the texts of every prepared page in page order; with no pages the list is
    // empty.
    QStringList texts;
    for (int page = 0; page < engine.PageCount(); ++page)
        texts << engine.PageTexts(page);
    return texts;
}

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    // This runs once, before any test function.
    void initTestCase() { InstallReportWindows(); }
    // Each tool places its kind of object where the band is clicked; a click beside the bands
    // places nothing and keeps the tool.
    void toolPlacesObjectInBand_data()
    {
        // Each row names the tool's action, the ObjectKind as an int so QFETCH can carry it, and
        // the name the object should get as the first of its kind.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << "actText" << int(ObjectKind::Text) << "文本1";
        QTest::newRow("line") << "actLine" << int(ObjectKind::Line) << "线条1";
        QTest::newRow("rectangle") << "actRect" << int(ObjectKind::Rect) << "矩形1";
        QTest::newRow("barcode") << "actBarcode" << int(ObjectKind::Barcode) << "条码1";
    }
    void toolPlacesObjectInBand()
    {
        QFETCH(QString, tool);
        QFETCH(int, kind);
        QFETCH(QString, name);
        Setup setup;
        Page &page = *setup.engine.Document().pages.front();
        // The header is added first, so it lies above the data band. It must stay empty, which
        // shows the object went only to the band under the click.
        Band *header = page.AddBand(BandKind::PageHeader, QStringLiteral("PageHeader1"));
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        // A height of 20 leaves room below the 3.9 mm click.
        data->height = 20;

        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            // The action is found by the object name taken from the data row.
            QAction *action = designer.findChild<QAction *>(tool);
            QVERIFY(action);
            action->trigger();
            QVERIFY(action->isChecked());
            // The top margin of the paper: no band there.
            Click(designer, QPointF(50, 3));
            // A miss keeps the tool armed.
            QVERIFY(action->isChecked());
            // 20.2 and 3.9 snap to the nearest millimetre, giving (20, 4). After one placement the
            // tool unchecks itself.
            Click(designer, InBand(designer, data, QPointF(20.2, 3.9)));
            QVERIFY(!action->isChecked());
            QCOMPARE(data->objects.size(), size_t(1));
            const Object &placed = *data->objects.front();
            QCOMPARE(int(placed.kind), kind);
            QCOMPARE(placed.name, name);
            QCOMPARE(placed.rect.topLeft(), QPointF(20, 4));
            QVERIFY(header->objects.empty());
            // The placed object is the whole selection.
            QCOMPARE(designer.SelectedObjects(), std::vector<Object *>{data->objects.front().get()});
        });
        // The designer is the only dialog, so placing an object asks nothing.
        QCOMPARE(prompter.Dialogs(), QStringList{QStringLiteral("TDesignerFrm")});
    }

    // A new text object takes its text from the panel, where the focus waits for it.
    void newTextTakesTypedText()
    {
        Setup setup;
        Band *data = setup.engine.Document().pages.front()->AddBand(BandKind::MasterData,
                                                                    QStringLiteral("MasterData1"));
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            Action(designer, "actText")->trigger();
            Click(designer, InBand(designer, data, QPointF(2, 2)));
            QCOMPARE(data->objects.size(), size_t(1));
            auto *text = Control<QLineEdit>(designer, "edtText");
            // Type sends its keys to the editor itself; the test does not move the focus there.
            Type(text, QStringLiteral("合计"));
            QCOMPARE(data->objects.front()->text, QStringLiteral("合计"));
            // There are two undo steps: placing the object and setting its text.
            QCOMPARE(designer.UndoStack()->count(), 2);
        });
    }

    // Double-clicking a field puts "[set.field]" into the first data band (binding a band that
    // has no data set yet) and lines fields up left to right; the user data set's fields too.
    // Dropping a field puts it where it is dropped, in the band under the point.
    void fieldsFromDataTree()
    {
        Setup setup;
        Page &page = *setup.engine.Document().pages.front();
        Band *header = page.AddBand(BandKind::PageHeader, QStringLiteral("PageHeader1"));
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            QTreeWidget *tree = designer.DataTree();
            QTreeWidgetItem *code = TreeItem(tree, QStringLiteral("d0"), QStringLiteral("Code"));
            QTreeWidgetItem *name = TreeItem(tree, QStringLiteral("d0"), QStringLiteral("Name"));
            QTreeWidgetItem *company = TreeItem(tree, QStringLiteral("u"), QStringLiteral("u_Company"));
            QVERIFY(code && name && company);

            // The band has no data set yet. The first field both binds it to d0 and lands at the
            // band's origin.
            DoubleClick(tree, code);
            QCOMPARE(data->objects.size(), size_t(1));
            QCOMPARE(data->objects[0]->text, QStringLiteral("[d0.Code]"));
            QCOMPARE(data->objects[0]->rect.topLeft(), QPointF(0, 0));
            QCOMPARE(data->dataSet, QStringLiteral("d0"));

            DoubleClick(tree, company);
            QCOMPARE(data->objects.size(), size_t(2));
            QCOMPARE(data->objects[1]->text, QStringLiteral("[u.u_Company]"));
            // Fields queue left to right: the second starts where the first ends, even though it
            // comes from another set.
            QCOMPARE(data->objects[1]->rect.left(), data->objects[0]->rect.right());

            // The drag carries what the tree itself hands out.
            std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->indexFromItem(name)}));
            QVERIFY(mime);
            // 30.3 mm snaps to 30, so the check below expects (30, 2).
            const QPoint at = ViewPoint(designer, InBand(designer, header, QPointF(30.3, 2)));
            // Enter, move and drop are sent in the order a real drag produces. The move must be
            // accepted, or the view has refused the data at that point.
            QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(designer.View()->viewport(), &enter);
            QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(designer.View()->viewport(), &move);
            QVERIFY(move.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(designer.View()->viewport(), &drop);
            QCOMPARE(header->objects.size(), size_t(1));
            QCOMPARE(header->objects[0]->text, QStringLiteral("[d0.Name]"));
            QCOMPARE(header->objects[0]->rect.topLeft(), QPointF(30, 2));
            // The drop goes to the header under the point and leaves the data band's two objects
            // alone.
            QCOMPARE(data->objects.size(), size_t(2));

            // Three insertions, and the band's binding went with the first.
            QCOMPARE(designer.UndoStack()->count(), 3);
            // Three undos remove the drop and both double-click insertions. The last of them also
            // clears the binding made with the first insertion.
            designer.UndoStack()->undo();
            designer.UndoStack()->undo();
            designer.UndoStack()->undo();
            QVERIFY(data->objects.empty());
            QVERIFY(data->dataSet.isEmpty());
        });
    }

    // Arrows move the selection by one grid step, Shift+arrows resize it; undo puts it back.
    void keysMoveAndResize_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QRectF>("expected");
        // Every case starts from (10, 2, 40, 6). A plain arrow shifts x or y by one millimetre.
        // Shift with Right or Down adds one to the width or height, and Shift with Left or Up
        // takes one away.
        QTest::newRow("right") << int(Qt::Key_Right) << false << QRectF(11, 2, 40, 6);
        QTest::newRow("left") << int(Qt::Key_Left) << false << QRectF(9, 2, 40, 6);
        QTest::newRow("down") << int(Qt::Key_Down) << false << QRectF(10, 3, 40, 6);
        QTest::newRow("up") << int(Qt::Key_Up) << false << QRectF(10, 1, 40, 6);
        QTest::newRow("wider") << int(Qt::Key_Right) << true << QRectF(10, 2, 41, 6);
        QTest::newRow("narrower") << int(Qt::Key_Left) << true << QRectF(10, 2, 39, 6);
        QTest::newRow("taller") << int(Qt::Key_Down) << true << QRectF(10, 2, 40, 7);
        QTest::newRow("lower") << int(Qt::Key_Up) << true << QRectF(10, 2, 40, 5);
    }
    void keysMoveAndResize()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QRectF, expected);
        Setup setup;
        Band *data = setup.engine.Document().pages.front()->AddBand(BandKind::MasterData,
                                                                    QStringLiteral("MasterData1"));
        // 12 mm leaves room below the object, which reaches 2 + 6 mm, for a step down or a taller
        // size.
        data->height = 12;
        Object *first = AddObject(*data, QStringLiteral("Text1"), QRectF(10, 2, 40, 6));
        // The second object shows that a key acts on the selection only.
        AddObject(*data, QStringLiteral("Text2"), QRectF(60, 2, 40, 6));
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            Click(designer, CentreOf(designer, first));
            QCOMPARE(designer.SelectedObjects(), std::vector<Object *>{first});
            QTest::keyClick(designer.View(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(data->objects[0]->rect, expected);
            QCOMPARE(data->objects[1]->rect, QRectF(60, 2, 40, 6));
            // A second press is a separate undo step. One undo returns to the state after the
            // first press, and the next returns to the start.
            QTest::keyClick(designer.View(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
            designer.UndoStack()->undo();
            QCOMPARE(data->objects[0]->rect, expected);
            designer.UndoStack()->undo();
            QCOMPARE(data->objects[0]->rect, QRectF(10, 2, 40, 6));
        });
    }

    // Delete takes out the selected objects and bands (a band with its objects); undo brings
    // back exactly the template there was, redo exactly the template without them.
    void deleteUndoRedo()
    {
        Setup setup;
        Document &doc = setup.engine.Document();
        Page &page = *doc.pages.front();
        Band *title = page.AddBand(BandKind::ReportTitle, QStringLiteral("ReportTitle1"));
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        Band *footer = page.AddBand(BandKind::PageFooter, QStringLiteral("PageFooter1"));
        AddObject(*title, QStringLiteral("Title"), QRectF(0, 0, 100, 8), QStringLiteral("Archives"));
        Object *code =
            AddObject(*data, QStringLiteral("Code"), QRectF(0, 0, 30, 6), QStringLiteral("[d0.Code]"));
        AddObject(*data, QStringLiteral("Name"), QRectF(30, 0, 60, 6), QStringLiteral("[d0.Name]"));
        Object *pageNo =
            AddObject(*footer, QStringLiteral("PageNo"), QRectF(150, 0, 30, 6), QStringLiteral("[Page#]"));
        // This snapshot is taken before the designer opens; undo must give these bytes back
        // exactly.
        const QByteArray original = doc.SaveToXml();

        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            Click(designer, CentreOf(designer, code));
            // Ctrl adds to the selection, here across two bands.
            Click(designer, CentreOf(designer, pageNo), Qt::ControlModifier);
            QCOMPARE(designer.SelectedObjects().size(), size_t(2));
            QTest::keyClick(designer.View(), Qt::Key_Delete);
            QCOMPARE(doc.FindObject(QStringLiteral("Code")), nullptr);
            QCOMPARE(doc.FindObject(QStringLiteral("PageNo")), nullptr);
            QVERIFY(doc.FindObject(QStringLiteral("Name")));
            const QByteArray withoutTwo = doc.SaveToXml();

            designer.UndoStack()->undo();
            QCOMPARE(doc.SaveToXml(), original);
            // Undo also reselects the two objects it brings back.
            QCOMPARE(designer.SelectedObjects().size(), size_t(2));
            designer.UndoStack()->redo();
            QCOMPARE(doc.SaveToXml(), withoutTwo);

            // The band is picked by its caption bar.
            Click(designer, InBand(designer, doc.FindBand(QStringLiteral("MasterData1")), QPointF(50, -2)));
            QCOMPARE(designer.SelectedBands().size(), size_t(1));
            QVERIFY(Action(designer, "actDelete")->isEnabled());
            Action(designer, "actDelete")->trigger();
            // Deleting the band takes its objects with it, so Name goes too, and the title and
            // footer remain.
            QCOMPARE(doc.FindBand(QStringLiteral("MasterData1")), nullptr);
            QCOMPARE(doc.FindObject(QStringLiteral("Name")), nullptr);
            QCOMPARE(page.bands.size(), size_t(2));

            // The two undos step back over the band deletion first and then the object deletion.
            designer.UndoStack()->undo();
            QCOMPARE(doc.SaveToXml(), withoutTwo);
            designer.UndoStack()->undo();
            QCOMPARE(doc.SaveToXml(), original);
            designer.UndoStack()->redo();
            designer.UndoStack()->redo();
            QCOMPARE(page.bands.size(), size_t(2));
            // After both redos the footer, now the second of two bands, no longer has PageNo.
            QCOMPARE(page.bands[1]->objects.size(), size_t(0));
        });
    }

    // Dragging with the mouse: the body moves the object (to another band when let go over
    // it), a corner handle resizes it, the band's lower edge stretches the band; all snap to
    // the millimetre grid.
    void mouseMovesAndResizes()
    {
        Setup setup;
        Document &doc = setup.engine.Document();
        Page &page = *doc.pages.front();
        Band *header = page.AddBand(BandKind::PageHeader, QStringLiteral("PageHeader1"));
        // Both bands are 15 mm tall, so the distance from a point in the header to the same point
        // in the data band is known.
        header->height = 15;
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->height = 15;
        AddObject(*header, QStringLiteral("Text1"), QRectF(10, 2, 40, 6));

        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            QWidget *viewport = designer.View()->viewport();
            // Only the start point is scrolled into view; the end point is mapped without
            // scrolling, so both belong to the same view position. The move to the midpoint gives
            // the designer motion between press and release, as a real drag would.
            auto drag = [&](const QPointF &from, const QPointF &to) {
                const QPoint a = ViewPoint(designer, from);
                const QPoint b = designer.View()->mapFromScene(to);
                QTest::mousePress(viewport, Qt::LeftButton, {}, a);
                QTest::mouseMove(viewport, (a + b) / 2);
                QTest::mouseMove(viewport, b);
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
            };
            Object *text = header->objects.front().get();
            drag(CentreOf(designer, text), CentreOf(designer, text) + QPointF(5, 2));
            // The object is read again from its band after every drag instead of keeping the old
            // pointer.
            text = header->objects.front().get();
            // From (10, 2), the drag by (5, 2) gives (15, 4).
            QCOMPARE(text->rect, QRectF(15, 4, 40, 6));

            // Over the data band it changes bands and keeps its place on the paper.
            drag(CentreOf(designer, text), CentreOf(designer, text) + QPointF(0, 15 + BandCaptionMM));
            QVERIFY(header->objects.empty());
            QCOMPARE(data->objects.size(), size_t(1));
            text = data->objects.front().get();
            QCOMPARE(text->rect, QRectF(15, 4, 40, 6));

            // The object is selected after its move, so its handles are live.
            const QPointF corner = designer.ItemOf(text)->mapToScene(QPointF(40, 6));
            drag(corner, corner + QPointF(10, 2));
            text = data->objects.front().get();
            QCOMPARE(text->rect, QRectF(15, 4, 50, 8));

            // Local y 15 is the lower edge of the 15 mm band; 5 mm down makes the band 20 mm tall.
            const QPointF edge = designer.ItemOf(data)->mapToScene(QPointF(100, 15));
            drag(edge, edge + QPointF(0, 5));
            QCOMPARE(data->height, 20.0);

            // Four drags make four undo steps, undone newest first: band height, resize, band
            // change, then the first move.
            designer.UndoStack()->undo();
            QCOMPARE(data->height, 15.0);
            designer.UndoStack()->undo();
            designer.UndoStack()->undo();
            designer.UndoStack()->undo();
            QCOMPARE(header->objects.size(), size_t(1));
            QCOMPARE(header->objects.front()->rect, QRectF(10, 2, 40, 6));
        });
    }

    // What is typed, ticked or chosen in the panel lands in the selected object, band or page,
    // one undo step each.
    void panelEditsReachModel()
    {
        Setup setup;
        Document &doc = setup.engine.Document();
        Page &page = *doc.pages.front();
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        Object *first = AddObject(*data, QStringLiteral("Text1"), QRectF(0, 0, 40, 6));
        AddObject(*data, QStringLiteral("Text2"), QRectF(50, 0, 40, 6));

        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            Click(designer, CentreOf(designer, first));
            Type(Control<QLineEdit>(designer, "edtText"), QStringLiteral("No. [d0.Code]"));
            Type(Control<QDoubleSpinBox>(designer, "spnLeft"), QStringLiteral("12.5"));
            Type(Control<QDoubleSpinBox>(designer, "spnWidth"), QStringLiteral("33"));
            Type(Control<QDoubleSpinBox>(designer, "spnFontSize"), QStringLiteral("14"));
            Tick(Control<QCheckBox>(designer, "chkBold"));
            Tick(Control<QCheckBox>(designer, "chkWordWrap"));
            Tick(Control<QCheckBox>(designer, "chkFrameBottom"));
            // setCurrentIndex changes the combo without a user activation. Index 2 gives right
            // alignment, with the vertical part staying at top.
            Control<QComboBox>(designer, "cbxHAlign")->setCurrentIndex(2);

            Object &text = *data->objects[0];
            QCOMPARE(text.text, QStringLiteral("No. [d0.Code]"));
            // Typed values are taken as given: 12.5 is not snapped to the grid.
            QCOMPARE(text.rect, QRectF(12.5, 0, 33, 6));
            QCOMPARE(text.font.size, 14.0);
            QVERIFY(text.font.bold);
            QVERIFY(text.wordWrap);
            QCOMPARE(text.frame, int(FrameBottom));
            QCOMPARE(text.alignment, Qt::AlignRight | Qt::AlignTop);
            // There are eight steps, one per edit: text, left, width, font size, bold, word wrap,
            // bottom frame and alignment.
            QCOMPARE(designer.UndoStack()->count(), 8);

            // Another object's name is refused with a message, and nothing changes.
            Type(Control<QLineEdit>(designer, "edtObjectName"), QStringLiteral("Text2"));
            QCOMPARE(data->objects[0]->name, QStringLiteral("Text1"));
            QCOMPARE(prompter.History().size(), qsizetype(1));
            QVERIFY(prompter.LastText().contains(QStringLiteral("Text2")));
            // The field shows the kept name again, and the count below proves no undo step was
            // added.
            QCOMPARE(Control<QLineEdit>(designer, "edtObjectName")->text(), QStringLiteral("Text1"));
            QCOMPARE(designer.UndoStack()->count(), 8);

            // The caption bar at x 120 selects the band, so the panel edits the band from here on.
            Click(designer, InBand(designer, data, QPointF(120, -2)));
            QCOMPARE(designer.SelectedBands(), std::vector<Band *>{data});
            Type(Control<QDoubleSpinBox>(designer, "spnBandHeight"), QStringLiteral("9"));
            Tick(Control<QCheckBox>(designer, "chkCanGrow"));
            auto *dataSets = Control<QComboBox>(designer, "cbxDataSet");
            // The combo's items carry data set names as their data, which is how d0 is found.
            dataSets->setCurrentIndex(dataSets->findData(QStringLiteral("d0")));
            QCOMPARE(data->height, 9.0);
            QVERIFY(data->canGrow);
            QCOMPARE(data->dataSet, QStringLiteral("d0"));

            // With nothing selected the panel edits the page.
            QTest::keyClick(designer.View(), Qt::Key_Escape);
            Type(Control<QDoubleSpinBox>(designer, "spnMarginLeft"), QStringLiteral("25"));
            auto *orientation = Control<QComboBox>(designer, "cbxOrientation");
            orientation->setCurrentIndex(orientation->findData(int(Orientation::Landscape)));
            QCOMPARE(page.margins.left(), 25.0);
            QCOMPARE(page.orientation, Orientation::Landscape);

            // The three band edits and two page edits on top of the eight make 13. One undo takes
            // back the last of them, the orientation.
            QCOMPARE(designer.UndoStack()->count(), 13);
            designer.UndoStack()->undo();
            QCOMPARE(page.orientation, Orientation::Portrait);
        });
    }

    void newCommandFollowsEngine_data()
    {
        // The test runs once with New disabled and once with it enabled.
        QTest::addColumn<bool>("enabled");
        QTest::newRow("disabled") << false;
        QTest::newRow("enabled") << true;
    }
    void newCommandFollowsEngine()
    {
        QFETCH(bool, enabled);
        Setup setup;
        setup.engine.DesignerNewEnabled = enabled;
        Band *data = setup.engine.Document().pages.front()->AddBand(BandKind::MasterData,
                                                                    QStringLiteral("MasterData1"));
        AddObject(*data, QStringLiteral("Text1"), QRectF(0, 0, 40, 6));
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            QAction *create = Action(designer, "actNew");
            QCOMPARE(create->isEnabled(), enabled);
            // With New off, the trigger changes nothing. With New on, the template is reset to a
            // single page without bands.
            create->trigger();
            const auto &pages = setup.engine.Document().pages;
            QCOMPARE(pages.size(), size_t(1));
            QCOMPARE(pages.front()->bands.empty(), enabled);
        });
    }

    // Open and save are the caller's: the designer passes the flag, shows what open loaded
    // with a fresh history, and hands over a value still being typed.
    void openAndSaveReachCaller()
    {
        Setup setup;
        Document &doc = setup.engine.Document();
        Band *data = doc.pages.front()->AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        Object *first = AddObject(*data, QStringLiteral("Text1"), QRectF(0, 0, 40, 6));

        Document other;
        AddObject(*other.pages.front()->AddBand(BandKind::ReportTitle, QStringLiteral("Loaded")),
                  QStringLiteral("FromFile"), QRectF(0, 0, 60, 8), QStringLiteral("From the file"));
        const QByteArray file = other.SaveToXml();

        QList<bool> saves;
        QStringList textsAtSave;
        // Each open call takes the next answer: the first declines, and the second loads `file`.
        QList<bool> openAnswers = {false, true};
        int opens = 0;
        setup.engine.OnDesignerSave = [&](TReportEngine &engine, bool saveAs) {
            saves << saveAs;
            // The text is read inside the callback, so it shows what the model holds at the moment
            // of saving.
            textsAtSave << engine.Document().pages.front()->bands.front()->objects.front()->text;
            return true;
        };
        setup.engine.OnDesignerOpen = [&](TReportEngine &engine) {
            ++opens;
            const bool chosen = openAnswers.takeFirst();
            if (chosen)
                engine.LoadFromBytes(file);
            return chosen;
        };

        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            // The test waits for activation so that the focus set below takes effect.
            QVERIFY(QTest::qWaitForWindowActive(&designer));
            Click(designer, CentreOf(designer, first));
            auto *text = Control<QLineEdit>(designer, "edtText");
            text->setFocus();
            // The text is typed without Return; the save must still pass the pending text on, as
            // the two "typed" entries below show.
            QTest::keyClicks(text, QStringLiteral("typed"));
            Action(designer, "actSave")->trigger();
            Action(designer, "actSaveAs")->trigger();
            QCOMPARE(saves, (QList<bool>{false, true}));
            QCOMPARE(textsAtSave, (QStringList{QStringLiteral("typed"), QStringLiteral("typed")}));
            // After the saves the history is clean.
            QVERIFY(designer.UndoStack()->isClean());

            Action(designer, "actOpen")->trigger();
            QCOMPARE(opens, 1);
            // A declined open changes nothing: the one undo step, for the typed text, remains, and
            // the old band is still shown.
            QCOMPARE(designer.UndoStack()->count(), 1);
            QVERIFY(designer.ItemOf(data));

            Action(designer, "actOpen")->trigger();
            QCOMPARE(opens, 2);
            // A completed open clears the history and rebuilds the canvas from the loaded
            // template.
            QCOMPARE(designer.UndoStack()->count(), 0);
            Band *loaded = setup.engine.Document().FindBand(QStringLiteral("Loaded"));
            QVERIFY(loaded);
            QVERIFY(designer.ItemOf(loaded));
            QVERIFY(designer.ItemOf(loaded->objects.front().get()));
        });
    }

    // The end to end case: a template built in the designer, saved to bytes by the caller,
    // loaded into another engine, prints what was designed; the designer's preview shows it too.
    void designedTemplatePrints()
    {
        Setup setup;
        QByteArray saved;
        // The caller's save keeps the engine's bytes, which are loaded into a second engine at the
        // end.
        setup.engine.OnDesignerSave = [&](TReportEngine &engine, bool) {
            saved = engine.SaveToBytes();
            return true;
        };
        QStringList previewed;
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            // The title is added first, then master data; the check below finds the data band
            // already bound to d0.
            designer.findChild<QAction *>(QStringLiteral("actBandReportTitle"))->trigger();
            designer.findChild<QAction *>(QStringLiteral("actBandMasterData"))->trigger();
            const Page &page = *setup.engine.Document().pages.front();
            QCOMPARE(page.bands.size(), size_t(2));
            Band *title = page.bands[0].get();
            Band *data = page.bands[1].get();
            QCOMPARE(title->kind, BandKind::ReportTitle);
            QCOMPARE(data->dataSet, QStringLiteral("d0"));
            // With a title present, the title action is disabled.
            QVERIFY(!designer.findChild<QAction *>(QStringLiteral("actBandReportTitle"))->isEnabled());

            Action(designer, "actText")->trigger();
            Click(designer, InBand(designer, title, QPointF(2, 2)));
            Type(Control<QLineEdit>(designer, "edtText"), QStringLiteral("档案清单 [u.u_Company]"));

            QTreeWidget *tree = designer.DataTree();
            // The data band is selected through its caption bar before each field insertion and
            // again after it.
            Click(designer, InBand(designer, data, QPointF(150, -2)));
            for (const char *field : {"Code", "Name"}) {
                QTreeWidgetItem *item = TreeItem(tree, QStringLiteral("d0"), QLatin1String(field));
                DoubleClick(tree, item);
                Click(designer, InBand(designer, data, QPointF(150, -2)));
            }
            QCOMPARE(data->objects.size(), size_t(2));

            // The preview is the next dialog. This handler records the prepared texts while the
            // preview is open, then rejects it.
            prompter.OnDialog([&](QDialog &) {
                previewed = AllTexts(setup.engine);
                return int(QDialog::Rejected);
            });
            Action(designer, "actPreview")->trigger();
            Action(designer, "actSave")->trigger();
        });
        // Only two dialogs came up, the designer and its preview; saving through the caller showed
        // none.
        QCOMPARE(prompter.Dialogs(),
                 (QStringList{QStringLiteral("TDesignerFrm"), QStringLiteral("TReportPreview")}));
        // The preview fills the user field from Setup's callback, so u_Company shows as
        // <u_Company>.
        QVERIFY2(previewed.contains(QStringLiteral("档案清单 <u_Company>")), qPrintable(previewed.join('|')));
        QVERIFY(!saved.isEmpty());

        // This is a separate engine with fresh data and its own user value; only the saved bytes
        // link it to the design.
        auto archives = Archives(3);
        TReportEngine printer;
        printer.AddDataSet(QStringLiteral("d0"), archives.get());
        printer.SetUserDataSet(QStringLiteral("u"), {QStringLiteral("u_Company")},
                               [](const QString &) { return QVariant(QStringLiteral("青岫")); });
        QString error;
        // On failure, the error text becomes the failure message for loading and preparing.
        QVERIFY2(printer.LoadFromBytes(saved, &error), qPrintable(error));
        QVERIFY2(printer.Prepare(&error), qPrintable(error));
        const QStringList texts = AllTexts(printer);
        // The expected texts are the first and last of the three archive rows, plus the title
        // carrying the new user value.
        for (const QString &expected :
             {QStringLiteral("档案清单 青岫"), QStringLiteral("A-0001"), QStringLiteral("Archive 1"),
              QStringLiteral("A-0003"), QStringLiteral("Archive 3")})
            QVERIFY2(texts.contains(expected),
                     qPrintable(expected + QStringLiteral(" not in ") + texts.join('|')));
    }

    // Changes applied and reverted on a plain document: what a revert gives back is the
    // template byte for byte, whatever mix of moves, removals and insertions the change holds.
    void changesRevertExactly_data()
    {
        QTest::addColumn<QString>("change");
        // Each row's text is matched by the if chain below. Any text it does not match runs the
        // add-band branch.
        QTest::newRow("remove two of a band") << "remove A1 A3";
        QTest::newRow("swap bands") << "move A2 to B, B1 to A";
        QTest::newRow("band and object") << "remove band B, A1";
        QTest::newRow("change one, remove another") << "change A3, remove A1";
        QTest::newRow("add band") << "add band";
    }
    void changesRevertExactly()
    {
        QFETCH(QString, change);
        Document doc;
        Page &page = *doc.pages.front();
        Band *a = page.AddBand(BandKind::MasterData, QStringLiteral("A"));
        Band *b = page.AddBand(BandKind::PageFooter, QStringLiteral("B"));
        // A holds A1 to A3 at x 10, 20 and 30; B holds B1 and B2 at x 10 and 20. All are 10 by 5.
        for (int i = 1; i <= 3; ++i)
            AddObject(*a, QStringLiteral("A%1").arg(i), QRectF(i * 10, 0, 10, 5));
        for (int i = 1; i <= 2; ++i)
            AddObject(*b, QStringLiteral("B%1").arg(i), QRectF(i * 10, 0, 10, 5));
        // This is saved before any change, and every revert must reproduce these bytes.
        const QByteArray original = doc.SaveToXml();
        auto find = [&](const char *name) { return doc.FindObject(QLatin1String(name)); };

        DocumentChange edit;
        QStringList expectedA, expectedB;
        if (change == QLatin1String("remove A1 A3")) {
            edit.Remove(doc, {find("A1"), find("A3")}, {});
            expectedA = {QStringLiteral("A2")};
            expectedB = {QStringLiteral("B1"), QStringLiteral("B2")};
        } else if (change == QLatin1String("move A2 to B, B1 to A")) {
            // The copies carry the new values; moveTop changes y and keeps the height.
            Object movedA = *find("A2");
            movedA.rect.moveTop(1);
            Object movedB = *find("B1");
            movedB.rect.moveTop(2);
            const Object *a2 = find("A2");
            const Object *b1 = find("B1");
            edit.MoveObject(doc, a2, b, movedA);
            edit.MoveObject(doc, b1, a, movedB);
            // A moved object ends up last in its new band, so A becomes A1, A3, B1 and B becomes
            // B2, A2.
            expectedA = {QStringLiteral("A1"), QStringLiteral("A3"), QStringLiteral("B1")};
            expectedB = {QStringLiteral("B2"), QStringLiteral("A2")};
        } else if (change == QLatin1String("remove band B, A1")) {
            // B2 lies in B, which is removed as well. With B gone, names("B") yields an empty
            // list, which expectedB already is.
            edit.Remove(doc, {find("A1"), find("B2")}, {b});
            expectedA = {QStringLiteral("A2"), QStringLiteral("A3")};
        } else if (change == QLatin1String("change A3, remove A1")) {
            Object changed = *find("A3");
            changed.name = QStringLiteral("A3b");
            // A renamed object keeps its place, so A3b stays after A2.
            edit.ChangeObject(doc, find("A3"), changed);
            edit.Remove(doc, {find("A1")}, {});
            expectedA = {QStringLiteral("A2"), QStringLiteral("A3b")};
            expectedB = {QStringLiteral("B1"), QStringLiteral("B2")};
        } else {
            auto header = std::make_unique<Band>(BandKind::GroupHeader);
            header->name = QStringLiteral("G");
            header->objects.push_back(std::make_unique<Object>());
            // The new band goes to page 0 at band index 1, between A and B. Its
            // default-constructed object is not looked at.
            edit.AddBand(0, 1, std::move(header));
            expectedA = {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")};
            expectedB = {QStringLiteral("B1"), QStringLiteral("B2")};
        }

        auto names = [&](const char *band) {
            QStringList result;
            // A band that is not found gives an empty list.
            if (const Band *found = doc.FindBand(QLatin1String(band)))
                for (const auto &object : found->objects)
                    result << object->name;
            return result;
        };
        // Two rounds show that the same change can be applied and reverted again with the same
        // result.
        for (int round = 0; round < 2; ++round) {
            edit.Apply(doc);
            QCOMPARE(names("A"), expectedA);
            QCOMPARE(names("B"), expectedB);
            edit.Revert(doc);
            QCOMPARE(doc.SaveToXml(), original);
        }
    }

    // Where a new band goes among the bands a page has.
    void bandInsertIndex_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<int>("index");
        // The page holds H, D and F at indices 0, 1 and 2. A title goes before H and a column
        // header after H. A group header goes before D and a group footer after D. A second master
        // data goes after D, and a summary before F.
        QTest::newRow("title first") << int(BandKind::ReportTitle) << false << 0;
        QTest::newRow("column header after page header") << int(BandKind::ColumnHeader) << false << 1;
        QTest::newRow("group header before its data") << int(BandKind::GroupHeader) << true << 1;
        QTest::newRow("group footer after its data") << int(BandKind::GroupFooter) << true << 2;
        QTest::newRow("group header without data") << int(BandKind::GroupHeader) << false << 1;
        QTest::newRow("second data after the first") << int(BandKind::MasterData) << false << 2;
        QTest::newRow("summary before page footer") << int(BandKind::ReportSummary) << false << 2;
    }
    void bandInsertIndex()
    {
        QFETCH(int, kind);
        QFETCH(bool, withData);
        QFETCH(int, index);
        Page page;
        page.AddBand(BandKind::PageHeader, QStringLiteral("H"));
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("D"));
        page.AddBand(BandKind::PageFooter, QStringLiteral("F"));
        // withData passes D as the data band a group band belongs to. Without it, a group header
        // still lands at 1.
        QCOMPARE(BandInsertIndex(page, BandKind(kind), withData ? data : nullptr), index);
    }

    // Closing with unsaved changes asks to save, discard or go on; the title marks unsaved
    // changes, and a save takes the mark away.
    void closingAsksBeforeLosingWork_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("closed");
        // answer is the index of the button pressed, in the order checked below. 0 saves and
        // closes, 1 closes without saving, and 2 keeps the window open.
        QTest::newRow("保存") << 0 << 1 << true;
        QTest::newRow("不保存") << 1 << 0 << true;
        QTest::newRow("取消") << 2 << 0 << false;
    }
    void closingAsksBeforeLosingWork()
    {
        QFETCH(int, answer);
        QFETCH(int, saves);
        QFETCH(bool, closed);
        Setup setup;
        setup.engine.SetTitle(QStringLiteral("档案目录"));
        setup.engine.Document().pages.front()->AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        int saved = 0;
        // The callback counts calls and always reports success, since ++saved is at least 1.
        setup.engine.OnDesignerSave = [&](TReportEngine &, bool) { return ++saved > 0; };
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            // The window title is a fixed prefix followed by the engine's title.
            QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计 - 档案目录"));
            // Unchanged, it closes without a word.
            designer.close();
            QVERIFY(!designer.isVisible());
            QVERIFY(prompter.Texts().isEmpty());
            // The window is shown again so the rest of the test works on an open window.
            designer.show();

            // One field insertion is enough to mark the template as changed, shown by a trailing "
            // *".
            designer.InsertField(QStringLiteral("[d0.Code]"));
            QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计 - 档案目录 *"));
            // The scripted answer is used by the next message, which is the one the close raises.
            prompter.Answer(answer);
            designer.close();
            QCOMPARE(prompter.Texts().size(), 1);
            QVERIFY(prompter.LastText().contains(QStringLiteral("是否保存")));
            QCOMPARE(prompter.History().last().buttons,
                     (QStringList{QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")}));
            QCOMPARE(saved, saves);
            QCOMPARE(designer.isVisible(), !closed);
            // The mark stays whenever nothing was saved, even when the window closed anyway.
            QCOMPARE(designer.windowTitle().endsWith(QLatin1String(" *")), saves == 0);
            if (!closed) {
                // Saving from the still-open window clears the mark and reports the save in the
                // status label.
                Action(designer, "actSave")->trigger();
                QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计 - 档案目录"));
                QVERIFY(Control<QLabel>(designer, "lblStatus")->text().startsWith(QStringLiteral("已保存")));
            }
        });
    }

    // A design opened from a file is not saved yet: closing asks.
    void openedFileCountsAsUnsaved()
    {
        Setup setup;
        setup.engine.OnDesignerOpen = [](TReportEngine &engine) {
            // The callback loads a blank template, and the load's result is the open's result.
            return engine.LoadFromBytes(Document().SaveToXml());
        };
        setup.engine.OnDesignerSave = [](TReportEngine &, bool) { return true; };
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            Action(designer, "actOpen")->trigger();
            // Even a blank file just opened counts as modified, so closing must ask. Answer 2
            // keeps the window open.
            QVERIFY(designer.IsModified());
            prompter.Answer(2);
            designer.close();
            QVERIFY(designer.isVisible());
        });
    }

    // The designer opens with the page as wide as its canvas.
    void pageFitsWindowAtOpen()
    {
        Setup setup;
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            // This lets queued resize and layout events settle before measuring.
            QCoreApplication::processEvents();
            const int room = designer.View()->viewport()->width();
            // 210 by 297 mm is an A4 sheet in scene millimetres. At page width its pixel width
            // must lie between 85% and 100% of the viewport, e.g. 680 to 800 pixels for an
            // 800-pixel viewport.
            const QRect paper = designer.View()->mapFromScene(QRectF(0, 0, 210, 297)).boundingRect();
            QVERIFY2(paper.width() <= room && paper.width() >= room * 0.85,
                     qPrintable(QStringLiteral("%1 in %2").arg(paper.width()).arg(room)));
            QVERIFY(!designer.View()->horizontalScrollBar()->isVisible());
            QCOMPARE(Control<QComboBox>(designer, "cbxZoom")->currentText(), QStringLiteral("页宽"));
        });
    }

    // Copy and paste, duplicate, align and size to the first selected object, colours from
    // the colour window, pages added and removed; each an undo step.
    void editingBasics()
    {
        Setup setup;
        Document &doc = setup.engine.Document();
        Band *data = doc.pages.front()->AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        Band *title = doc.pages.front()->AddBand(BandKind::ReportTitle, QStringLiteral("ReportTitle1"));
        Object *a =
            AddObject(*data, QStringLiteral("Text1"), QRectF(10, 1, 30, 6), QStringLiteral("[d0.Code]"));
        Object *b = AddObject(*data, QStringLiteral("Text2"), QRectF(50, 3, 20, 4), QStringLiteral("B"));
        ScriptedPrompter prompter;
        Design(setup.engine, prompter, [&](TDesignerFrm &designer) {
            // Selections are set directly through Select, objects first and bands second.
            designer.Select(Selection{{a}, {}});
            Action(designer, "actCopy")->trigger();
            designer.Select(Selection{{}, {title}});
            // With a band selected, the paste puts the copy into that band, with the same text and
            // rect under a new name.
            Action(designer, "actPaste")->trigger();
            QCOMPARE(int(title->objects.size()), 1);
            QCOMPARE(title->objects.front()->text, a->text);
            QCOMPARE(title->objects.front()->rect, a->rect);
            QVERIFY(title->objects.front()->name != a->name);

            designer.Select(Selection{{a, b}, {}});
            // The copies are appended after the originals, offset from them, and become the
            // selection.
            Action(designer, "actDuplicate")->trigger();
            QCOMPARE(int(data->objects.size()), 4);
            QCOMPARE(data->objects[2]->text, a->text);
            QCOMPARE(data->objects[2]->rect.size(), a->rect.size());
            QVERIFY(data->objects[2]->rect.topLeft() != a->rect.topLeft());
            QCOMPARE(designer.SelectedObjects().size(), size_t(2));

            designer.Select(Selection{{a, b}, {}});
            // Alignment and size both follow the first selected object, a. b's top becomes 1 and
            // its size 30 by 6, while its left stays unchanged.
            Action(designer, "actAlignTop")->trigger();
            QCOMPARE(b->rect.top(), 1.0);
            Action(designer, "actSameSize")->trigger();
            QCOMPARE(b->rect.size(), QSizeF(30, 6));
            QCOMPARE(b->rect.left(), 50.0);
            designer.UndoStack()->undo();
            // The two undos take back the size and then the alignment.
            designer.UndoStack()->undo();
            QCOMPARE(b->rect, QRectF(50, 3, 20, 4));

            designer.Select(Selection{{b}, {}});
            // The next dialog is cast to the colour window; the handler sets the colour and
            // accepts it.
            prompter.OnDialog([](QDialog &dialog) {
                auto &colours = static_cast<QColorDialog &>(dialog);
                colours.setCurrentColor(QColor(0x12, 0x34, 0x56));
                colours.accept();
                return int(QDialog::Accepted);
            });
            Control<QPushButton>(designer, "btnFill")->click();
            QCOMPARE(b->fill, QColor(0x12, 0x34, 0x56));
            Control<QPushButton>(designer, "btnNoFill")->click();
            // No fill leaves an invalid colour.
            QVERIFY(!b->fill.isValid());

            Action(designer, "actAddPage")->trigger();
            QCOMPARE(int(doc.pages.size()), 2);
            // The new page becomes the current one, at index 1.
            QCOMPARE(designer.CurrentPage(), 1);
            Action(designer, "actDeletePage")->trigger();
            QCOMPARE(int(doc.pages.size()), 1);
            // Undo first restores the deleted page, then removes the added one.
            designer.UndoStack()->undo();
            QCOMPARE(int(doc.pages.size()), 2);
            designer.UndoStack()->undo();
            QCOMPARE(int(doc.pages.size()), 1);
            // The only page stays.
            Action(designer, "actDeletePage")->trigger();
            QCOMPARE(int(doc.pages.size()), 1);
            // The refusal comes as a message.
            QVERIFY(prompter.LastText().contains(QStringLiteral("至少要有一页")));
        });
    }
};

PZ_TEST(TestDesigner)
#include "tst_designer.moc"
