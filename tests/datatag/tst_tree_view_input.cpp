/*
 * Drives a tree view with the input a user gives it: clipboard, clicks on links, the cursor,
 * picking a row, and drag and drop. Every test starts from a freshly loaded view holding alpha,
 * beta with b1 and b2, gamma and delta, acts on it by events or direct calls, and reads the
 * outcome from cells, row order and the undo stack. Undo texts serve to tell which path an input
 * took, since a paste or drop can end as a text, a picture, a replacement or new rows. The link
 * opener, prompt handler, clipboard and override cursor are shared by the whole process; the
 * fixture resets these except the clipboard, so tests that paste fill it first.
 */
#include "ZPictureReader.h"
#include "ZTestHooks.h"
#include "tst_tree_view_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

using namespace ViewTest;

namespace {

// GoogleTest builds a new fixture object for each test, so `opened` and `lastDropAction` start out
// fresh and need no clearing in SetUp.
class TreeViewInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the view is constructed, so that a prompt raised while it is built or
        // loaded already reaches the scripted handler.
        prompt = scriptedPrompt();
        // Clicked links are recorded here instead of reaching a browser. The lambda captures the
        // fixture, so the hook must be cleared in TearDown before the fixture goes away.
        ZTestHooks::setTreeViewUrlOpener([this](const QUrl& url) { opened << url; });
        view = std::make_unique<TestView>();
        view->resize(700, 500);
        // As the DataTag editor's form sets it up.
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::MoveAction);
        view->show();
        load(*view, fixtureRows());
        // Lets pending layout and show events run, because the tests aim their clicks and drops at
        // positions taken from visualRect.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes first, while the opener and the prompt handler are still installed, so
        // whatever its destruction sets off still finds them.
        view.reset();
        ZTestHooks::setTreeViewUrlOpener(nullptr);
        ZPrompt::setHandler(nullptr);
        // Override cursors form a stack for the whole application. A test that stops at a failed
        // ASSERT, or that sets a wait cursor on purpose, leaves entries behind, and the next test
        // would start with them.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    QUndoStack& stack() const { return *view->undoStack(); }
    // A textual description of the whole model. Tests take it before an action and compare it
    // after undo, which catches changes in rows they do not name.
    QStringList state() const { return describeModel(*view->treeModel(), true); }
    ZTreeItem* item(const QString& name) const { return find(*view, name); }
    // The rectangle is in viewport coordinates, so points from it fit events sent to the viewport,
    // not to the view itself.
    QRect rectOf(const QString& name, int column) const { return view->visualRect(viewIndex(*view, name, column)); }

    // Gives the value cell, column 1, its type properties and then its edit value. The row is
    // looked up by its column 0 text and must exist, since an unknown name yields a null item that
    // is dereferenced here.
    void setType(const QString& name, const QVariantHash& props, const QVariant& value)
    {
        item(name)->setData(props, 1, ZTreeItem::ValueTypeRole);
        item(name)->setData(value, 1, Qt::EditRole);
        emit view->treeModel()->dataChanged(viewIndex(*view, name, 1), viewIndex(*view, name, 1));
    }

    // Sends a full click, press and release, so whatever the press does to the selection happens
    // too.
    void release(const QPoint& at, Qt::KeyboardModifiers modifiers)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
    }

    // A point over the rich-text anchor of the cell, found as the view finds
    // anchors.
    QPoint anchorPoint(const QString& name) const
    {
        const QModelIndex index = viewIndex(*view, name, 1);
        const QRect rect = view->visualRect(index);
        // Walks the cell's middle line pixel by pixel. An anchor that does not cross that line is
        // not found, and the result is then (-1, -1), which callers have to check before clicking.
        for (int x = rect.left(); x < rect.right(); ++x) {
            const QPoint at(x, rect.center().y());
            if (!view->anchorAtPos(index, at).isEmpty())
                return at;
        }
        return QPoint(-1, -1);
    }

    // The rows stay selected in the source view, as they would during a real drag. The model hands
    // the new mime data to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> rowsOf(TestView& from, const QStringList& rows)
    {
        select(from, rows);
        return std::unique_ptr<QMimeData>(from.model()->mimeData(from.selectedIndexes()));
    }

    // Calls dropEvent directly, without the enter and move events that precede a real drop. The
    // source given here stays set on the view after the call.
    void drop(
        QMimeData* data, const QPoint& at, Qt::KeyboardModifiers modifiers, Qt::DropAction action, QObject* source)
    {
        view->source = source;
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
        // The event works out an action of its own when constructed; this replaces it, so that
        // each test decides what is requested independently of the modifiers.
        event.setDropAction(action);
        view->dropEvent(&event);
        // The view may change the action while handling the drop, and the final one is what the
        // source of a drag gets to see.
        lastDropAction = event.dropAction();
    }

    const QVariantHash web{{QStringLiteral("type"), QStringLiteral("web")}};
    // The numlines entry matters: only with it does the view find anchors in the text. A text type
    // without it is treated as a single line, whose markup yields no link.
    const QVariantHash richText{
        {QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("numlines"), QStringLiteral("multiple")}};

    // Held by pointer so that TearDown can choose the moment of destruction.
    std::unique_ptr<TestView> view;
    // Not owned: the handler was moved into ZPrompt, so this pointer must not be used once
    // TearDown has replaced it.
    ZScriptedPrompt* prompt = nullptr;
    QList<QUrl> opened;
    Qt::DropAction lastDropAction = Qt::IgnoreAction;
};

// --- Clipboard ---

TEST_F(TreeViewInput, PastedTextGoesIntoTheValueCellOfTheCurrentRow)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("Pasted words"));
    // The name cell is current, yet the text has to land in column 1 of that row and leave the
    // name alone.
    setCurrent(*view, QStringLiteral("gamma"), 0);
    view->paste();
    EXPECT_EQ(item("gamma")->cell(1).value, QVariant(QStringLiteral("Pasted words")));
    EXPECT_EQ(item("gamma")->cell(1).text, QStringLiteral("Pasted words"));
    EXPECT_EQ(item("gamma")->cell(0).text, QStringLiteral("gamma"));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Paste Value Text"));
}

// Two refusals share one check at the end: first there is no current cell at all, then there is
// one but the structure is locked. The undo stack must still be empty after both.
TEST_F(TreeViewInput, PastedTextNeedsAnEditableCurrentValueCell)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    view->selectionModel()->clear();
    view->paste();
    view->treeModel()->structureEditable = false;
    setCurrent(*view, QStringLiteral("gamma"), 1);
    view->paste();
    EXPECT_EQ(stack().count(), 0);
}

TEST_F(TreeViewInput, OneLocalPictureFileOnTheClipboardBecomesTheDecoration)
{
    const QString folder = ZTest::scratchDir();
    // The capital suffix shows that the file type is recognised regardless of case.
    const QString png = folder + QStringLiteral("/SHOT.PNG");
    ASSERT_TRUE(picture(40, 20).save(png, "PNG"));
    const QString tiff = folder + QStringLiteral("/scan.tiff");
    ASSERT_TRUE(picture(40, 20).save(tiff, "TIFF"));

    // Alpha's value cell stays current for all the pastes below, so each one acts on what the
    // previous one left.
    select(*view, {"alpha"}, 1);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(png)});
    // The clipboard takes ownership of the mime data, which is why every step allocates a new
    // object and none is deleted here.
    setClipboard(data);
    view->paste();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change Decoration Image"));
    EXPECT_EQ(item("alpha")->cell(1).decoration.size(), QSize(40, 20));

    // A TIFF is not taken as a picture: with its path as text the paste is a
    // value text.
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(tiff)});
    data->setText(tiff);
    setClipboard(data);
    view->paste();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Paste Value Text"));
    EXPECT_EQ(item("alpha")->cell(1).text, tiff);

    // Two pictures at once are no single picture either.
    const QPixmap shown = item("alpha")->cell(1).decoration;
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(png)});
    setClipboard(data);
    view->paste();
    // This text is the same as after the previous step, so the telling check is the pixmap
    // comparison that follows.
    EXPECT_EQ(stack().undoText(), QStringLiteral("Paste Value Text"));
    // Copies of a pixmap share their cache key and a newly loaded one gets another, so equal keys
    // prove that the decoration was not replaced, even by an identical picture.
    EXPECT_EQ(item("alpha")->cell(1).decoration.cacheKey(), shown.cacheKey());

    // Without text, rows or a picture nothing is pasted at all.
    const int steps = stack().count();
    data = new QMimeData;
    data->setData(QStringLiteral("application/x-unknown"), "bytes");
    setClipboard(data);
    view->paste();
    EXPECT_EQ(stack().count(), steps);
}

// Each picture is decoded on the pool, the window's thread waiting; whether
// a payload offers one is told without decoding it.
TEST_F(TreeViewInput, PictureMimeDataIsReadFromImagesAndSinglePictureFiles)
{
    // The counter runs on across tests in the same thread, so it is compared with this starting
    // value and not with zero.
    const int readsHere = ZPictureReader::readsOnThisThread();
    // The cheap check and the real decoding must agree on every payload. The size serves to
    // recognise the picture.
    const auto expectRead = [](const QMimeData& data, const QSize& size) {
        EXPECT_TRUE(ZTreeView::carriesPicture(&data));
        EXPECT_EQ(ZTreeView::pixmapFromMimeData(&data).size(), size);
    };
    const auto expectNone = [](const QMimeData& data) {
        EXPECT_FALSE(ZTreeView::carriesPicture(&data));
        EXPECT_TRUE(ZTreeView::pixmapFromMimeData(&data).isNull());
    };
    // Both functions have to accept a null payload and report no picture.
    EXPECT_TRUE(ZTreeView::pixmapFromMimeData(nullptr).isNull());
    EXPECT_FALSE(ZTreeView::carriesPicture(nullptr));
    QMimeData image;
    image.setImageData(picture(7, 9).toImage());
    expectRead(image, QSize(7, 9));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture(6, 4).toImage().save(&buffer, "PNG"));
    // Encoded bytes under an image format, as opposed to the ready image object above; both must
    // be readable.
    QMimeData bytes;
    bytes.setData(QStringLiteral("image/png"), png);
    expectRead(bytes, QSize(6, 4));
    const QString folder = ZTest::scratchDir();
    // Qt writes no GIF or SVG; those two are written by hand.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000ffffff00000021f90401000000002c0000000001000100000202440100 3b");
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11\" height=\"5\"/>";
    for (const char* suffix : {"png", "jpg", "jpeg", "bmp", "gif", "webp", "svg"}) {
        SCOPED_TRACE(suffix);
        // Gives names such as p.PNG. The format is passed to save separately, so the capitals only
        // concern the code under test.
        const QString path = folder + QStringLiteral("/p.") + QString::fromLatin1(suffix).toUpper();
        // Holds for the SVG too, whose size comes from its width and height attributes. Only the
        // GIF differs, being 1 by 1.
        QSize expected(11, 5);
        if (qstrcmp(suffix, "gif") == 0) {
            ASSERT_TRUE(ZTest::writeAll(path, gif));
            expected = QSize(1, 1);
        } else if (qstrcmp(suffix, "svg") == 0) {
            ASSERT_TRUE(ZTest::writeAll(path, svg));
        } else {
            ASSERT_TRUE(picture(11, 5).save(path, suffix));
        }
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(path)});
        expectRead(file, expected);
    }
    // The address ends in .png but is not a local file, so it is not taken as a picture.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/p.png"))});
    expectNone(web);
    QMimeData folderUrl;
    // A directory with a picture's suffix: the name alone must not be enough.
    QDir(folder).mkdir(QStringLiteral("looks.png"));
    folderUrl.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/looks.png"))});
    expectNone(folderUrl);
    QMimeData text;
    text.setText(QStringLiteral("not a picture"));
    expectNone(text);
    // Covers all the reads above at once. If a single format were decoded directly on this thread,
    // the counter would have moved.
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "a picture was decoded on the window's thread";
}

// A picture file dragged over the tree is taken without being decoded, on
// every move of the drag; it is decoded once, when dropped, off the
// window's thread, and becomes the decoration of the row it was dropped on.
TEST_F(TreeViewInput, APictureDraggedOverTheTreeIsDecodedOnlyWhenDropped)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/dragged.png");
    ASSERT_TRUE(picture(30, 20).save(path, "PNG"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // Row 0, column 1 is alpha's value cell, the one whose picture is checked at the end.
    const QPoint at = view->visualRect(view->model()->index(0, 1)).center();
    const int readsHere = ZPictureReader::readsOnThisThread();

    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, so the events take the view's normal route, unlike the fixture's
    // drop(). No source is set, which makes this a drag from outside the tree.
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int step = 0; step < 20; ++step) {
        // The position shifts by 0, 1 or 2 pixels in turn, so successive moves differ while
        // staying inside the same cell.
        QDragMoveEvent move(at + QPoint(step % 3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "a picture was decoded on the window's thread";
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change Decoration Image"));
    // Checks the picture as it was kept at full size, not the decoration drawn in the cell.
    EXPECT_EQ(item("alpha")->cell(1).originalImage.size(), QSize(30, 20));
}

TEST_F(TreeViewInput, CopyItemThenPasteReplacesTheCurrentCellOnce)
{
    select(*view, {"alpha"}, 1);
    // An unusual size, written straight into the cell, to show later that the copy carries the
    // formatting along with the text.
    item("alpha")->cell(1).font = QFont(QStringLiteral("Serif"), 25);
    view->copyItem();
    // copyItem arms the replacing mode; the next paste over a current cell uses it up, as the
    // check after the paste confirms.
    EXPECT_TRUE(view->treeModel()->replaceOnDrop);
    setCurrent(*view, QStringLiteral("gamma"), 1);
    const QStringList before = state();
    view->paste();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Paste Item(s)"));
    // The paste is one undo step. Its single child proves that the cell was replaced without a row
    // being inserted alongside.
    const QUndoCommand* macro = stack().command(stack().count() - 1);
    ASSERT_EQ(macro->childCount(), 1);
    EXPECT_EQ(macro->child(0)->text(), QStringLiteral("Replace Item(s)"));
    EXPECT_EQ(item("gamma")->cell(1).text, QStringLiteral("alpha value"));
    EXPECT_EQ(item("gamma")->cell(1).font.pointSize(), 25);
    EXPECT_EQ(item("gamma")->cell(0).text, QStringLiteral("gamma"));
    EXPECT_FALSE(view->treeModel()->replaceOnDrop);
    stack().undo();
    EXPECT_EQ(state(), before);
    // Restores the pasted state after the undo check, so that the second paste starts from it.
    stack().redo();

    // The next paste inserts the copied row again, after the current one.
    setCurrent(*view, QStringLiteral("delta"));
    view->paste();
    // Although only alpha's value cell was selected when copying, the clipboard holds enough for
    // the whole row, and it arrives under its own name.
    EXPECT_EQ(topNames(*view), (QStringList{"alpha", "beta", "  b1", "  b2", "gamma", "delta", "alpha"}));
}

// The flag is switched on by hand before each call, so both copyRow and cutRow have to clear it
// themselves.
TEST_F(TreeViewInput, CopyRowAndCutRowEndTheReplacingMode)
{
    view->treeModel()->replaceOnDrop = true;
    select(*view, {"gamma"});
    view->copyRow();
    EXPECT_FALSE(view->treeModel()->replaceOnDrop);
    view->treeModel()->replaceOnDrop = true;
    view->cutRow();
    EXPECT_FALSE(view->treeModel()->replaceOnDrop);
    EXPECT_EQ(topNames(*view), (QStringList{"alpha", "beta", "  b1", "  b2", "delta"}));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Cut Row"));
    // What was cut comes back after the current row.
    setCurrent(*view, QStringLiteral("alpha"));
    view->paste();
    EXPECT_EQ(topNames(*view), (QStringList{"alpha", "gamma", "beta", "  b1", "  b2", "delta"}));
}

TEST_F(TreeViewInput, APasteOfRowsInReplacingModeWithoutCurrentCellInsertsThem)
{
    select(*view, {"gamma"});
    view->copyItem();
    // Clearing the selection model also drops the current index, leaving the armed replacement
    // without a target.
    view->selectionModel()->clear();
    view->paste();
    EXPECT_EQ(topNames(*view).first(), QStringLiteral("gamma"));
    // The six fixture rows plus the inserted one; the count includes b1 and b2. With no current
    // row the new one goes to the top.
    EXPECT_EQ(topNames(*view).size(), 7);
}

TEST_F(TreeViewInput, TheCopyKeyCopiesTheValueOnlyInValueEntry)
{
    // A value shown with an empty text: only the view's own copy falls back
    // to the edit value.
    setCurrent(*view, QStringLiteral("gamma"), 1);
    // Empties only the shown text. The edit value remains "gamma value", which makes the two
    // sources of a copy distinguishable.
    item("gamma")->setData(QString(), 1, Qt::DisplayRole);
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    QTest::keySequence(view.get(), QKeySequence::Copy);
    // Only the fallback to the edit value is ruled out here; what else the key may put on the
    // clipboard is left open.
    EXPECT_NE(QGuiApplication::clipboard()->text(), QStringLiteral("gamma value"));

    // Locking the structure is what puts the view into value entry, where the copy key copies the
    // value.
    view->treeModel()->structureEditable = false;
    QTest::keySequence(view.get(), QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gamma value"));

    // With a text to show again, copyValue must prefer it over the edit value.
    item("gamma")->setData(QStringLiteral("shown"), 1, Qt::DisplayRole);
    view->copyValue();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("shown"));
}

// --- Links ---

TEST_F(TreeViewInput, ControlClickOpensAWebValueAnywhereInItsCell)
{
    // A web value is a list of two strings, the title that is shown and then the address that is
    // opened.
    setType(
        QStringLiteral("gamma"), web, QStringList{QStringLiteral("Home"), QStringLiteral("https://example.org/start")});
    const QRect cell = rectOf(QStringLiteral("gamma"), 1);
    // Three pixels from the right edge, away from the start of the text, because the whole cell
    // counts as the link.
    release(QPoint(cell.right() - 3, cell.center().y()), Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.org/start")));

    release(cell.center(), Qt::NoModifier);
    EXPECT_EQ(opened.size(), 1) << "a plain click opens nothing";
}

TEST_F(TreeViewInput, OnlyWebAndMailLinksAreOpened)
{
    struct Case
    {
        const char* url;
        bool opens;
    };
    const QString script = ZTest::scratchDir() + QStringLiteral("/run.sh");
    // The script really exists, so the refusal at the end cannot be due to a missing file.
    ZTest::writeAll(script, "#!/bin/sh\n");
    const QList<Case> cases{{"http://example.org", true}, {"mailto:someone@example.org", true},
        {"www.example.org", true}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"ftp://example.org/x", false}};
    const QRect cell = rectOf(QStringLiteral("gamma"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        setType(QStringLiteral("gamma"), web, QStringList{QStringLiteral("x"), QString::fromLatin1(c.url)});
        release(cell.center(), Qt::ControlModifier);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_TRUE(QStringList({"http", "https", "mailto"}).contains(opened.first().scheme()));
        }
    }
    opened.clear();
    // A bare path without file:, which must not slip through as an address lacking its scheme.
    setType(QStringLiteral("gamma"), web, QStringList{QStringLiteral("x"), script});
    release(cell.center(), Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty()) << "a local program is never handed to the desktop";
}

TEST_F(TreeViewInput, ControlClickOnARichTextAnchorOpensItsHref)
{
    setType(QStringLiteral("gamma"), richText,
        QStringLiteral("<p>see <a href=\"https://example.org/doc\">the docs</a></p>"));
    // Gives the text the width it asks for, so that the anchor lies on the middle line scanned by
    // anchorPoint.
    view->resizeColumnToContents(1);
    const QPoint at = anchorPoint(QStringLiteral("gamma"));
    // Stops here if no anchor was found; the click would otherwise go outside the viewport and
    // fail less clearly.
    ASSERT_NE(at, QPoint(-1, -1));
    release(at, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.org/doc")));
}

TEST_F(TreeViewInput, ControlClickOnSingleLineTextOpensNothingAndSelects)
{
    setType(QStringLiteral("gamma"), {{QStringLiteral("type"), QStringLiteral("text")}},
        QStringLiteral("<a href=\"https://example.org\">x</a>"));
    const QRect cell = rectOf(QStringLiteral("gamma"), 1);
    EXPECT_TRUE(view->anchorAtPos(viewIndex(*view, "gamma", 1), cell.center()).isEmpty());
    // Starts with nothing selected, so the selected cell at the end can only come from the click.
    view->selectionModel()->clear();
    release(cell.center(), Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(view->selectionModel()->isSelected(viewIndex(*view, "gamma", 1)));
}

TEST_F(TreeViewInput, HoldingControlOverALinkShowsThePointingHandUntilReleased)
{
    setType(QStringLiteral("gamma"), web, QStringList{QStringLiteral("a"), QStringLiteral("https://example.org")});
    const QRect cell = rectOf(QStringLiteral("gamma"), 1);
    // The event itself carries the Control modifier and no pressed button, so it is a hover and
    // not the start of a drag. It is sent twice below.
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.right() - 2, cell.center().y()),
        view->viewport()->mapToGlobal(QPointF(cell.right() - 2, cell.center().y())), Qt::NoButton, Qt::NoButton,
        Qt::ControlModifier);
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(view->linkCursorInstalled());

    // Moving on over a plain cell restores it.
    const QRect plain = rectOf(QStringLiteral("alpha"), 1);
    QMouseEvent away(QEvent::MouseMove, QPointF(plain.center()), view->viewport()->mapToGlobal(QPointF(plain.center())),
        Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(view->viewport(), &away);
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    // The hand has to be shown once more, because leaving the cell and letting go of Control are
    // separate ways to remove it.
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    // Key events go to the view, which holds the keyboard focus, while the mouse events above go
    // to its viewport.
    QApplication::sendEvent(view.get(), &up);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_FALSE(view->linkCursorInstalled());
}

TEST_F(TreeViewInput, LeavingTheViewRestoresTheCursor)
{
    setType(QStringLiteral("gamma"), web, QStringList{QStringLiteral("a"), QStringLiteral("https://example.org")});
    // Called directly with a viewport position, so no mouse or key event is needed to install the
    // hand.
    view->checkCursor(rectOf(QStringLiteral("gamma"), 1).center());
    ASSERT_TRUE(view->linkCursorInstalled());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->linkCursorInstalled());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(TreeViewInput, TheViewNeverRemovesACursorItDidNotInstall)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &up);
    // Tries a second occasion for removing a cursor, hovering over a plain cell, after the key
    // release. Neither may touch the wait cursor, which TearDown takes off the stack.
    view->checkCursor(rectOf(QStringLiteral("alpha"), 1).center());
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

// --- Picker and context menu ---

TEST_F(TreeViewInput, APickerClosesOnADoubleClickAndMarksTheChoice)
{
    view->pickerMode = true;
    setCurrent(*view, QStringLiteral("b2"));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rectOf(QStringLiteral("b2"), 0).center());
    // The picker reports its result through this property and by hiding itself; whoever opened it
    // can then read the choice from the current index.
    EXPECT_TRUE(view->property("isSelected").toBool());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->currentIndex(), viewIndex(*view, "b2", 0));
}

// --- Drag and drop ---

TEST_F(TreeViewInput, OneCellDroppedOnEitherCellOfItsRowSwapsThem)
{
    // Kept as a pointer because the swap moves the name into the other cell: looking up "gamma" in
    // column 0 would find nothing until the undo.
    ZTreeItem* gamma = item("gamma");
    for (const int column : {0, 1}) {
        SCOPED_TRACE(column);
        select(*view, {"gamma"}, 1);
        // Dragging a single cell makes startDrag remember its row in dragItem. The drop needs that
        // to recognise a swap, and resets it afterwards.
        view->startDrag(Qt::MoveAction);
        ASSERT_EQ(view->treeModel()->dragItem, gamma);
        auto data = std::unique_ptr<QMimeData>(view->model()->mimeData(view->selectedIndexes()));
        const QStringList before = state();
        drop(data.get(), rectOf(QStringLiteral("gamma"), column).center(), Qt::NoModifier, Qt::MoveAction, view.get());
        EXPECT_EQ(stack().undoText(), QStringLiteral("Swap Column"));
        EXPECT_EQ(gamma->cell(1).text, QStringLiteral("gamma"));
        EXPECT_EQ(gamma->cell(0).text, QStringLiteral("gamma value"));
        EXPECT_EQ(view->treeModel()->dragItem, nullptr);
        // Besides testing undo, this gives the second round, with the drop on the other cell, the
        // same starting state.
        stack().undo();
        EXPECT_EQ(state(), before);
    }
}

TEST_F(TreeViewInput, ACellDroppedOnAnotherRowIsARowMove)
{
    select(*view, {"gamma"}, 1);
    view->startDrag(Qt::MoveAction);
    auto data = std::unique_ptr<QMimeData>(view->model()->mimeData(view->selectedIndexes()));
    const QRect target = rectOf(QStringLiteral("alpha"), 0);
    // One pixel below the top edge, which means in front of alpha and not onto it. The whole row
    // moves although only its value cell was dragged.
    drop(data.get(), QPoint(target.center().x(), target.top() + 1), Qt::NoModifier, Qt::MoveAction, view.get());
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Item(s)"));
    EXPECT_EQ(topNames(*view), (QStringList{"gamma", "alpha", "beta", "  b1", "  b2", "delta"}));
}

TEST_F(TreeViewInput, ADragOfTwoCellsNeverSwaps)
{
    // Without a column argument both cells are selected, so there is no single drag item and hence
    // no swap.
    select(*view, {"gamma"});
    view->startDrag(Qt::MoveAction);
    EXPECT_EQ(view->treeModel()->dragItem, nullptr);
    auto data = std::unique_ptr<QMimeData>(view->model()->mimeData(view->selectedIndexes()));
    const QStringList before = state();
    drop(data.get(), rectOf(QStringLiteral("gamma"), 1).center(), Qt::NoModifier, Qt::MoveAction, view.get());
    EXPECT_NE(stack().undoText(), QStringLiteral("Swap Column"));
    EXPECT_EQ(item("gamma")->cell(0).text, QStringLiteral("gamma"));
}

TEST_F(TreeViewInput, AShiftDropFromAnotherTreeMovesItsRowsAndLeavesOursSelected)
{
    // A second tree with its own file and undo stack, so the two halves of a move can be checked
    // separately.
    TestView other;
    load(other, {row("x"), row("y"), row("z")}, QStringLiteral("other.dtg"));
    auto data = rowsOf(other, {"y"});
    // Our own selection is not what was dragged and must stay in the tree.
    select(*view, {"delta"});
    const QRect target = rectOf(QStringLiteral("alpha"), 0);
    // One pixel above the bottom edge of alpha inserts behind it. Shift is what turns the drop
    // into a move.
    drop(data.get(), QPoint(target.center().x(), target.bottom() - 1), Qt::ShiftModifier, Qt::MoveAction, &other);
    EXPECT_EQ(topNames(*view), (QStringList{"alpha", "y", "beta", "  b1", "  b2", "gamma", "delta"}));
    EXPECT_EQ(topNames(other), (QStringList{"x", "z"}));
    EXPECT_EQ(other.undoStack()->undoText(), QStringLiteral("Remove Row"));
    // QAbstractItemView removes the selected rows itself when its drag ends as a move. The
    // receiving view has already taken them out, so it reports a copy.
    EXPECT_EQ(lastDropAction, Qt::CopyAction) << "the source's view must not remove rows once more";
    // The removal is a step on the source's stack, so undoing it there brings y back without
    // touching the copy in our tree.
    other.undoStack()->undo();
    EXPECT_EQ(topNames(other), (QStringList{"x", "y", "z"}));
}

TEST_F(TreeViewInput, APlainDropFromAnotherTreeCopies)
{
    TestView other;
    load(other, {row("x"), row("y")}, QStringLiteral("other.dtg"));
    auto data = rowsOf(other, {"x"});
    // A hundred pixels below the last row is empty space, so the row is appended at the end. A
    // move is requested, but without Shift the source keeps its row.
    drop(data.get(), rectOf(QStringLiteral("delta"), 0).center() + QPoint(0, 100), Qt::NoModifier, Qt::MoveAction,
        &other);
    EXPECT_EQ(topNames(*view).last(), QStringLiteral("x"));
    EXPECT_EQ(topNames(other), (QStringList{"x", "y"}));
    EXPECT_EQ(other.undoStack()->count(), 0);
}

TEST_F(TreeViewInput, AnAltDropFromAnotherTreeReplacesTheTargetCell)
{
    TestView other;
    load(other, {row("x")}, QStringLiteral("other.dtg"));
    select(other, {"x"}, 1);
    auto data = std::unique_ptr<QMimeData>(other.model()->mimeData(other.selectedIndexes()));
    const QStringList before = state();
    drop(data.get(), rectOf(QStringLiteral("gamma"), 1).center(), Qt::AltModifier, Qt::CopyAction, &other);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Replace Item(s)"));
    EXPECT_EQ(item("gamma")->cell(1).text, QStringLiteral("x value"));
    EXPECT_EQ(topNames(*view), (QStringList{"alpha", "beta", "  b1", "  b2", "gamma", "delta"}));
    // Alt asks for replacement for this one drop only; the mode must not linger and affect the
    // next one.
    EXPECT_FALSE(view->treeModel()->replaceOnDrop);
    stack().undo();
    EXPECT_EQ(state(), before);
}

TEST_F(TreeViewInput, ValueListEntriesDroppedOnAValueCellBecomeChildRows)
{
    QStandardItemModel list;
    list.appendRow(new QStandardItem(QStringLiteral("Red")));
    list.appendRow(new QStandardItem(QStringLiteral("Blue")));
    // The payload comes from an ordinary item model, not from a DataTag tree, so the entries have
    // no field names of their own.
    std::unique_ptr<QMimeData> data(list.mimeData({list.index(0, 0), list.index(1, 0)}));
    drop(data.get(), rectOf(QStringLiteral("beta"), 1).center(), Qt::NoModifier, Qt::CopyAction, nullptr);
    EXPECT_EQ(
        topNames(*view), (QStringList{"alpha", "beta", "  b1", "  b2", "  New Data", "  New Data", "gamma", "delta"}));
    // Children 0 and 1 are b1 and b2. The entries follow in their list order, each text becoming
    // the value of a row named New Data.
    EXPECT_EQ(item("beta")->child(2)->cell(1).text, QStringLiteral("Red"));
    EXPECT_EQ(item("beta")->child(3)->cell(1).text, QStringLiteral("Blue"));
}

TEST_F(TreeViewInput, APictureDroppedOnARowDecoratesItsValueCell)
{
    QMimeData data;
    data.setImageData(picture(50, 25).toImage());
    view->source = nullptr;
    QDragEnterEvent enter(rectOf(QStringLiteral("gamma"), 0).center(), Qt::CopyAction | Qt::MoveAction, &data,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Both actions are offered, and the view must settle on copy, so that the place the picture
    // came from is not told to remove it.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    QDragMoveEvent move(rectOf(QStringLiteral("gamma"), 0).center(), Qt::CopyAction | Qt::MoveAction, &data,
        Qt::LeftButton, Qt::NoModifier);
    // Asks for a move explicitly, to show that the view overrides the request on each drag move as
    // well.
    move.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);

    drop(&data, rectOf(QStringLiteral("gamma"), 0).center(), Qt::NoModifier, Qt::MoveAction, nullptr);
    EXPECT_EQ(lastDropAction, Qt::CopyAction);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change Decoration Image"));
    EXPECT_EQ(item("gamma")->cell(1).decoration.size(), QSize(50, 25));
    // The drop was aimed at the name cell, yet only the value cell may receive the picture and
    // become current.
    EXPECT_TRUE(item("gamma")->cell(0).decoration.isNull());
    EXPECT_EQ(view->currentIndex(), viewIndex(*view, "gamma", 1));
}

TEST_F(TreeViewInput, DroppingRowsOnThemselvesIsRecognised)
{
    select(*view, {"beta"});
    QMimeData data;
    view->source = view.get();
    // The position is arbitrary, since the target is passed to droppingOnItself as an index.
    QDropEvent onChild(QPointF(1, 1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    onChild.setDropAction(Qt::MoveAction);
    // A child of a dragged row counts as the row itself: beta cannot be moved into its own b1.
    EXPECT_TRUE(view->droppingOnItself(&onChild, viewIndex(*view, "b1", 0)));
    EXPECT_FALSE(view->droppingOnItself(&onChild, viewIndex(*view, "gamma", 0)));
    // The last two cases change one condition each: a copy onto a child is allowed, and so is a
    // move whose source is not this view.
    onChild.setDropAction(Qt::CopyAction);
    EXPECT_FALSE(view->droppingOnItself(&onChild, viewIndex(*view, "b1", 0)));
    view->source = nullptr;
    onChild.setDropAction(Qt::MoveAction);
    EXPECT_FALSE(view->droppingOnItself(&onChild, viewIndex(*view, "b1", 0)));
}

} // namespace
