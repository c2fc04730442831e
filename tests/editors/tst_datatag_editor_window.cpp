/*
 * Drives the data tag editor window through its actions, its signals and the files it reads and
 * writes. Each test begins with an emptied definition folder and a new window, which generates and
 * opens the standard definition. Tests queue the answers for dialogs in the scripted prompt,
 * trigger an action, and then read the recorded questions, the modified flag, the undo stacks or
 * the bytes on disk. The window shares its menus and ribbon between a tree and a value list, and
 * whichever last received focus is the one the edit actions work on.
 */
#include "EditorsTestSupport.h"
#include "ValueListTestSupport.h"
#include "ZColorSchemeSource.h"
#include "ZContrast.h"
#include "ZDataRoot.h"
#include "ZDatatagEditorMainWindow.h"
#include "ZDtgRecords.h"
#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZStandardDataTags.h"
#include "ZSwatchFile.h"
#include "ZTestHooks.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"
#include "ZValueTypeWidget.h"

#include "ZTestLog.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

namespace {

QDir dtg()
{
    return libraryFolder(QStringLiteral("dtg"));
}

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hidden files go as well, so nothing a previous test saved can take the place of the
        // generated definition.
        for (const QString& name : dtg().entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dtg().filePath(name));
        // Has to come after the files are removed and before the window is built, as the window
        // loads its tree while it is constructed.
        ZTestHooks::resetTreeModelStores();
        window = std::make_unique<ZDatatagEditorMainWindow>();
    }
    // Expects a window to exist: a test that resets it must put another one in its place before it
    // ends.
    void TearDown() override
    {
        window->setWindowModified(false);
        window.reset();
    }
    // An invalid index stands for the invisible root, so its children are the top-level rows. They
    // are read from the tree model itself, past the proxy.
    QList<ZTreeItem*> topRows() const { return window->treeview->treeModel()->getItem(QModelIndex())->children(); }
    // Gives an index of the proxy model, which the view works with. Without a parent it reaches
    // top-level rows only.
    QModelIndex cell(int row, int column) const { return window->treeview->proxyModel()->index(row, column); }
    // Delivers the focus event directly, so the window switches its targets even when it is
    // neither shown nor active. QApplication::focusWidget() doesn't change.
    void focus(QWidget* widget)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(widget, &in);
    }
    // Makes the cell current as well as selected, replacing any earlier selection.
    void select(int row, int column)
    {
        window->treeview->selectionModel()->setCurrentIndex(cell(row, column), QItemSelectionModel::ClearAndSelect);
    }
    // A change through the tree's own history.
    void edit()
    {
        // The insertion needs a current row. It adds one row to the eight of the standard
        // definition, which is why the save tests expect nine.
        select(0, 0);
        window->treeview->insertRow();
    }
    // Sends the close event by hand and reports whether it was accepted. Unlike QWidget::close(),
    // this doesn't hide the window, so a test can still inspect it afterwards.
    bool close()
    {
        QCloseEvent event;
        QCoreApplication::sendEvent(window.get(), &event);
        return event.isAccepted();
    }

    // Declared before the window, so it is still there while the window is destroyed.
    EditorsTest::ScriptedPrompt prompt;
    std::unique_ptr<ZDatatagEditorMainWindow> window;
};

TEST_F(EditorWindow, FreshWindowOpensTheStandardDefinitionGeneratedFirst)
{
    EXPECT_TRUE(QFile::exists(dtg().filePath(QStringLiteral("standard.dtg"))));
    EXPECT_TRUE(QFile::exists(dtg().filePath(QStringLiteral("standard_flagged.dtl"))));
    // windowTitle() returns the raw text with Qt's [*] placeholder, so this string is the same for
    // a modified window; the flag is checked separately.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("standard[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->saveAction->isEnabled());
    EXPECT_FALSE(window->saveAsHierarchy_checkBox->isChecked());
    EXPECT_FALSE(window->trainingModeTree_checkBox->isChecked());
    EXPECT_FALSE(window->treeview->untitled);
    ASSERT_EQ(topRows().size(), 8);
    EXPECT_EQ(topRows().at(0)->cell(0).text, QStringLiteral("Title"));
    EXPECT_EQ(window->ribbonTabs->count(), 3);
    EXPECT_EQ(window->ribbonTabs->height(), 115);
}

TEST_F(EditorWindow, ShortcutsNameOneActionEach)
{
    EXPECT_EQ(window->moveRowOutAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    EXPECT_TRUE(window->appendAction->shortcut().isEmpty());
    EXPECT_EQ(window->copyItemAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    // The actions in the menus are the live ones.
    QHash<QKeySequence, QString> seen;
    QList<QAction*> live;
    for (QMenu* menu : {window->menuFile, window->menuEdit, window->menuFormat, window->menuActions})
        live += menu->actions();
    // Submenus are not entered. An action with a shortcut that sat in two of these menus would
    // count as a clash with itself.
    for (QAction* action : live) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(seen.contains(key))
                << key.toString().toStdString() << " on " << action->objectName().toStdString() << " and "
                << seen.value(key).toStdString();
            seen.insert(key, action->objectName());
        }
    }
}

TEST_F(EditorWindow, OpeningFollowsTheSuffixInAnyCase)
{
    const QString hierarchy = dtg().filePath(QStringLiteral("Places.DTGH"));
    ZTreeItem place(nullptr);
    // Written as a hierarchy, because the upper-case suffix must lead to the hierarchy reader; the
    // title loses the suffix in that case too.
    ASSERT_TRUE(ZDtgRecords::saveFile(hierarchy, {&place}, true));
    prompt->fileAnswers = {{hierarchy}};
    window->openTree();
    EXPECT_TRUE(window->saveAsHierarchy_checkBox->isChecked());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Places[*]"));
    prompt->fileAnswers = {{dtg().filePath(QStringLiteral("standard.dtg"))}};
    window->openTree();
    EXPECT_FALSE(window->saveAsHierarchy_checkBox->isChecked());
    // The requests of both openings are kept, so entry 0 is the first dialog.
    EXPECT_EQ(prompt->fileRequests.at(0).filter, QStringLiteral("Data Tag Files (*.dtg *.dtgh)"));
}

TEST_F(EditorWindow, ChangeThenUndoClearsTheModifiedFlag)
{
    edit();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->saveAction->isEnabled());
    // Undoing returns the history to its saved point, so the modified flag follows the undo stack
    // and isn't just set by any change.
    window->treeview->undoStack()->undo();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->saveAction->isEnabled());
}

TEST_F(EditorWindow, CancelKeepsTheWindowOpenAndStillWritesTheSwatches)
{
    edit();
    prompt->answers = {ZPrompt::Cancel};
    EXPECT_FALSE(close());
    // The swatches are written by the attempt to close, apart from the tree, so refusing to close
    // doesn't hold them back.
    EXPECT_TRUE(QFile::exists(ZDatatagEditorMainWindow::swatchFilePath()));
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save Changes?"));
    EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Do You Want to Save Changes?"));
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(EditorWindow, NoClosesWithoutSavingAndClearsTheHistory)
{
    // Taken before the edit, so comparing the bytes afterwards shows that answering No left the
    // definition as it was.
    const QByteArray before = ZTest::readAll(dtg().filePath(QStringLiteral("standard.dtg")));
    edit();
    prompt->answers = {ZPrompt::No};
    EXPECT_TRUE(close());
    // count() includes undone steps as well, so zero means that nothing is left to undo or redo.
    EXPECT_EQ(window->treeview->undoStack()->count(), 0);
    EXPECT_EQ(ZTest::readAll(dtg().filePath(QStringLiteral("standard.dtg"))), before);
}

// Escape closes the window as in every viewer, with the usual question
// about unsaved changes; one a cell editor takes only ends the edit.
TEST_F(EditorWindow, EscapeClosesTheWindowOnceNoFieldTakesIt)
{
    // The window must really be on screen here: the cell editor has to receive focus, and
    // isVisible() is what tells whether Escape closed it.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    select(0, 0);
    window->treeview->edit(cell(0, 0));
    // The key goes to the editor inside the tree, not to the tree, since the point is which of
    // them takes it.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && window->treeview->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "Escape in a cell ends the edit only";

    edit();
    prompt->answers = {ZPrompt::Cancel};
    QTest::keyClick(window->treeview, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save Changes?"));

    // With the change undone there is nothing to ask about, so the second Escape closes at once
    // and the number of questions stays at 1.
    window->treeview->undoStack()->undo();
    QTest::keyClick(window->treeview, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompt->asked.size(), 1);
}

TEST_F(EditorWindow, YesWithASaveThatDidNotHappenKeepsTheWindowOpen)
{
    edit();
    // The box disagrees with the ".dtg" suffix: Save asks for a matching
    // name, and that dialog is cancelled.
    window->saveAsHierarchy_checkBox->setChecked(true);
    // Answers the question about saving, but no file answer is queued, so the name dialog that
    // follows counts as cancelled.
    prompt->answers = {ZPrompt::Yes};
    EXPECT_FALSE(close());
    // A cancelled save must not pass for a completed one, or closing would lose the edit.
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.at(0).filter, QStringLiteral("Data Tag Hierarchy Files (*.dtgh)"));
}

TEST_F(EditorWindow, SaveKeepsFormatAndSuffixInStepSoTheFileReopens)
{
    edit();
    window->saveAsHierarchy_checkBox->setChecked(true);
    // The name has no suffix; the ticked box makes the window add ".dtgh".
    prompt->fileAnswers = {{dtg().filePath(QStringLiteral("mine"))}};
    ASSERT_TRUE(window->saveTree());
    EXPECT_EQ(window->treeview->fileName, dtg().filePath(QStringLiteral("mine.dtgh")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("mine[*]"));
    EXPECT_FALSE(window->isWindowModified());
    QFile file(window->treeview->fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<ZTreeItem*> rows;
    QString error;
    // The format flag must match the one used for saving, here true for a hierarchy.
    EXPECT_TRUE(ZTreeModel::readFileRows(&file, true, &rows, &error)) << error.toStdString();
    EXPECT_EQ(rows.size(), 9);
    // The rows read from the file belong to the caller, so the test deletes them.
    qDeleteAll(rows);
}

TEST_F(EditorWindow, SaveOfATitledTreeWritesBackAndHideFormattingIsUnticked)
{
    edit();
    // The tree's box and the list's box are tied together: ticking this one ticks the other, and
    // saving unticks both.
    window->trainingModeTree_checkBox->setChecked(true);
    EXPECT_TRUE(window->valueTypeWidget->trainingModeList_checkBox->isChecked());
    ASSERT_TRUE(window->saveTree());
    EXPECT_FALSE(window->trainingModeTree_checkBox->isChecked());
    EXPECT_FALSE(window->valueTypeWidget->trainingModeList_checkBox->isChecked());
    // The tree already has a file name and the format matches its suffix, so saving goes straight
    // back to standard.dtg without a dialog.
    EXPECT_TRUE(prompt->fileRequests.isEmpty());
    EXPECT_FALSE(window->isWindowModified());
    ZTestHooks::resetTreeModelStores();
    QFile file(dtg().filePath(QStringLiteral("standard.dtg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<ZTreeItem*> rows;
    QString error;
    EXPECT_TRUE(ZTreeModel::readFileRows(&file, false, &rows, &error));
    EXPECT_EQ(rows.size(), 9);
    qDeleteAll(rows);
}

TEST_F(EditorWindow, AppendThatFailsSaysSo)
{
    const QString broken = dtg().filePath(QStringLiteral("broken.dtg"));
    // The content is plain text, which can't be read as a definition, so the append fails after
    // the file was chosen.
    ZTest::writeAll(broken, "ZDTG but not really");
    prompt->fileAnswers = {{broken}};
    window->openAppendTree();
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_EQ(prompt->asked.last().title, QStringLiteral("Could Not Open File"));
    EXPECT_EQ(prompt->asked.last().text,
        QStringLiteral("Failed to open \"broken.dtg\".\n\nThe file may be missing or corrupt."));
    // A failed append leaves the open definition in place; the message names the broken file
    // without its folder.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("standard[*]"));
}

// Version 1 is not ours: ignored, then replaced by the current form, whose
// colours are exactly Qt's own QList<QColor> at stream version 19.
TEST_F(EditorWindow, OldSwatchFileIsReplacedByTheCurrentForm)
{
    // The old window goes first, and the file is written before the next one is built, because the
    // constructor reads the swatches.
    window.reset();
    QByteArray old;
    {
        QDataStream stream(&old, QIODevice::WriteOnly);
        // Fixes the stream version, as the default one depends on the Qt in use and could encode
        // the list differently.
        stream.setVersion(QDataStream::Qt_5_13);
        stream << qint32(0x5A535743) << qint32(1) << QList<QColor>{Qt::red};
    }
    ZTest::writeAll(ZDatatagEditorMainWindow::swatchFilePath(), old);
    window = std::make_unique<ZDatatagEditorMainWindow>();
    EXPECT_EQ(window->colorPalette->customColors, ZRibbonColorPalette::defaultPalette());
    // Nothing was modified, yet closing still writes the swatch file, which replaces the old form.
    EXPECT_TRUE(close());
    QByteArray expected;
    {
        QDataStream stream(&expected, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_13);
        stream << qint32(0x5A535743) << qint32(2) << ZRibbonColorPalette::defaultPalette();
    }
    // Compared as hex text so that a failure prints readable bytes.
    EXPECT_EQ(ZTest::readAll(ZDatatagEditorMainWindow::swatchFilePath()).toHex().toStdString(),
        expected.toHex().toStdString());
    // Three 4-byte numbers (the marker, the version and the list length) take 12 bytes, and each
    // QColor takes 11: one byte for its kind and five 16-bit values. That makes 12 + 198 = 210.
    EXPECT_EQ(expected.size(), 12 + 18 * 11);
}

TEST_F(EditorWindow, SavedSwatchesComeBackAndDamagedOnesChangeNothing)
{
    QList<QColor> mine = ZRibbonColorPalette::defaultPalette();
    // An alpha of 4 shows that transparency survives the round trip, not just the three colour
    // channels.
    mine[4] = QColor(1, 2, 3, 4);
    window->colorPalette->setCustomColors(mine);
    window->saveSwatches();
    // The new window is built before the old one is destroyed, so it can only find what
    // saveSwatches() has already put on disk.
    window = std::make_unique<ZDatatagEditorMainWindow>();
    EXPECT_EQ(window->colorPalette->customColors, mine);

    const QByteArray good = ZTest::readAll(ZDatatagEditorMainWindow::swatchFilePath());
    QByteArray huge = good;
    // Bytes 8 to 11 hold the list length, after the marker and the version. This claims 2147483647
    // colours in a file of 210 bytes.
    huge.replace(8, 4, QByteArray::fromHex("7fffffff"));
    // Cutting 3 bytes damages just the last colour, so taking over the readable ones would bring
    // back the changed entry 4 and fail the check. The third case ends right after its first four
    // bytes.
    for (const QByteArray& bad : {good.left(good.size() - 3), huge, QByteArray("ZSWC")}) {
        ZTest::writeAll(ZDatatagEditorMainWindow::swatchFilePath(), bad);
        // The file was saved with a changed entry 4, so starting from the defaults makes even a
        // partial load visible.
        window->colorPalette->setCustomColors(ZRibbonColorPalette::defaultPalette());
        window->loadSwatches();
        EXPECT_EQ(window->colorPalette->customColors, ZRibbonColorPalette::defaultPalette());
    }
}

TEST_F(EditorWindow, FocusSwapsTheTargetsOfTheActions)
{
    // The list receives the focus event itself, while the tree receives it on its viewport further
    // down.
    ZValueTypeList* list = window->valueTypeWidget->valueStr_listView;
    EXPECT_EQ(window->menuEdit->actions().at(0), window->treeview->undoAction);
    focus(list);
    EXPECT_EQ(window->editActionsOnList, 1);
    EXPECT_EQ(window->textActionsOnList, 1);
    EXPECT_EQ(window->rowActionsOnList, 1);
    // The first two entries of the Edit menu are exchanged for the list's own undo and redo,
    // because the tree and the list keep separate histories.
    EXPECT_EQ(window->menuEdit->actions().at(0), list->undoAction);
    EXPECT_EQ(window->menuEdit->actions().at(1), list->redoAction);
    EXPECT_FALSE(window->menuEdit->actions().contains(window->treeview->undoAction));

    // Bold reaches only the list now.
    ValueListTest::select(*list, {0});
    // Remembered so that both directions can be checked: Bold on the list must leave this number
    // alone, and Bold on the tree must raise it by one.
    const int treeSteps = window->treeview->undoStack()->count();
    window->boldAction->trigger();
    EXPECT_EQ(list->undoStack->count(), 1);
    EXPECT_EQ(window->treeview->undoStack()->count(), treeSteps);
    // Copy Item has nothing to act on in the list.
    EXPECT_TRUE(window->copyItemAction->isEnabled());

    focus(window->treeview->viewport());
    EXPECT_EQ(window->menuEdit->actions().at(0), window->treeview->undoAction);
    EXPECT_EQ(window->textActionsOnList, 0);
    select(0, 1);
    // trigger() flips a checkable action before it announces it, so the box is ticked first.
    // setChecked() alone doesn't send triggered(), so the tree gets a single undo step.
    window->boldAction->setChecked(true);
    window->boldAction->trigger(); // unticks: Bold Off on the tree
    EXPECT_EQ(list->undoStack->count(), 1);
    EXPECT_EQ(window->treeview->undoStack()->count(), treeSteps + 1);
}

TEST_F(EditorWindow, StatusTellsThePositionOfTheCurrentCell)
{
    // The message gives row and column as the model counts them, both from zero.
    select(3, 1);
    EXPECT_EQ(window->statusbar->currentMessage(), QStringLiteral("Position: (3,1) in top level, (Item)"));
}

TEST_F(EditorWindow, ComboFieldsKeepOnlyVerticalAlignmentAndClipboard)
{
    select(6, 1); // Role: a combo field
    EXPECT_FALSE(window->boldAction->isEnabled());
    EXPECT_FALSE(window->leftAction->isEnabled());
    EXPECT_FALSE(window->fontFamily_comboBox->isEnabled());
    // Text style means nothing for a combo field, but its place in the row and its clipboard
    // actions still do.
    EXPECT_TRUE(window->topAction->isEnabled());
    EXPECT_TRUE(window->copyAction->isEnabled());
    select(0, 1); // Title: single-line text
    EXPECT_TRUE(window->boldAction->isEnabled());
    EXPECT_TRUE(window->colorPalette->isEnabled());
    EXPECT_EQ(window->fontSize_comboBox->currentText(), QStringLiteral("14"));
    // QColor built from a plain number ignores the alpha bits, so the expected colour is opaque.
    EXPECT_EQ(window->colorPalette->foregroundColor(), QColor(0x60A5FA));
}

TEST_F(EditorWindow, HideFormattingSwitchesTheFormatControlsOff)
{
    window->trainingModeTree_checkBox->setChecked(true);
    select(0, 1);
    EXPECT_FALSE(window->boldAction->isEnabled());
    // Stricter than for a combo field, where Copy stays enabled: with formatting hidden, the
    // clipboard action goes off too.
    EXPECT_FALSE(window->copyAction->isEnabled());
    EXPECT_FALSE(window->colorPalette->isEnabled());
    EXPECT_FALSE(window->ribbonSidebar->clearButton->isEnabled());
}

TEST_F(EditorWindow, EmptySelectionDisablesRowAndFormatActions)
{
    // Clears the selection but leaves the current index, so the actions must go by what is
    // selected and not by the current cell.
    window->treeview->selectionModel()->clearSelection();
    window->updateActions();
    for (QAction* a : {window->insertRowAction, window->removeRowAction, window->moveRowUpAction,
             window->moveRowDownAction, window->moveRowInAction, window->moveRowOutAction, window->boldAction,
             window->cutAction, window->copyAction, window->pasteAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(window->colorPalette->isEnabled());
}

TEST_F(EditorWindow, ListTargetWithASelectionDisablesTreeOnlyMoves)
{
    ZValueTypeList* list = window->valueTypeWidget->valueStr_listView;
    focus(list);
    ValueListTest::select(*list, {0});
    window->updateActions();
    EXPECT_FALSE(window->moveRowInAction->isEnabled());
    EXPECT_FALSE(window->moveRowOutAction->isEnabled());
    // The list is flat, so a child row and moves in or out of a level have no meaning there,
    // whereas inserting a row does.
    EXPECT_FALSE(window->insertChildAction->isEnabled());
    EXPECT_TRUE(window->insertRowAction->isEnabled());
    window->insertRowAction->trigger();
    // One insertion led to two rows, so the list held one before, and the shared action reached
    // the list and not the tree.
    EXPECT_EQ(list->listModel()->rowCount(), 2);
}

// Fifty down and right of this one, as far as the screen's free area lets
// it go (the test screen is smaller than the window).
TEST_F(EditorWindow, NewOpensAnotherWindowOffsetByFiftyInsideTheScreen)
{
    window->setGeometry(100, 120, 900, 600);
    window->newAction->trigger();
    ZDatatagEditorMainWindow* other = nullptr;
    // The action doesn't hand back the window it opens, so it is looked up among the application's
    // top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<ZDatatagEditorMainWindow*>(w); candidate && candidate != window.get())
            other = candidate;
    }
    ASSERT_NE(other, nullptr);
    const QRect available = other->screen()->availableGeometry();
    // Growing the frame by 50 to the right and below tests whether there was room for the offset.
    // If so, (100, 120) must give exactly (150, 170); if not, the window may sit further left or
    // higher, but its corner must stay on the screen.
    if (available.contains(other->frameGeometry().adjusted(0, 0, 50, 50))) {
        EXPECT_EQ(other->geometry().topLeft(), QPoint(150, 170));
    } else {
        EXPECT_TRUE(available.contains(other->frameGeometry().topLeft()));
        EXPECT_LE(other->geometry().left(), 150);
        EXPECT_LE(other->geometry().top(), 170);
    }
    EXPECT_EQ(other->windowTitle(), QStringLiteral("standard[*]"));
    EXPECT_TRUE(other->testAttribute(Qt::WA_DeleteOnClose));
    QPointer<ZDatatagEditorMainWindow> guard(other);
    // The fixture doesn't own this window, so the test closes it. Deletion on close happens later,
    // in the event loop, so the events are run before the guard is checked.
    other->close();
    ZTest::pump();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(EditorWindow, ResetSizeNeedsATreeRowWithAPicture)
{
    // Counts changes of the undo position, so a reset that does nothing must leave no step behind.
    QSignalSpy steps(window->treeview->undoStack(), &QUndoStack::indexChanged);
    // With no current cell, the reset has no row to work on; the next case has a row but no
    // picture in it.
    window->treeview->setCurrentIndex(QModelIndex());
    emit window->ribbonSidebar->resetSize();
    select(0, 1); // no picture
    emit window->ribbonSidebar->resetSize();
    EXPECT_EQ(steps.count(), 0);
    select(4, 0); // Relevant Date carries its 24-pixel icon
    emit window->ribbonSidebar->resetSize();
    EXPECT_EQ(steps.count(), 1);
    // The spin box takes over the picture's own width, so the ribbon agrees with the tree after
    // the reset.
    EXPECT_EQ(window->ribbonSidebar->widthSpinBox->value(), 24);
}

// Collects the warnings of one stretch of a test.
using WarningCapture = ZTest::LogCapture;

} // namespace

// A value typed into a cell is committed by Return or by a click on another
// cell: the edit ends once, with nothing for the view to warn about, and the
// value is stored.
TEST_F(EditorWindow, EndingAnEditCommitsOnceWithoutWarnings)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ZTreeView* tree = window->treeview;
    struct Case
    {
        const char* how;
        bool byReturn;
    };
    for (const Case& c : {Case{"Return", true}, Case{"a click on another cell", false}}) {
        SCOPED_TRACE(c.how);
        const QModelIndex value = cell(0, 1);
        select(0, 1);
        tree->edit(value);
        // Lets the pending events run so that the editor is fully open before it is looked up.
        ZTest::pump();
        auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(value));
        ASSERT_NE(editor, nullptr);
        // The text differs between the two passes, so the second can't succeed on the value stored
        // by the first.
        const QString typed = QStringLiteral("typed by %1").arg(QLatin1String(c.how));
        editor->setText(typed);
        // Starts after the editor has opened, so it holds just the warnings from ending the edit.
        WarningCapture warnings;
        if (c.byReturn) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            // visualRect() is in viewport coordinates, so the click has to go to the viewport and
            // not to the tree.
            const QRect other = tree->visualRect(cell(1, 1));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, other.center());
        }
        ZTest::pump();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
        // Qt deletes a closed editor through the event loop, so this holds only after the events
        // above have run.
        EXPECT_EQ(tree->indexWidget(value), nullptr) << "the editor is still open";
        EXPECT_EQ(topRows().at(0)->cell(1).value.toString(), typed);
    }
}

// The shipped definition carries colours chosen on the light theme, and the
// first start installs it whatever the theme: every field name, value and
// hint of the editor reads at 4.5:1 on its row in both themes, measured on
// screen, and the file keeps its colours.
TEST_F(EditorWindow, StoredColoursReadInBothThemesAndStayInTheFile)
{
    QFile shipped(ZStandardDataTags::resourcePath(QStringLiteral("standard.dtg")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray bytes = shipped.readAll();
    const QString path = dtg().filePath(QStringLiteral("standard.dtg"));
    ASSERT_TRUE(ZTest::writeAll(path, bytes));
    // The window already open had loaded the generated file, so a new one is needed to read the
    // shipped bytes.
    window.reset();
    window = std::make_unique<ZDatatagEditorMainWindow>();
    window->resize(1200, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A fake system scheme keeps the desktop's own light or dark setting out of the measurement.
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    // Runs on any way out, including a failed ASSERT, so a dark theme can't leak into later tests.
    const auto restore = qScopeGuard([] { ZTheme::setMode(ZTheme::Light); });
    ZTreeView* tree = window->treeview;
    QAbstractItemModel* model = tree->model();
    for (const bool dark : {false, true}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        ZTest::pump();
        // A selected row is painted in highlight colours, which would be measured in place of the
        // stored ones.
        tree->selectionModel()->clear();
        ZTest::pump();
        const QImage shot = tree->viewport()->grab().toImage();
        int measured = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column : {0, 1}) {
                const QModelIndex cell = model->index(row, column);
                // An empty cell may still show its tooltip text as a hint, so it is skipped only
                // when both are blank.
                const bool blank = cell.data(Qt::DisplayRole).toString().trimmed().isEmpty()
                    && cell.data(Qt::ToolTipRole).toString().trimmed().isEmpty();
                // Rows scrolled out of view give an empty rectangle here, and slivers under 4
                // pixels are too thin to measure.
                const QRect shown = tree->visualRect(cell).intersected(shot.rect());
                if (blank || shown.height() < 4)
                    continue;
                // The rectangle is drawn in by 2 pixels at the sides and 1 above and below, to
                // keep borders and neighbouring cells from supplying the contrast.
                EXPECT_GE(ZTest::strongestContrast(shot, shown.adjusted(2, 1, -2, -1)), 4.5)
                    << model->index(row, 0).data().toString().toStdString() << " column " << column
                    << (dark ? " dark" : " light");
                ++measured;
            }
        }
        // Guards against passing with hardly anything measured, for instance if the rows were
        // empty or out of view.
        EXPECT_GT(measured, 8);
        ZTest::keepScreenshot(
            window->grab().toImage(), QStringLiteral("datatag-editor-shipped-%1").arg(dark ? "dark" : "light"));
    }
    window->setWindowModified(false);
    // The colours are adapted for display only: after both themes the file must match the shipped
    // one byte for byte.
    EXPECT_EQ(ZTest::readAll(path), bytes);
}
