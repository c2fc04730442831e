// The item editor's pictures and the window's thread: an editor on an item
// or a template opens at once and reads the picture on the pool; a save
// writes the picture's tiers encoded on the pool or copied from the file.

#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureCache.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace ItemEditorTest;

namespace {

const QColor ItemColour(200, 30, 40);
const QColor TemplateColour(30, 60, 210);
const QColor NewColour(40, 190, 60);

QImage opaque(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QColor centreOf(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor centreOf(const QPixmap& pixmap)
{
    return centreOf(pixmap.toImage());
}

std::string nameOf(const QColor& colour)
{
    return colour.name().toStdString();
}

class ItemEditorPictureThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetLibrary();
        ZItem item = labelledItem(QStringLiteral("Poster"), QStringLiteral("Poster"));
        item.image = opaque(QSize(1600, 800), ItemColour);
        item.hasImage = true;
        item.imageChanged = true;
        ASSERT_TRUE(item.saveToDir(itemDir()));
        ZItem templ = labelledItem(QStringLiteral("Frame"), QStringLiteral("Frame"));
        templ.image = opaque(QSize(1200, 1600), TemplateColour);
        templ.hasImage = true;
        templ.imageChanged = true;
        templatePath = writeTemplate(templ);
    }

    static QDir itemDir() { return libraryFolder(QStringLiteral("itm")); }

    // The item as a board holds it: read from its file, its picture left there.
    static std::shared_ptr<ZItem> storedPoster()
    {
        ZItem::clearItemStore();
        ZItem::clearTemplateStore();
        ZPictureCache::instance().clear();
        std::shared_ptr<ZItem> item = ZItem::getItemFromStore(QStringLiteral("Poster"));
        EXPECT_TRUE(item && item->image.isNull()) << "the picture was read with the item";
        return item;
    }

    static std::shared_ptr<ZItem> reread(const QDir& dir, const QString& name)
    {
        keepSaved(dir.filePath(name + QStringLiteral(".itm")));
        return ZItem::loadFromDir(dir, name);
    }

    QString templatePath;
    EditorsTest::ScriptedPrompt prompt;
};

// The editor on a stored item or template shows at once without its
// picture; the picture comes from the pool and the window stays unmodified.
TEST_F(ItemEditorPictureThreads, AnEditorOpensAtOnceAndItsPictureComesFromThePool)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<ZNewItemMainWindow>()> open;
        QSize full;
        QColor colour;
    };
    const QList<Case> cases = {
        {"item", [] { return std::make_unique<ZNewItemMainWindow>(storedPoster(), nullptr, nullptr); },
            QSize(1600, 800), ItemColour},
        {"template",
            [this] {
                ZItem::clearTemplateStore();
                ZPictureCache::instance().clear();
                return std::make_unique<ZNewItemMainWindow>(templatePath, nullptr);
            },
            QSize(1200, 1600), TemplateColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int decodesHere = ZPictureCache::decodesOnThisThread();
        const std::unique_ptr<ZNewItemMainWindow> editor = c.open();
        EXPECT_TRUE(editor->itemPixmap.isNull()) << "the picture came before it was read";
        editor->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->itemPixmap.isNull(); }, 10000));
        EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
        // The display picture: the stored picture's shape at the display size.
        const QSize shown = editor->itemPixmap.size();
        EXPECT_EQ(shown, c.full.scaled(shown, Qt::KeepAspectRatio));
        EXPECT_LT(std::max(shown.width(), shown.height()), 1600);
        EXPECT_TRUE(EditorsTest::near(centreOf(editor->itemPixmap), c.colour)) << nameOf(centreOf(editor->itemPixmap));
        const QPixmap preview = editor->settingsWidget->itemImage_label->pixmap();
        ASSERT_FALSE(preview.isNull()) << "the preview does not show it";
        EXPECT_TRUE(EditorsTest::near(centreOf(preview), c.colour));
        EXPECT_FALSE(editor->isWindowModified()) << "the picture's coming counts as an edit";
        EXPECT_FALSE(editor->imageChanged);
    }
}

// A save made before the picture came waits for it: the item keeps its
// picture, its stored tiers copied, nothing decoded or encoded on the
// window's thread.
TEST_F(ItemEditorPictureThreads, AnItemSavedBeforeItsPictureCameKeepsIt)
{
    using Tiers = std::array<QByteArray, ZItem::TierCount>;
    const Tiers tiersBefore = [] {
        Tiers raw;
        EXPECT_TRUE(ZItem(QStringLiteral("Poster")).loadRawTierBytes(raw.data(), itemDir()));
        return raw;
    }();
    const std::shared_ptr<ZItem> item = storedPoster();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    const int encodesHere = ZItem::tierEncodesOnThisThread();
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ASSERT_TRUE(editor.itemPixmap.isNull());
    editor.settingsWidget->itemLabel_lineEdit->setText(QStringLiteral("Renamed label"));
    ASSERT_TRUE(editor.commitEdits());
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere);
    EXPECT_TRUE(item->hasImage) << "the save went on without the item's picture";

    const auto saved = reread(itemDir(), QStringLiteral("Poster"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->hasImage);
    Tiers tiersAfter;
    ASSERT_TRUE(saved->loadRawTierBytes(tiersAfter.data(), itemDir()));
    EXPECT_EQ(tiersAfter, tiersBefore) << "the stored picture was written again";
    EXPECT_EQ(saved->fullImage(itemDir()).size(), QSize(1600, 800));
}

// An editor closed before its picture came is left alone.
TEST_F(ItemEditorPictureThreads, AnEditorClosedBeforeItsPictureCameIsLeftAlone)
{
    for (int round = 0; round < 2; ++round) {
        auto* editor = round == 0 ? new ZNewItemMainWindow(storedPoster(), nullptr, nullptr)
                                  : new ZNewItemMainWindow(templatePath, nullptr);
        ASSERT_TRUE(editor->itemPixmap.isNull());
        delete editor;
        QThreadPool::globalInstance()->waitForDone();
        ZTest::pump();
    }
}

// A picture cleared before the item's own came stays cleared: the late
// read does not bring the old picture back for the save to write.
TEST_F(ItemEditorPictureThreads, APictureClearedBeforeItCameStaysCleared)
{
    ZNewItemMainWindow editor(storedPoster(), nullptr, nullptr);
    ASSERT_TRUE(editor.itemPixmap.isNull());
    editor.clearDecoration();
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
    editor.finishPictureRead();
    EXPECT_TRUE(editor.itemPixmap.isNull()) << "the read picture came back after the clear";
    EXPECT_TRUE(editor.imageChanged);
}

// A new picture is encoded on the pool: the item's save, a copy of the
// item and the form saved as a template write its tiers without an encode
// on the window's thread, and each file holds the right picture.
TEST_F(ItemEditorPictureThreads, SavesWriteTiersEncodedOnThePool)
{
    const std::shared_ptr<ZItem> item = storedPoster();
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
    const int encodesHere = ZItem::tierEncodesOnThisThread();

    // The form as a new template, its picture the one read from the item.
    prompt->fileAnswers = {{ZItem::templateDir().filePath(QStringLiteral("FromPoster"))}};
    editor.saveAsTemplateAction->trigger();
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere) << "the template's tiers were encoded here";
    const auto templ = reread(ZItem::templateDir(), QStringLiteral("FromPoster"));
    ASSERT_TRUE(templ);
    const QImage templatePicture = templ->fullImage(ZItem::templateDir());
    EXPECT_EQ(templatePicture.size(), editor.itemPixmap.size());
    EXPECT_TRUE(EditorsTest::near(centreOf(templatePicture), ItemColour)) << nameOf(centreOf(templatePicture));

    // A new picture, then the item saved.
    editor.setItemPicture(QPixmap::fromImage(opaque(QSize(1600, 1000), NewColour)));
    ASSERT_TRUE(editor.commitEdits());
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere) << "the item's tiers were encoded here";
    const auto saved = reread(itemDir(), QStringLiteral("Poster"));
    ASSERT_TRUE(saved);
    const QImage full = saved->fullImage(itemDir());
    EXPECT_EQ(full.size(), QSize(1600, 1000));
    EXPECT_TRUE(EditorsTest::near(centreOf(full), NewColour)) << nameOf(centreOf(full));
    const QImage display = saved->loadTier(1, itemDir());
    EXPECT_EQ(display.size(), QSize(1600, 1000).scaled(display.size(), Qt::KeepAspectRatio));
    EXPECT_TRUE(EditorsTest::near(centreOf(display), NewColour));
}

// A new item from a template, saved with the template's picture: the new
// file's tiers are encoded on the pool.
TEST_F(ItemEditorPictureThreads, ANewItemFromATemplateIsWrittenWithTiersEncodedOnThePool)
{
    ZItem::clearTemplateStore();
    ZNewItemMainWindow editor(nullptr);
    QSignalSpy added(&editor, &ZNewItemMainWindow::addNewItem);
    editor.loadFromTemplate(templatePath);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Framed"));
    const int encodesHere = ZItem::tierEncodesOnThisThread();
    ASSERT_TRUE(editor.commitNewItem());
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere) << "the new item's tiers were encoded here";
    ASSERT_EQ(added.size(), 1);
    const auto item = added.at(0).at(0).value<std::shared_ptr<ZItem>>();
    const auto saved = reread(itemDir(), item->filename);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->hasImage);
    const QImage full = saved->fullImage(itemDir());
    EXPECT_EQ(full.size(), editor.itemPixmap.size());
    EXPECT_TRUE(EditorsTest::near(centreOf(full), TemplateColour)) << nameOf(centreOf(full));
}

// "Save as..." of an item whose picture stays in its file: the copy holds
// the picture, its tiers those of the item's file.
TEST_F(ItemEditorPictureThreads, ACopyOfAnItemWhosePictureIsInItsFileKeepsThePicture)
{
    const std::shared_ptr<ZItem> item = storedPoster();
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    const int encodesHere = ZItem::tierEncodesOnThisThread();
    prompt->textAnswers = {QStringLiteral("PosterCopy")};
    editor.saveAsItemCopy();
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere);
    const auto copy = reread(itemDir(), QStringLiteral("PosterCopy"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->hasImage);
    const QImage full = copy->fullImage(itemDir());
    EXPECT_EQ(full.size(), QSize(1600, 800)) << "the copy lost its picture";
    EXPECT_TRUE(EditorsTest::near(centreOf(full), ItemColour)) << nameOf(centreOf(full));
}

// Template mode: two saves in a row with two new pictures leave the later
// one in the file, encoded off the window's thread.
TEST_F(ItemEditorPictureThreads, TheLaterOfTwoTemplateSavesWins)
{
    ZItem::clearTemplateStore();
    ZNewItemMainWindow editor(templatePath, nullptr);
    editor.show();
    ZTest::pump();
    editor.tabIndexChanged(0);
    const int encodesHere = ZItem::tierEncodesOnThisThread();
    editor.setItemPicture(QPixmap::fromImage(opaque(QSize(800, 600), NewColour)));
    editor.okButton->click();
    editor.setItemPicture(QPixmap::fromImage(opaque(QSize(640, 960), ItemColour)));
    editor.okButton->click();
    EXPECT_FALSE(editor.isWindowModified());
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere);
    EXPECT_TRUE(prompt->asked.isEmpty());
    const auto saved = reread(ZItem::templateDir(), QStringLiteral("Frame"));
    ASSERT_TRUE(saved);
    const QImage full = saved->fullImage(ZItem::templateDir());
    EXPECT_EQ(full.size(), QSize(640, 960));
    EXPECT_TRUE(EditorsTest::near(centreOf(full), ItemColour)) << nameOf(centreOf(full));
}

} // namespace
