// Adding items to a real board: existing item files that never overwrite
// the library's, copies that reach the board only when the editor saves
// them, templates and their dialog, drops, and the background menu.
#include "tst_board_edit_fixture.h"

#include "ZClipboardPayload.h"
#include "ZNewItemMainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

// Finds the item editors by scanning the application's top-level widgets, because the board calls
// that open them hand back no pointer. Hidden editors are left out, so one that was closed no
// longer counts even while its object still exists.
QList<ZNewItemMainWindow*> editors()
{
    QList<ZNewItemMainWindow*> result;
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (auto* editor = qobject_cast<ZNewItemMainWindow*>(w); editor && editor->isVisible())
            result.append(editor);
    }
    return result;
}

// Gives each test a board with one placed item, "base", and no templates, so that editor counts,
// item counts and undo texts start from a known state.
class BoardAdding : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        // Templates are dropped both from the folder and from the store in memory; clearing just
        // one could leave a template of an earlier test to be found.
        QDir(ZItem::templateDir()).removeRecursively();
        ZItem::clearTemplateStore();
        writeSquare(QStringLiteral("base"));
        openBoard({placedAt(QStringLiteral("base"), QPointF(100, 100), 1.0, QSize(100, 100))});
    }
    void TearDown() override
    {
        // Editors still visible are deleted before the base fixture takes the board down, so the
        // next test's count starts at zero.
        qDeleteAll(editors());
        BoardEditTest::TearDown();
    }

    // Makes a valid item file that the library does not hold and returns its path, for use as the
    // answer to a file dialog.
    QString outsideItem(const QString& name, const QColor& colour)
    {
        // Written by the item writer into the library, then moved out of it.
        writeSquare(name, QSize(60, 60), colour);
        const QString inLibrary = libraryDir(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"));
        const QString outside
            = QDir(ZTest::scratchDir(QStringLiteral("outside"))).filePath(name + QStringLiteral(".itm"));
        EXPECT_TRUE(QFile::rename(inLibrary, outside));
        // The file has left the library, so the store must forget the name too; otherwise a lookup
        // could still be answered from memory.
        ZItem::removeItemFromStore(name);
        return outside;
    }
};

TEST_F(BoardAdding, AddExistingCopiesANewFileAndNeverOverwritesASameNamedLibraryFile)
{
    const QString fresh = outsideItem(QStringLiteral("fresh"), Qt::green);
    prompt->fileAnswers = {{fresh}};
    board->setAddPosition(QPoint(500, 300));
    board->addExistingItem();
    EXPECT_TRUE(libraryDir(QStringLiteral("itm")).exists(QStringLiteral("fresh.itm")));
    ASSERT_EQ(undoTexts(), QStringList{QStringLiteral("Add Existing Item")});
    // The add position is in viewport pixels while pos() is in scene coordinates, so the position
    // is mapped back to the view before the two are compared.
    EXPECT_EQ(viewPoint(board->findSceneItem(QStringLiteral("fresh"))->pos()), QPoint(500, 300));

    // An outside file named like the library's "base" is not copied over it.
    const QByteArray libraryBytes = fileBytes(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("base.itm")));
    const QString other = QDir(ZTest::scratchDir(QStringLiteral("other"))).filePath(QStringLiteral("base.itm"));
    // This file has the contents of "fresh" under the library's name "base", so copying it over
    // would change the bytes compared below.
    ASSERT_TRUE(QFile::copy(fresh, other));
    prompt->fileAnswers = {{other}};
    board->addExistingItem();
    EXPECT_EQ(fileBytes(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("base.itm"))), libraryBytes);
    // The name clash stops the file copy but not the add: an item is still placed, as a second
    // undo step.
    EXPECT_EQ(stack->count(), 2);

    prompt->fileAnswers.clear(); // cancelled
    board->addExistingItem();
    EXPECT_EQ(stack->count(), 2);
}

TEST_F(BoardAdding, CopyFromItemOpensTheEditorOnACopyAndAddsOnlyWhatTheEditorSaves)
{
    const QByteArray sourceBytes = fileBytes(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("base.itm")));
    prompt->fileAnswers = {{libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("base.itm"))}};
    board->addNewItemCopy();
    ASSERT_EQ(editors().size(), 1);
    ZNewItemMainWindow* editor = editors().first();
    EXPECT_TRUE(editor->isNewItem);
    // The copy counts as unsaved from the moment it opens, which is why closing it below is given
    // an answer to a question.
    EXPECT_TRUE(editor->isDirty());
    EXPECT_EQ(editor->editedItem()->filename, QStringLiteral("base"));
    // The name is the same but the object must not be: editing the stored item itself would let
    // unsaved changes reach whoever else looks up "base".
    EXPECT_NE(editor->editedItem(), ZItem::peekItemFromStore(QStringLiteral("base")));
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(board->boardItems().size(), 1);

    // Closed without saving: nothing added, nothing pushed, the source file untouched.
    prompt->answers = {ZPrompt::No};
    editor->close();
    delete editor;
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(fileBytes(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("base.itm"))), sourceBytes);

    prompt->fileAnswers = {{libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("base.itm"))}};
    board->addNewItemCopy();
    ASSERT_EQ(editors().size(), 1);
    writeSquare(QStringLiteral("base copy"));
    // Stands in for a save in the editor. The item file is written first because the signal
    // carries the item that the store finds under that name.
    emit editors().first()->addNewItem(ZItem::getItemFromStore(QStringLiteral("base copy")));
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Copy from Item")});
    EXPECT_NE(board->findSceneItem(QStringLiteral("base copy")), nullptr);
}

TEST_F(BoardAdding, NewItemAndDroppedPicturesOpenTheEditorAndAddWhatItReports)
{
    board->setAddPosition(QPoint(700, 100));
    board->addNewItem();
    ASSERT_EQ(editors().size(), 1);
    // At least 1000 x 600 as far as the screen's free area allows, and no
    // larger than that area unless the window cannot be smaller.
    const QSize shown = editors().first()->size();
    const QSize free = editors().first()->screen()->availableGeometry().size();
    const QSize least = editors().first()->minimumSizeHint();
    // With a free area of 800 x 600, the width must be at least min(1000, 800) = 800 and, if the
    // window can shrink to 700, at most max(800, 700) = 800. If it cannot go below 900, the upper
    // limit becomes 900.
    EXPECT_GE(shown.width(), std::min(1000, free.width()));
    EXPECT_GE(shown.height(), std::min(600, free.height()));
    EXPECT_LE(shown.width(), std::max(free.width(), least.width()));
    EXPECT_LE(shown.height(), std::max(free.height(), least.height()));
    writeSquare(QStringLiteral("made"));
    emit editors().first()->addNewItem(ZItem::getItemFromStore(QStringLiteral("made")));
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Add New Item")});
    EXPECT_EQ(viewPoint(board->findSceneItem(QStringLiteral("made"))->pos()), QPoint(700, 100));
}

struct DropCase
{
    const char* name;
    // Builds a new payload on each call; the caller owns it.
    std::function<QMimeData*()> data;
    bool opensEditor;
};

// Runs the adding fixture once for each DropCase, so every kind of drop meets a fresh board.
class BoardDrops : public BoardAdding, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(BoardDrops, TakePicturesAndTheFileNameFormatAndRefuseFileManagerDrops)
{
    // QDropEvent only borrows its data, so the owner is declared first and outlives the event.
    std::unique_ptr<QMimeData> data(GetParam().data());
    QDropEvent drop(QPointF(321.4, 123.6), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    board->dropEvent(&drop);
    EXPECT_EQ(editors().size(), GetParam().opensEditor ? 1 : 0);
    // The drop point is rounded, not cut off: (321.4, 123.6) becomes (321, 124), where truncation
    // would give 123. It is recorded for refused drops as well.
    EXPECT_EQ(board->addPosition(), QPoint(321, 124));
    // Even an accepted drop adds nothing by itself; it only opens an editor, and the item comes
    // when that editor reports one.
    EXPECT_EQ(stack->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drops, BoardDrops,
    ::testing::Values(DropCase{"Image",
                          [] {
                              auto* d = new QMimeData;
                              d->setImageData(solidImage(QSize(20, 20), Qt::cyan));
                              return d;
                          },
                          true},
        DropCase{"FileManagerUriList",
            [] {
                auto* d = new QMimeData;
                // A URL list alone is refused, even when it points to a picture file.
                d->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
                return d;
            },
            false},
        DropCase{"PlainText",
            [] {
                auto* d = new QMimeData;
                d->setText(QStringLiteral("https://example.org/"));
                return d;
            },
            false},
        DropCase{"TextWithFileNameFormat",
            [] {
                auto* d = new QMimeData;
                d->setText(QStringLiteral("C:/picture.png"));
                // Text by itself opens nothing, as the case above shows; it is this additional
                // format that makes the drop acceptable.
                d->setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileName\""), "C:/picture.png");
                return d;
            },
            true}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- templates

TEST_F(BoardAdding, NoTemplatesSaysWhereTheyAreLooked)
{
    board->addNewItemFromTemplate();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("No Templates"));
    // With no templates to list, the message has to name the folder that was searched, so the user
    // knows where to put them.
    EXPECT_TRUE(prompt->asked.at(0).text.contains(ZItem::templateDir().absolutePath()));
    EXPECT_EQ(stack->count(), 0);
}

// Adds two saved templates to the adding fixture and a way to answer the dialog that lists them.
class BoardTemplates : public BoardAdding
{
protected:
    void SetUp() override
    {
        BoardAdding::SetUp();
        // Saved as Poster, then Album, but the dialog is expected to list Album first. Row 0 is
        // therefore Album and row 1 Poster in the tests below.
        for (const char* name : {"Poster", "Album"}) {
            ZItem t;
            t.filename = QLatin1String(name);
            t.hasImage = true;
            t.image = solidImage(QSize(40, 80), Qt::magenta);
            t.imageChanged = true;
            ASSERT_TRUE(t.saveToDir(ZItem::templateDir()));
        }
    }

    // Runs the template dialog, picking `row` and pressing the button with `button`'s text.
    void chooseInDialog(int row, const QString& button)
    {
        // The answer is registered before the call that opens the dialog, since the dialog is
        // modal and the test cannot act on it from the outside.
        ZTest::onNextModal<QDialog>([row, button](QDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Item from Template"));
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("Album"));
            list->setCurrentRow(row);
            // An empty button text stands for a double click. The signal carries the current item,
            // so the row has to be set before this point.
            if (button.isEmpty()) {
                emit list->itemDoubleClicked(list->currentItem());
                return;
            }
            childWithText<QPushButton>(dialog, button)->click();
        });
        board->addNewItemFromTemplate();
        // The editor opens on a later turn of the event loop, not inside the call, so events must
        // run before editors() can find it.
        pump();
    }
};

TEST_F(BoardTemplates, CreateFromTemplateOpensAnEditorPrefilledOnTheNextTurnAndAddsWhatItSaves)
{
    chooseInDialog(1, QStringLiteral("Create Item from Template"));
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().first()->templateRef, QStringLiteral("Poster"));
    EXPECT_FALSE(editors().first()->itemPixmap.isNull());
    writeSquare(QStringLiteral("from poster"));
    emit editors().first()->addNewItem(ZItem::getItemFromStore(QStringLiteral("from poster")));
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Create from Template")});
}

TEST_F(BoardTemplates, ADoubleClickedRowCreatesLikeTheButton)
{
    chooseInDialog(0, QString());
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().first()->templateRef, QStringLiteral("Album"));
}

TEST_F(BoardTemplates, EditTemplateOpensTheTemplateAndCancelAddsNothing)
{
    chooseInDialog(1, QStringLiteral("Edit Template"));
    ASSERT_EQ(editors().size(), 1);
    // Editing works on the template's own file, whereas creating only refers to the template by
    // name through templateRef.
    EXPECT_TRUE(editors().first()->templatePath().endsWith(QStringLiteral("Poster.itm")));
    // The first editor has to go, or the check after Cancel would find it and fail.
    qDeleteAll(editors());

    chooseInDialog(0, QStringLiteral("Cancel"));
    EXPECT_TRUE(editors().isEmpty());
    EXPECT_EQ(stack->count(), 0);
}

// ---------------------------------------------------------------- the background menu

TEST_F(BoardAdding, TheBackgroundMenuOffersTheAddEntriesAndPasteOnlyWithItemsOnTheClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("not items"));
    QStringList texts;
    // Starts as true so that the check at the end fails if the menu has no Paste entry at all.
    bool pasteEnabled = true;
    // The handler fills these locals by reference and is in place before the event is sent,
    // because the menu opens while that event is being delivered.
    onNextPopup([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts.append(action->text());
            if (action->text() == QLatin1String("Paste"))
                pasteEnabled = action->isEnabled();
        }
    });
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, QPoint(800, 400), board->viewport()->mapToGlobal(QPoint(800, 400)));
    QApplication::sendEvent(board->viewport(), &event);
    EXPECT_EQ(texts,
        (QStringList{QStringLiteral("New Item..."), QStringLiteral("Add Existing..."),
            QStringLiteral("Copy from Item..."), QStringLiteral("Create from Template..."), QStringLiteral("Paste")}));
    EXPECT_FALSE(pasteEnabled);
    // The clicked point becomes the add position, so an entry chosen from the menu places its item
    // where the user clicked.
    EXPECT_EQ(board->addPosition(), QPoint(800, 400));
}

} // namespace
