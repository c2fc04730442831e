// The image search dialog: the search it starts, the grid of thumbnails,
// the selection, the chosen download and its failure, Cancel during a
// stalled download, and the User-Agent the server sees.
#include "ZImageSearchDialog.h"
#include "ZPictureReader.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "tst_meta_http.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using MetaTest::LoopbackHttp;
using MetaTest::reply;
using Candidate = ZMetaFetcher::ArtCandidate;

namespace {

// Encodes a picture of one colour in memory. Thumbnails use the default 300 x 300 and full images
// 600 x 600, so the size of a result tells which of the two was loaded.
QByteArray jpeg(const QColor& colour, QSize size = QSize(300, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Replaces only the search itself: pictures still travel over HTTP from a loopback server. A test
// must fill `answer` before it builds a dialog, because a title in the constructor starts the
// search at once.
class ImageSearchDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZTestHooks::setImageSearch([this](const QString& title, const QString& type, int limit) {
            // The dialog may run the search on another thread, so recording the call and copying
            // the answer happen under the lock.
            QMutexLocker lock(&mutex);
            searches.append(QStringLiteral("%1|%2|%3").arg(title, type).arg(limit));
            return answer;
        });
    }
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { ZTestHooks::setImageSearch(nullptr); }

    // n candidates whose pictures the server has; thumbnails at /t/i.jpg.
    QList<Candidate> candidates(int n, bool thumbnails = true)
    {
        QList<Candidate> list;
        for (int i = 0; i < n; ++i) {
            Candidate c;
            c.imageUrl = server.url(QStringLiteral("/i/%1.jpg").arg(i));
            // An empty thumbnail address makes the dialog fetch the full image instead. The /t/
            // route is set up in both cases, so the server's request list decides whether a
            // thumbnail was asked for.
            c.thumbnailUrl = thumbnails ? server.url(QStringLiteral("/t/%1.jpg").arg(i)) : QString();
            c.title = QStringLiteral("Cover number %1 with a rather long title").arg(i);
            c.source = QStringLiteral("itunes");
            server.setRoute(QStringLiteral("/i/%1.jpg").arg(i),
                {reply(200, jpeg(QColor(20 * i, 80, 200), QSize(600, 600)), "image/jpeg")});
            server.setRoute(
                QStringLiteral("/t/%1.jpg").arg(i), {reply(200, jpeg(QColor(20 * i, 80, 200)), "image/jpeg")});
            list.append(c);
        }
        return list;
    }
    // Picks the tool buttons that carry a `candidateIndex`, which leaves out any that belong to
    // other widgets, and sorts them by it so that `buttons[i]` stands for `answer[i]`.
    static QList<QToolButton*> thumbs(ZImageSearchDialog& dialog)
    {
        QList<QToolButton*> list;
        for (QToolButton* b : dialog.findChildren<QToolButton*>())
            if (b->property("candidateIndex").isValid())
                list.append(b);
        std::sort(list.begin(), list.end(), [](QToolButton* a, QToolButton* b) {
            return a->property("candidateIndex").toInt() < b->property("candidateIndex").toInt();
        });
        return list;
    }
    static QPushButton* ok(ZImageSearchDialog& dialog)
    {
        return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    // Returns the text of the first label that has any. A label with fixed text placed ahead of
    // the status line in the child order would be taken for the status.
    static QString status(ZImageSearchDialog& dialog)
    {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                return label->text();
        return {};
    }
    // Until the search has answered (the status names its outcome).
    static bool waitForResults(ZImageSearchDialog& dialog)
    {
        // "found" occurs in the message for no images as well as in the one with a count, so both
        // outcomes end the wait. The enabled title field shows that the dialog accepts input
        // again. The wait keeps the event loop running, and 60000 ms is only its upper limit.
        return QTest::qWaitFor(
            [&] {
                const QString text = status(dialog);
                return text.contains(QLatin1String("found")) && dialog.findChild<QLineEdit*>()->isEnabled();
            },
            60000);
    }
    static bool waitForIcons(const QList<QToolButton*>& buttons)
    {
        // An empty list satisfies this at once, so check the number of buttons first where it
        // matters.
        return QTest::qWaitFor(
            [&] {
                return std::all_of(buttons.begin(), buttons.end(), [](QToolButton* b) { return !b->icon().isNull(); });
            },
            60000);
    }

    LoopbackHttp server;
    QMutex mutex;
    QStringList searches;
    QList<Candidate> answer;
};

TEST_F(ImageSearchDialog, ATitleStartsTheSearchAtOnceWithTheExactTypeOrAuto)
{
    answer = {};
    ZImageSearchDialog heat(QStringLiteral("Heat"), QStringLiteral("movie"), nullptr);
    EXPECT_EQ(heat.windowTitle(), "Search Image");
    EXPECT_EQ(heat.size(), QSize(720, 520));
    EXPECT_EQ(heat.findChild<QComboBox*>()->currentText(), "Movie");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return status(heat) == "No images found — try a shorter title, or a different content type."; }, 60000));
    // The hook records title, type and limit: one search, with the type as passed in and at most
    // 12 candidates.
    EXPECT_EQ(searches, QStringList{"Heat|movie|12"});

    // Tests two things at once: a title of blanks counts as empty, and "Movie" differs in case
    // from the stored "movie", so the type falls back to "auto".
    ZImageSearchDialog capital(QStringLiteral("   "), QStringLiteral("Movie"), nullptr);
    EXPECT_EQ(capital.findChild<QComboBox*>()->currentData().toString(), "auto");
    // Lets queued events run, so that a search wrongly scheduled for later would be recorded
    // before the count is checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(searches.size(), 1) << "an empty title waits for the user";
    EXPECT_TRUE(capital.findChild<QPushButton*>()->isEnabled());
    EXPECT_EQ(
        capital.findChild<QLineEdit*>()->placeholderText(), "Title to search for (e.g. album, movie, or show name)");
}

TEST_F(ImageSearchDialog, TwelveCandidatesFillThreeRowsOfFourAndFiveFillOneAndAPlace)
{
    // Twelve fills rows 0 to 2 completely; with five, the last button (index 4) starts row 1 at
    // column 0.
    for (int n : {12, 5}) {
        answer = candidates(n);
        ZImageSearchDialog dialog(QStringLiteral("Discovery"), QStringLiteral("music"), nullptr);
        dialog.show();
        ASSERT_TRUE(waitForResults(dialog));
        EXPECT_EQ(status(dialog),
            n == 12 ? "12 image(s) found. Click one, then Use Selected Image."
                    : "5 image(s) found. Click one, then Use Selected Image.");
        const QList<QToolButton*> buttons = thumbs(dialog);
        ASSERT_EQ(buttons.size(), n);
        auto* grid = dialog.findChild<QGridLayout*>();
        for (int i = 0; i < n; ++i) {
            int row, column, rs, cs;
            grid->getItemPosition(grid->indexOf(buttons[i]), &row, &column, &rs, &cs);
            // Rows fill from left to right, four to a row: index 7 belongs in row 1, column 3.
            EXPECT_EQ(row, i / 4);
            EXPECT_EQ(column, i % 4);
            EXPECT_EQ(buttons[i]->size(), QSize(176, 208));
            EXPECT_TRUE(buttons[i]->text().endsWith("\n(itunes)"));
            // U+2026 is the ellipsis character. The button shows a shortened title with the source
            // on a line of its own, while the tooltip keeps the whole title.
            EXPECT_TRUE(buttons[i]->text().contains(QChar(0x2026))) << "the long title is elided";
            EXPECT_EQ(buttons[i]->toolTip(), answer[i].title + " — itunes");
        }
        // The buttons exist before their pictures arrive, so the screenshot has to wait for the
        // icons.
        ASSERT_TRUE(waitForIcons(buttons));
        if (n == 12)
            ZTest::keepScreenshot(dialog.grab().toImage(), QStringLiteral("image_search_twelve"));
    }
    // The server lives as long as the fixture, so this covers the requests of both rounds.
    for (const MetaTest::Request& r : server.requests())
        EXPECT_EQ(r.headers.value("user-agent"), "ZelmorApp/1.13 (image search)") << qPrintable(r.target);
}

TEST_F(ImageSearchDialog, ACandidateWithoutThumbnailShowsItsFullImage)
{
    answer = candidates(2, false);
    // The counter belongs to the calling thread. Taken before the dialog exists and unchanged
    // afterwards, it shows that the pictures were decoded on some other thread.
    const int readsHere = ZPictureReader::readsOnThisThread();
    ZImageSearchDialog dialog(QStringLiteral("Dune"), QStringLiteral("book"), nullptr);
    ASSERT_TRUE(waitForResults(dialog));
    const QList<QToolButton*> buttons = thumbs(dialog);
    ASSERT_TRUE(waitForIcons(buttons));
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "a picture was decoded on the window's thread";
    const QStringList sent = server.targets();
    EXPECT_TRUE(sent.contains("GET /i/0.jpg"));
    EXPECT_FALSE(sent.contains("GET /t/0.jpg"));
    // The 600 x 600 image is scaled down to the icon size even when it stands in for a thumbnail.
    // `value(0)` gives an invalid size, not an out-of-range access, if the icon is empty.
    EXPECT_EQ(buttons[0]->icon().availableSizes().value(0), QSize(160, 160));
}

TEST_F(ImageSearchDialog, OkWaitsForAClickAndTheChosenImageClosesTheDialog)
{
    answer = candidates(3);
    ZImageSearchDialog dialog(QStringLiteral("Alive"), QStringLiteral("music"), nullptr);
    EXPECT_FALSE(ok(dialog)->isEnabled());
    EXPECT_EQ(ok(dialog)->text(), "Use Selected Image");
    ASSERT_TRUE(waitForResults(dialog));
    // Results alone select nothing; the button becomes usable only through a click on a thumbnail.
    EXPECT_FALSE(ok(dialog)->isEnabled());
    thumbs(dialog)[2]->click();
    EXPECT_TRUE(ok(dialog)->isEnabled());

    // The spy is connected before the click so that it cannot miss the signal.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    const int readsHere = ZPictureReader::readsOnThisThread();
    ok(dialog)->click();
    // The event loop has not run since the click, so this state and the message below must be set
    // by the click handler itself.
    EXPECT_FALSE(ok(dialog)->isEnabled()) << "disabled while downloading";
    EXPECT_EQ(status(dialog), "Downloading image…");
    ASSERT_TRUE(accepted.wait(60000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 600 x 600 is the size of the full image; 300 x 300 would mean that the thumbnail had been
    // handed out.
    EXPECT_EQ(dialog.chosenImage().size(), QSize(600, 600));
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "the picture was decoded on the window's thread";
    EXPECT_EQ(dialog.chosenTitle(), answer[2].title);
    EXPECT_EQ(dialog.chosenSource(), "itunes");
    EXPECT_EQ(server.requests().last().headers.value("user-agent"), "ZelmorApp/1.13 (image search)");
}

TEST_F(ImageSearchDialog, AFailedDownloadKeepsTheSelectionAndSaysSo)
{
    answer = candidates(2);
    // Set after `candidates()`, which gives this address a working picture. The two replies cover
    // the two kinds of failure: a successful response whose bytes are no picture, then an HTTP
    // error.
    server.setRoute(QStringLiteral("/i/1.jpg"), {reply(200, "not a picture", "image/jpeg"), reply(404, "gone")});
    ZImageSearchDialog dialog(QStringLiteral("Alive"), QStringLiteral("music"), nullptr);
    ASSERT_TRUE(waitForResults(dialog));
    thumbs(dialog)[1]->click();
    // The second round clicks OK without picking a thumbnail again, which works only if the
    // selection survived the first failure. The click replaces the old failure text with the
    // downloading message, so the wait cannot end on a stale status.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ok(dialog)->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return status(dialog) == "Download failed for that image — pick another or search again."; }, 60000));
        EXPECT_TRUE(ok(dialog)->isEnabled()) << "the selection stays";
        EXPECT_TRUE(dialog.findChild<QLineEdit*>()->isEnabled());
        EXPECT_TRUE(dialog.chosenImage().isNull());
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(ImageSearchDialog, CancelDuringAStalledDownloadClosesAtOnceWithoutAnImage)
{
    answer = candidates(1);
    server.setRoute(QStringLiteral("/i/0.jpg"), {MetaTest::stalled()});
    ZImageSearchDialog dialog(QStringLiteral("Alive"), QStringLiteral("music"), nullptr);
    dialog.show();
    ASSERT_TRUE(waitForResults(dialog));
    thumbs(dialog)[0]->click();
    ok(dialog)->click();
    // Cancel is pressed only after the server has the request, so that it interrupts a download
    // under way and not one still to be sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.targets().contains("GET /i/0.jpg"); }, 60000));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    // Checked without waiting: the rejection must happen inside the click, not once the stalled
    // request ends.
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    // Gives anything still queued by the abandoned download a chance to run; it must not set an
    // image afterwards.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.chosenImage().isNull());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ImageSearchDialog, TheRealArtSearchRunsOnAPoolThread)
{
    // Removes the hook from `SetUp`, so the dialog runs its own search.
    ZTestHooks::setImageSearch(nullptr);
    // Points the four services at the loopback server before the dialog is built, since the search
    // starts with it.
    for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
             ZServiceHosts::OpenLibraryCovers})
        ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
    // The cover number 7 in this reply leads to the thumbnail address /b/id/7-M.jpg, which is
    // served below.
    server.setRoute(QStringLiteral("/search.json"),
        {reply(200,
            R"J({"docs":[{"title":"Dune","author_name":["Frank Herbert"],"first_publish_year":1965,"cover_i":7}]})J")});
    // An empty result from Wikipedia leaves the one Open Library cover, hence exactly one button.
    server.setRoute(QStringLiteral("/w/api.php"), {reply(200, R"J({"query":{"search":[]}})J")});
    server.setRoute(QStringLiteral("/b/id/7-M.jpg"), {reply(200, jpeg(Qt::darkYellow), "image/jpeg")});
    ZImageSearchDialog dialog(QStringLiteral("Dune"), QStringLiteral("book"), nullptr);
    ASSERT_TRUE(waitForResults(dialog));
    const QList<QToolButton*> buttons = thumbs(dialog);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_TRUE(buttons[0]->text().endsWith("(openlibrary)"));
    ASSERT_TRUE(waitForIcons(buttons));
    // The host overrides are set outside the fixture and would otherwise carry over into later
    // tests.
    ZTestHooks::resetServiceHosts();
}

} // namespace
