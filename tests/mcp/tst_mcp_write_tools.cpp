// The tools that change items or boards: they check at once, write nothing
// themselves and hand a run to the agent panel; the export tools write only
// into the export folder.
#include "ZAgentOutsideFiles.h"
#include "ZAgentRunProgress.h"
#include "ZCanvasImport.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpHost.h"
#include "ZMcpProtocol.h"
#include "ZMcpTestResults.h"
#include "ZMcpTestWindows.h"
#include "ZPathVariables.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSettings>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// The field id that holds both Poster's title value and its decoration. The previews show that
// value as the item's name, and export_image finds the decoration under the field name Title.
const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

// One host serves all tests in the process, so runs started by one test are still listed in the
// next.
ZMcpHost& host()
{
    static ZMcpHost instance(nullptr);
    return instance;
}

// The answer of one call; import_canvas answers once its read on the pool
// is back, so the events are run until the answer comes.
QJsonObject call(const QString& name, const QJsonObject& arguments = {})
{
    // Shared with the callback, so an answer that arrives after the wait has given up still has a
    // valid place to be written.
    auto answer = std::make_shared<std::optional<QJsonObject>>();
    host().callTool(
        name, arguments, QStringLiteral("Test client"), [answer](const QJsonObject& result) { *answer = result; });
    QDeadlineTimer guard(60000);
    // The answer is tested before any event is run, so a tool that answers inside callTool passes
    // straight through. The deadline turns a lost answer into a failed test instead of a hang.
    while (!answer->has_value() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(answer->has_value()) << name.toStdString();
    // After a timeout the check above has already failed the test; the empty object lets the
    // caller go on without reading an empty optional.
    return answer->value_or(QJsonObject());
}

// Fails the test when the call succeeded, but still returns the text, so the caller's comparison
// shows what came instead.
QString errorText(const QJsonObject& result)
{
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool())
        << QJsonDocument(result).toJson().left(300).toStdString();
    return mcpResultText(result);
}

// The counterpart of errorText. A missing isError reads as false and counts as success. Some tests
// drop the returned object and call this just for the check.
QJsonObject structured(const QJsonObject& result)
{
    EXPECT_FALSE(result.value(QStringLiteral("isError")).toBool())
        << QJsonDocument(result).toJson().left(300).toStdString();
    return result.value(QStringLiteral("structuredContent")).toObject();
}

QByteArray png(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image writer needs an open device; the buffer writes straight into bytes, so nothing has
    // to be flushed before the return.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file below the item folder with its bytes.
QHash<QString, QByteArray> itemFiles()
{
    // Keyed by full path, so comparing two of these snapshots notices a file that was added,
    // removed or changed.
    QHash<QString, QByteArray> files;
    QDirIterator it(ZTest::dataRoot() + QStringLiteral("/itm"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, ZTest::readAll(path));
    }
    return files;
}

// The library is filled once for the whole suite, while settings are set and removed around each
// test. Changes a test makes to items or boards therefore stay for the tests after it, and several
// expectations below depend on that order.
class McpWriteTools : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (const char* name : {"Lamp", "Chair", "Rug", "Desk", "Sofa", "Vase", "Clock", "Shelf", "Bench"})
            ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", name}}));
        // The label and the title value differ, so a preview that says "Big poster" proves that
        // the title was used.
        ASSERT_TRUE(ZItemJsonApi::saveItem(
            {{"filename", "Poster"}, {"label", "Poster"}, {"datatagValues", QJsonObject{{kTitle, "Big poster"}}}}));
        // The picture is 640 by 480 and the decoration 64 by 32, so the export test can tell by
        // size which of the two was written.
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("Poster"), picture));
        ASSERT_TRUE(ZItemJsonApi::setFieldDecorationFromBytes(
            QStringLiteral("Poster"), QLatin1String(kTitle), png(QSize(64, 32), Qt::red)));
        // Wider than 192, so the size check in the stopped icon copy test shows that the icon was
        // scaled down on its way. Bench gets an icon as well, to serve as a target that already
        // has one.
        QImage icon(300, 150, QImage::Format_ARGB32);
        icon.fill(Qt::green);
        ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage(QStringLiteral("Lamp"), icon));
        ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage(QStringLiteral("Bench"), icon));
        QJsonArray items;
        // Three placements of the same item, at x 10, 11 and 12; the export must give three nodes
        // and not merge them by name.
        for (int i = 0; i < 3; ++i)
            items.append(QJsonObject{{"filename", "Lamp"}, {"x", 10 + i}, {"y", 20}, {"width", 100}, {"height", 80}});
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Board"}, {"items", items}}));
    }

    // The scratch files lie in the folder the user chose for the agent, as
    // an app's files must.
    void SetUp() override
    {
        // With asking switched off, a run that still needs confirmation does so because its tool
        // demands it.
        QSettings().setValue(QStringLiteral("mcp/askBeforeApply"), false);
        QSettings().setValue(QStringLiteral("agent/folderScanRoot"), qEnvironmentVariable("ZM_TEST_SCRATCH"));
    }
    void TearDown() override
    {
        // Removing a group name also removes all keys below it, askBeforeApply included.
        QSettings().remove(QStringLiteral("mcp"));
        QSettings().remove(QStringLiteral("agent/folderScanRoot"));
    }

    QString scratchFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = ZTest::scratchDir(QStringLiteral("files")) + QLatin1Char('/') + name;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(ZTest::writeAll(path, bytes));
        return path;
    }

    // gtest builds a new fixture object for each test, so every test starts without the windows of
    // the one before.
    TestWindows windows;
};

// An answer quotes at most the first characters of a path the client sent;
// the scratch folder's own length varies by machine, so the tests quote
// paths made longer than the bound and expect the cut form.
QString shownCut(const QString& path)
{
    EXPECT_GT(path.size(), ZMcpProtocol::kMaxQuotedChars) << "the test needs a path longer than the bound";
    // The dots count towards the bound: three characters fewer are kept, so the quoted form is
    // exactly kMaxQuotedChars long.
    return path.left(ZMcpProtocol::kMaxQuotedChars - 3) + QStringLiteral("...");
}

// Used as a folder or file name, it takes the path past the bound even where the scratch folder's
// own path is short.
const char* const kLongName = "a name longer than the part of a path any answer quotes back to the client";

TEST_F(McpWriteTools, ImportCanvasRefusesWhatItCannotImport)
{
    // With a window open, none of the refusals below can be the one about a missing window.
    windows.add(QStringLiteral("Board"), new TestPanel);
    // The three files fail at different steps: notes.txt holds valid JSON but has the wrong
    // extension, list.canvas parses but is an array, and broken.canvas ends in the middle of a
    // value.
    const QString notes = scratchFile(QStringLiteral("notes.txt"), "{}");
    const QString array = scratchFile(QStringLiteral("list.canvas"), "[1, 2]");
    const QString broken = scratchFile(QStringLiteral("broken.canvas"), "{\"nodes\": ");
    const QString folder = QFileInfo(notes).absolutePath() + QLatin1Char('/') + QLatin1String(kLongName);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The first case has both a bad name and a relative path, and the name is what gets reported,
    // so it is checked first. A missing file is called missing only inside an allowed folder;
    // /no/such/plan.canvas gets the general refusal. A folder is answered like a missing file.
    const QList<QPair<QJsonObject, QString>> cases = {
        {{{"path", "relative.canvas"}, {"name", "a/b"}},
            QStringLiteral("'a/b' is not a valid environment name — give the base name only (no folders, drive or path "
                           "separators).")},
        {{{"path", "relative.canvas"}}, QStringLiteral("Give an absolute path to the .canvas file.")},
        {{{"path", "  "}}, QStringLiteral("Give an absolute path to the .canvas file.")},
        {{{"path", "//fileserver/share/plan.canvas"}}, ZAgentOutsideFiles::refusal("//fileserver/share/plan.canvas")},
        {{{"path", "/no/such/plan.canvas"}}, ZAgentOutsideFiles::refusal("/no/such/plan.canvas")},
        {{{"path", folder + "/no such.canvas"}},
            QStringLiteral("No file at '%1' (give an absolute path).").arg(shownCut(folder + "/no such.canvas"))},
        {{{"path", folder}}, QStringLiteral("No file at '%1' (give an absolute path).").arg(shownCut(folder))},
        {{{"path", notes}}, QStringLiteral("'notes.txt' is not a .canvas file.")},
        {{{"path", array}},
            QStringLiteral("'list.canvas' is not a valid JSON Canvas file: the top level is not an object")},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(errorText(call(QStringLiteral("import_canvas"), arguments)), message)
            << QJsonDocument(arguments).toJson().toStdString();
    // Only the start is compared, as the rest is the parser's own description of the error.
    EXPECT_TRUE(errorText(call(QStringLiteral("import_canvas"), {{"path", broken}}))
                    .startsWith(QStringLiteral("'broken.canvas' is not a valid JSON Canvas file: ")));
    // Refused calls leave no run behind. The host is shared, so this holds only while no earlier
    // test in the process has started a run; this test has to stay ahead of those that do.
    EXPECT_TRUE(host().runs().isEmpty());
    // The panel was made with new at the top of the test, and the test itself deletes it.
    delete windows.list.front()->panel;
}

TEST_F(McpWriteTools, ImportCanvasAlwaysWaitsForApprovalAndImportsWhenApproved)
{
    // There is no edges key, which must count as 0 connections and not as an error.
    const QByteArray canvas = R"({"nodes":[
        {"id":"a","type":"text","text":"One","x":0,"y":0,"width":200,"height":100},
        {"id":"b","type":"text","text":"Two","x":300,"y":0,"width":200,"height":100},
        {"id":"c","type":"text","text":"Three","x":0,"y":300,"width":200,"height":100}]})";
    // The upper-case extension must be accepted, and the base name Plan becomes the name of the
    // environment.
    const QString path = scratchFile(QStringLiteral("Plan.CANVAS"), canvas);
    // No window has been added yet, so a valid file gets as far as the check for one.
    EXPECT_EQ(errorText(call(QStringLiteral("import_canvas"), {{"path", path}})),
        QStringLiteral("No Zelmor window is open."));

    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // The path is sent with "/./" at its end, while the preview below is compared with the plain
    // path: it has to be cleaned before it is opened and shown.
    const QJsonObject answer = structured(call(QStringLiteral("import_canvas"), {{"path", path + "/./"}}));
    EXPECT_EQ(answer.value("status").toString(), QStringLiteral("awaiting_user"));
    ASSERT_EQ(panel.received.size(), 1);
    const ZExternalRun& run = panel.received.first();
    EXPECT_EQ(run.source, QStringLiteral("Test client"));
    EXPECT_EQ(run.intent, QStringLiteral("import the JSON Canvas Plan.CANVAS"));
    // True although SetUp switched asking off; an import can't be undone, so it waits for the user
    // in any case.
    EXPECT_TRUE(run.needsConfirmation);
    EXPECT_FALSE(run.restorable);
    // The command names just the environment to create. The nodes are not in it, so their number
    // has to be told by the preview.
    EXPECT_EQ(run.commands, QJsonArray({QJsonObject{{"verb", "createEnv"}, {"filename", "Plan"}, {"label", "Plan"}}}));
    EXPECT_EQ(run.preview,
        QStringLiteral("Create a new environment \"Plan\" from the JSON Canvas %1 — 3 node(s), 0 connection(s) (kept "
                       "for export, not drawn).\n\nCannot be undone — delete the environment to remove it.")
            .arg(path));
    EXPECT_FALSE(ZEnvJsonApi::listEnvironments().contains(QStringLiteral("Plan"))) << "nothing before approval";

    // Carries out the first run the panel received, as approval would. Until this line the
    // environment must not exist.
    const QJsonArray results = panel.runWork(0);
    ASSERT_EQ(results.size(), 1);
    const QJsonObject result = results.first().toObject();
    EXPECT_EQ(result.value("status").toString(), QStringLiteral("ok")) << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(result.value("target").toString(), QStringLiteral("Plan"));
    EXPECT_TRUE(
        result.value("message").toString().startsWith(QStringLiteral("Imported as environment \"Plan\": 3 text")));
    EXPECT_EQ(result.value("items").toArray().size(), 3);
    EXPECT_TRUE(ZEnvJsonApi::listEnvironments().contains(QStringLiteral("Plan")));
}

TEST_F(McpWriteTools, ImportCanvasReadsOnThePoolAndRefusesCanvasesBeyondTheCaps)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    QByteArray nodes;
    // The loop includes MaxNodes itself, which gives 20,001 nodes, one above the cap. The comma
    // goes before every node but the first, so the array stays valid JSON.
    for (int i = 0; i <= ZCanvasImport::MaxNodes; ++i)
        nodes += i ? ",{}" : "{}";
    const QString path = scratchFile(QStringLiteral("huge.canvas"), "{\"nodes\":[" + nodes + "]}");

    // The read holds until the window's thread has run an event posted
    // after the call: it can only when the read is not on that thread.
    QSemaphore windowRan;
    bool readOnThePool = false;
    // The hook refers to local variables of this test, so it has to be cleared before they go out
    // of scope.
    ZTestHooks::setCanvasReadStarting([&] {
        readOnThePool = QThread::currentThread() != QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&windowRan] { windowRan.release(); }, Qt::QueuedConnection);
        // The event can run because call() keeps processing events while it waits. A read on the
        // window's thread would block that very loop, and the time limit then makes the test fail
        // instead of hanging.
        EXPECT_TRUE(windowRan.tryAcquire(1, 60000)) << "the window's thread ran no event while the canvas was read";
    });
    // Compared with the count before the call and not with zero, since earlier tests leave their
    // runs in the shared host.
    const qsizetype runsBefore = host().runs().size();
    // The answer is kept and judged after the hook is cleared, so a failed check can't leave the
    // hook set.
    const QJsonObject refused = call(QStringLiteral("import_canvas"), {{"path", path}});
    ZTestHooks::setCanvasReadStarting(nullptr);
    EXPECT_TRUE(readOnThePool);
    EXPECT_EQ(errorText(refused), QStringLiteral("This canvas has 20,001 nodes; at most 20,000 can be imported."));
    EXPECT_TRUE(panel.received.isEmpty());
    EXPECT_EQ(host().runs().size(), runsBefore);
}

TEST_F(McpWriteTools, AStoppedImportWritesNoEnvironment)
{
    // Two nodes, so that a limit of 1 stops the work between them.
    const QString path = scratchFile(QStringLiteral("stopped.canvas"),
        R"({"nodes":[{"id":"a","type":"text","text":"One","x":0,"y":0,"width":200,"height":100},
                     {"id":"b","type":"text","text":"Two","x":0,"y":0,"width":200,"height":100}],"edges":[]})");
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    structured(call(QStringLiteral("import_canvas"), {{"path", path}, {"name", "Stopped board"}}));
    ASSERT_EQ(panel.received.size(), 1);
    // The name argument takes the place of the file's base name, which would have been "stopped".
    EXPECT_TRUE(panel.received.first().preview.contains(QStringLiteral("\"Stopped board\"")));
    ZAgentRunProgress progress;
    // The work ends after one step. An import is all or nothing: it reports an error and leaves no
    // environment with half of the nodes.
    progress.limit = 1;
    const QJsonObject result = panel.runWork(0, &progress).first().toObject();
    EXPECT_EQ(result.value("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(result.value("reason").toString(), QStringLiteral("Stopped before the environment was written."));
    EXPECT_FALSE(ZEnvJsonApi::listEnvironments().contains(QStringLiteral("Stopped board")));
}

TEST_F(McpWriteTools, ExportCanvasWritesTheBoardIntoTheExportFolder)
{
    EXPECT_TRUE(errorText(call(QStringLiteral("export_canvas"), {{"env", "../Board"}}))
                    .startsWith(QStringLiteral("'../Board' is not a valid environment name")));
    EXPECT_EQ(errorText(call(QStringLiteral("export_canvas"), {{"env", "Missing"}})),
        QStringLiteral("No environment named 'Missing'."));

    // The .env ending is accepted and dropped, so the file is Board.canvas and not
    // Board.env.canvas.
    const QJsonObject saved = structured(call(QStringLiteral("export_canvas"), {{"env", "Board.env"}}));
    const QString file = ZTest::dataRoot() + QStringLiteral("/mcp_exports/Board.canvas");
    EXPECT_EQ(saved.value("path").toString(), QDir::toNativeSeparators(file));
    EXPECT_EQ(saved.value("nodes").toInt(), 3);
    // For a small board the answer also carries the canvas text, byte for byte what was written to
    // the file.
    EXPECT_EQ(saved.value("canvas").toString().toUtf8(), ZTest::readAll(file));

    // An open board's unsaved positions are what the export writes.
    TestWindow* window = windows.add(QStringLiteral("board"));
    // One lamp at x 4321 against three saved ones at 10 to 12, so a count of 1 and the text 4321
    // can only come from the window.
    window->live = {{"filename", "Board"},
        {"items",
            QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 4321}, {"y", 20}, {"width", 100}, {"height", 80}}}}};
    const QJsonObject live = structured(call(QStringLiteral("export_canvas"), {{"env", "Board"}}));
    EXPECT_EQ(live.value("path"), saved.value("path"));
    EXPECT_EQ(live.value("nodes").toInt(), 1);
    EXPECT_TRUE(ZTest::readAll(file).contains("4321"));
    // The second export replaced the first file instead of adding another. The count of 1 also
    // needs the folder to be free of other canvases; the tests that write Large.canvas and
    // p.canvas there come later.
    EXPECT_EQ(QDir(ZTest::dataRoot() + QStringLiteral("/mcp_exports")).entryList({"*.canvas"}, QDir::Files).size(), 1);
}

TEST_F(McpWriteTools, ALargeCanvasIsReportedByItsPathAlone)
{
    QJsonArray items;
    // Enough nodes to take the file past 40,000 bytes, where the answer leaves out the canvas text
    // that it included for the three-node board.
    for (int i = 0; i < 600; ++i)
        items.append(QJsonObject{{"filename", "Rug"}, {"x", i * 10}, {"y", 0}, {"width", 100}, {"height", 80}});
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Large"}, {"items", items}}));
    const QJsonObject answer = structured(call(QStringLiteral("export_canvas"), {{"env", "Large"}}));
    EXPECT_EQ(answer.value("nodes").toInt(), 600);
    EXPECT_GT(ZTest::readAll(answer.value("path").toString()).size(), 40000);
    EXPECT_FALSE(answer.contains("canvas"));
}

TEST_F(McpWriteTools, SetImageFromFileChecksEverythingAndWritesNothingItself)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // The space in the name matters for the command's url below, where it has to appear as %20,
    // while the preview shows the plain path.
    const QString picture = scratchFile(QStringLiteral("new picture.png"), png(QSize(50, 40), Qt::yellow));
    // The name ends in .png but the content is text, so the refusal must come from trying to read
    // the image and not from the extension.
    const QString text = scratchFile(QLatin1String(kLongName) + QStringLiteral(" words.png"), "just words");
    const QHash<QString, QByteArray> before = itemFiles();
    // As with the canvas import, a path outside the allowed folders gets the general refusal, and
    // only inside them is a file called missing or unreadable. The Poster case has a good file and
    // fails just because an image is already there.
    const QList<QPair<QJsonObject, QString>> cases = {
        {{{"item", "a/b"}, {"path", picture}},
            QStringLiteral("'a/b' is not a valid item name — give the base name only (no folders, drive or path "
                           "separators).")},
        {{{"item", "Nope"}, {"path", picture}}, QStringLiteral("No item named 'Nope'.")},
        {{{"item", "Lamp"}, {"path", "picture.png"}}, QStringLiteral("Give an absolute path to the image file.")},
        {{{"item", "Lamp"}, {"path", "//nas/photos/a.png"}}, ZAgentOutsideFiles::refusal("//nas/photos/a.png")},
        {{{"item", "Lamp"}, {"path", "/no/such.png"}}, ZAgentOutsideFiles::refusal("/no/such.png")},
        {{{"item", "Lamp"}, {"path", text + ".gone"}},
            QStringLiteral("No file at '%1' (give an absolute path).").arg(shownCut(text + ".gone"))},
        {{{"item", "Lamp"}, {"path", text}}, QStringLiteral("'%1' is not an image Zelmor can read.").arg(shownCut(text))},
        {{{"item", "Poster"}, {"path", picture}},
            QStringLiteral(
                "'Poster' already has an image. Pass replaceExisting: true only if the user asked to replace "
                "it.")},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(errorText(call(QStringLiteral("set_item_image_from_file"), arguments)), message)
            << QJsonDocument(arguments).toJson().toStdString();
    EXPECT_TRUE(panel.received.isEmpty());

    // The .itm ending is accepted on the item name, and replaceExisting lifts the last refusal
    // from the list above.
    structured(call(QStringLiteral("set_item_image_from_file"),
        {{"item", "Poster.itm"}, {"path", picture}, {"replaceExisting", true}}));
    ASSERT_EQ(panel.received.size(), 1);
    const ZExternalRun& run = panel.received.first();
    // The item is shown by its title value, "Big poster", while the run's result further down
    // names the target by its file name, Poster.
    EXPECT_EQ(run.preview,
        QStringLiteral("Replace the image of Big poster with the file %1\n\nCannot be undone.").arg(picture));
    EXPECT_EQ(run.intent, QStringLiteral("set the image of Big poster from a file"));
    EXPECT_TRUE(run.needsConfirmation);
    EXPECT_FALSE(run.restorable);
    const QJsonObject command = run.commands.first().toObject();
    EXPECT_EQ(command.value("verb").toString(), QStringLiteral("setItemImage"));
    // The command carries the file as a fully encoded file url, so the path survives as text in
    // the JSON.
    EXPECT_EQ(command.value("url").toString(), QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded));
    // The call has already succeeded here, so equal snapshots prove that the tool left all writing
    // to the run.
    EXPECT_EQ(itemFiles(), before) << "no item file changes before the run";

    const QJsonArray results = panel.runWork(0);
    EXPECT_EQ(results, QJsonArray({QJsonObject{{"verb", "setItemImage"}, {"target", "Poster"}, {"status", "ok"}}}));
    EXPECT_NE(itemFiles().value(ZTest::dataRoot() + QStringLiteral("/itm/Poster.itm")),
        before.value(ZTest::dataRoot() + QStringLiteral("/itm/Poster.itm")));
}

// What an app learns of a path outside the library and the folders the user
// chose is one answer, the same for a picture, a canvas, another file, a
// folder, nothing at all or a link out of the library; inside each of those
// folders the tools take the file.
TEST_F(McpWriteTools, PathsOutsideTheFoldersTheUserAllowsGetOneAnswer)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // The parent of the scratch folder. Only the scratch folder itself is set as the scan root, so
    // a sibling such as elsewhere lies outside it.
    const QString home = QFileInfo(qEnvironmentVariable("ZM_TEST_SCRATCH")).absolutePath();
    const QString elsewhere = home + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QByteArray picture = png(QSize(20, 10), Qt::cyan);
    const QByteArray canvas = R"({"nodes":[{"id":"a","type":"text","text":"One","x":0,"y":0,"width":9,"height":9}]})";
    ASSERT_TRUE(ZTest::writeAll(elsewhere + "/p.png", picture));
    ASSERT_TRUE(ZTest::writeAll(elsewhere + "/p.canvas", canvas));
    ASSERT_TRUE(ZTest::writeAll(elsewhere + "/words.png", "just words"));
    const QString linkOut = ZTest::dataRoot() + QStringLiteral("/link-out.png");
    // Creating a link fails when the name is taken, so a leftover from an earlier run goes first.
    QFile::remove(linkOut);
    ASSERT_TRUE(QFile::link(elsewhere + "/p.png", linkOut));
    // The link lies in the library but points out of it, and the path with ".." begins with the
    // library folder but climbs out. Both must be judged by where they end, not by how they are
    // spelled.
    const QStringList outside{elsewhere + "/p.png", elsewhere + "/p.canvas", elsewhere + "/words.png",
        elsewhere + "/missing.png", elsewhere, linkOut, ZTest::dataRoot() + "/../elsewhere/p.png", "/etc/hostname"};
    // Each path goes to both tools, also where the kind is wrong. A canvas given to the image tool
    // gets the refusal and not "not an image", so the folder is checked before the file's kind or
    // existence gives anything away.
    for (const QString& path : outside) {
        EXPECT_EQ(errorText(call(QStringLiteral("set_item_image_from_file"), {{"item", "Lamp"}, {"path", path}})),
            ZAgentOutsideFiles::refusal(path))
            << path.toStdString();
        EXPECT_EQ(errorText(call(QStringLiteral("import_canvas"), {{"path", path}})), ZAgentOutsideFiles::refusal(path))
            << path.toStdString();
    }
    EXPECT_TRUE(panel.received.isEmpty());

    // The library, the folder-scan area and a path variable's folder.
    const QString variableFolder = home + QStringLiteral("/pictures");
    ASSERT_TRUE(QDir().mkpath(variableFolder));
    // Until this call the pictures folder is as much outside as elsewhere is; the variable alone
    // opens it.
    ZPathVariables::instance()->setVariable(QStringLiteral("ZM_TEST_PICTURES"), variableFolder);
    for (const QString& folder : {ZTest::dataRoot() + "/mcp_exports", ZTest::scratchDir("area"), variableFolder}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(ZTest::writeAll(folder + "/p.png", picture));
        ASSERT_TRUE(ZTest::writeAll(folder + "/p.canvas", canvas));
        // Just the run id is checked, because a later run can wait behind an unfinished one
        // instead of reaching the panel at once. None of these runs is carried out, so the name
        // Inside is not used up.
        const QJsonObject image = structured(
            call(QStringLiteral("set_item_image_from_file"), {{"item", "Lamp"}, {"path", folder + "/p.png"}}));
        const QJsonObject imported
            = structured(call(QStringLiteral("import_canvas"), {{"path", folder + "/p.canvas"}, {"name", "Inside"}}));
        EXPECT_FALSE(image.value("runId").toString().isEmpty()) << folder.toStdString();
        EXPECT_FALSE(imported.value("runId").toString().isEmpty()) << folder.toStdString();
    }
    // The variables are shared by the whole process, so a later test would otherwise still find
    // this folder allowed.
    ZPathVariables::instance()->removeVariable(QStringLiteral("ZM_TEST_PICTURES"));
    QFile::remove(linkOut);
}

TEST_F(McpWriteTools, CopyIconChoosesItsTargetsAndSaysWhetherUndoCanRestore)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    // Targets are trimmed, lose the .itm ending, and empty ones and the source are skipped:
    // "Lamp", "" and "Lamp.itm" leave nothing. "  lamp.itm  " becomes lamp, which is neither the
    // source nor a known item, as case counts here. An invalid name is reported before missing
    // ones, and missing ones are listed together.
    const QList<QPair<QJsonObject, QString>> cases = {
        {{{"source", "Chair"}, {"targets", QJsonArray{"Rug"}}}, QStringLiteral("'Chair' has no custom icon to copy.")},
        {{{"source", "Nope"}, {"targets", QJsonArray{"Rug"}}}, QStringLiteral("No item named 'Nope'.")},
        {{{"source", "Lamp"}, {"targets", QJsonArray{"Lamp", "", "  lamp.itm  "}}},
            QStringLiteral("No item named: lamp.")},
        {{{"source", "Lamp"}, {"targets", QJsonArray{"Lamp", "", "Lamp.itm"}}},
            QStringLiteral("No targets besides the source item.")},
        {{{"source", "Lamp"}, {"targets", QJsonArray{"Ghost", "a/b"}}},
            QStringLiteral("'a/b' is not a valid item name — give the base name only (no folders, drive or path "
                           "separators).")},
        {{{"source", "Lamp"}, {"targets", QJsonArray{"Ghost", "Rug", "Phantom"}}},
            QStringLiteral("No item named: Ghost, Phantom.")},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(errorText(call(QStringLiteral("copy_item_icon"), arguments)), message)
            << QJsonDocument(arguments).toJson().toStdString();

    // Eight names with Chair twice make seven targets. The preview spells out the first five and
    // counts the other two.
    structured(call(QStringLiteral("copy_item_icon"),
        {{"source", "Lamp"},
            {"targets", QJsonArray{"Chair", "Rug", "Desk", "Chair", "Sofa", "Vase", "Clock", "Shelf"}}}));
    ASSERT_EQ(panel.received.size(), 1);
    EXPECT_EQ(panel.received.first().preview,
        QStringLiteral(
            "Give 7 item(s) the icon of Lamp:\nChair, Rug, Desk, Sofa, Vase, and 2 more\n\nCan be restored with "
            "undo."));
    EXPECT_EQ(panel.received.first().intent, QStringLiteral("copy the icon of Lamp to 7 item(s)"));
    // True because none of the seven has an icon yet. The test that really gives Sofa and Vase
    // icons comes after this one and has to stay there.
    EXPECT_TRUE(panel.received.first().restorable);
    EXPECT_FALSE(panel.received.first().needsConfirmation);
    // Targets keep the order in which they were given, so index 1 is Rug. The url names the source
    // item instead of a file.
    EXPECT_EQ(panel.received.first().commands.at(1).toObject(),
        QJsonObject({{"verb", "setItemIcon"}, {"target", "Rug"}, {"url", "zelmor-item-icon:Lamp"}}));

    // Done, so the next copy goes to the panel at once instead of waiting.
    panel.report(panel.received.first().runId, "done");
    // Bench got its own icon in the suite's setup and Chair has none; a single target with an icon
    // is enough to make the whole run one that undo can't fully restore.
    structured(call(QStringLiteral("copy_item_icon"), {{"source", "Lamp"}, {"targets", QJsonArray{"Bench", "Chair"}}}));
    ASSERT_EQ(panel.received.size(), 2);
    EXPECT_FALSE(panel.received.at(1).restorable);
    EXPECT_TRUE(panel.received.at(1).preview.endsWith(
        QStringLiteral("\n\nItems that already had an icon cannot get it back with undo.")));
}

TEST_F(McpWriteTools, AStoppedIconCopyLeavesTheRemainingTargetsUntouched)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    structured(
        call(QStringLiteral("copy_item_icon"), {{"source", "Lamp"}, {"targets", QJsonArray{"Sofa", "Vase", "Clock"}}}));
    ASSERT_EQ(panel.received.size(), 1);
    // The icon is copied as it was at the call.
    ASSERT_TRUE(ZItemJsonApi::clearItemIcon(QStringLiteral("Lamp")));
    ZAgentRunProgress progress;
    // Two of the three targets are handled before the work stops. Unlike an import, what was done
    // by then stays.
    progress.limit = 2;
    const QJsonArray results = panel.runWork(0, &progress);
    // The target that was not reached gets no entry, so the length of the results tells how far
    // the run came.
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(1).toObject().value("target").toString(), QStringLiteral("Vase"));
    EXPECT_TRUE(ZItemJsonApi::hasCustomIcon(QStringLiteral("Sofa")));
    EXPECT_TRUE(ZItemJsonApi::hasCustomIcon(QStringLiteral("Vase")));
    EXPECT_FALSE(ZItemJsonApi::hasCustomIcon(QStringLiteral("Clock")));
    const QImage copied = ZItemJsonApi::itemIcon(QStringLiteral("Sofa"));
    // The source was set from a 300 by 150 image.
    EXPECT_LE(copied.width(), 192);
    EXPECT_LE(copied.height(), 192);
    // Gives Lamp an icon again, since the items are shared by the whole suite and Lamp is the
    // source in the copy tests.
    ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage(QStringLiteral("Lamp"), copied));
}

TEST_F(McpWriteTools, ExportImageWritesPicturesAndDecorationsIntoTheExportFolder)
{
    // Rug has neither picture nor decoration, so each kind gets its own message. The kind "icon"
    // fails in the check of the arguments, and with template set the name is looked up among
    // templates and the message says so.
    const QList<QPair<QJsonObject, QString>> cases = {
        {{{"name", "Rug"}}, QStringLiteral("'Rug' has no image.")},
        {{{"name", "Rug"}, {"kind", "decoration"}}, QStringLiteral("'Rug' has no decoration.")},
        {{{"name", "Nope"}}, QStringLiteral("No item named 'Nope'.")},
        {{{"name", "Nope"}, {"template", true}}, QStringLiteral("No template named 'Nope'.")},
        {{{"name", "Rug"}, {"kind", "icon"}},
            QStringLiteral("Invalid arguments for export_image: argument 'kind' must be one of \"image\", "
                           "\"decoration\", got \"icon\".")},
        {{{"name", ".."}, {"template", true}},
            QStringLiteral("'..' is not a valid template name — give the base name only (no folders, drive or path "
                           "separators).")},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(errorText(call(QStringLiteral("export_image"), arguments)), message)
            << QJsonDocument(arguments).toJson().toStdString();

    const QString folder = ZTest::dataRoot() + QStringLiteral("/mcp_exports/");
    // The whole result is kept, not just its structured part, because the picture itself is
    // expected as the last entry of the content list.
    QJsonObject result
        = call(QStringLiteral("export_image"), {{"name", "Poster"}, {"kind", "decoration"}, {"field", "Title"}});
    QJsonObject answer = structured(result);
    EXPECT_EQ(
        answer.value("path").toString(), QDir::toNativeSeparators(folder + QStringLiteral("Poster_decoration.png")));
    EXPECT_EQ(answer.value("width").toInt(), 64);
    EXPECT_EQ(answer.value("height").toInt(), 32);
    EXPECT_EQ(answer.value("kind").toString(), QStringLiteral("decoration"));
    EXPECT_EQ(QImage(folder + QStringLiteral("Poster_decoration.png")).size(), QSize(64, 32));
    EXPECT_EQ(result.value("content").toArray().last().toObject().value("type").toString(), QStringLiteral("image"));

    result = call(QStringLiteral("export_image"), {{"name", "Poster"}});
    answer = structured(result);
    EXPECT_EQ(answer.value("path").toString(), QDir::toNativeSeparators(folder + QStringLiteral("Poster_image.png")));
    const QImage written(folder + QStringLiteral("Poster_image.png"));
    // The size is compared with the answer and not with 640 by 480: the test that replaces
    // Poster's image with one of 50 by 40 may have run before.
    EXPECT_EQ(written.size(), QSize(answer.value("width").toInt(), answer.value("height").toInt()));
    // Needed beside the size check: an unreadable file gives a null image of size 0 by 0, which
    // would match an answer that lacks width and height.
    EXPECT_FALSE(written.isNull());
    // A second export of the same kind replaces the first.
    structured(call(QStringLiteral("export_image"), {{"name", "Poster"}}));
    // One decoration and one image; a numbered copy from the repeated export would make it three.
    EXPECT_EQ(QDir(folder).entryList({"Poster_*"}, QDir::Files).size(), 2);
}

} // namespace
