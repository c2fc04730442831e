// The agent dock's reviews, driven by their buttons in a real main window:
// the cards of proposed item updates (skip all, accept some, a declined
// confirmation of the rest, a stopped run) and the picture review against
// a loopback web server whose search offers four candidates, one of them
// with a broken thumbnail.
#include "tst_agent_panel_fixture.h"

#include "ZAgentJson.h"
#include "ZAgentRunner.h"
#include "ZAgentThumbnailLoader.h"
#include "ZPictureReader.h"
#include "ZColorSchemeSource.h"
#include "ZItemJsonApi.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTheme.h"
#include "tst_agent_pictures_fixture.h"

#include <QBuffer>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>

#include <atomic>

using namespace PanelTest;

namespace {

// The id under which an item's datatagValues hold its keywords. A card shows it as "keywords", and
// a list value such as ["a", "b"] is joined with an em dash to read "a — b".
const QString Keywords = QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3");

// The patch it builds has nothing but datatagValues in it. A test that needs other patch keys
// takes the object apart afterwards, as ACardListsEveryFieldItsAcceptWrites does. Empty `values`
// still gives a complete command with an empty datatagValues object.
QJsonObject patchCommand(const QString& target, const QJsonObject& values)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")}, {QStringLiteral("target"), target},
        {QStringLiteral("patch"), QJsonObject{{QStringLiteral("datatagValues"), values}}}};
}

// Loads the item through ZItemJsonApi instead of asking the panel, so a test sees what a run
// really stored. The tests count on an empty string for a field the item does not have, which is
// how they tell an update that was not applied.
QString storedText(const QString& item, const QString& field)
{
    return jsonValueDisplayText(
        ZItemJsonApi::loadItem(item, false).value(QStringLiteral("datatagValues")).toObject().value(field));
}

// Encodes in memory, without a file: the buffer writes straight into `bytes`, which holds the
// complete PNG once save() returns. The width and height given here are the ones a reader of the
// PNG finds, so the sizes expected for a candidate or a scaled icon follow from them.
QByteArray pngBytes(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Drives the panel the way a user would, by looking up the buttons on its shown cards and clicking
// them, but sets up reviews through the panel's own members. A typical test fills pendingContext
// and deferredCommands first, starts the review, clicks through the cards, waits for the run and
// then compares the transcript with the stored items.
class AgentPanelReviews : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        ZTestHooks::setTimeScale(0.0);
    }
    void TearDown() override
    {
        // AStoppedRunCountsWhatNeverRan installs a hook that captures its local variables by
        // reference. Those are gone when TearDown runs, so the hook has to go as well before
        // another run could call it.
        ZTestHooks::setAgentBeforeCommand(nullptr);
        PanelFixture::TearDown();
    }

    // Writes items `prefix`1 … `prefix`n, each labelled and titled by its name.
    static QStringList writeItems(const QString& prefix, int n)
    {
        QStringList names;
        // Numbering starts at 1 while the returned list starts at 0, so items[0] is `prefix`1.
        // This matches the "Item 1 of 3: Skip1" headings on the cards.
        for (int i = 1; i <= n; ++i) {
            const QString name = prefix + QString::number(i);
            EXPECT_TRUE(PlanTest::writeItem(name, name));
            names.append(name);
        }
        return names;
    }

    // Goes through the shown cards in order and returns the first match. Null means that no shown
    // card has such a button, which tests use to check that one is absent; a disabled button is
    // still returned.
    QPushButton* button(const QString& text) const
    {
        for (QWidget* card : shownCards()) {
            if (QPushButton* found = cardButton(card, text))
                return found;
        }
        return nullptr;
    }

    // Clicks the shown card button `text`; false when there is none.
    bool click(const QString& text)
    {
        QPushButton* found = button(text);
        // QPushButton::click() does nothing on a disabled button. Returning false here makes the
        // caller's ASSERT_TRUE fail at the click instead of letting the test go on as if the step
        // had happened.
        if (!found || !found->isEnabled())
            return false;
        found->click();
        ZTest::pump();
        return true;
    }

    // Accepted updates are written by a run that outlasts the click, so call this before reading
    // stored items or the closing transcript line. It returns quickly when nothing is executing. A
    // timeout is an EXPECT failure only, so the checks after it still run and show how far the run
    // got.
    void waitForRun()
    {
        EXPECT_TRUE(waitUntil([this] { return !panel->executing; }));
        ZTest::pump();
    }

    // Takes the newest turn of the session whatever kind it is, so it has to be read before
    // anything adds another turn. An empty history gives an empty string, because last() must not
    // be called on an empty list.
    QString lastAgentTurn() const
    {
        const QList<AgentTurn> turns = panel->session.history();
        return turns.isEmpty() ? QString() : turns.last().text;
    }
};

TEST_F(AgentPanelReviews, CardsShowTheValuesAndSkippingAllRunsNothing)
{
    const QStringList items = writeItems(QStringLiteral("Skip"), 3);
    // These two texts sit on either side of the card's length limit. 120 characters are shown
    // whole; the next one has 117 + 4 = 121 and is cut to its first 117 characters plus one
    // ellipsis, so the "XYZW" at its end must not show up.
    const QString exact(120, QLatin1Char('e'));
    const QString longer = QString(117, QLatin1Char('d')) + QStringLiteral("XYZW");
    panel->pendingContext = QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}};
    // A fetch without a target notes itself on every card; renaming would
    // write, so it shows that deferred commands do not run after skip-all.
    panel->deferredCommands
        = QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")},
                         {QStringLiteral("fields"),
                             QJsonArray{QStringLiteral("decoration"), QStringLiteral("link"), QStringLiteral("odd")}}},
            QJsonObject{{QStringLiteral("verb"), QStringLiteral("renameItem")}, {QStringLiteral("target"), items[0]},
                {QStringLiteral("newName"), QStringLiteral("Renamed")}}};
    // Joins the contents of all the item files, with the word "missing" in place of one that can't
    // be opened. Comparing the result before and after the review therefore catches a deleted or
    // renamed file as well as a changed one.
    const auto itemBytes = [&items] {
        QByteArray all;
        for (const QString& name : items) {
            QFile file(libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm")));
            all += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
        }
        return all;
    };
    const QByteArray before = itemBytes();

    // Each patch tests another part of the card: the first has three fields and a title with
    // markup characters, the second the text over the length limit, the third a key that is no
    // standard field.
    panel->startDataTagReview(QJsonArray{
        patchCommand(items[0],
            {{PlanTest::Description, exact}, {Keywords, QJsonArray{QStringLiteral("a"), QStringLiteral("b")}},
                {PlanTest::Title, QStringLiteral("<T&1>")}}),
        patchCommand(items[1], {{PlanTest::Description, longer}}),
        patchCommand(items[2], {{QStringLiteral("not-a-standard-field"), QStringLiteral("x")}})});

    EXPECT_TRUE(panel->dataTagReviewActive);
    EXPECT_FALSE(panel->input->isEnabled());
    QString text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("Reviewing 3 items — accept or skip each update."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Item 1 of 3: Skip1"))) << text.toStdString();
    // Review order: title before description before keywords.
    const qsizetype title = text.indexOf(QStringLiteral("title: <T&1>"));
    const qsizetype description = text.indexOf(QStringLiteral("description: ") + exact);
    const qsizetype keywords = text.indexOf(QStringLiteral("keywords: a \u2014 b"));
    // indexOf gives -1 for a line that is not there. With title at 0 or more and each later
    // position strictly greater than the one before, this one condition proves that all three
    // lines are present and in the right order.
    EXPECT_TRUE(title >= 0 && description > title && keywords > description) << text.toStdString();
    // The note names the fetched fields in the user's words: "decoration" becomes "poster/icon",
    // "link" stays as it is, and the unknown "odd" is left out.
    EXPECT_TRUE(text.contains(QStringLiteral("(also fetches from Wikipedia: poster/icon, link)")))
        << text.toStdString();
    // The title has to reach the transcript's HTML escaped. Inserted raw, "<T&1>" would be taken
    // for a tag and the user would not see the text that Accept is about to write.
    EXPECT_TRUE(transcriptHtml().contains(QStringLiteral("&lt;T&amp;1&gt;")));
    ASSERT_NE(button(QStringLiteral("Accept + run rest")), nullptr);
    EXPECT_TRUE(button(QStringLiteral("Accept + run rest"))->isEnabled());

    ASSERT_TRUE(click(QStringLiteral("Skip")));
    text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("Item 2 of 3: Skip2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("description: ") + QString(117, QLatin1Char('d')) + QChar(0x2026)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("XYZW")));

    ASSERT_TRUE(click(QStringLiteral("Skip")));
    // The last card: no rest to run; a patch of no standard field shows its
    // heading and the fetch note only.
    EXPECT_FALSE(button(QStringLiteral("Accept + run rest"))->isEnabled());
    text = transcriptText();
    // The transcript still holds the text of the earlier cards, so the checks below look only at
    // what follows the last heading. If that heading were missing, indexOf would give -1, mid
    // would return the whole transcript, and the first card's "title:" would make the next check
    // fail.
    const QString lastCard = text.mid(text.indexOf(QStringLiteral("Item 3 of 3: Skip3")));
    EXPECT_FALSE(lastCard.contains(QStringLiteral("title:"))) << lastCard.toStdString();
    EXPECT_EQ(lastCard.count(QStringLiteral("(also fetches")), 1) << lastCard.toStdString();

    ASSERT_TRUE(click(QStringLiteral("Skip")));
    // With nothing accepted there is no run to wait for: the review is closed as soon as the last
    // Skip has been handled. That is why this test does not call waitForRun().
    EXPECT_FALSE(panel->dataTagReviewActive);
    EXPECT_FALSE(panel->executing);
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("DataTag review complete: nothing accepted, 3 skipped.")));
    EXPECT_EQ(lastAgentTurn(), QStringLiteral("DataTag review complete: nothing accepted, 3 skipped."));
    EXPECT_TRUE(panel->input->isEnabled());
    // The deferred rename is thrown away with the review and not kept for a later one. The
    // unchanged bytes and the absent "Renamed.itm" below show that it did not run either.
    EXPECT_TRUE(panel->deferredCommands.isEmpty());
    EXPECT_TRUE(panel->pendingContext.isEmpty());
    EXPECT_TRUE(shownCards().isEmpty());
    EXPECT_EQ(itemBytes(), before);
    EXPECT_FALSE(QFileInfo::exists(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Renamed.itm"))));
}

// Accept writes the whole patch, so the card lists all of it: a model's
// update that also points the item elsewhere says so before it is taken.
TEST_F(AgentPanelReviews, ACardListsEveryFieldItsAcceptWrites)
{
    const QStringList items = writeItems(QStringLiteral("Whole"), 2);
    panel->pendingContext = QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}};
    // An empty string is a real change, since accepting it wipes the field, so the card must say
    // "(cleared)" and not leave the line out. The long number is passed as a string and has to
    // appear digit for digit; held as a double it would become 9007199254740992.
    QJsonObject moved = patchCommand(items[0],
        {{PlanTest::Title, QStringLiteral("Better title 1")}, {PlanTest::Description, QString()},
            {QStringLiteral("7e0a0000-0000-4000-8000-000000000005"), QStringLiteral("9007199254740993")}});
    // QJsonObject hands out copies, so the nested patch is taken out, extended and inserted again.
    // Without the insert at the end, the extra keys would never reach `moved`.
    QJsonObject patch = moved.value(QStringLiteral("patch")).toObject();
    patch.insert(QStringLiteral("target"), QStringLiteral("https://example.org/elsewhere"));
    patch.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
    patch.insert(QStringLiteral("label"), QStringLiteral("New label"));
    // A nested object is listed by its path, so this entry is expected on the card as
    // "settings.openWithZelmor: true".
    patch.insert(QStringLiteral("settings"), QJsonObject{{QStringLiteral("openWithZelmor"), true}});
    moved.insert(QStringLiteral("patch"), patch);
    panel->startDataTagReview(QJsonArray{moved, patchCommand(items[1], {{PlanTest::Title, QStringLiteral("Two")}})});

    const QString text = transcriptText();
    const QString card = text.mid(text.indexOf(QStringLiteral("Item 1 of 2")));
    for (const QString& line : {QStringLiteral("title: Better title 1"), QStringLiteral("description: (cleared)"),
             QStringLiteral("7e0a0000-0000-4000-8000-000000000005: 9007199254740993"),
             QStringLiteral("target: https://example.org/elsewhere"), QStringLiteral("targetType: website/webvideo"),
             QStringLiteral("label: New label"), QStringLiteral("settings.openWithZelmor: true")})
        EXPECT_TRUE(card.contains(line)) << line.toStdString() << "\n" << card.toStdString();
    // One Skip for each of the two items closes the review, so the fixture is not torn down while
    // a card still waits for an answer.
    ASSERT_TRUE(click(QStringLiteral("Skip")));
    ASSERT_TRUE(click(QStringLiteral("Skip")));
}

TEST_F(AgentPanelReviews, OneItemReviewUsesTheSingular)
{
    const QStringList items = writeItems(QStringLiteral("One"), 1);
    panel->startDataTagReview(QJsonArray{patchCommand(items[0], {{PlanTest::Description, QStringLiteral("d")}})});
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Reviewing 1 item — accept or skip each update.")));
    ASSERT_NE(button(QStringLiteral("Accept + run rest")), nullptr);
    EXPECT_FALSE(button(QStringLiteral("Accept + run rest"))->isEnabled());
    // A second start while the review is open changes nothing.
    panel->startDataTagReview(QJsonArray{patchCommand(items[0], {}), patchCommand(items[0], {})});
    // The ignored call carried two patches, so a review that had been replaced or extended would
    // show a total other than 1 here.
    EXPECT_EQ(panel->reviewTotal, 1);
    ASSERT_TRUE(click(QStringLiteral("Accept")));
    waitForRun();
    EXPECT_EQ(storedText(items[0], PlanTest::Description), QStringLiteral("d"));
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("DataTag review complete: 1 accepted.")));
}

// One accept button covers the current card and all that follow. With item 1 skipped and the
// button pressed on item 2, items 2 and 3 are written, which gives "2 accepted, 1 skipped". After
// the run the panel repeats the audit it had remembered and then forgets it.
TEST_F(AgentPanelReviews, AcceptAndRunRestWritesTheAcceptedAndAuditsAgain)
{
    const QStringList items = writeItems(QStringLiteral("Acc"), 3);
    ASSERT_TRUE(PlanTest::writeBoard(QStringLiteral("AccBoard"), QString(), items));
    panel->pendingContext = QJsonObject{{QStringLiteral("activeEnv"), QStringLiteral("AccBoard")}};
    // Set by hand, as if the user had audited the board before the review. The panel takes it from
    // here once the updates are written, and it must be empty again at the end so that a later run
    // does not repeat it.
    panel->lastAuditCommand = QJsonObject{
        {QStringLiteral("verb"), QStringLiteral("auditEnv")}, {QStringLiteral("target"), QStringLiteral("AccBoard")}};
    panel->startDataTagReview(QJsonArray{patchCommand(items[0], {{PlanTest::Description, QStringLiteral("first")}}),
        patchCommand(items[1], {{PlanTest::Description, QStringLiteral("second")}}),
        patchCommand(items[2], {{PlanTest::Description, QStringLiteral("third")}})});

    ASSERT_TRUE(click(QStringLiteral("Skip")));
    ASSERT_TRUE(click(QStringLiteral("Accept + run rest")));
    // The cards disappear with the click itself, before the run has been waited for, so the user
    // can't answer one a second time while its update is being written.
    EXPECT_TRUE(shownCards().isEmpty());
    waitForRun();

    EXPECT_EQ(storedText(items[0], PlanTest::Description), QString());
    EXPECT_EQ(storedText(items[1], PlanTest::Description), QStringLiteral("second"));
    EXPECT_EQ(storedText(items[2], PlanTest::Description), QStringLiteral("third"));
    const QString text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("DataTag review complete: 2 accepted, 1 skipped."))) << text.toStdString();
    // The audit ran again: every item still lacks a picture.
    EXPECT_TRUE(text.contains(QStringLiteral("Still missing: ")) && text.contains(QStringLiteral("image (3)")))
        << text.toStdString();
    EXPECT_TRUE(panel->lastAuditCommand.isEmpty());
    EXPECT_TRUE(panel->input->isEnabled());
    // The run is one undo entry.
    ASSERT_FALSE(panel->session.undoHistory().isEmpty());
    // A run of item patches can be undone. The picture review leaves an entry too, but one with
    // canRestore false, as UseBestOnTheFirstOfFiveSearchesTheRestAutomatically checks.
    EXPECT_TRUE(panel->session.undoHistory().last().canRestore);
}

// Accepted updates and deferred commands are decided separately. The user has already agreed to
// the first on the cards, so answering No to the confirmation stops the deferred rename and image
// search but must not lose the accepted description.
TEST_F(AgentPanelReviews, DecliningTheConfirmationRunsOnlyTheAcceptedUpdates)
{
    const QStringList items = writeItems(QStringLiteral("Dec"), 2);
    panel->pendingContext = QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}};
    panel->deferredCommands = QJsonArray{
        QJsonObject{{QStringLiteral("verb"), QStringLiteral("renameItem")}, {QStringLiteral("target"), items[1]},
            {QStringLiteral("newName"), QStringLiteral("DecRenamed")}},
        QJsonObject{{QStringLiteral("verb"), QStringLiteral("batchSearchImage")},
            {QStringLiteral("mode"), QStringLiteral("review")},
            {QStringLiteral("filter"),
                QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}}}}};
    // The answer has to be in place before the last card is clicked, because the question comes up
    // while that click is being handled.
    prompt->answers = {ZPrompt::No};
    panel->startDataTagReview(QJsonArray{patchCommand(items[0], {{PlanTest::Description, QStringLiteral("kept")}}),
        patchCommand(items[1], {{PlanTest::Description, QStringLiteral("dropped")}})});

    ASSERT_TRUE(click(QStringLiteral("Accept")));
    ASSERT_TRUE(click(QStringLiteral("Skip")));
    // The two deferred commands lead to a single question, asked only after the last card has been
    // answered.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Confirm"));
    EXPECT_TRUE(prompt->asked[0].text.endsWith(QStringLiteral("\n\nProceed?"))) << prompt->asked[0].text.toStdString();
    waitForRun();

    EXPECT_EQ(storedText(items[0], PlanTest::Description), QStringLiteral("kept"));
    EXPECT_EQ(storedText(items[1], PlanTest::Description), QString());
    // The file is still there under its old name, so the deferred rename to "DecRenamed" did not
    // happen.
    EXPECT_TRUE(QFileInfo::exists(libraryFolder(QStringLiteral("itm")).filePath(items[1] + QStringLiteral(".itm"))));
    const QString text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("Skipped the remaining operations."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DataTag review complete: 1 accepted, 1 skipped."))) << text.toStdString();
    EXPECT_FALSE(panel->imageSelectionActive);
    EXPECT_FALSE(text.contains(QStringLiteral("Choosing images"))) << text.toStdString();
    EXPECT_TRUE(panel->deferredCommands.isEmpty());
}

// Stops a run at a known point between two commands. All three updates are accepted with one
// click, the first is written, and the run is then held before the second. The closing line must
// count what was really done, not what was accepted: 1 accepted, 2 not applied.
TEST_F(AgentPanelReviews, AStoppedRunCountsWhatNeverRan)
{
    const QStringList items = writeItems(QStringLiteral("Stop"), 3);
    panel->pendingContext = QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}};
    panel->deferredCommands = QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("batchSearchImage")},
        {QStringLiteral("mode"), QStringLiteral("review")},
        {QStringLiteral("filter"), QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}}}}};
    // The worker waits before the second command until Stop is set.
    std::atomic<bool> reached{false};
    // Starts with no permits, so acquire() in the hook blocks the worker until the test calls
    // release(). The flag above it is atomic because the worker sets it while the test's thread
    // polls it.
    QSemaphore release;
    ZTestHooks::setAgentBeforeCommand([&](int index) {
        // Command indexes start at 0, so 1 is the update of items[1]. Other commands pass straight
        // through.
        if (index != 1)
            return;
        reached = true;
        release.acquire();
    });
    panel->startDataTagReview(QJsonArray{patchCommand(items[0], {{PlanTest::Description, QStringLiteral("one")}}),
        patchCommand(items[1], {{PlanTest::Description, QStringLiteral("two")}}),
        patchCommand(items[2], {{PlanTest::Description, QStringLiteral("three")}})});
    ASSERT_TRUE(click(QStringLiteral("Accept + run rest")));
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    ASSERT_TRUE(panel->progress);
    // The stop flag has to be set before the semaphore is released. The other way round, the
    // worker could wake up, find no stop and write the second item.
    panel->progress->stop.store(true);
    release.release();
    waitForRun();

    EXPECT_EQ(storedText(items[0], PlanTest::Description), QStringLiteral("one"));
    EXPECT_EQ(storedText(items[1], PlanTest::Description), QString());
    const QString text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("DataTag review complete: 1 accepted, 2 not applied (stopped).")))
        << text.toStdString();
    // The deferred image review would open new cards and wait for the user, so it is not started
    // after a stop. The transcript has to say so, or the user would wait for it in vain.
    EXPECT_TRUE(text.contains(QStringLiteral("The image review was not started because the run was stopped.")))
        << text.toStdString();
    EXPECT_FALSE(panel->imageSelectionActive);
}

// ---- The picture review.

class AgentPanelImageReview : public AgentPanelReviews
{
protected:
    void SetUp() override
    {
        AgentPanelReviews::SetUp();
        // Points each of these services at the loopback server, so that their lookups stay on this
        // machine and get the answers set up below.
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::Itunes,
                 ZServiceHosts::Deezer, ZServiceHosts::MusicBrainz, ZServiceHosts::CoverArtArchive})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), web.origin());
        // Four albums; the third one's thumbnail is no picture. Each
        // thumbnail address stands for its full picture too, except the
        // fourth, whose full picture has its own size-free address.
        QJsonArray results;
        // The order here is the order of the candidate buttons that the tests index: 0 and 1 are
        // pictures, 2 is the broken one, and 3 is the one with a larger full picture.
        const QStringList arts{web.url(QStringLiteral("/art/1.png")), web.url(QStringLiteral("/art/2.png")),
            web.url(QStringLiteral("/art/broken.png")), web.url(QStringLiteral("/art/4/100x100bb.png"))};
        for (int i = 0; i < arts.size(); ++i)
            results.append(QJsonObject{{QStringLiteral("collectionName"), QStringLiteral("Album %1").arg(i + 1)},
                {QStringLiteral("artistName"), QStringLiteral("Band")}, {QStringLiteral("artworkUrl100"), arts[i]},
                {QStringLiteral("kind"), QStringLiteral("song")}});
        web.setRoute(QStringLiteral("/search"),
            {MetaTest::reply(200, QJsonDocument(QJsonObject{{QStringLiteral("results"), results}}).toJson())});
        web.setRoute(QStringLiteral("/art/1.png"), {MetaTest::reply(200, pngBytes(100, 100, Qt::red), "image/png")});
        web.setRoute(QStringLiteral("/art/2.png"), {MetaTest::reply(200, pngBytes(100, 60, Qt::blue), "image/png")});
        // Status and content type are those of a good picture and only the body is wrong, so the
        // failure comes up when the reply is decoded and not earlier.
        web.setRoute(QStringLiteral("/art/broken.png"), {MetaTest::reply(200, "not a picture", "image/png")});
        web.setRoute(
            QStringLiteral("/art/4/100x100bb.png"), {MetaTest::reply(200, pngBytes(100, 100, Qt::green), "image/png")});
        // Differs from the fourth thumbnail's address only in the size part. The matching button
        // is expected to read "1200x1200", the size of this picture and not that of its thumbnail.
        web.setRoute(QStringLiteral("/art/4/1200x1200bb.png"),
            {MetaTest::reply(200, pngBytes(1200, 1200, Qt::green), "image/png")});
    }

    // Music items: the art search asks the music services for them.
    static QStringList writeSongs(const QString& prefix, int n, bool titled = true)
    {
        QStringList names;
        for (int i = 1; i <= n; ++i) {
            ZItem item;
            item.filename = prefix + QString::number(i);
            item.targetType = QStringLiteral("file");
            item.target = QStringLiteral("/music/") + item.filename + QStringLiteral(".mp3");
            // Titles follow the item's number, so Five1 is "Album 1" in the headings. Untitled
            // items are for the case where the search has nothing to go on.
            if (titled)
                item.datatagValues.insert(PlanTest::Title, QVariantList{QStringLiteral("Album ") + QString::number(i)});
            EXPECT_TRUE(item.saveToFile());
            names.append(item.filename);
        }
        return names;
    }

    // Also serves as the expected value: the undo entry of a finished review is compared with a
    // second call for the same items, so the command has to depend on `items` alone.
    static QJsonObject batchReview(const QStringList& items)
    {
        return QJsonObject{{QStringLiteral("verb"), QStringLiteral("batchSearchImage")},
            {QStringLiteral("mode"), QStringLiteral("review")},
            {QStringLiteral("sources"), QJsonArray{QStringLiteral("auto")}},
            {QStringLiteral("filter"),
                QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}}}};
    }

    // Waits for the next candidate card and for its thumbnails' replies.
    QWidget* waitForCard()
    {
        // Written by the lambda on each poll, so after the wait it is the newest shown card, or
        // null if there was none. Callers assert on it before they use it.
        QWidget* card = nullptr;
        const bool shown = waitUntil([&] {
            const QList<QWidget*> cards = shownCards();
            card = cards.isEmpty() ? nullptr : cards.last();
            return card && panel->thinkingPosition < 0;
        });
        EXPECT_TRUE(shown);
        if (!card)
            return nullptr;
        // Three thumbnails are pictures; the fourth reply is read too before
        // the card counts as loaded.
        waitUntil([&] {
            int withIcon = 0;
            for (QPushButton* b : card->findChildren<QPushButton*>())
                withIcon += b->icon().isNull() ? 0 : 1;
            return withIcon >= 3 && thumbnailRequests() >= 4;
        });
        ZTest::pump();
        return card;
    }

    // Counts all matching requests since the test began, not those of one card, so compare it with
    // "at least". Addresses containing "1200" are full pictures and are left out.
    int thumbnailRequests() const
    {
        int n = 0;
        for (const QString& target : web.targets())
            n += target.startsWith(QStringLiteral("GET /art/")) && !target.contains(QStringLiteral("1200")) ? 1 : 0;
        return n;
    }

    // Recognises candidates by the source name their text starts with, which leaves out Skip and
    // "Use best". findChildren keeps the order of the children, so index 0 is the first search
    // result.
    static QList<QPushButton*> candidateButtons(QWidget* card)
    {
        QList<QPushButton*> buttons;
        for (QPushButton* b : card->findChildren<QPushButton*>()) {
            if (b->text().startsWith(QStringLiteral("itunes")))
                buttons.append(b);
        }
        return buttons;
    }

    static bool hasPicture(const QString& item)
    {
        return ZItemJsonApi::loadItem(item, false).value(QStringLiteral("hasImage")).toBool();
    }

    // The picture verbs take https addresses only: the server speaks TLS
    // with the test certificate, which this process trusts.
    static QSslConfiguration serverTls()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(LlmTest::testCertificate().certificate);
        config.setPrivateKey(LlmTest::testCertificate().key);
        // On the server side this means that no certificate is requested from the connecting
        // client.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        return config;
    }

    // Built together with the fixture, so web.origin() can already be used in SetUp. GoogleTest
    // creates a new fixture for each test, which gives every test its own server with its own
    // routes and request list.
    MetaTest::LoopbackHttp web{{}, serverTls()};
};

// The chosen button takes the best candidate for item 1 and hands the other four to an automatic
// search without cards. The total of 5 accepted is therefore 1 from the card plus 4 found
// automatically.
TEST_F(AgentPanelImageReview, UseBestOnTheFirstOfFiveSearchesTheRestAutomatically)
{
    const QStringList items = writeSongs(QStringLiteral("Five"), 5);
    panel->pendingContext = QJsonObject{{QStringLiteral("activeItems"), QJsonArray::fromStringList(items)}};
    panel->startImageSelection(batchReview(items));
    EXPECT_TRUE(panel->imageSelectionActive);
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Choosing images for 5 items — pick one or skip each.")));

    QWidget* card = waitForCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Item 1 of 5: Album 1"))) << transcriptText().toStdString();
    const QList<QPushButton*> candidates = candidateButtons(card);
    ASSERT_EQ(candidates.size(), 4);
    for (QPushButton* b : candidates) {
        EXPECT_EQ(b->size(), QSize(120, 120));
        EXPECT_EQ(b->iconSize(), QSize(104, 84));
    }
    // The text is the source, a line break and the size of the full picture. For candidate 0 that
    // equals the thumbnail's 100x100; candidate 3 says 1200x1200 although its thumbnail is
    // 100x100.
    EXPECT_EQ(candidates[0]->text(), QStringLiteral("itunes\n100x100"));
    EXPECT_EQ(candidates[3]->text(), QStringLiteral("itunes\n1200x1200"));
    EXPECT_EQ(candidates[0]->toolTip(), QStringLiteral("Album 1 \u2014 Band\n") + web.url(QStringLiteral("/art/1.png")))
        << candidates[0]->toolTip().toStdString();
    EXPECT_FALSE(candidates[0]->icon().isNull());
    EXPECT_FALSE(candidates[1]->icon().isNull());
    // The broken thumbnail leaves its button with the text only.
    EXPECT_TRUE(candidates[2]->icon().isNull());
    EXPECT_FALSE(candidates[3]->icon().isNull());
    ASSERT_NE(cardButton(card, QStringLiteral("Use best\n+ run rest")), nullptr);
    ASSERT_NE(cardButton(card, QStringLiteral("Skip")), nullptr);

    cardButton(card, QStringLiteral("Use best\n+ run rest"))->click();
    ZTest::pump();
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Running auto search for 4 remaining items…")))
        << transcriptText().toStdString();
    EXPECT_TRUE(panel->isBusy());
    // Both flags are needed: the review has to be over and the run behind it finished before the
    // stored pictures and the undo entry can be checked.
    ASSERT_TRUE(waitUntil([this] { return !panel->imageSelectionActive && !panel->executing; }));
    ZTest::pump();

    const QString text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("Image review complete: 5 accepted."))) << text.toStdString();
    for (const QString& item : items)
        EXPECT_TRUE(hasPicture(item)) << item.toStdString();
    // The first item's title field got the chosen picture as decoration.
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(items[0], PlanTest::Title));
    EXPECT_TRUE(panel->input->isEnabled());
    EXPECT_TRUE(shownCards().isEmpty());

    // One untracked entry, with the review's command alone; a greyed row.
    const QList<AgentUndoEntry> undo = panel->session.undoHistory();
    ASSERT_FALSE(undo.isEmpty());
    // The entry is only a record of what was done. It has no deltas, so there is nothing from
    // which the earlier pictures could be put back.
    EXPECT_FALSE(undo.last().canRestore);
    EXPECT_EQ(undo.last().executedCommands, QJsonArray{batchReview(items)});
    EXPECT_TRUE(undo.last().deltas.isEmpty());
    EXPECT_TRUE(panel->session.redoHistory().isEmpty());
    ASSERT_NE(panel->historyList, nullptr);
    EXPECT_GE(panel->historyList->count(), 1);
    EXPECT_EQ(lastAgentTurn(), QStringLiteral("Image review complete: 5 accepted."));
}

// The review goes in library order, Bare1, Mix1, Mix2, while `items` holds Mix1, Mix2, Bare1.
// Bare1 is not found but still uses up number 1, so the first card says "Item 2 of 3". Mix1 is
// given a picture and Mix2 is skipped, which makes one of each in the closing line.
TEST_F(AgentPanelImageReview, ChoosingSkippingAndNotFoundAreCounted)
{
    QStringList items = writeSongs(QStringLiteral("Mix"), 2);
    // An item with neither title nor label shows its file name and finds
    // nothing to search for.
    items += writeSongs(QStringLiteral("Bare"), 1, false);
    panel->startImageSelection(batchReview(items));

    // Library order: the bare item comes first and is passed over.
    QWidget* card = waitForCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Item 2 of 3: Album 1"))) << transcriptText().toStdString();
    EXPECT_NE(cardButton(card, QStringLiteral("Use best\n+ run rest")), nullptr);
    candidateButtons(card)[1]->click();
    ZTest::pump();
    card = waitForCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("Item 3 of 3: Album 2")));
    // On the last card this button is left out altogether, unlike the item update cards, where
    // "Accept + run rest" stays and is disabled.
    EXPECT_EQ(cardButton(card, QStringLiteral("Use best\n+ run rest")), nullptr);
    cardButton(card, QStringLiteral("Skip"))->click();
    ASSERT_TRUE(waitUntil([this] { return !panel->imageSelectionActive; }));
    ZTest::pump();

    const QString text = transcriptText();
    EXPECT_TRUE(text.contains(QStringLiteral("No image found for \"Bare1\" — skipping."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Image review complete: 1 accepted, 1 skipped, 1 not found.")))
        << text.toStdString();
    EXPECT_TRUE(hasPicture(items[0]));
    EXPECT_FALSE(hasPicture(items[1]));
    EXPECT_FALSE(hasPicture(items[2]));
}

// A review of a single item has its own wording: no "Choosing images" line, no item number, and
// "No change — skipped." in place of the counts. A filter that matches no item ends the review at
// once and leaves the input usable.
TEST_F(AgentPanelImageReview, OneItemAndNoItem)
{
    const QStringList items = writeSongs(QStringLiteral("Single"), 1);
    panel->startImageSelection(QJsonObject{{QStringLiteral("verb"), QStringLiteral("searchImage")},
        {QStringLiteral("mode"), QStringLiteral("review")}, {QStringLiteral("target"), items[0]}});
    QWidget* card = waitForCard();
    ASSERT_NE(card, nullptr);
    QString text = transcriptText();
    EXPECT_FALSE(text.contains(QStringLiteral("Choosing images")));
    EXPECT_TRUE(text.contains(QStringLiteral("Images found for Album 1 — pick one:"))) << text.toStdString();
    EXPECT_EQ(cardButton(card, QStringLiteral("Use best\n+ run rest")), nullptr);
    cardButton(card, QStringLiteral("Skip"))->click();
    ZTest::pump();
    EXPECT_FALSE(panel->imageSelectionActive);
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("No change — skipped.")));

    panel->startImageSelection(batchReview({QStringLiteral("NoSuchItem")}));
    EXPECT_TRUE(transcriptText().contains(QStringLiteral("No matching items found.")));
    EXPECT_FALSE(panel->imageSelectionActive);
    EXPECT_TRUE(panel->input->isEnabled());
}

// Each case loads one address into a fresh button and checks three things: whether an icon
// appears, that the text stays, and that the window's thread did not decode the picture.
TEST_F(AgentPanelImageReview, ThumbnailsOnlyOverTheWebAndWithinTheirBound)
{
    struct Case
    {
        const char* what;
        QString url;
        bool icon;
    };
    // One byte over the loader's limit, the smallest body that has to be refused.
    web.setRoute(QStringLiteral("/big.png"),
        {MetaTest::reply(200, QByteArray(ZAgentThumbnailLoader::MaxBodyBytes + 1, 'x'), "image/png")});
    const QString local = ZTest::scratchDir(QStringLiteral("thumbs")) + QStringLiteral("/local.png");
    // A real picture, like the one in the data address below, so the kind of address is the only
    // reason for these two cases to give no icon.
    ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(local));
    const Case cases[] = {
        {"picture", web.url(QStringLiteral("/art/1.png")), true},
        {"not found", web.url(QStringLiteral("/missing.png")), false},
        {"too large a body", web.url(QStringLiteral("/big.png")), false},
        {"file address", QUrl::fromLocalFile(local).toString(), false},
        {"data address",
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(4, 4, Qt::red).toBase64()), false},
    };
    int finished = 0;
    for (const Case& c : cases) {
        auto* b = new QPushButton(QStringLiteral("x"), panel);
        b->setIconSize(QSize(104, 84));
        panel->loadThumbnailIntoButton(b, c.url);
        ASSERT_NE(panel->thumbnailNetwork, nullptr);
        // The network object exists only after the first load, so the counter is connected here
        // and not before the loop. The first case waits for its reply, which makes `finished`
        // non-zero, so later cases do not connect again and count replies twice.
        if (finished == 0)
            QObject::connect(panel->thumbnailNetwork, &QNetworkAccessManager::finished, panel, [&] { ++finished; });
        const int readsHere = ZPictureReader::readsOnThisThread();
        // The file and data addresses are not expected to start a request, so waiting for a reply
        // would only run into the timeout.
        if (c.url.startsWith(QStringLiteral("http"))) {
            const int wanted = finished + 1;
            EXPECT_TRUE(waitUntil([&] { return finished >= wanted; })) << c.what;
            // A picture is decoded on the pool after its reply.
            if (c.icon)
                EXPECT_TRUE(waitUntil([&] { return !b->icon().isNull(); })) << c.what;
            ZTest::pump();
        }
        EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << c.what << ": decoded on the window's thread";
        EXPECT_EQ(!b->icon().isNull(), c.icon) << c.what;
        EXPECT_EQ(b->text(), QStringLiteral("x")) << c.what;
        delete b;
    }
    // A reply for a button that is gone is dropped.
    auto* gone = new QPushButton(panel);
    panel->loadThumbnailIntoButton(gone, web.url(QStringLiteral("/art/2.png")));
    // Deleted before the event loop runs again, so the reply is certain to arrive after the button
    // has gone. The loader must notice this and not touch the old pointer.
    delete gone;
    const int wanted = finished + 1;
    EXPECT_TRUE(waitUntil([&] { return finished >= wanted; }));
    ZTest::pump();
    // A picture whose size exceeds the reader's limit gives no icon.
    EXPECT_TRUE(
        ZAgentThumbnailLoader::iconImage(AgentPictureTest::pngHeaderOnly(60000, 60000), QSize(104, 84)).isNull());
    const QImage scaled = ZAgentThumbnailLoader::iconImage(pngBytes(200, 100, Qt::red), QSize(104, 84));
    // The picture is fitted into 104x84 with its proportions kept. The width allows 104/200 = 0.52
    // and the height 84/100 = 0.84; the smaller factor wins, so 200x100 becomes 104x52.
    EXPECT_EQ(scaled.size(), QSize(104, 52));
}

// The review cards and the candidate row as the user sees them, in the
// light and the dark theme. With ZM_TEST_KEEP naming a folder, each state is
// kept there as agent-panel-<state>-<theme>.png.
TEST_F(AgentPanelImageReview, ReviewCardsAndCandidatesInBothThemes)
{
    const QStringList items = writeItems(QStringLiteral("Look"), 2);
    const QStringList songs = writeSongs(QStringLiteral("LookSong"), 2);
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    // Keeps the mean lightness of the review shot for each theme, so the two can be compared after
    // the loop. The dark one has to be darker, which shows that the theme really reached the
    // panel.
    QHash<QString, double> lightness;
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Wide enough for a row of four candidates with its two buttons.
        ASSERT_NO_FATAL_FAILURE(reopenInTheme(dark, QSize(1500, 820), 780));
        panel->transcript->clear();

        panel->deferredCommands = QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")},
            {QStringLiteral("fields"), QJsonArray{QStringLiteral("description"), QStringLiteral("decoration")}}}};
        panel->startDataTagReview(QJsonArray{
            patchCommand(items[0],
                {{PlanTest::Description, QStringLiteral("A long-running series about a crew exploring space.")},
                    {Keywords, QJsonArray{QStringLiteral("space"), QStringLiteral("crew")}},
                    {PlanTest::Title, QStringLiteral("Look One")}}),
            patchCommand(items[1], {{PlanTest::Description, QStringLiteral("Second")}})});
        // Cards in a shown window appear once the event loop has run.
        ZTest::pump();
        ASSERT_NE(button(QStringLiteral("Accept")), nullptr);
        const QImage review = panelShot(QStringLiteral("review-card"), theme);
        EXPECT_FALSE(review.isNull());
        lightness.insert(theme, meanLightness(review));
        // Both updates are skipped so that the picture review below starts with no other review
        // open, and so that the dark pass finds the items just as the light pass did.
        ASSERT_TRUE(click(QStringLiteral("Skip")));
        ASSERT_TRUE(click(QStringLiteral("Skip")));

        panel->transcript->clear();
        panel->startImageSelection(batchReview(songs));
        QWidget* card = waitForCard();
        ASSERT_NE(card, nullptr);
        panelShot(QStringLiteral("candidates"), theme);
        // Skipped, not chosen: the songs stay without a picture, so both themes show the same
        // candidates.
        cardButton(card, QStringLiteral("Skip"))->click();
        card = waitForCard();
        ASSERT_NE(card, nullptr);
        cardButton(card, QStringLiteral("Skip"))->click();
        ASSERT_TRUE(waitUntil([this] { return !panel->imageSelectionActive; }));
    }
    EXPECT_LT(lightness.value(QStringLiteral("dark")), lightness.value(QStringLiteral("light")));
    // The theme mode is not part of the fixture, so the test sets it back itself; otherwise tests
    // that follow would start in the dark theme.
    ZTheme::setMode(ZTheme::Light);
}

} // namespace
