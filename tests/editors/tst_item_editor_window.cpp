/*
 * Builds item editor windows in their different modes and checks what the form shows, what counts
 * as a modification and what reaches the item or its file. The tests work on the editor's widgets
 * and flags directly, and keep templates, environments and saved items in the library folders,
 * which the fixture resets before each test. Questions from the editor go to a scripted prompt
 * that gives queued answers and records what was asked. Tests about the modified flag show the
 * window and pump events before they read it, because the first show puts that flag back to its
 * baseline.
 */
#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZDataRoot.h"
#include "ZEnvironmentSerializer.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZRibbonSidebar.h"
#include "ZTestSupport.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QUrl>

using namespace ItemEditorTest;

namespace {

// Shared set-up for the tests in this file. The prompt is a fixture member, so it is in place
// before a test constructs its first editor, it outlives editors on the test's stack, and queued
// answers or recorded questions do not carry over into the next test.
class ItemEditorWindow : public ::testing::Test
{
protected:
    // Several tests write items, templates or environments into the library, some under nearly the
    // same name, so a reset keeps the result independent of the order in which they run.
    void SetUp() override { resetLibrary(); }
    EditorsTest::ScriptedPrompt prompt;
};

// ------------------------------------------------------------------ the four modes

TEST_F(ItemEditorWindow, ANewBlankItemStartsModifiedOnTheStandardDefinitionWithTheDateStamped)
{
    // One second is taken off so that a stamp cut to whole seconds still passes: started at
    // 12:00:05.400 and stamped 12:00:05, the date would otherwise compare as earlier than the
    // start.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ZNewItemMainWindow editor(nullptr);
    EXPECT_TRUE(editor.isNewItem);
    EXPECT_TRUE(editor.isWindowModified());
    EXPECT_EQ(editor.editedItem(), nullptr);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("New Item[*]"));
    // isVisibleTo tells whether the button would show once the editor is shown. isVisible would be
    // false for a child of a window that has not been shown yet and would prove nothing.
    EXPECT_FALSE(editor.saveAsButton->isVisibleTo(&editor));
    EXPECT_EQ(editor.settingsWidget->itemLabel_label->text(), QStringLiteral("Untitled"));
    EXPECT_EQ(editor.datatagCombo->currentText(), QStringLiteral("standard"));
    // With the standard definition the user fills in fields but cannot add, remove or rename them
    // here, so the two flags must differ.
    EXPECT_FALSE(editor.treeview->treeModel()->structureEditable);
    EXPECT_TRUE(editor.treeview->treeModel()->valuesEditable);
    const QVariant stamped = valueOf(editor, QStringLiteral("Relevant Date"));
    ASSERT_TRUE(stamped.toDateTime().isValid());
    EXPECT_GE(stamped.toDateTime(), before);
    // The first show keeps the new item modified.
    editor.show();
    // Events are processed before the flag is read again, so that a reset made during or shortly
    // after the show would be noticed.
    ZTest::pump();
    EXPECT_TRUE(editor.isWindowModified());
}

TEST_F(ItemEditorWindow, AnEditedItemShowsItsNameUnmodifiedAfterTheFirstShowAndOffersSaveAs)
{
    auto item = mediaItem(QStringLiteral("Clip"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_FALSE(editor.isNewItem);
    // The pointers are compared, so the editor must hold the very object it was given; an equal
    // copy would fail.
    EXPECT_EQ(editor.editedItem(), item);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Clip[*]"));
    EXPECT_TRUE(editor.saveAsButton->isVisibleTo(&editor));
    EXPECT_EQ(editor.saveAsButton->text(), QStringLiteral("Save as..."));
    // Handlers that filling the form set off are undone by the first show.
    editor.settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("/elsewhere.ogg"));
    // The setText above stands for such a handler: it emits textChanged, which raises the flag
    // while the window has not been shown yet.
    EXPECT_TRUE(editor.isWindowModified());
    editor.show();
    ZTest::pump();
    EXPECT_FALSE(editor.isWindowModified());
    // Typing a target afterwards counts.
    editor.settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("/clip.ogg"));
    EXPECT_TRUE(editor.isWindowModified());
}

TEST_F(ItemEditorWindow, ADirtyBaselineSurvivesTheFirstShow)
{
    ZNewItemMainWindow editor(mediaItem(QStringLiteral("Copy")), nullptr, nullptr);
    // Both settings must be in place before show(), since the first show is when the flag returns
    // to its baseline. Without a dirty baseline an editor on an existing item comes up unmodified,
    // as the test above shows.
    editor.setDirtyBaseline(true);
    editor.isNewItem = true;
    editor.show();
    ZTest::pump();
    EXPECT_TRUE(editor.isWindowModified());
}

TEST_F(ItemEditorWindow, TemplateModeRelabelsTheButtonsAndLoadsTheTemplate)
{
    ZItem templ = labelledItem(QStringLiteral("Poster"), QStringLiteral("Poster label"));
    const QString path = writeTemplate(templ);
    // A path in place of an item selects template mode. That mode is separate from a new item:
    // isTemplate is set while isNewItem stays false.
    ZNewItemMainWindow editor(path, nullptr);
    EXPECT_FALSE(editor.isNewItem);
    EXPECT_TRUE(editor.isTemplate);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Editing Template: Poster[*]"));
    EXPECT_EQ(editor.okButton->text(), QStringLiteral("Save"));
    EXPECT_EQ(editor.saveAsButton->text(), QStringLiteral("Save As..."));
    EXPECT_TRUE(editor.saveAsButton->isVisibleTo(&editor));
    EXPECT_EQ(editor.settingsWidget->itemLabel_label->text(), QStringLiteral("Poster label"));
    EXPECT_FALSE(editor.isWindowModified());
}

TEST_F(ItemEditorWindow, ANewItemFromATemplateInheritsItAndStartsUnmodified)
{
    ZItem templ = labelledItem(QStringLiteral("Album"), QStringLiteral("Album label"));
    // The sides differ, so a picture that arrived with width and height swapped would fail the
    // size check.
    templ.image = solid(QSize(40, 30), Qt::red);
    templ.hasImage = true;
    const QString path = writeTemplate(templ);
    ZNewItemMainWindow editor(nullptr);
    // The blank editor starts out modified, and loading the template has to clear that. The editor
    // still makes a new item: the template's name goes into templateRef, where the path
    // constructor would open the template itself for editing.
    editor.loadFromTemplate(path);
    EXPECT_EQ(editor.templateRef, QStringLiteral("Album"));
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("New Item from Template: Album[*]"));
    // The template's picture is read on the pool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
    // Read after the wait, whose event loop lets the pool's result reach the window; directly
    // after loadFromTemplate the pixmap may still be null.
    EXPECT_EQ(editor.itemPixmap.size(), QSize(40, 30));
    // The picture was inherited and not chosen in this editor, so it must not count as a change of
    // image.
    EXPECT_FALSE(editor.imageChanged);
    EXPECT_FALSE(editor.isWindowModified());
}

// One drop payload and what a new item should take from it. fill puts its formats into an empty
// QMimeData. wantsTarget true means exactly /tmp/song.ogg in the target field, false means an
// empty field; wantsPicture decides both whether a pixmap is expected and whether imageChanged is
// set.
struct DropCase
{
    const char* name;
    std::function<void(QMimeData*)> fill;
    bool wantsTarget;
    bool wantsPicture;
};

// Adds the parameter to the fixture, so that each DropCase runs as a test of its own, with its own
// library reset and prompt.
class ItemEditorDrops : public ItemEditorWindow, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(ItemEditorDrops, TakeTheFirstLocalFileAndThePicture)
{
    QMimeData data;
    GetParam().fill(&data);
    ZNewItemMainWindow editor(nullptr, &data);
    // The constructor may return while picture data is still being read on the pool. Finishing the
    // read here keeps the PictureOnly case from depending on timing.
    editor.finishPictureRead();
    EXPECT_EQ(editor.settingsWidget->itemTargetPath_lineEdit->text(),
        GetParam().wantsTarget ? QStringLiteral("/tmp/song.ogg") : QString());
    EXPECT_EQ(!editor.itemPixmap.isNull(), GetParam().wantsPicture);
    // A dropped picture counts as a change of image, unlike one that comes from a template.
    EXPECT_EQ(editor.imageChanged, GetParam().wantsPicture);
    EXPECT_TRUE(editor.isNewItem);
}

// A bare path as plain text is not taken for a file, so PlainPathText expects an empty target,
// while the file URL sent together with the FileName format is taken. The last lambda turns each
// name into a part of the test's name, so the names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Drops, ItemEditorDrops,
    ::testing::Values(DropCase{"FileUrls",
                          [](QMimeData* d) {
                              // The web address comes first and has to be skipped, and the earlier
                              // of the two local files wins, so the target is song.ogg and not
                              // other.ogg.
                              d->setUrls({QUrl(QStringLiteral("https://example.org/")),
                                  QUrl::fromLocalFile(QStringLiteral("/tmp/song.ogg")),
                                  QUrl::fromLocalFile(QStringLiteral("/tmp/other.ogg"))});
                          },
                          true, false},
        DropCase{"FileNameFormat",
            [](QMimeData* d) {
                // The expected target has its folder, which stands in the text's file URL; the
                // FileName entry below holds the bare name.
                d->setText(QStringLiteral("file:///tmp/song.ogg"));
                d->setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileName\""), "song.ogg");
            },
            true, false},
        DropCase{"PlainPathText", [](QMimeData* d) { d->setText(QStringLiteral("/tmp/song.ogg")); }, false, false},
        DropCase{"PictureOnly", [](QMimeData* d) { d->setImageData(solid(QSize(12, 12), Qt::cyan)); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ tabs and Cancel

TEST_F(ItemEditorWindow, TabsSwapTheFileActionsAndSaveAsTemplate)
{
    ZNewItemMainWindow editor(nullptr);
    // These actions and saveAsTemplateAction are opposites on the first two tabs: the five are
    // disabled on tab 0 and enabled on tab 1, and saving as a template is possible just where they
    // are not.
    const QList<QAction*> fileActions{
        editor.newAction, editor.openAction, editor.appendAction, editor.saveAction, editor.save_AsAction};
    ASSERT_EQ(editor.tabWidget->currentIndex(), 0);
    for (QAction* action : fileActions)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(editor.saveAsTemplateAction->isEnabled());
    // Tabs 2 and 3 belong to the item search type and stay hidden for the type a new item starts
    // with.
    EXPECT_FALSE(editor.tabWidget->isTabVisible(2));
    EXPECT_FALSE(editor.tabWidget->isTabVisible(3));

    editor.tabWidget->setCurrentIndex(1);
    for (QAction* action : fileActions)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_FALSE(editor.saveAsTemplateAction->isEnabled());

    // Going back shows that the actions follow the current tab in both directions, not just when
    // tab 0 is left for the first time.
    editor.tabWidget->setCurrentIndex(0);
    EXPECT_FALSE(editor.saveAction->isEnabled());
}

TEST_F(ItemEditorWindow, CancelAsksNothingWritesNothingAndDeletesTheWindow)
{
    auto item = mediaItem(QStringLiteral("Kept"));
    // The item is saved first so that there is a file whose bytes can be compared after the
    // cancel.
    ASSERT_TRUE(item->saveToDir(libraryFolder(QStringLiteral("itm"))));
    const QString file = libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Kept.itm"));
    const QByteArray bytes = ZTest::readAll(file);
    // Allocated on the heap because Cancel deletes the window; an editor on the stack would be
    // destroyed twice. The QPointer becomes null when the window is gone, which is what the check
    // below reads.
    QPointer<ZNewItemMainWindow> editor = new ZNewItemMainWindow(item, nullptr, nullptr);
    editor->show();
    ZTest::pump();
    editor->settingsWidget->itemLabel_lineEdit->setText(QStringLiteral("changed"));
    editor->settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("/changed.ogg"));
    // Two fields have been changed by now, yet Cancel must close without the question that Escape
    // leads to in the next test.
    editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    ZTest::pump();
    // A plain round of event processing can leave a DeferredDelete event in the queue, so it is
    // sent explicitly to have the deletion happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_EQ(ZTest::readAll(file), bytes);
    // The item in memory is checked as well as its file, since text from the form could have
    // reached the one without the other.
    EXPECT_EQ(item->target, QStringLiteral("/media/clip.ogg"));
}

// Escape in a field closes the editor as in every viewer window: at once
// when nothing changed, else after the question about the changes.
TEST_F(ItemEditorWindow, EscapeClosesTheEditorAskingAboutChangesFirst)
{
    auto item = mediaItem(QStringLiteral("Esc"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    editor.show();
    ZTest::pump();
    ASSERT_FALSE(editor.isWindowModified());
    QLineEdit* label = editor.settingsWidget->itemTargetPath_lineEdit;
    label->setText(QStringLiteral("/changed.ogg"));
    ASSERT_TRUE(editor.isWindowModified());
    // One answer for the one question expected. Cancel as the answer keeps the editor open with
    // the change still in the field.
    prompt->answers = {ZPrompt::Cancel};
    // The key goes to the target path field and not to the window, so Escape has to take effect
    // while a line edit handles the keyboard.
    QTest::keyClick(label, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save Changes?"));

    // The change was neither saved nor dropped by the first attempt, so the next Escape needs an
    // answer again. No lets the window close without writing.
    prompt->answers = {ZPrompt::No};
    QTest::keyClick(label, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(item->target, QStringLiteral("/media/clip.ogg")) << "nothing was written to the item";
}

// ------------------------------------------------------------------ loading an item

TEST_F(ItemEditorWindow, LoadingAMediaItemFillsEveryControlItsTypeReads)
{
    auto item = mediaItem(QStringLiteral("Clip"));
    item->settings.insert(QStringLiteral("openWithZelmor"), true);
    // The form can show just one of fullscreen and minimized, because they are radio buttons, but
    // the settings can hold both, so loading needs an order of preference.
    item->settings.insert(QStringLiteral("fullscreen"), true);
    item->settings.insert(QStringLiteral("minimized"), true);
    item->settings.insert(QStringLiteral("mediaStart"), QTime(0, 1, 30));
    item->settings.insert(QStringLiteral("mediaStop"), QTime(0, 2, 0));
    item->settings.insert(QStringLiteral("playInline"), true);
    item->settings.insert(QStringLiteral("useThumbPosition"), true);
    item->settings.insert(QStringLiteral("isLink"), true);
    item->settings.insert(QStringLiteral("keepImageInMemory"), true);
    // The value 2 means a label on the left, as the radio button checked below confirms.
    item->labelPosition = 2;
    item->lockAspectRatio = true;
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZNewItemSettingsWidget* form = editor.settingsWidget;
    EXPECT_EQ(form->itemTargetType_comboBox->currentText(), QStringLiteral("Media (Audio/Video)"));
    EXPECT_EQ(form->itemTargetPath_lineEdit->text(), QStringLiteral("/media/clip.ogg"));
    EXPECT_TRUE(form->linkOnly_checkBox->isChecked());
    EXPECT_TRUE(form->openWithZelmor_radioButton->isChecked());
    EXPECT_TRUE(form->minimized_radioButton->isChecked()); // both set: minimized wins
    EXPECT_EQ(form->startTime_timeEdit->time(), QTime(0, 1, 30));
    EXPECT_EQ(form->stopTime_timeEdit->time(), QTime(0, 2, 0));
    EXPECT_TRUE(form->playInline_checkBox->isChecked());
    EXPECT_TRUE(form->playInline_checkBox->isEnabled());
    EXPECT_TRUE(form->labelPositionLeft_radioButton->isChecked());
    EXPECT_TRUE(editor.ribbonSidebar->aspectRatioMode());
    EXPECT_TRUE(editor.ribbonSidebar->keepInMemory());
    EXPECT_EQ(form->itemLabel_label->text(), QStringLiteral("Clip label"));
    EXPECT_EQ(form->itemLabel_lineEdit->text(), QStringLiteral("Clip label"));
    // No captured view, but a start later than zero: the start becomes the view.
    EXPECT_EQ(editor.thumbState.value(QStringLiteral("playbackMs")).toLongLong(), 90000);
    // The box follows the view derived from the start time: 0:01:30 is 90 seconds, stored as 90000
    // ms. With that view present and useThumbPosition set, the box is both shown and checked.
    EXPECT_TRUE(form->alwaysOpenAtThisView_checkBox->isVisibleTo(form));
    EXPECT_TRUE(form->alwaysOpenAtThisView_checkBox->isChecked());
}

TEST_F(ItemEditorWindow, AStartAtZeroGivesNoCapturedView)
{
    auto item = mediaItem(QStringLiteral("Clip"));
    item->settings.insert(QStringLiteral("openWithZelmor"), true);
    // QTime(0, 0) is midnight and a valid time, unlike a default QTime. The setting is therefore
    // present, and it is its value of zero that gives no view.
    item->settings.insert(QStringLiteral("mediaStart"), QTime(0, 0));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_TRUE(editor.thumbState.isEmpty());
    EXPECT_FALSE(editor.settingsWidget->alwaysOpenAtThisView_checkBox->isChecked());
}

TEST_F(ItemEditorWindow, AnEbookItemLoadsItsPageControls)
{
    auto item = mediaItem(QStringLiteral("Book"));
    // The item stores the type in lower case while the combo lists it as Document/E-Book, so
    // loading has to bridge the two spellings.
    item->targetType = QStringLiteral("document/e-book");
    item->target = QStringLiteral("/books/b.epub");
    // This replaces the whole map, so no setting from mediaItem remains. A page and a named
    // destination are both stored: each fills its own control, and isNamedDest just decides which
    // radio button is checked.
    item->settings = {{QStringLiteral("isNamedDest"), true}, {QStringLiteral("pageNum"), 12},
        {QStringLiteral("namedDest"), QStringLiteral("chapter-3")}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZNewItemSettingsWidget* form = editor.settingsWidget;
    EXPECT_EQ(form->itemTargetType_comboBox->currentText(), QStringLiteral("Document/E-Book"));
    EXPECT_TRUE(form->namedDest_radioButton->isChecked());
    EXPECT_EQ(form->pdf_pageNum_spinBox->value(), 12);
    EXPECT_EQ(form->pdf_namedDest_lineEdit->text(), QStringLiteral("chapter-3"));
    EXPECT_TRUE(form->openWithDefault_radioButton->isChecked());
}

TEST_F(ItemEditorWindow, AnUnlistedTypeLeavesTheComboEmptyAndEverySectionHidden)
{
    auto item = mediaItem(QStringLiteral("Odd"));
    item->targetType = QStringLiteral("hologram");
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZNewItemSettingsWidget* form = editor.settingsWidget;
    // No entry is selected, rather than the first one, which would present the item as a type it
    // does not have.
    EXPECT_EQ(form->itemTargetType_comboBox->currentIndex(), -1);
    // The casts give the elements one type, which a range-for over a braced list needs.
    for (QWidget* widget : {static_cast<QWidget*>(form->linkOnly_checkBox), form->waypoint_block,
             form->envDisplay_block, form->inputParameters_row, static_cast<QWidget*>(form->searchLimit_checkBox),
             static_cast<QWidget*>(form->generateImage_pushButton)})
        EXPECT_FALSE(widget->isVisibleTo(form)) << widget->objectName().toStdString();
}

TEST_F(ItemEditorWindow, AnItemSearchShowsTheSearchTabs)
{
    auto item = mediaItem(QStringLiteral("Search"));
    item->targetType = QStringLiteral("item search");
    item->settings = {{QStringLiteral("searchLimitScope"), true}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_TRUE(editor.tabWidget->isTabVisible(2));
    EXPECT_TRUE(editor.tabWidget->isTabVisible(3));
    EXPECT_TRUE(editor.settingsWidget->searchLimit_checkBox->isChecked());
    // Choosing another type in the open editor must hide the tabs again, so their visibility
    // follows the combo and is not settled once at loading.
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    EXPECT_FALSE(editor.tabWidget->isTabVisible(2));
}

TEST_F(ItemEditorWindow, AProgramTargetShowsItsInputParameters)
{
    auto item = mediaItem(QStringLiteral("Tool"));
    item->targetType = QStringLiteral("file");
    // The suffix is in capitals, so recognising a program must not depend on lower case.
    item->target = QStringLiteral("/opt/tool.EXE");
    item->settings = {{QStringLiteral("inputParameters"), QStringLiteral("--fast")}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_TRUE(editor.settingsWidget->inputParameters_row->isVisibleTo(editor.settingsWidget));
    EXPECT_EQ(editor.settingsWidget->inputParameters_plainTextEdit->toPlainText(), QStringLiteral("--fast"));
}

// An environment with a route of two waypoints, an empty route and a
// second full route, written by the board's own serializer.
QString writeEnvironment(const QString& name)
{
    // Routes and waypoints are keyed by id, and the names are what the combos show. Of these three
    // routes two can be listed, because Empty has no waypoints. Tour also names its waypoints, w1
    // being Hall and w2 Yard.
    ZEnvironmentData data;
    ZWaypointStruct tour;
    tour.routeName = QStringLiteral("Tour");
    tour.waypointOrder = {QStringLiteral("w1"), QStringLiteral("w2")};
    tour.waypointNames
        = {{QStringLiteral("w1"), QStringLiteral("Hall")}, {QStringLiteral("w2"), QStringLiteral("Yard")}};
    ZWaypointStruct empty;
    empty.routeName = QStringLiteral("Empty");
    ZWaypointStruct attic;
    attic.routeName = QStringLiteral("Attic");
    attic.waypointOrder = {QStringLiteral("a1")};
    data.routes
        = {{QStringLiteral("r-tour"), tour}, {QStringLiteral("r-empty"), empty}, {QStringLiteral("r-attic"), attic}};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Nothing but the header is written. The routes travel in it, so that is enough for the editor
    // to fill its combos.
    ZEnvironmentSerializer::writeHeader(out, data);
    // The caller chooses the suffix and its case. The file goes into the env folder, where a
    // target without a folder is looked up.
    const QString path = libraryFolder(QStringLiteral("env")).filePath(name);
    // ASSERT_TRUE would not compile here, as it returns without a value and this function returns
    // a QString.
    EXPECT_TRUE(ZTest::writeAll(path, bytes));
    return path;
}

TEST_F(ItemEditorWindow, AnEnvironmentTargetListsRoutesWithWaypointsByNameAndSelectsTheStoredOne)
{
    writeEnvironment(QStringLiteral("house.ENV"));
    auto item = mediaItem(QStringLiteral("House"));
    item->targetType = QStringLiteral("file");
    item->target = QStringLiteral("house.ENV"); // found in the env folder; the suffix in capitals
    item->settings
        = {{QStringLiteral("route"), QStringLiteral("r-tour")}, {QStringLiteral("waypoint"), QStringLiteral("w2")},
            {QStringLiteral("envDisplayMode"), QStringLiteral("window")}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZNewItemSettingsWidget* form = editor.settingsWidget;
    // Two of the three routes are left once Empty is passed over, and Attic sorts before Tour. The
    // count is asserted first because the texts below are read by index.
    ASSERT_EQ(form->route_comboBox->count(), 2);
    EXPECT_EQ(form->route_comboBox->itemText(0), QStringLiteral("Attic"));
    EXPECT_EQ(form->route_comboBox->itemText(1), QStringLiteral("Tour"));
    EXPECT_EQ(form->route_comboBox->currentText(), QStringLiteral("Tour"));
    EXPECT_EQ(form->waypoint_comboBox->count(), 2);
    // The stored id w2 appears as Yard, so the selection is made by id and shown by name.
    EXPECT_EQ(form->waypoint_comboBox->currentText(), QStringLiteral("Yard"));
    EXPECT_TRUE(form->envOpenWindow_radioButton->isChecked());
    EXPECT_TRUE(form->envDisplay_block->isVisibleTo(form));
    EXPECT_TRUE(form->waypoint_block->isVisibleTo(form));
    // The button's text depends on the display mode: window gives this one, and inline gives
    // Update Preview in the next test.
    EXPECT_EQ(form->generateImage_pushButton->text(), QStringLiteral("Generate Image From Source"));
}

TEST_F(ItemEditorWindow, AWaypointNoLongerInTheRouteLeavesNoCurrentWaypoint)
{
    writeEnvironment(QStringLiteral("house.env"));
    auto item = mediaItem(QStringLiteral("House"));
    item->targetType = QStringLiteral("file");
    item->target = QStringLiteral("house.env");
    item->settings
        = {{QStringLiteral("route"), QStringLiteral("r-tour")}, {QStringLiteral("waypoint"), QStringLiteral("gone")},
            {QStringLiteral("envDisplayMode"), QStringLiteral("inline")}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    // The id "gone" is not in Tour's order. Falling back to Hall would show a choice the item does
    // not hold.
    EXPECT_EQ(editor.settingsWidget->waypoint_comboBox->currentIndex(), -1);
    EXPECT_TRUE(editor.settingsWidget->envInline_radioButton->isChecked());
    EXPECT_EQ(editor.settingsWidget->generateImage_pushButton->text(), QStringLiteral("Update Preview"));
}

TEST_F(ItemEditorWindow, AMissingEnvironmentLeavesTheRoutesEmptyButSetsTheDisplayMode)
{
    auto item = mediaItem(QStringLiteral("Gone"));
    item->targetType = QStringLiteral("file");
    // There is no file to read routes from, but the display mode is kept in the item's own
    // settings and must be applied all the same.
    item->target = QStringLiteral("/nowhere/gone.env");
    item->settings = {{QStringLiteral("envDisplayMode"), QStringLiteral("inline")}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_EQ(editor.settingsWidget->route_comboBox->count(), 0);
    EXPECT_TRUE(editor.settingsWidget->envInline_radioButton->isChecked());
}

TEST_F(ItemEditorWindow, ValuesAndTheDefinitionComeFromTheItemAndAnEmptyDefinitionLeavesTheTreeEmpty)
{
    auto item = mediaItem(QStringLiteral("Tagged"));
    item->datatagFilename = QStringLiteral("standard");
    // Values are keyed by the field's uuid and held as a list, whereas valueOf below looks the
    // field up by its name in the tree, so this also covers the link between the two.
    item->datatagValues = {{QString::fromLatin1(ZItem::TitleFieldUuid), QVariantList{QStringLiteral("A title")}}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_EQ(valueOf(editor, QStringLiteral("Title")).toString(), QStringLiteral("A title"));
    EXPECT_EQ(editor.datatagCombo->currentText(), QStringLiteral("standard"));

    auto bare = mediaItem(QStringLiteral("Bare"));
    // A blank new item gets the standard definition, but an existing item without a definition
    // must not be given one.
    bare->datatagFilename.clear();
    ZNewItemMainWindow empty(bare, nullptr, nullptr);
    EXPECT_EQ(empty.treeview->treeModel()->rowCount(), 0);
}

TEST_F(ItemEditorWindow, SwitchingTheDefinitionAndBackKeepsTheTypedValues)
{
    writeOtherDefinition(QStringLiteral("other"));
    ZNewItemMainWindow editor(nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Typed"));
    // On a combo that is not editable, setCurrentText ignores a text that is not listed, so the
    // entry is added first.
    editor.datatagCombo->addItem(QStringLiteral("other"));
    editor.datatagCombo->setCurrentText(QStringLiteral("other"));
    EXPECT_EQ(valueOf(editor, QStringLiteral("Name")).toString(), QStringLiteral("Typed")); // shares the Title uuid
    editor.datatagCombo->setCurrentText(QStringLiteral("standard"));
    EXPECT_EQ(valueOf(editor, QStringLiteral("Title")).toString(), QStringLiteral("Typed"));
}

TEST_F(ItemEditorWindow, SwitchingToNoneDropsTheBadgeButKeepsThePicture)
{
    auto item = mediaItem(QStringLiteral("Pic"));
    // A picture in one plain colour lets the badge be found by counting the pixels that are not
    // blue.
    item->image = solid(QSize(80, 60), Qt::blue);
    item->hasImage = true;
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    QLabel* preview = editor.settingsWidget->itemImage_label;
    ASSERT_FALSE(editor.typeBadgePixmap.isNull());
    // The badge sits at the top-left corner of the preview.
    const auto badgePixels = [&] {
        // The pixmap is fetched anew on each call, because changing the type makes the editor set
        // another one. The std::min bounds keep the loops inside the preview when it is smaller
        // than the badge.
        const QImage shown = preview->pixmap().toImage();
        int differing = 0;
        for (int y = 0; y < std::min(shown.height(), editor.typeBadgePixmap.height()); ++y)
            for (int x = 0; x < std::min(shown.width(), editor.typeBadgePixmap.width()); ++x)
                differing += shown.pixelColor(x, y) != QColor(Qt::blue);
        return differing;
    };
    EXPECT_GT(badgePixels(), 0);
    // The preview shows the picture at its fit, in the picture's proportions.
    const QSize shown = preview->pixmap().size();
    // The tolerance leaves room for rounding to whole pixels: 80 / 60 is 1.333, and a preview of
    // 133 by 100 would give 1.33.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 80.0 / 60.0, 0.02);
    // The corner farthest from the badge must show bare picture, so the pixmap ends where the
    // picture ends and has no margin around it.
    EXPECT_EQ(preview->pixmap().toImage().pixelColor(shown.width() - 1, shown.height() - 1), QColor(Qt::blue));
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("None"));
    EXPECT_EQ(badgePixels(), 0);
    EXPECT_EQ(preview->pixmap().size(), shown);
}

} // namespace
