/*
 * Exercises the item editor's Generate action for image files, environments, e-books, web pages,
 * videos, sound, 3D models and canvas cards, and its online picture search. Most tests build an
 * editor on a type and target, call generateImage(), then play the service's part by emitting its
 * signal or calling a recorded callback. The result is read from the item's picture, its saved
 * view state, the open-at-view box and the Generate button. Tests share the fixture's records of
 * opened windows and prompts, and a static table of picture sources. Question handlers must be
 * armed before the answer that raises the question, and queued replies need the event loop to run
 * before they count.
 */
#include "ItemPictureFixture.h"
#include "ZCaptureServices.h"
#include "ZColourCells.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZPictureCache.h"
#include "ZPictureReader.h"
#include "ZPictureSourceSetup.h"
#include "ZPlayerWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>
#include <QTimeEdit>

using namespace ItemPictureTest;
using namespace PictureTest;

namespace {

// Adds to the fixture the short helpers that the tests below use to read the editor's state and to
// stand in for a service or a user.
class GenerateImage : public PictureFixture
{
protected:
    static QCheckBox* openAtView(ZNewItemMainWindow& editor)
    {
        return editor.settingsWidget->alwaysOpenAtThisView_checkBox;
    }
    // Takes the disabled Generate button as the sign of an outstanding request, so a test that
    // waits for this to turn false is waiting for the editor to enable the button again.
    static bool busy(ZNewItemMainWindow& editor)
    {
        return !editor.settingsWidget->generateImage_pushButton->isEnabled();
    }
    // Emits the generator's own signal, so the editor's handler has run when this returns,
    // including a question it raises. The service's own reply to the same request may still be
    // queued, which is why several tests pump events afterwards.
    static void answer(ZNewItemMainWindow& editor, const QPixmap& picture, const QMap<QString, QVariant>& info)
    {
        emit editor.thumbnailGenerator->captured(picture, info);
    }
    // Answers the next cover-or-seek question with the button of `text`;
    // records the texts of the buttons it offered.
    static void clickInNextQuestion(const QString& text, QStringList* offered = nullptr, QString* shown = nullptr)
    {
        // The handler runs later, while the question is open, and writes through the two pointers.
        // The caller's variables must therefore live until the question has been answered, and
        // this must be called before the answer that raises it.
        ZTest::onNextModal<QMessageBox>([text, offered, shown](QMessageBox* box) {
            QAbstractButton* chosen = nullptr;
            // Mnemonic marks are stripped before a label is recorded or compared, so a button
            // labelled "&Cancel" matches "Cancel".
            for (QAbstractButton* button : box->buttons()) {
                if (offered)
                    offered->append(button->text().remove(QLatin1Char('&')));
                // The style lays the buttons out; their set is what counts.
                if (offered)
                    offered->sort();
                if (button->text().remove(QLatin1Char('&')) == text)
                    chosen = button;
            }
            // The text is copied before a button is clicked, because the click ends the question.
            if (shown)
                *shown = box->text();
            // With no matching button the box is rejected instead of left open, so a wrong label
            // shows up as a failed expectation and not as a test stuck in a modal loop. The escape
            // case of the question test relies on this branch.
            if (chosen)
                chosen->click();
            else
                box->reject();
        });
    }
};

QPixmap picture(int w, int h)
{
    return QPixmap::fromImage(sample(w, h));
}

// ------------------------------------------------------------------ image files and environments

// An image file target is read on the pool: the form answers at once and
// takes the picture when it comes.
TEST_F(GenerateImage, AnImageFileTargetIsReadOffTheWindowsThreadInEveryFormatAndOrientation)
{
    struct Case
    {
        QString name;
        QByteArray bytes;
        QSize expected;
    };
    // The names mix upper and lower case and both spellings of the JPEG and TIFF suffixes. The
    // sample is wider than high, so a missed rotation shows in the size: 40 x 20 stored pixels
    // must come out as 20 x 40.
    const Case cases[] = {
        {"a.png", encoded(sample(40, 20), "png"), {40, 20}},
        {"b.jpg", jpegTurnedByExif(40, 20), {20, 40}}, // turned by its EXIF orientation
        {"c.JPEG", encoded(sample(40, 20), "jpeg"), {40, 20}},
        {"d.gif", gif40x20(), {40, 20}},
        {"e.bmp", encoded(sample(40, 20), "bmp"), {40, 20}},
        {"f.tiff", encoded(sample(40, 20), "tiff"), {40, 20}},
        {"g.tif", encoded(sample(40, 20), "tiff"), {40, 20}},
        {"h.webp", encoded(sample(40, 20), "webp"), {40, 20}},
    };
    for (const Case& c : cases) {
        // An image format without a writer yields no bytes. Stopping here names the format, where
        // going on would look like a failure of the editor to read it.
        ASSERT_FALSE(c.bytes.isEmpty()) << "no writer for " << c.name.toStdString();
        writeFile(dataFolder(), c.name, c.bytes);
        // A new editor for each case starts without a picture, so the null check after
        // generateImage() cannot be confused by the previous format's result.
        auto editor = editorOn(QStringLiteral("File"), c.name);
        // The counter belongs to the calling thread, here the window's. It is compared before and
        // after, so reads made by earlier cases do not matter and an unchanged value means the
        // read happened on another thread.
        const int readsHere = ZPictureReader::readsOnThisThread();
        editor->generateImage();
        EXPECT_TRUE(editor->itemPixmap.isNull()) << "the picture was read before the form answered";
        // Lets the pending read complete and its result reach the editor; the size, button and
        // state checks below depend on it.
        editor->finishPictureRead();
        EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "the picture was read on the window's thread";
        EXPECT_EQ(editor->itemPixmap.size(), c.expected) << c.name.toStdString();
        EXPECT_FALSE(busy(*editor)) << c.name.toStdString();
        // A picture read from a file has no page, position or camera to return to, so the saved
        // view state stays empty.
        EXPECT_TRUE(editor->thumbState.isEmpty());
    }
    EXPECT_TRUE(prompt->asked.isEmpty());
}

// Covers three ways to fail: a picture cut short, a file that holds text, and a name that this
// test never writes. In each case the read must still finish, leaving no picture, an enabled
// Generate button and no prompt.
TEST_F(GenerateImage, AnUnreadableOrNonImageFileChangesNothingAndSaysNothing)
{
    writeFile(dataFolder(), QStringLiteral("cut.png"), truncatedPng());
    writeFile(dataFolder(), QStringLiteral("notes.txt"), "plain words");
    for (const QString& target : {QStringLiteral("cut.png"), QStringLiteral("notes.txt"), QStringLiteral("gone.png")}) {
        auto editor = editorOn(QStringLiteral("File"), target);
        editor->generateImage();
        editor->finishPictureRead();
        EXPECT_TRUE(editor->itemPixmap.isNull()) << target.toStdString();
        EXPECT_FALSE(busy(*editor));
    }
    EXPECT_TRUE(prompt->asked.isEmpty());
}

// Writes an environment without placements into the data folder's env directory and returns its
// path. With an empty background name no picture is saved and the size goes unused. A failed write
// is recorded with EXPECT because the ASSERT macros can only be used in functions that return
// void.
QString writeEnvironment(const QString& name, const QString& background, QSize backgroundSize)
{
    ZEnvironmentData data;
    data.bgFilename = background;
    const QDir env = ZNewItemMainWindow::dataSubDir(QStringLiteral("env"));
    if (!background.isEmpty())
        sample(backgroundSize.width(), backgroundSize.height()).save(env.filePath(background), "PNG");
    const QString path = env.filePath(name);
    EXPECT_TRUE(ZEnvironmentFile::write(path, data, {}));
    return path;
}

// The program's own source: the picture is made on the pool, and the editor
// answers meanwhile.
TEST_F(GenerateImage, AnEnvironmentTargetIsPicturedOffTheWindowsThreadWithItsLongerSideAt1920)
{
    // The program's sources are registered first and the test doubles installed after them, so a
    // double has the last word where both set the same entry.
    zmRegisterPictureSources();
    installDoubles();
    writeEnvironment(QStringLiteral("house.env"), QStringLiteral("house.png"), QSize(3000, 1500));
    auto editor = editorOn(QStringLiteral("File"), QStringLiteral("house.env"));
    const int readsHere = ZPictureReader::readsOnThisThread();
    editor->generateImage();
    EXPECT_TRUE(busy(*editor)) << "asked, not yet answered";
    // Waiting runs the event loop, through which the finished picture reaches the editor. It gives
    // up after 60 seconds, and ASSERT then ends the test because the checks below need the
    // picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(*editor); }, 60000));
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "no picture read on the window's thread";
    // The longer side, 3000, becomes 1920, a factor of 0.64, so the height of 1500 becomes 960.
    EXPECT_EQ(editor->itemPixmap.size(), QSize(1920, 960));
    const QImage shown = editor->itemPixmap.toImage();
    // Two points far apart are compared with a tolerance, since scaling can shift colours
    // slightly. They show that the background's content was drawn the right way round, which the
    // size alone would not.
    EXPECT_TRUE(EditorsTest::near(shown.pixelColor(1500, 800), Qt::red));
    EXPECT_TRUE(EditorsTest::near(shown.pixelColor(100, 100), Qt::blue));

    // Reports each unexpected prompt with its title and text, so a failure tells what the editor
    // complained about and not just that it did.
    for (const ZPrompt::Message& message : prompt->asked)
        ADD_FAILURE() << message.title.toStdString() << ": " << message.text.toStdString();

    // The two failing targets differ: this file exists but does not hold a readable environment,
    // while nowhere.env is never written.
    ASSERT_TRUE(ZTest::writeAll(ZNewItemMainWindow::dataSubDir(QStringLiteral("env")).filePath("torn.env"), "ZENV?"));
    for (const QString& target : {QStringLiteral("nowhere.env"), QStringLiteral("torn.env")}) {
        auto missing = editorOn(QStringLiteral("File"), target);
        // The form may stand a placeholder in for a board it cannot read.
        const qint64 before = missing->itemPixmap.cacheKey();
        // The request still has to end. The button must come back even though there is no picture
        // to deliver, or the user could not try again.
        missing->generateImage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(*missing); }, 60000)) << target.toStdString();
        EXPECT_EQ(missing->itemPixmap.cacheKey(), before) << target.toStdString();
    }
    EXPECT_TRUE(prompt->asked.isEmpty()) << "an unreadable environment is not reported";

    // An editor closed before its picture comes is not reached by it.
    auto closing = editorOn(QStringLiteral("File"), QStringLiteral("house.env"));
    closing->generateImage();
    closing.reset();
    // The order matters: the pool job must have finished before events are processed, so that a
    // result it queued for the destroyed editor is dealt with inside this test and not during a
    // later one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A board of 2,000 distinct items, each of one colour: every picture is read
// off the window's thread, each placement's colour lands on its place.
TEST_F(GenerateImage, TheEnvironmentPictureOfALargeBoardDecodesNothingOnTheWindowsThread)
{
    zmRegisterPictureSources();
    installDoubles();
    constexpr int Columns = 50;
    constexpr int Rows = 40;
    const QList<ZItemPlacement> placements = ZTest::writeColourCells(Columns, Rows);
    ASSERT_EQ(placements.size(), Columns * Rows);
    ZItem::clearItemStore();
    ASSERT_TRUE(ZEnvironmentFile::write(
        ZNewItemMainWindow::dataSubDir(QStringLiteral("env")).filePath("cells.env"), ZEnvironmentData(), placements));

    auto editor = editorOn(QStringLiteral("File"), QStringLiteral("cells.env"));
    const int readsHere = ZPictureReader::readsOnThisThread();
    // File reads and cache decodes are counted separately, so both counters are compared; a
    // picture decoded here from bytes read elsewhere would show in the second one alone.
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    editor->generateImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(*editor); }, 120000));
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    // No background: the placements' bounds, 5000 x 4000, are the board.
    const QImage shown = editor->itemPixmap.toImage();
    // The scale is 1920 / 5000 = 0.384, which turns the height of 4000 into 1536.
    ASSERT_EQ(shown.size(), QSize(1920, 1536));
    const double ratio = 1920.0 / 5000.0;
    // Steps of 7 check 286 of the 2,000 cells. As 7 and 50 have no common factor, the samples
    // wander through all the columns instead of staying in a few.
    for (int n = 0; n < Columns * Rows; n += 7) {
        // Cells are 100 units wide and high and numbered row by row, and the sample is taken at
        // the centre, away from blended edges. For n = 57, column 7 and row 1 give (750, 150) on
        // the board, which is (288, 57) in the picture.
        const QPoint centre(int(((n % Columns) * 100 + 50) * ratio), int(((n / Columns) * 100 + 50) * ratio));
        EXPECT_TRUE(EditorsTest::near(shown.pixelColor(centre), ZTest::cellColour(n))) << n;
    }
}

TEST_F(GenerateImage, TheProgramGivesThePlayerAndCanvasCardSources)
{
    zmRegisterPictureSources();
    const ZPictureSources::Table& sources = ZPictureSources::table();
    ASSERT_TRUE(sources.player && sources.isCanvasCard && sources.canvasCard && sources.graphicSize);
    // A null item must be accepted and gives the default, invalid size.
    EXPECT_EQ(sources.graphicSize(nullptr), QSize());

    // The editor's capture services are the capture library's.
    ASSERT_TRUE(sources.favicons && sources.thumbnails && sources.mediaFrames);
    // Each factory is handed this object as the parent. The three children counted below show that
    // the services belong to it and are destroyed with it.
    QObject owner;
    EXPECT_NE(qobject_cast<ZFaviconFetcher*>(sources.favicons(&owner)), nullptr);
    EXPECT_NE(qobject_cast<ZThumbnailGenerator*>(sources.thumbnails(&owner)), nullptr);
    EXPECT_NE(qobject_cast<ZMediaFrameGrabber*>(sources.mediaFrames(&owner)), nullptr);
    EXPECT_EQ(owner.children().size(), 3);

    // The player opens in capture mode and goes when it is closed.
    QWidget parent;
    // A QPointer turns null when the window is destroyed, which lets the test observe a deletion
    // it does not perform itself. The callback ignores its frame because the test never captures
    // one.
    QPointer<QWidget> window = sources.player(
        &parent, ZTest::scratchDir() + QStringLiteral("/missing.mkv"), 65000, [](const QPixmap&, qint64) {});
    ASSERT_NE(qobject_cast<ZPlayerWindow*>(window.data()), nullptr);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    window->close();
    // Deletion on close is deferred to the event loop, so the window is still there right after
    // close() and events must run before the check.
    ZTest::pump();
    EXPECT_TRUE(window.isNull());
}

// ------------------------------------------------------------------ rows answered by the services

TEST_F(GenerateImage, TheTargetIsPassedAsTypedWithoutPathVariables)
{
    auto editor = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("${BOOKS}/novel.epub"));
    editor->generateImage();
    // The unresolved variable stays in the path. A relative name that exists in the data folder is
    // made absolute instead, as the next test shows.
    EXPECT_EQ(editor->pendingDocPath, QStringLiteral("${BOOKS}/novel.epub"));
    EXPECT_EQ(editor->pendingCapture, ZNewItemMainWindow::PendingCapture::EpubCover);
    EXPECT_TRUE(busy(*editor));
    ZTest::pump(); // the service's own answer: no cover, so the reader opens on the text as typed
    EXPECT_EQ(calls->readerPaths, QStringList{QStringLiteral("${BOOKS}/novel.epub")});
    EXPECT_FALSE(busy(*editor));
}

TEST_F(GenerateImage, AnEpubCoverUsedStoresSpineZeroAndTicksOpenAtThisView)
{
    writeFile(dataFolder(), QStringLiteral("novel.epub"), "zip");
    auto editor = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("novel.epub"));
    editor->generateImage();
    EXPECT_EQ(editor->pendingDocPath, QDir(dataFolder()).absoluteFilePath(QStringLiteral("novel.epub")));
    QStringList offered;
    QString text;
    // Armed before the answer below, because that call raises the question and returns only once
    // it has been closed.
    clickInNextQuestion(QStringLiteral("Use Cover Art"), &offered, &text);
    answer(*editor, picture(300, 450), {{QStringLiteral("spineIndex"), 0}});
    EXPECT_EQ(offered, (QStringList{"Cancel", "Navigate to Page", "Use Cover Art"}));
    EXPECT_EQ(
        text, QStringLiteral("This epub has embedded cover art.\nUse the cover, or open it to navigate to page?"));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(300, 450));
    EXPECT_EQ(editor->thumbState, (QMap<QString, QVariant>{{QStringLiteral("spineIndex"), 0}}));
    // isHidden() reports the box's own state, whereas isVisible() would also be false whenever the
    // window around it is not shown.
    EXPECT_FALSE(openAtView(*editor)->isHidden());
    EXPECT_TRUE(openAtView(*editor)->isEnabled());
    EXPECT_TRUE(openAtView(*editor)->isChecked());
    EXPECT_FALSE(busy(*editor));
    EXPECT_EQ(editor->pendingCapture, ZNewItemMainWindow::PendingCapture::None);
    ZTest::pump(); // the stand-in service's late empty answer changes nothing
    EXPECT_EQ(editor->itemPixmap.size(), QSize(300, 450));
    EXPECT_TRUE(calls->readerPaths.isEmpty());
}

// Declining the cover leaves the item without a picture until the reader closes. The picture then
// measures 300 x 400, not the cover's 300 x 450, which proves that it came from the reader along
// with the spine and scroll position.
TEST_F(GenerateImage, NavigatingToAPageOpensOneReaderWhoseCloseSetsSpineAndScroll)
{
    auto editor = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("novel.epub"));
    editor->generateImage();
    clickInNextQuestion(QStringLiteral("Navigate to Page"));
    answer(*editor, picture(300, 450), {{QStringLiteral("spineIndex"), 0}});
    ASSERT_EQ(calls->readerPaths.size(), 1);
    ASSERT_TRUE(editor->epubCaptureWindow);
    EXPECT_EQ(editor->epubCaptureWindow->parentWidget(), editor.get());
    EXPECT_TRUE(editor->itemPixmap.isNull());

    // A second Generate while the reader is open opens no other one.
    editor->startInteractiveEpubCapture(QStringLiteral("novel.epub"));
    // Both ways in are tried, the direct call above and the Generate action here, and events are
    // then run so that the service's reply also gets its chance to open a second reader.
    editor->generateImage();
    ZTest::pump();
    EXPECT_EQ(calls->readerPaths.size(), 1);

    QPointer<QWidget> reader = editor->epubCaptureWindow.data();
    reader->close();
    // The editor forgets the reader as soon as it closes, although the widget itself lives on
    // until its deferred deletion below.
    EXPECT_EQ(editor->epubCaptureWindow, nullptr);
    EXPECT_EQ(editor->itemPixmap.size(), QSize(300, 400));
    EXPECT_EQ(editor->thumbState,
        (QMap<QString, QVariant>{{QStringLiteral("spineIndex"), 3}, {QStringLiteral("scrollFraction"), 0.25}}));
    EXPECT_TRUE(openAtView(*editor)->isChecked());
    ZTest::pump();
    // Deferred deletions are delivered explicitly, since merely processing events outside a
    // running event loop can leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reader.isNull()) << "the editor deletes the reader later";
}

TEST_F(GenerateImage, AMobiCoverOffersNoSeekAndAMissingOneIsReported)
{
    auto editor = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("old.mobi"));
    editor->generateImage();
    EXPECT_EQ(editor->pendingCapture, ZNewItemMainWindow::PendingCapture::MobiCover);
    QStringList offered;
    QString text;
    clickInNextQuestion(QStringLiteral("Use Cover Art"), &offered, &text);
    answer(*editor, picture(200, 300), {{QStringLiteral("spineIndex"), 0}});
    EXPECT_EQ(offered, (QStringList{"Cancel", "Use Cover Art"}));
    EXPECT_EQ(
        text, QStringLiteral("This mobi has embedded cover art.\nUse the cover, or open it to navigate to page?"));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(200, 300));
    // Delivers the reply still queued from the first request before the second one starts, so that
    // it cannot be taken for the second one's answer.
    ZTest::pump();

    editor->generateImage();
    // A null picture stands for a file without a cover. For this format the editor reports it and
    // opens no reader, and the picture taken earlier stays.
    answer(*editor, QPixmap(), {});
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("No Cover Art"));
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("No cover art was found in this MOBI file."));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(200, 300));
    EXPECT_TRUE(calls->readerPaths.isEmpty());
}

TEST_F(GenerateImage, APdfPageCarriesItsPageAndAFailedOneKeepsThePicture)
{
    auto editor = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("manual.pdf"));
    editor->settingsWidget->pdf_pageNum_spinBox->setValue(7);
    editor->generateImage();
    EXPECT_TRUE(busy(*editor));
    // A page needs no cover question, so no capture kind is pending; the disabled button alone
    // marks the request as outstanding.
    EXPECT_EQ(editor->pendingCapture, ZNewItemMainWindow::PendingCapture::None);
    answer(*editor, picture(600, 800), {{QStringLiteral("page"), 7}});
    EXPECT_FALSE(busy(*editor));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(600, 800));
    EXPECT_EQ(editor->thumbState, (QMap<QString, QVariant>{{QStringLiteral("page"), 7}}));
    ZTest::pump(); // an empty answer (a page that could not be shown) keeps it
    EXPECT_EQ(editor->itemPixmap.size(), QSize(600, 800));
}

TEST_F(GenerateImage, AWebPageCaptureKeepsZoomAndScroll)
{
    auto editor = editorOn(QStringLiteral("Website/WebVideo"), QStringLiteral("https://example.org/page"));
    editor->generateImage();
    EXPECT_EQ(editor->pendingCapture, ZNewItemMainWindow::PendingCapture::WebPage);
    EXPECT_TRUE(busy(*editor));
    const QMap<QString, QVariant> view{
        {QStringLiteral("zoom"), 1.5}, {QStringLiteral("scrollX"), 0}, {QStringLiteral("scrollY"), 240}};
    // The view must be stored exactly as the service delivered it, including the scroll value of
    // 0, which is not dropped as if it were unset.
    answer(*editor, picture(1280, 800), view);
    EXPECT_EQ(editor->thumbState, view);
    EXPECT_TRUE(openAtView(*editor)->isChecked());
    EXPECT_FALSE(busy(*editor));
}

TEST_F(GenerateImage, AYouTubeThumbnailUsedClearsTheCaptureStateAndAFrameKeepsItsSecond)
{
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    auto editor = editorOn(QStringLiteral("Website/WebVideo"), url);
    // A leftover start second is planted so that the empty state after choosing the thumbnail
    // proves a clearing and not merely that nothing was ever set.
    editor->thumbState = {{QStringLiteral("youtubeStartSec"), 12}};
    editor->generateImage();
    EXPECT_EQ(editor->pendingCapture, ZNewItemMainWindow::PendingCapture::YouTubeThumbnail);
    EXPECT_EQ(editor->pendingCaptureUrl, url);
    QStringList offered;
    QString text;
    clickInNextQuestion(QStringLiteral("Use Thumbnail"), &offered, &text);
    answer(*editor, picture(1280, 720), {});
    EXPECT_EQ(offered, (QStringList{"Cancel", "Capture Frame", "Use Thumbnail"}));
    EXPECT_EQ(text,
        QStringLiteral(
            "This YouTube video has an official thumbnail.\nUse it, or open the video and capture a frame?"));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(1280, 720));
    EXPECT_TRUE(editor->thumbState.isEmpty());
    EXPECT_TRUE(openAtView(*editor)->isHidden());
    EXPECT_FALSE(openAtView(*editor)->isChecked());
    ZTest::pump();

    // No thumbnail: the video window opens, 1280 × 720, a child of the editor.
    editor->generateImage();
    answer(*editor, QPixmap(), {});
    ASSERT_EQ(calls->webVideoUrls.size(), 1);
    EXPECT_EQ(calls->webVideoUrls[0], QUrl(url));
    EXPECT_EQ(calls->webVideoGeometry[0].size(), QSize(1280, 720));
    EXPECT_EQ(calls->lastWindow->parentWidget(), editor.get());
    EXPECT_FALSE(busy(*editor)) << "the interactive capture leaves Generate enabled";

    struct Case
    {
        qint64 second;
        QMap<QString, QVariant> state;
        bool ticked;
    };
    // A second of 83 is stored and ticks the open-at-view box. The value -1 means that no position
    // is known: the frame is taken, but the state left by the first case is cleared and the box is
    // unticked and hidden.
    const Case cases[] = {
        {83, {{QStringLiteral("youtubeStartSec"), qint64(83)}}, true},
        {-1, {}, false},
    };
    for (const Case& c : cases) {
        // Reset on each pass, so that every delivered frame has to mark the editor as modified by
        // itself.
        editor->setWindowModified(false);
        calls->webDone(picture(640, 360), c.second);
        EXPECT_EQ(editor->thumbState, c.state) << c.second;
        EXPECT_EQ(openAtView(*editor)->isChecked(), c.ticked);
        EXPECT_EQ(openAtView(*editor)->isHidden(), !c.ticked);
        EXPECT_TRUE(editor->isWindowModified());
    }
    // The cache key identifies the pixmap's content, so an equal key shows that the picture was
    // not replaced, which comparing sizes could miss.
    const qint64 before = editor->itemPixmap.cacheKey();
    calls->webDone(QPixmap(), 90);
    EXPECT_EQ(editor->itemPixmap.cacheKey(), before) << "a null frame changes nothing";
}

TEST_F(GenerateImage, MediaCoverArtIsOfferedAndAMissingOneOpensThePlayerAtTheStartTime)
{
    // The upper-case suffix checks that sound is recognised whatever the case of the file name.
    auto editor = editorOn(QStringLiteral("Media (Audio/Video)"), QStringLiteral("song.MP3"));
    editor->generateImage();
    EXPECT_TRUE(editor->pendingMediaCover);
    EXPECT_TRUE(editor->pendingMediaIsAudio);
    EXPECT_TRUE(busy(*editor));
    QStringList offered;
    QString text;
    clickInNextQuestion(QStringLiteral("Use Cover Art"), &offered, &text);
    emit editor->frameGrabber->grabbed(picture(500, 500), 0);
    EXPECT_EQ(offered, (QStringList{"Cancel", "Seek to Position", "Use Cover Art"}));
    EXPECT_EQ(
        text, QStringLiteral("This audio has embedded cover art.\nUse the cover, or open it to seek to position?"));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(500, 500));
    EXPECT_TRUE(editor->thumbState.isEmpty());
    EXPECT_FALSE(busy(*editor));
    ZTest::pump();

    editor->settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("film.mkv"));
    // One minute and five seconds is 65,000 ms, the start that the player must receive below.
    editor->settingsWidget->startTime_timeEdit->setTime(QTime(0, 1, 5));
    editor->generateImage();
    EXPECT_FALSE(editor->pendingMediaIsAudio);
    ZTest::pump(); // the grabber finds no cover
    ASSERT_EQ(calls->playerPaths, QStringList{QStringLiteral("film.mkv")});
    EXPECT_EQ(calls->playerStarts[0], 65000);
    // The player reports 72,500 ms, different from the 65,000 it was opened at, so the stored
    // state must come from the captured frame and not from the form's start time.
    calls->playerDone(picture(1920, 1080), 72500);
    EXPECT_EQ(editor->itemPixmap.size(), QSize(1920, 1080));
    EXPECT_EQ(editor->thumbState, (QMap<QString, QVariant>{{QStringLiteral("playbackMs"), qint64(72500)}}));
    EXPECT_TRUE(editor->settingsWidget->openWithZelmor_radioButton->isChecked());
    EXPECT_TRUE(openAtView(*editor)->isChecked());

    // A frame grabbed outside the cover question keeps its position.
    emit editor->frameGrabber->grabbed(picture(800, 450), 4200);
    EXPECT_EQ(editor->thumbState, (QMap<QString, QVariant>{{QStringLiteral("playbackMs"), qint64(4200)}}));
}

// The player hands back its last frame without a position when it was
// closed at the end: the picture is taken, and the item stores no start
// there (its player would end at once); a frame with a position stores it.
TEST_F(GenerateImage, APlayerFrameWithoutAPositionKeepsThePictureAndStoresNoStart)
{
    const struct
    {
        qint64 position;
        int storedMs; // 0: no start
    } cases[] = {{72500, 72500}, {-1, 0}};
    for (const auto& c : cases) {
        auto editor = editorOn(QStringLiteral("Media (Audio/Video)"), QStringLiteral("film.mkv"));
        editor->generateImage();
        ZTest::pump(); // the grabber finds no cover
        ASSERT_TRUE(calls->playerDone) << c.position;
        calls->playerDone(picture(640, 360), c.position);
        EXPECT_EQ(editor->itemPixmap.size(), QSize(640, 360)) << c.position;
        EXPECT_EQ(openAtView(*editor)->isChecked(), c.position >= 0);
        EXPECT_EQ(openAtView(*editor)->isHidden(), c.position < 0);
        EXPECT_EQ(editor->thumbState.isEmpty(), c.position < 0);
        // The record is filled from the form, so this checks what would be saved with the item and
        // not just what the editor holds in memory.
        ZItem record;
        ASSERT_TRUE(editor->populateItemFromUI(&record));
        const QTime start = record.settings.value(QStringLiteral("mediaStart")).toTime();
        // The start is stored as a time of day and converted back by counting from midnight:
        // 72,500 ms is 00:01:12.500. An invalid time, meaning no start, counts as 0.
        EXPECT_EQ(start.isValid() ? QTime(0, 0).msecsTo(start) : 0, c.storedMs) << c.position;
        // Cleared so that the assertion in the next pass can succeed only if the next editor has
        // opened a player of its own.
        calls->playerDone = nullptr;
    }
}

// Sound without cover art has no picture to capture: no player opens to
// play for a while and close with nothing, the editor says what happened.
TEST_F(GenerateImage, AudioWithoutCoverArtSaysSoAndOpensNoPlayer)
{
    auto editor = editorOn(QStringLiteral("Media (Audio/Video)"), QStringLiteral("song.ogg"));
    const QPixmap before = editor->itemPixmap;
    editor->generateImage();
    EXPECT_TRUE(editor->pendingMediaIsAudio);
    emit editor->frameGrabber->grabbed(QPixmap(), 0);
    // Running events also lets the grabber's own empty reply through, and the message count below
    // shows that the user is still told just once.
    ZTest::pump();
    EXPECT_TRUE(calls->playerPaths.isEmpty());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("No Cover Art"));
    EXPECT_TRUE(prompt->asked[0].text.startsWith(QStringLiteral("No cover art was found in this audio file")));
    EXPECT_FALSE(busy(*editor));
    EXPECT_EQ(editor->itemPixmap.cacheKey(), before.cacheKey());
}

TEST_F(GenerateImage, A3dCaptureKeepsTheCameraEvenWhenEmptyAndHoldsGenerateUntilTheWindowGoes)
{
    // The file has to exist, because a missing model opens no window, as the end of this test
    // checks.
    writeFile(dataFolder(), QStringLiteral("chair.glb"), "glTF");
    auto editor = editorOn(QStringLiteral("3D Model"), QStringLiteral("chair.glb"));
    const QMap<QString, QVariant> earlier{{QStringLiteral("dist"), 4.0}};
    editor->thumbState = earlier;
    editor->generateImage();
    ASSERT_EQ(calls->modelPaths.size(), 1);
    EXPECT_EQ(calls->modelPaths[0], QDir(dataFolder()).absoluteFilePath(QStringLiteral("chair.glb")));
    EXPECT_EQ(calls->modelCameras[0], earlier) << "a second capture starts from the previous camera";
    EXPECT_TRUE(busy(*editor));

    const QMap<QString, QVariant> camera{{QStringLiteral("ow"), 1.0}, {QStringLiteral("ox"), 0.0},
        {QStringLiteral("oy"), 0.0}, {QStringLiteral("oz"), 0.0}, {QStringLiteral("tx"), 0.5},
        {QStringLiteral("ty"), 1.0}, {QStringLiteral("tz"), -2.0}, {QStringLiteral("dist"), 6.5}};
    // The same window delivers twice. The second, empty camera must replace the full one instead
    // of being skipped, and the picture and the ticked box hold in both cases.
    for (const QMap<QString, QVariant>& state : {camera, QMap<QString, QVariant>()}) {
        calls->modelDone(sample(320, 240), state);
        EXPECT_EQ(editor->thumbState, state);
        EXPECT_EQ(editor->itemPixmap.size(), QSize(320, 240));
        EXPECT_TRUE(openAtView(*editor)->isChecked());
        EXPECT_FALSE(openAtView(*editor)->isHidden());
    }
    EXPECT_TRUE(busy(*editor));
    // Captures do not release the Generate button; destroying the window does. Deleting it
    // directly makes that happen at once, without waiting for events.
    delete calls->lastWindow.data();
    EXPECT_FALSE(busy(*editor));

    // A missing model opens nothing.
    editor->settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("gone.glb"));
    editor->generateImage();
    EXPECT_EQ(calls->modelPaths.size(), 1);
    EXPECT_FALSE(busy(*editor));
}

TEST_F(GenerateImage, WithoutCaptureServicesTheirTargetsDoNothingAndTheRestStillWork)
{
    ZPictureSources::Table& sources = ZPictureSources::table();
    // The entries are emptied before an editor is built, so each editor below starts with no
    // generator at all, and generateImage() and grabFavIcon() must both cope with that.
    sources.favicons = nullptr;
    sources.thumbnails = nullptr;
    sources.mediaFrames = nullptr;
    struct Case
    {
        QString type;
        QString target;
    };
    const Case cases[] = {
        {"Media (Audio/Video)", "song.mp3"},
        {"Website/WebVideo", "https://example.org/page"},
        {"Website/WebVideo", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
        {"Document/E-Book", "manual.pdf"},
        {"Document/E-Book", "novel.epub"},
        {"Document/E-Book", "old.mobi"},
    };
    for (const Case& c : cases) {
        auto editor = editorOn(c.type, c.target);
        EXPECT_EQ(editor->thumbnailGenerator, nullptr);
        editor->generateImage();
        editor->grabFavIcon();
        ZTest::pump();
        EXPECT_FALSE(busy(*editor)) << c.target.toStdString();
        EXPECT_TRUE(editor->itemPixmap.isNull()) << c.target.toStdString();
    }
    EXPECT_TRUE(prompt->asked.isEmpty());

    // The sources of the other layers do not depend on them.
    auto markdown = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("notes.md"));
    markdown->generateImage();
    EXPECT_EQ(calls->readerPaths, QStringList{QStringLiteral("notes.md")});
}

TEST_F(GenerateImage, ClosingTheEditorWithThe3dWindowOpenIsSafe)
{
    writeFile(dataFolder(), QStringLiteral("chair.glb"), "glTF");
    auto editor = editorOn(QStringLiteral("3D Model"), QStringLiteral("chair.glb"));
    editor->generateImage();
    // Kept apart from the editor so that the window's end can still be observed after the editor
    // is gone.
    QPointer<QWidget> window = calls->lastWindow;
    ASSERT_TRUE(window);
    editor.reset(); // the window goes with the editor, its destroyed handler finds no button
    EXPECT_TRUE(window.isNull());
}

TEST_F(GenerateImage, MarkdownOpensTheReaderAndPlainTextOrOtherTypesDoNothing)
{
    auto markdown = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("notes.md"));
    markdown->generateImage();
    EXPECT_EQ(calls->readerPaths, QStringList{QStringLiteral("notes.md")});
    EXPECT_FALSE(busy(*markdown));

    struct Case
    {
        QString type;
        QString target;
    };
    // These cover a document kind without a picture, types for which the target's suffix does not
    // matter (a .png under "None" is not read), and a model type with an empty target.
    const Case cases[] = {
        {"Document/E-Book", "readme.txt"},
        {"None", "anything.png"},
        {"Item Search", "x"},
        {"3D Model", ""},
    };
    for (const Case& c : cases) {
        auto editor = editorOn(c.type, c.target);
        editor->generateImage();
        ZTest::pump();
        EXPECT_FALSE(busy(*editor)) << c.type.toStdString();
        EXPECT_TRUE(editor->itemPixmap.isNull()) << c.type.toStdString();
    }
    EXPECT_EQ(calls->readerPaths.size(), 1);
    EXPECT_TRUE(calls->modelPaths.isEmpty());
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(GenerateImage, ACanvasCardIsRenderedAt400By300OrReportedWhenUnreadable)
{
    QList<QSize> sizes;
    ZPictureSources::Table& sources = ZPictureSources::table();
    // These doubles treat an item as a card when its settings hold the node key, record the
    // requested size, and return a null image for paths containing "gone" to stand for an
    // unreadable file.
    sources.isCanvasCard = [](const QHash<QString, QVariant>& settings, const QString&) {
        return settings.contains(QStringLiteral("canvasNodeId"));
    };
    sources.canvasCard = [&sizes](const QString& path, const QSize& size, const QHash<QString, QVariant>&) {
        sizes.append(size);
        return path.contains(QLatin1String("gone")) ? QImage() : sample(size.width(), size.height());
    };
    auto card = std::make_shared<ZItem>(ItemEditorTest::labelledItem(QStringLiteral("card"), QStringLiteral("Card")));
    card->targetType = QStringLiteral("document/e-book");
    card->target = QStringLiteral("note.md");
    card->settings = {{QStringLiteral("canvasNodeId"), QStringLiteral("n1")}};
    ZNewItemMainWindow editor(card, nullptr, nullptr);
    editor.generateImage();
    // Checked right after the call with no events run in between: a card is rendered directly,
    // unlike the targets that wait for a service.
    EXPECT_EQ(sizes, QList<QSize>{QSize(400, 300)});
    EXPECT_EQ(editor.itemPixmap.size(), QSize(400, 300));
    EXPECT_TRUE(calls->readerPaths.isEmpty()) << "a card is rendered, not captured";

    editor.settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("gone.md"));
    editor.generateImage();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Generate Image"));
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("The Markdown file could not be read:\ngone.md"));
    // The failed rendering is reported, but the picture from the first one stays.
    EXPECT_EQ(editor.itemPixmap.size(), QSize(400, 300));
}

// ------------------------------------------------------------------ the question and the search title

TEST_F(GenerateImage, TheCoverQuestionAnswersZeroOneOrTwo)
{
    struct Case
    {
        QString click;
        int result;
    };
    // The last label matches no button, so the helper rejects the box as the escape key would;
    // that must give the same answer as Cancel.
    const Case cases[] = {{"Use Cover Art", 0}, {"Seek to Position", 1}, {"Cancel", 2}, {"(escape)", 2}};
    for (const Case& c : cases) {
        clickInNextQuestion(c.click);
        EXPECT_EQ(
            ZNewItemMainWindow::askCoverOrSeek(nullptr, QStringLiteral("video"), picture(1000, 100), true), c.result)
            << c.click.toStdString();
    }
    QPixmap icon;
    ZTest::onNextModal<QMessageBox>([&icon](QMessageBox* box) {
        icon = box->iconPixmap();
        box->reject();
    });
    ZNewItemMainWindow::askCoverOrSeek(nullptr, QStringLiteral("video"), picture(1000, 100), true);
    // The width is the tighter limit: 1000 shrinks to 200, a factor of 0.2, which takes the height
    // from 100 to 20 and keeps the proportions.
    EXPECT_EQ(icon.size(), QSize(200, 20)) << "the cover fits 200 × 280";
}

TEST_F(GenerateImage, TheSearchTitleFallsBackFromPlaceholdersToTheTargetName)
{
    struct Case
    {
        QString title, label, target, expected;
    };
    // The title comes first, then the label, then the file name; placeholders are skipped in upper
    // or lower case and outer spaces are trimmed. In the second case both texts are placeholders,
    // so the name loses its folder and last suffix, and its underscore and inner dot become
    // spaces: "my holiday video". With nothing to go on the result is empty.
    const Case cases[] = {
        {"Blade Runner", "Film", "x.mp4", "Blade Runner"},
        {"Untitled", "New Item", "/films/my_holiday.video.mp4", "my holiday video"},
        {"", "  Summer  ", "a.mp4", "Summer"},
        {"UNKNOWN", "unknown", "  /m/some_song.flac ", "some song"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZNewItemMainWindow::imageSearchTitle(c.title, c.label, c.target), c.expected)
            << c.title.toStdString();
}

TEST_F(GenerateImage, TheOnlineSearchAsksWithTheTitleAndAppliesTheChosenPicture)
{
    auto editor = editorOn(QStringLiteral("Media (Audio/Video)"), QStringLiteral("my_holiday.video.mp4"));
    // A placeholder label makes the search fall through to the target's file name.
    editor->settingsWidget->itemLabel_lineEdit->setText(QStringLiteral("New Item"));
    calls->searchAnswer = picture(400, 600);
    editor->searchImageOnline();
    ASSERT_EQ(calls->searches.size(), 1);
    EXPECT_EQ(calls->searches[0].first, QStringLiteral("my holiday video"));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(400, 600));
    EXPECT_TRUE(editor->thumbState.isEmpty());

    // An answer without a value stands for a cancelled search, after which the earlier picture
    // must remain.
    calls->searchAnswer.reset(); // cancelled
    editor->searchImageOnline();
    EXPECT_EQ(editor->itemPixmap.size(), QSize(400, 600));
}

} // namespace
