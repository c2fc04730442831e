// find_art answering later from the art search (a loopback server stands in
// for the web), and generate_item_image sorting real EPUB, MOBI, PDF,
// Markdown-card and picture items into jobs and items left as they are.
#include "../metadata/tst_capture_tools.h"
#include "../metadata/tst_meta_http.h"
#include "ZAgentRunProgress.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpHost.h"
#include "ZMcpTestResults.h"
#include "ZMcpTestWindows.h"
#include "ZMcpToolNames.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Key into an item's datatagValues. The suite stores "Dune" under it for one item and nothing for
// "Untitled", which therefore has no title to search for.
const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

// One host serves every test here and is built on the first call, not during static
// initialisation. Runs it holds outlive the test that submitted them, which is why submitted()
// settles earlier ones first.
ZMcpHost& host()
{
    static ZMcpHost instance(nullptr);
    return instance;
}

QString errorText(const QJsonObject& result)
{
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    // On failure the start of the whole answer is printed, since the text alone would not show why
    // it counted as a success.
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool())
        << QJsonDocument(result).toJson().left(300).toStdString();
    return mcpResultText(result);
}

// Calls a tool and waits (on the event loop) for its one answer.
QJsonObject callAndWait(const QString& name, const QJsonObject& arguments)
{
    QJsonObject answer;
    int answers = 0;
    // The callback may run inside callTool or later from the event loop; counting the answers
    // handles both.
    host().callTool(name, arguments, QString(), [&](const QJsonObject& result) {
        answer = result;
        ++answers;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 60000));
    // Gives a duplicate answer the chance to arrive, so that the count below would read 2 instead
    // of 1.
    ZTest::pump();
    EXPECT_EQ(answers, 1);
    return answer;
}

// The two items are saved once for the suite and only read by the tests; what changes from test to
// test is the art search hook.
class McpFindArt : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ZItemJsonApi::saveItem(
            {{"filename", "Dune"}, {"label", "Dune"}, {"datatagValues", QJsonObject{{kTitle, "Dune"}}}}));
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Untitled"}}));
    }
    // The lambdas set as hook capture locals of a test body by reference, so none may stay
    // installed once that test returns. With no hook set,
    // TwoSearchesAnswerSeparatelyFromTheWebSearch gets the real search.
    void TearDown() override { ZTestHooks::setMcpArtSearch(nullptr); }
};

// Name checks come before the search: a name with a separator is refused for its form, a
// well-formed but unknown one because no such item exists.
TEST_F(McpFindArt, ChecksTheNameAtOnceAndStartsNoSearch)
{
    int searches = 0;
    ZTestHooks::setMcpArtSearch([&](const QString&, const QString&, int) {
        ++searches;
        return QList<ZMetaFetcher::ArtCandidate>();
    });
    EXPECT_TRUE(errorText(callAndWait(QStringLiteral("find_art"), {{"item", "a/b"}}))
                    .startsWith(QStringLiteral("'a/b' is not a valid item name")));
    EXPECT_EQ(errorText(callAndWait(QStringLiteral("find_art"), {{"item", "Nope"}})),
        QStringLiteral("No item named 'Nope'."));
    EXPECT_EQ(searches, 0);
}

// The fake search finds nothing and only records the limit it was given, so the list shows both
// how far each call got and which number it passed on.
TEST_F(McpFindArt, AsksForOneToEightCandidatesAndRefusesOthers)
{
    QList<int> limits;
    ZTestHooks::setMcpArtSearch([&](const QString&, const QString&, int n) {
        limits.append(n);
        return QList<ZMetaFetcher::ArtCandidate>();
    });
    for (const QJsonValue& max : {QJsonValue(), QJsonValue(1), QJsonValue(3), QJsonValue(8)}) {
        // The item is named with its suffix here; the answer is expected to carry the bare name,
        // "Dune".
        QJsonObject arguments{{"item", "Dune.itm"}};
        if (!max.isUndefined())
            arguments.insert("max", max);
        const QJsonObject answer = callAndWait(QStringLiteral("find_art"), arguments);
        EXPECT_EQ(answer.value("structuredContent").toObject().value("item").toString(), QStringLiteral("Dune"));
    }
    // The 4 belongs to the first round, whose value is a null QJsonValue; 1, 3 and 8 arrive
    // unchanged.
    EXPECT_EQ(limits, QList<int>({4, 1, 3, 8}));

    // Outside the advertised schema: refused before any search.
    const QList<QPair<QJsonObject, QString>> refused = {
        {{{"item", "Dune"}, {"max", 0}}, QStringLiteral("argument 'max' must be at least 1, got 0")},
        {{{"item", "Dune"}, {"max", 9}}, QStringLiteral("argument 'max' must be at most 8, got 9")},
        {{{"item", "Dune"}, {"sources", QJsonArray{"wikipedia", "flickr"}}},
            QStringLiteral("argument 'sources[1]' must be one of \"auto\", \"wikipedia\", \"fandom\", "
                           "\"openlibrary\", \"tmdb\", got \"flickr\"")},
    };
    // Each problem text is wrapped in the same sentence, which names the tool and ends with a full
    // stop. For an array the problem names the element, as in sources[1] for "flickr".
    for (const auto& [arguments, problem] : refused)
        EXPECT_EQ(errorText(callAndWait(QStringLiteral("find_art"), arguments)),
            QStringLiteral("Invalid arguments for find_art: %1.").arg(problem));
    // Still the four entries of the loop above, so no refused call reached the search.
    EXPECT_EQ(limits.size(), 4);
}

TEST_F(McpFindArt, CandidatesCarrySizesAndThumbnailsOnlyWhenKnown)
{
    // The fake returns the query as the first candidate's title, which makes the text that was
    // searched visible in the answer.
    ZTestHooks::setMcpArtSearch([](const QString& query, const QString&, int) {
        ZMetaFetcher::ArtCandidate known{QStringLiteral("https://img/a.jpg"), QStringLiteral("https://img/a-small.jpg"),
            query, QStringLiteral("wikipedia"), 800, 600};
        // Only the height is missing here (-1), yet the answer is expected to drop the width of
        // 640 as well: half a size counts as no size.
        ZMetaFetcher::ArtCandidate unknown{
            QStringLiteral("https://img/b.jpg"), QString(), QString(), QStringLiteral("itunes"), 640, -1};
        return QList<ZMetaFetcher::ArtCandidate>{known, unknown};
    });
    // The spaces around the prefix are trimmed and one space joins it to the item's title, so "
    // poster " and "Dune" give "poster Dune".
    const QJsonObject answer = callAndWait(QStringLiteral("find_art"), {{"item", "Dune"}, {"queryPrefix", " poster "}})
                                   .value("structuredContent")
                                   .toObject();
    EXPECT_EQ(answer.value("title").toString(), QStringLiteral("Dune"));
    const QJsonArray candidates = answer.value("candidates").toArray();
    ASSERT_EQ(candidates.size(), 2);
    // Whole objects are compared, so a key too many fails the test just as a wrong value does.
    EXPECT_EQ(candidates.at(0).toObject(),
        QJsonObject({{"height", 600}, {"source", "wikipedia"}, {"thumbnailUrl", "https://img/a-small.jpg"},
            {"title", "poster Dune"}, {"url", "https://img/a.jpg"}, {"width", 800}}));
    // Neither empty strings nor -1 may show up for unknown values; their keys are left out
    // altogether.
    EXPECT_EQ(candidates.at(1).toObject(), QJsonObject({{"source", "itunes"}, {"url", "https://img/b.jpg"}}));
}

// No hook is set, so the calls run the real search against the loopback server, both being open at
// the same time.
TEST_F(McpFindArt, TwoSearchesAnswerSeparatelyFromTheWebSearch)
{
    MetaTest::LoopbackHttp server;
    // Each of these hosts is redirected, although only two paths get a route, so that a source
    // that is tried as well asks the loopback server and not the web.
    for (const char* key :
        {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
            ZServiceHosts::OpenLibraryCovers, ZServiceHosts::TmdbApi, ZServiceHosts::TmdbWeb, ZServiceHosts::TmdbImages,
            ZServiceHosts::Itunes, ZServiceHosts::Deezer, ZServiceHosts::Tvmaze, ZServiceHosts::MusicBrainz,
            ZServiceHosts::CoverArtArchive, ZServiceHosts::Steam, ZServiceHosts::SteamImages})
        ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
    ZTestHooks::setTimeScale(0.0);
    // The search is answered with the title "Dune", and the summary route below is the page of
    // that title. The picture address in that summary is the one expected as the first candidate.
    server.setRoute(QStringLiteral("/w/api.php"), {MetaTest::reply(200, R"({"query":{"search":[{"title":"Dune"}]}})")});
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Dune"),
        {MetaTest::reply(200,
            QStringLiteral(
                R"({"type":"standard","title":"Dune","originalimage":{"source":"%1","width":500,"height":700}})")
                .arg(server.url(QStringLiteral("/img/dune.jpg")))
                .toUtf8())});

    QList<QJsonObject> answers;
    for (const char* item : {"Dune", "Untitled"})
        host().callTool(QStringLiteral("find_art"), {{"item", item}}, QString(),
            [&](const QJsonObject& result) { answers.append(result.value("structuredContent").toObject()); });
    // Checked before the event loop has had a chance to run, so an answer given inside callTool
    // would already be in the list.
    EXPECT_TRUE(answers.isEmpty()) << "find_art answers after the search, never inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 60000));
    // The two searches may finish in either order, so the answers are looked up by item name and
    // not by position.
    QHash<QString, QJsonArray> byItem;
    for (const QJsonObject& answer : answers)
        byItem.insert(answer.value("item").toString(), answer.value("candidates").toArray());
    EXPECT_TRUE(byItem.value("Untitled").isEmpty()) << "an item without a title has nothing to search";
    ASSERT_FALSE(byItem.value("Dune").isEmpty());
    EXPECT_EQ(
        byItem.value("Dune").first().toObject().value("url").toString(), server.url(QStringLiteral("/img/dune.jpg")));
    // Time scale and hosts are changed by this test only, and TearDown resets neither, so they are
    // put back here.
    ZTestHooks::setTimeScale(1.0);
    ZTestHooks::resetServiceHosts();
}

// The suffix is matched whole and without regard to case: "WebP" passes, while "jpg2" and ".png"
// do not.
TEST(McpImageSuffix, ListsExactlyThePictureFormats)
{
    for (const char* suffix : {"png", "JPG", "jpeg", "Tif", "tiff", "gif", "bmp", "WebP"})
        EXPECT_TRUE(isImageSuffix(QLatin1String(suffix))) << suffix;
    // Being a picture is not enough: "svg" and "heic" are refused too.
    for (const char* suffix : {"", "svg", "pdf", "mp4", "jpg2", ".png", "heic"})
        EXPECT_FALSE(isImageSuffix(QLatin1String(suffix))) << suffix;
}

// Source files, items and boards are made once for the suite, while each test gets its own panel
// and windows. Images made by one test stay on the items, so the tests after
// SortsItemsIntoJobsAndItemsLeftAsTheyAre have to pass replaceExisting.
class McpGenerateImages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        files = ZTest::scratchDir(QStringLiteral("sources"));
        const QDir dir(files);
        QImage cover(300, 450, QImage::Format_RGB32);
        cover.fill(Qt::blue);
        ASSERT_TRUE(cover.save(dir.filePath("cover.png")));
        ASSERT_TRUE(ZTest::writeAll(dir.filePath("book.md"), "# Chapter\n\nSome words.\n"));
        // Both books come from the same Markdown; the cover option is the difference that makes
        // "Epub" succeed and "BareEpub" fail.
        ASSERT_TRUE(CaptureTest::runTool(QStringLiteral("pandoc"),
            {dir.filePath("book.md"), "-o", dir.filePath("covered.epub"), "--metadata", "title=Covered",
                QStringLiteral("--epub-cover-image=") + dir.filePath("cover.png")}));
        ASSERT_TRUE(CaptureTest::runTool(QStringLiteral("pandoc"),
            {dir.filePath("book.md"), "-o", dir.filePath("bare.epub"), "--metadata", "title=Bare"}));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZM_CAPTURE_FILES "/calibre_cover.mobi"), dir.filePath("book.mobi")));
        // Three pages, so that page 3 can be drawn and page 9 can't.
        ASSERT_TRUE(CaptureTest::writeA4Pdf(dir.filePath("three.pdf"), 3));
        ASSERT_TRUE(ZTest::writeAll(dir.filePath("card.md"), "# Card\n\nA canvas card.\n"));
        // Plain text will do, because the item for this file is expected to be left as it is.
        ASSERT_TRUE(ZTest::writeAll(dir.filePath("clip.mp4"), "not really a video"));

        // Saves one item whose target is the source file itself; the run's command is later
        // expected to carry that same path as a file URL.
        const auto item = [](const char* name, const QString& type, const QString& target, QJsonObject settings = {}) {
            settings.insert("isLink", true);
            ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", name}, {"targetType", type},
                {"target", target}, {"settings", settings}}));
        };
        item("Epub", "document/e-book", dir.filePath("covered.epub"));
        item("BareEpub", "document/e-book", dir.filePath("bare.epub"));
        item("Mobi", "document/e-book", dir.filePath("book.mobi"));
        item("Pdf", "document/e-book", dir.filePath("three.pdf"));
        // Card and Note are both Markdown documents. The canvasNodeId setting sets them apart:
        // Card becomes a job, Note is left to the viewer.
        item("Card", "document/e-book", dir.filePath("card.md"), {{"canvasNodeId", "n1"}});
        item("Note", "document/e-book", dir.filePath("book.md"));
        item("Picture", "file", dir.filePath("cover.png"));
        item("Video", "file", dir.filePath("clip.mp4"));
        item("Web", "website/webvideo", "https://example.org/");
        item("Search", "item search", "");
        // No file of this name is ever written, which gives the missing-file case.
        item("Gone", "file", dir.filePath("deleted.png"));
        // Has the same source as Picture but gets an image of its own below, so only the existing
        // image can be the reason to leave it out.
        item("Framed", "file", dir.filePath("cover.png"));
        QImage framed(20, 20, QImage::Format_RGB32);
        framed.fill(Qt::red);
        ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("Framed"), framed));
        // Two boards place the same card in different shapes, 800 by 500 and 300 by 300, so the
        // shape of the finished picture tells which board was used.
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Wide"},
            {"items",
                QJsonArray{QJsonObject{{"filename", "Card"}, {"x", 0}, {"y", 0}, {"width", 800}, {"height", 500}}}}}));
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Other"},
            {"items",
                QJsonArray{QJsonObject{{"filename", "Card"}, {"x", 0}, {"y", 0}, {"width", 300}, {"height", 300}}}}}));
    }

    // The answer is read as soon as callTool returns, without running the event loop. This relies
    // on generate_item_image answering inside the call, unlike find_art.
    QJsonObject submitted(const QJsonObject& arguments)
    {
        // The user has decided every earlier run, so this one reaches the
        // panel at once instead of waiting its turn.
        QStringList open;
        // The ids are collected first because report() writes to panel.statuses, which must not
        // change while it is being iterated.
        for (auto it = panel.statuses.cbegin(); it != panel.statuses.cend(); ++it) {
            if (it.value() == QLatin1String("awaiting_user"))
                open.append(it.key());
        }
        for (const QString& runId : open)
            panel.report(runId, "done");
        QJsonObject answer;
        host().callTool(QStringLiteral("generate_item_image"), arguments, QStringLiteral("Tester"),
            [&](const QJsonObject& result) { answer = result; });
        return answer;
    }

    static QString files;
    // Declared before windows and so destroyed after it: the host loses its window source before
    // the panel those windows point to is gone.
    TestPanel panel;
    TestWindows windows;
};

QString McpGenerateImages::files;

TEST_F(McpGenerateImages, RefusesBadArgumentsAndAnswersWhenNothingCanBeMade)
{
    windows.add(QStringLiteral("Board"), &panel);
    // Blank names are dropped, so a list of them counts as empty. The first bad name decides the
    // message and refuses the whole request, even next to a good one. Items that are merely left
    // alone make an error only when no job remains.
    const QList<QPair<QJsonObject, QString>> cases = {
        {{{"items", QJsonArray()}}, QStringLiteral("Name at least one item.")},
        {{{"items", QJsonArray{"", "  "}}}, QStringLiteral("Name at least one item.")},
        {{{"items", QJsonArray{"Epub", 5}}},
            QStringLiteral(
                "Invalid arguments for generate_item_image: argument 'items[1]' must be string, got number.")},
        {{{"items", QJsonArray{"Epub"}}, {"env", "x/y"}},
            QStringLiteral("'x/y' is not a valid environment name — give the base name only (no folders, drive or path "
                           "separators).")},
        {{{"items", QJsonArray{"Nope", "a/b"}}}, QStringLiteral("No item named 'Nope'.")},
        {{{"items", QJsonArray{"Epub", "a/b"}}},
            QStringLiteral("'a/b' is not a valid item name — give the base name only (no folders, drive or path "
                           "separators).")},
        {{{"items", QJsonArray{"Framed", "Search"}}},
            QStringLiteral(
                "Nothing to generate — Framed: it already has an image (pass replaceExisting only if the user "
                "asked to replace it); Search: it has no content to make a picture from.")},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(errorText(submitted(arguments)), message) << QJsonDocument(arguments).toJson().toStdString();
    // None of these requests may reach the user as a run to confirm.
    EXPECT_TRUE(panel.received.isEmpty());
}

// Twelve names go in. "Epub" and "Epub.itm" are one item, which leaves eleven: five jobs and six
// left as they are.
TEST_F(McpGenerateImages, SortsItemsIntoJobsAndItemsLeftAsTheyAre)
{
    windows.add(QStringLiteral("Board"), &panel);
    const QJsonObject answer = submitted({{"items",
                                              QJsonArray{"Epub", "Epub.itm", "Mobi", "Pdf", "Card", "Picture", "Note",
                                                  "Video", "Web", "Search", "Gone", "Framed"}},
        {"page", 3}});
    ASSERT_FALSE(answer.value("isError").toBool()) << errorText(answer).toStdString();
    ASSERT_EQ(panel.received.size(), 1);
    const ZExternalRun& run = panel.received.first();
    // The client name handed to callTool is what the user sees as the run's source.
    EXPECT_EQ(run.source, QStringLiteral("Tester"));
    EXPECT_EQ(run.intent, QStringLiteral("generate the image of 5 item(s) from its source"));
    EXPECT_TRUE(run.needsConfirmation);
    EXPECT_FALSE(run.restorable);
    QStringList targets;
    for (const QJsonValue& command : run.commands)
        targets.append(command.toObject().value("target").toString());
    // Jobs keep the order of the request, and the second spelling of Epub adds none.
    EXPECT_EQ(targets, QStringList({"Epub", "Mobi", "Pdf", "Card", "Picture"}));
    EXPECT_EQ(run.commands.first().toObject().value("url").toString(),
        QUrl::fromLocalFile(QDir(files).filePath("covered.epub")).toString());
    EXPECT_EQ(run.preview,
        QStringLiteral(
            "Make the image of 5 item(s) from its own content:\nEpub, Mobi, Pdf, Card, Picture\n6 item(s) left "
            "as they are.\n\nCannot be undone."));

    const QString viewer = QStringLiteral(
        "its picture is captured from the viewer — the user can do that with Generate Image in the item's edit dialog");
    // Runs the work directly on this thread and without a progress object, so the work has to cope
    // with a null pointer.
    const QJsonArray results = panel.runWork(0);
    QStringList got;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        got.append(result.value("target").toString() + QLatin1Char(' ') + result.value("status").toString()
            + QLatin1Char(' ') + result.value("reason").toString());
    }
    // The items left out come first, then the jobs, each group in request order. A success has no
    // reason, hence the space at the end of "Epub ok ".
    EXPECT_EQ(got,
        QStringList({QStringLiteral("Note error Note: ") + viewer, QStringLiteral("Video error Video: ") + viewer,
            QStringLiteral("Web error Web: ") + viewer,
            QStringLiteral("Search error Search: it has no content to make a picture from"),
            QStringLiteral("Gone error Gone: its file is missing (%1)").arg(QDir(files).filePath("deleted.png")),
            QStringLiteral(
                "Framed error Framed: it already has an image (pass replaceExisting only if the user asked to "
                "replace it)"),
            "Epub ok ", "Mobi ok ", "Pdf ok ", "Card ok ", "Picture ok "}))
        << got.join(QLatin1Char('\n')).toStdString();
    for (const char* name : {"Epub", "Mobi", "Pdf", "Card", "Picture"})
        EXPECT_TRUE(ZItemJsonApi::loadItem(QLatin1String(name), false).value("hasImage").toBool()) << name;
    // No window shows the card; the first saved board that places it gives its size.
    const QImage card = QImage::fromData(ZItemJsonApi::getFullImageBytes(QStringLiteral("Card"), false));
    // Checks only that a picture was stored and can be decoded; its shape is the subject of the
    // next test.
    ASSERT_FALSE(card.isNull());
}

TEST_F(McpGenerateImages, TheNamedBoardGivesACardItsSize)
{
    windows.add(QStringLiteral("Board"), &panel);
    // Earlier runs are cleared so that index 0 is the run just submitted, whose last result is the
    // card's.
    const auto aspectOfCard = [this](const QJsonObject& arguments) {
        panel.received.clear();
        EXPECT_FALSE(submitted(arguments).value("isError").toBool());
        EXPECT_EQ(panel.runWork(0).last().toObject().value("status").toString(), QStringLiteral("ok"));
        const QImage card = QImage::fromData(ZItemJsonApi::getFullImageBytes(QStringLiteral("Card"), false));
        // A missing picture gives 0.0, which is far from every expected ratio, so the comparison
        // fails without a division by zero.
        return card.isNull() ? 0.0 : double(card.width()) / card.height();
    };
    // 800 / 500 = 1.6 for "Wide"; the square 300 by 300 placement on "Other" gives 1.0. The
    // tolerance leaves room for whole-pixel rounding.
    EXPECT_NEAR(aspectOfCard({{"items", QJsonArray{"Card"}}, {"env", "Wide"}, {"replaceExisting", true}}), 1.6, 0.02);
    EXPECT_NEAR(aspectOfCard({{"items", QJsonArray{"Card"}}, {"env", "Other"}, {"replaceExisting", true}}), 1.0, 0.02);
    // A board open in a window wins over the saved files.
    TestWindow* open = windows.add(QStringLiteral("Other"), &panel);
    open->live = {{"items", QJsonArray{QJsonObject{{"filename", "Card"}, {"width", 400}, {"height", 100}}}}};
    // The live board's 400 by 100 gives 4.0 where the saved one would give 1.0. The name is
    // written "other" on purpose: it must find the window "Other" regardless of case.
    EXPECT_NEAR(aspectOfCard({{"items", QJsonArray{"Card"}}, {"env", "other"}, {"replaceExisting", true}}), 4.0, 0.05);
}

// Whether a book has a cover or a PDF has the page is found out only when the work runs, so the
// submission succeeds and each failure shows up as a result.
TEST_F(McpGenerateImages, FailedJobsReportTheirReasonAndTheRunGoesOn)
{
    windows.add(QStringLiteral("Board"), &panel);
    ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "NoCoverMobi"}, {"label", "NoCoverMobi"},
        {"targetType", "document/e-book"}, {"target", QStringLiteral(ZM_CAPTURE_FILES "/calibre_nocover.mobi")},
        {"settings", QJsonObject{{"isLink", true}}}}));
    EXPECT_FALSE(submitted(
        {{"items", QJsonArray{"BareEpub", "Pdf", "NoCoverMobi", "Picture"}}, {"page", 9}, {"replaceExisting", true}})
                     .value("isError")
                     .toBool());
    ASSERT_EQ(panel.received.size(), 1);
    const QString book
        = QStringLiteral("the book has no cover image — capture a page with Generate Image in the item's edit dialog");
    const QJsonArray results = panel.runWork(0);
    // Nothing was left out beforehand, so the results line up with the requested names by index.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results.at(0).toObject().value("reason").toString(), QStringLiteral("BareEpub: ") + book);
    // Page 9 of the three-page PDF; the failure is reported for this item alone and the jobs after
    // it still run.
    EXPECT_EQ(results.at(1).toObject().value("reason").toString(), QStringLiteral("Pdf: the file could not be read"));
    EXPECT_EQ(results.at(2).toObject().value("reason").toString(), QStringLiteral("NoCoverMobi: ") + book);
    EXPECT_EQ(results.at(3).toObject().value("status").toString(), QStringLiteral("ok"));

    // A stop after the first job leaves the rest untouched.
    panel.received.clear();
    EXPECT_FALSE(
        submitted({{"items", QJsonArray{"Picture", "Pdf"}}, {"replaceExisting", true}}).value("isError").toBool());
    ZAgentRunProgress progress;
    // Two jobs are submitted, but with a limit of 1 the work returns a single result.
    progress.limit = 1;
    EXPECT_EQ(panel.runWork(0, &progress).size(), 1);
}

// "card" differs in case and the 0 by 50 entry has a side that is not positive, so both are passed
// over. 120 by 80 is taken, and the larger entry after it no longer matters.
TEST(McpPlacementSize, TakesTheFirstPositiveSizeOfTheExactName)
{
    const QJsonArray placements{QJsonObject{{"filename", "card"}, {"width", 10}, {"height", 10}},
        QJsonObject{{"filename", "Card"}, {"width", 0}, {"height", 50}},
        QJsonObject{{"filename", "Card"}, {"width", 120}, {"height", 80}},
        QJsonObject{{"filename", "Card"}, {"width", 300}, {"height", 200}}};
    EXPECT_EQ(placementSizeFor(placements, QStringLiteral("Card")), QSize(120, 80));
    // A name without a placement gives (-1, -1), which is also what a default QSize holds and what
    // isValid() rejects.
    EXPECT_EQ(placementSizeFor(placements, QStringLiteral("Other")), QSize(-1, -1));
}

} // namespace
