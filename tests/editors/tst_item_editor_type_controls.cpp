// The item settings form following the target while it is typed, the
// environment picture, and the controls a captured view takes over.

#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureReader.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace ItemEditorTest;

namespace {

// Each test starts from a reset library, so the environment files it needs are written by the test
// itself.
class ItemEditorTypeControls : public ::testing::Test
{
protected:
    void SetUp() override { resetLibrary(); }

    // Environments and their backgrounds live in this folder, and a bare target such as "Trip.env"
    // is looked up here.
    static QString envFolderFile(const QString& name)
    {
        return ZNewItemMainWindow::dataSubDir(QStringLiteral("env")).filePath(name);
    }

    // Sends real key events, so the form reacts after each character and passes through unfinished
    // paths such as "/opt/to" before the last one. Selecting everything first makes the first key
    // replace the old text instead of adding to it.
    static void typeTarget(ZNewItemMainWindow& editor, const QString& text)
    {
        QLineEdit* target = editor.settingsWidget->itemTargetPath_lineEdit;
        target->selectAll();
        QTest::keyClicks(target, text);
    }

    EditorsTest::ScriptedPrompt prompt;
};

// The tick and the parameters row behave differently: the row follows the present target, while
// the tick, once set, stays when a plain file is typed afterwards.
TEST_F(ItemEditorTypeControls, AProgramTargetTicksLinkOnlyAndAskesForParametersUntilAnotherFileIsTyped)
{
    ZNewItemMainWindow editor(nullptr);
    // isVisible() is false for any child of a window that is not shown, so the visibility checks
    // need the window on screen.
    editor.show();
    ZTest::pump();
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    // The test creates no such file: the suffix is enough to be taken for a program.
    typeTarget(editor, QStringLiteral("/opt/tools/setup.exe"));
    EXPECT_TRUE(editor.settingsWidget->linkOnly_checkBox->isChecked());
    EXPECT_TRUE(editor.settingsWidget->inputParameters_row->isVisible());
    typeTarget(editor, QStringLiteral("/opt/tools/readme.txt"));
    EXPECT_FALSE(editor.settingsWidget->inputParameters_row->isVisible());
    EXPECT_TRUE(editor.settingsWidget->linkOnly_checkBox->isChecked());

    // An executable file without a suffix is a program too.
    const QString tool = ZTest::scratchDir(QStringLiteral("program")) + QStringLiteral("/runner");
    ASSERT_TRUE(ZTest::writeAll(tool, "#!/bin/sh\n"));
    // With no suffix to go by, the execute permission decides, so the file and its permissions
    // must be in place before the path is typed.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Unticked by hand, because the tick left from setup.exe would otherwise satisfy the check
    // below by itself.
    editor.settingsWidget->linkOnly_checkBox->setChecked(false);
    typeTarget(editor, tool);
    EXPECT_TRUE(editor.settingsWidget->linkOnly_checkBox->isChecked());
    EXPECT_TRUE(editor.settingsWidget->inputParameters_row->isVisible());
}

// Routes are listed by name whatever their ids, a route without waypoints is skipped, and an
// environment without a background still yields a picture.
TEST_F(ItemEditorTypeControls, TypingAnEnvironmentFillsItsRoutesByNameAndGivesThePlaceholderPicture)
{
    ZEnvironmentData header;
    // The waypoint ids go into the order list and their upper-case forms into the names, so "a2"
    // must appear as "A2". A list that showed ids instead of names would be caught.
    const auto route = [](const QString& name, const QStringList& waypoints) {
        ZWaypointStruct r;
        r.routeName = name;
        for (const QString& w : waypoints) {
            r.waypointOrder.append(w);
            r.waypointNames.insert(w, w.toUpper());
        }
        return r;
    };
    // The ids run against the names: r1 is "Zebra walk" and r2 "Apple path", so sorting by id
    // would put these two the wrong way round.
    header.routes.insert(QStringLiteral("r1"), route(QStringLiteral("Zebra walk"), {QStringLiteral("z1")}));
    header.routes.insert(
        QStringLiteral("r2"), route(QStringLiteral("Apple path"), {QStringLiteral("a1"), QStringLiteral("a2")}));
    header.routes.insert(QStringLiteral("r3"), route(QStringLiteral("Empty"), {}));
    // Twenty routes, "Middle 00" to "Middle 19", zero-padded so that text order is also number
    // order. With the three above that makes 23; "Empty" drops out and 22 remain, the last at
    // index 21.
    for (int i = 0; i < 20; ++i)
        header.routes.insert(QStringLiteral("m%1").arg(i),
            route(QStringLiteral("Middle %1").arg(i, 2, 10, QLatin1Char('0')), {QStringLiteral("w")}));
    ASSERT_TRUE(ZEnvironmentFile::write(envFolderFile(QStringLiteral("Trip.env")), header, {}));

    ZNewItemMainWindow editor(nullptr);
    editor.show();
    ZTest::pump();
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    // Nothing is shown yet, so a picture found later must come from the typed target.
    ASSERT_TRUE(editor.itemPixmap.isNull());
    typeTarget(editor, QStringLiteral("Trip.env"));

    QComboBox* routes = editor.settingsWidget->route_comboBox;
    ASSERT_EQ(routes->count(), 22); // the route without waypoints is left out
    EXPECT_EQ(routes->itemText(0), QStringLiteral("Apple path"));
    EXPECT_EQ(routes->itemText(1), QStringLiteral("Middle 00"));
    EXPECT_EQ(routes->itemText(21), QStringLiteral("Zebra walk"));
    // Selecting "Apple path" fills the waypoint list with its two entries in waypoint order, a1
    // and then a2.
    routes->setCurrentIndex(0);
    ASSERT_EQ(editor.settingsWidget->waypoint_comboBox->count(), 2);
    EXPECT_EQ(editor.settingsWidget->waypoint_comboBox->itemText(1), QStringLiteral("A2"));
    EXPECT_TRUE(editor.settingsWidget->waypoint_block->isVisible());
    EXPECT_TRUE(editor.settingsWidget->envDisplay_block->isVisible());
    // No background: the placeholder, 512 x 384, with the environment tile in its middle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
    ASSERT_EQ(editor.itemPixmap.size(), QSize(512, 384));
    // A pixel near the corner lies outside the tile in the middle and shows the placeholder's
    // plain background.
    EXPECT_EQ(editor.itemPixmap.toImage().pixelColor(5, 5), QColor(60, 70, 80));
    EXPECT_TRUE(editor.imageChanged);
}

// The background is read on the pool: the form answers at once and shows
// it when it comes.
TEST_F(ItemEditorTypeControls, AnEnvironmentWithABackgroundGivesThatPicture)
{
    // The environment names its background by file name alone, so the picture is saved into the
    // same folder. It has to exist before the target is typed, as that is what starts the read.
    ASSERT_TRUE(solid(QSize(64, 48), Qt::red).save(envFolderFile(QStringLiteral("sky.png"))));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("sky.png");
    ASSERT_TRUE(ZEnvironmentFile::write(envFolderFile(QStringLiteral("Sky.env")), header, {}));
    ZNewItemMainWindow editor(nullptr);
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    // Taken before typing, because the read may start with the last key. The count is kept per
    // thread, so a read on the pool does not change it.
    const int readsHere = ZPictureReader::readsOnThisThread();
    typeTarget(editor, QStringLiteral("Sky.env"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "the background was read on the window's thread";
    ASSERT_EQ(editor.itemPixmap.size(), QSize(64, 48));
    // PNG is lossless, so the colour can be compared exactly here, unlike in the scaled preview
    // below.
    EXPECT_EQ(editor.itemPixmap.toImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_TRUE(editor.imageChanged);
    // Beside the type badge in its top left corner.
    const QImage preview = editor.settingsWidget->itemImage_label->pixmap().toImage();
    ASSERT_FALSE(preview.isNull()) << "the preview does not show it";
    // Sampled at seven eighths of the width and height, far from the badge: in a preview of 160 x
    // 120 that would be the pixel (140, 105). The comparison is approximate because the preview is
    // a rendering of the picture, not the picture itself.
    EXPECT_TRUE(EditorsTest::near(preview.pixelColor(preview.width() * 7 / 8, preview.height() * 7 / 8), Qt::red));
}

// The rows appear because the target is an environment by name, and reading it fails afterwards. A
// failed read thus costs the list its entries but does not hide the controls.
TEST_F(ItemEditorTypeControls, AnUnreadableEnvironmentLeavesTheRoutesEmptyAndTheRowsShown)
{
    // The file exists and holds plain text, so it is the parsing that fails, not the lookup.
    ASSERT_TRUE(ZTest::writeAll(envFolderFile(QStringLiteral("Broken.env")), "not an environment"));
    ZNewItemMainWindow editor(nullptr);
    editor.show();
    ZTest::pump();
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    typeTarget(editor, QStringLiteral("Broken.env"));
    EXPECT_EQ(editor.settingsWidget->route_comboBox->count(), 0);
    EXPECT_TRUE(editor.settingsWidget->waypoint_block->isVisible());
}

// A captured view as it is stored in the item, and the page the form must show while that view is
// in force.
struct CaptureCase
{
    const char* name;
    // Goes into the item's settings as thumbState.
    QVariantMap state;
    // Differs from 3, the user's own page, in each case, so that taking over and giving back are
    // both visible.
    int page;
};

class ItemEditorCapturedPage : public ItemEditorTypeControls, public ::testing::WithParamInterface<CaptureCase>
{
};

// Ticking the box puts the captured page into the spin box and locks it together with its radio
// button. Unticking has to bring back the user's 3, so the form must remember that value while the
// captured one is on display.
TEST_P(ItemEditorCapturedPage, HoldsThePageWhileTickedAndGivesTheUsersBackAfter)
{
    const CaptureCase& c = GetParam();
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Book"), QStringLiteral("Book")));
    item->targetType = QStringLiteral("document/e-book");
    item->target = QStringLiteral("/books/novel.epub");
    // The settings are filled in before the editor is constructed, since the form is loaded from
    // the item at that point.
    item->settings.insert(QStringLiteral("thumbState"), c.state);
    item->settings.insert(QStringLiteral("isPageNum"), true);
    item->settings.insert(QStringLiteral("pageNum"), 3);
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    editor.show();
    ZTest::pump();
    ZNewItemSettingsWidget* form = editor.settingsWidget;
    ASSERT_TRUE(form->pdf_row->isVisible());
    // Set outright, so that the value to be restored does not depend on how the form loaded the
    // item.
    form->pdf_pageNum_spinBox->setValue(3);
    // The test shows and enables the box itself, so the tick does not depend on the state in which
    // the form opened it.
    form->alwaysOpenAtThisView_checkBox->show();
    form->alwaysOpenAtThisView_checkBox->setEnabled(true);
    form->alwaysOpenAtThisView_checkBox->setChecked(true);
    EXPECT_EQ(form->pdf_pageNum_spinBox->value(), c.page);
    EXPECT_FALSE(form->pdf_pageNum_spinBox->isEnabled());
    EXPECT_FALSE(form->pageNum_radioButton->isEnabled());
    form->alwaysOpenAtThisView_checkBox->setChecked(false);
    EXPECT_EQ(form->pdf_pageNum_spinBox->value(), 3);
    EXPECT_TRUE(form->pdf_pageNum_spinBox->isEnabled());
}

// A state with both keys gives the spine index, 7, and not the page, 2. With just a page, that
// page is used, 12. With neither, as in the state holding a zoom, the form falls back to page 1.
INSTANTIATE_TEST_SUITE_P(States, ItemEditorCapturedPage,
    ::testing::Values(CaptureCase{"spine", {{QStringLiteral("spineIndex"), 7}, {QStringLiteral("page"), 2}}, 7},
        CaptureCase{"page", {{QStringLiteral("page"), 12}}, 12},
        CaptureCase{"neither", {{QStringLiteral("zoom"), 2.0}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same take-over as for pages, applied to the start time: the user's 20 seconds give way to
// the captured moment and come back when the box is unticked.
TEST_F(ItemEditorTypeControls, AYouTubeCaptureHoldsTheStartTimeAndUntickingRestoresIt)
{
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Talk"), QStringLiteral("Talk")));
    item->targetType = QStringLiteral("website/webvideo");
    item->target = QStringLiteral("https://www.youtube.com/watch?v=abc");
    item->settings.insert(QStringLiteral("openWithZelmor"), true);
    item->settings.insert(QStringLiteral("mediaStart"), QTime(0, 0, 20));
    // The captured position is a plain number of seconds: 95 is one minute and 35 seconds, which
    // the time field must show as 0:01:35.
    item->settings.insert(QStringLiteral("thumbState"), QVariantMap{{QStringLiteral("youtubeStartSec"), 95}});
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    editor.show();
    ZTest::pump();
    ZNewItemSettingsWidget* form = editor.settingsWidget;
    // A single video is playable: its start time loads.
    ASSERT_TRUE(form->media_block->isVisible());
    EXPECT_EQ(form->startTime_timeEdit->time(), QTime(0, 0, 20));
    form->alwaysOpenAtThisView_checkBox->setChecked(true);
    EXPECT_EQ(form->startTime_timeEdit->time(), QTime(0, 1, 35));
    // Locked while the capture holds, so that the user cannot edit a value that unticking would
    // throw away.
    EXPECT_FALSE(form->startTime_timeEdit->isEnabled());
    form->alwaysOpenAtThisView_checkBox->setChecked(false);
    EXPECT_EQ(form->startTime_timeEdit->time(), QTime(0, 0, 20));
    EXPECT_TRUE(form->startTime_timeEdit->isEnabled());
}

// The item does carry a start time of 20 seconds. The address names a list and not a single video,
// so the form leaves the field at zero instead of loading it.
TEST_F(ItemEditorTypeControls, APlaylistAddressIsNoPlayableTargetAndKeepsNoStartTime)
{
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("List"), QStringLiteral("List")));
    item->targetType = QStringLiteral("website/webvideo");
    item->target = QStringLiteral("https://www.youtube.com/playlist?list=PL1");
    item->settings.insert(QStringLiteral("mediaStart"), QTime(0, 0, 20));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_EQ(editor.settingsWidget->startTime_timeEdit->time(), QTime(0, 0));
}

} // namespace

namespace {

// An inline environment item without a picture takes its environment's
// background, or the placeholder, read on the pool: the editor opens at
// once, unmodified, and a save made before the picture came keeps it.
TEST_F(ItemEditorTypeControls, AnInlineEnvironmentItemLoadedWithoutAPictureGetsThePlaceholder)
{
    // The same header is written twice: first without a background, as Inner.env, then with
    // dusk.png, as Dusk.env. Setting the background name any earlier would give Inner.env a
    // picture and lose the placeholder case.
    ZEnvironmentData header;
    ASSERT_TRUE(ZEnvironmentFile::write(envFolderFile(QStringLiteral("Inner.env")), header, {}));
    ASSERT_TRUE(solid(QSize(80, 40), Qt::red).save(envFolderFile(QStringLiteral("dusk.png"))));
    header.bgFilename = QStringLiteral("dusk.png");
    ASSERT_TRUE(ZEnvironmentFile::write(envFolderFile(QStringLiteral("Dusk.env")), header, {}));
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Inner"), QStringLiteral("Inner")));
    item->targetType = QStringLiteral("file");
    item->target = QStringLiteral("Inner.env");
    item->settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
    {
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
        EXPECT_EQ(editor.itemPixmap.size(), QSize(512, 384));
        // The two flags part ways here: the picture counts as changed, while the window stays
        // unmodified because the user has edited nothing.
        EXPECT_TRUE(editor.imageChanged);
        EXPECT_FALSE(editor.isWindowModified()) << "the picture's coming counts as an edit";
    }

    struct Case
    {
        const char* what;
        // When true, the commit follows the opening with no events in between, so commitEdits
        // itself has to wait for the background.
        bool saveAtOnce;
    };
    // Both orders must end with the same file on disk. Each pass builds its own item, so the
    // picture of the first pass cannot help the second.
    for (const Case& c : {Case{"saved when it came", false}, Case{"saved before it came", true}}) {
        SCOPED_TRACE(c.what);
        auto dusk = std::make_shared<ZItem>(labelledItem(QStringLiteral("Dusk"), QStringLiteral("Dusk")));
        dusk->targetType = QStringLiteral("file");
        // A full path this time, where Inner.env was given as a bare name; both forms must lead to
        // the environment.
        dusk->target = envFolderFile(QStringLiteral("Dusk.env"));
        dusk->settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
        // Counted per thread from before the editor opens, so it covers the opening as well as the
        // commit.
        const int encodesHere = ZItem::tierEncodesOnThisThread();
        ZNewItemMainWindow editor(dusk, nullptr, nullptr);
        EXPECT_TRUE(editor.itemPixmap.isNull()) << "the background was read before the editor opened";
        if (!c.saveAtOnce) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
            EXPECT_FALSE(editor.isWindowModified());
        }
        ASSERT_TRUE(editor.commitEdits());
        EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere) << "the picture was encoded on the window's thread";
        // Loaded again from the folder, under the name the item has after the commit, so the
        // checks below look at what was stored and not at the editor's copy.
        const std::shared_ptr<ZItem> saved = ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), dusk->filename);
        ASSERT_TRUE(saved);
        const QImage picture = saved->fullImage(libraryFolder(QStringLiteral("itm")));
        // 80 x 40 is the size of dusk.png. The placeholder would be 512 x 384, so the size alone
        // tells which of the two was saved.
        ASSERT_EQ(picture.size(), QSize(80, 40));
        EXPECT_TRUE(EditorsTest::near(picture.pixelColor(40, 20), Qt::red))
            << picture.pixelColor(40, 20).name().toStdString();
    }

    // Shown in a window, the item keeps having no picture.
    item->settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("window"));
    ZNewItemMainWindow windowed(item, nullptr, nullptr);
    EXPECT_TRUE(windowed.itemPixmap.isNull());
}

} // namespace
