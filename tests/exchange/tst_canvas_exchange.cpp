// Canvas files in and out on real files: the board geometry an import
// chooses, the items it makes, and exports that merge the board's changes
// into the imported file or write a fresh canvas.
#include "ZAtomicFile.h"
#include "ZCanvasExport.h"
#include "ZCanvasImport.h"
#include "ZCanvasJson.h"
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZEnvJsonApi.h"
#include "ZHeldGate.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZTestHooks.h"
#include "ZTestPictures.h"
#include "ZTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QSaveFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

namespace {

// Each test starts from an empty library and a scratch folder of its own, the vault, which stands
// for the folder a user keeps canvases in. write() puts input files there, import() runs one
// through the importer, and record() and boardSize() read back what the import saved, so the
// checks see stored results as well as returned ones.
class CanvasExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names depend on what the library already holds: a second board of the same name gets "
        // (2)" and a second item of a name gets " 2". Boards or items left by an earlier test
        // would therefore change the names the tests spell out.
        for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm"), QStringLiteral("dtg")})
            QDir(QDir(ZM::dataRoot()).filePath(folder)).removeRecursively();
        // The store is cleared together with the folders, as the test that deletes itm halfway
        // through also does, so that items whose files are gone are not carried over.
        ZItem::clearItemStore();
        vault = ZTest::scratchDir(QStringLiteral("vault"));
    }

    // Returns the full path even when the write fails. The failure is recorded without ending the
    // test, so the import that follows may fail as well.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QDir(vault).filePath(name);
        EXPECT_TRUE(ZTest::writeAll(path, bytes));
        return path;
    }

    // A canvas `canvasName` of `count` file nodes in a row, node i naming
    // its own square picture `prefix`i.png of `edge` pixels, each a colour
    // of its own.
    QString writePictureCanvas(const QString& canvasName, const QString& prefix, int count, int edge) const
    {
        // Nodes are 300 wide and start 320 apart, which leaves a gap of 20 between neighbours. The
        // red part of the colour is 10 * i modulo 256, which first repeats at node 128, well past
        // the 3 and 12 nodes asked for here.
        QByteArray nodes;
        for (int i = 0; i < count; ++i) {
            const QString file = QStringLiteral("%1%2.png").arg(prefix).arg(i);
            write(file, ZTest::uniformPng(edge, edge, QColor((10 * i) % 256, 90, 200)));
            nodes += QStringLiteral(R"({"id":"n%1","type":"file","file":"%2","x":%3,"y":0,"width":300,"height":300},)")
                         .arg(i)
                         .arg(file)
                         .arg(i * 320)
                         .toUtf8();
        }
        // Each node was written with a comma after it, and JSON allows none before the closing
        // bracket.
        nodes.chop(1);
        return write(canvasName, "{\"nodes\":[" + nodes + "],\"edges\":[]}");
    }

    // The empty board name lets the import name the board after the file, so "Full.canvas" becomes
    // the board "Full". The empty function means that the run is never asked to stop. A failed
    // import is recorded here, but its result is still returned and the calling test goes on.
    ZCanvasImport::Result import(const QString& name, const QByteArray& bytes) const
    {
        const ZCanvasImport::Result result = ZCanvasImport::run(write(name, bytes), QString(), {});
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result;
    }

    // Gives the object an import stores with the board under "jsoncanvas": its scale, its offsets
    // and an entry for each node it tracks. Bytes that do not parse give an empty object, whose
    // numbers read as 0, so a lost record shows up as wrong values in the comparisons.
    static QJsonObject record(const QString& env)
    {
        return QJsonDocument::fromJson(ZEnvJsonApi::loadRoundTrip(env, QStringLiteral("jsoncanvas"))).object();
    }

    // Finds the background's file name in the saved board and asks the image reader for its size,
    // which avoids decoding the whole picture. An unreadable background gives an invalid size,
    // which equals none of the expected ones.
    static QSize boardSize(const QString& env)
    {
        const QString background = ZEnvJsonApi::loadEnv(env).value(QStringLiteral("bgFilename")).toString();
        return QImageReader(libraryFolder(QStringLiteral("env")).filePath(background)).size();
    }

    // Set anew by SetUp(). Canvases are written straight into it, so a relative name such as
    // "notes/Trip.md" in a node is looked up from here.
    QString vault;
};

// Every kind of node, edges with all their members and members we do not know.
const QByteArray FullCanvas = R"({
	"nodes":[
		{"id":"t1","type":"text","text":"# Plans\n\n- one\n- two","x":-120,"y":40,"width":400,"height":200,"color":"4"},
		{"id":"f1","type":"file","file":"notes/Trip.md","x":400,"y":40.0,"width":300,"height":160},
		{"id":"l1","type":"link","url":"https://example.org/a?b=1","x":-120,"y":300,"width":260,"height":120,"extra":{"k":[1,2.50]}},
		{"id":"g1","type":"group","label":"Ideas","x":-200,"y":-40,"width":1000,"height":500,"color":"#ff8800"},
		{"id":"u1","type":"sticker","x":0,"y":0,"width":10,"height":10}
	],
	"edges":[
		{"id":"e1","fromNode":"t1","fromSide":"right","fromEnd":"none","toNode":"f1","toSide":"left","toEnd":"arrow","color":"2","label":"then"},
		{"id":"e2","fromNode":"l1","toNode":"u1"}
	],
	"custom":{"a":1e2}
})";

} // namespace

TEST_F(CanvasExchange, AFreshExportOfAnEmptyBoardIsTheBareDocument)
{
    // With no background and no items there is neither a background group nor a node to write,
    // which leaves just the two empty arrays.
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(QJsonObject{{QStringLiteral("filename"), QStringLiteral("Empty")},
        {QStringLiteral("bgFilename"), QString()}, {QStringLiteral("items"), QJsonArray()}}));
    const ZCanvasExport::Result result
        = ZCanvasExport::exportTo(QStringLiteral("Empty"), QDir(vault).filePath("Empty.canvas"), nullptr, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The comparison is by bytes, so it also fixes the tab indentation, the order of the two
    // members and the lack of a newline at the end.
    EXPECT_EQ(result.data, QByteArray("{\n\t\"nodes\":[],\n\t\"edges\":[]\n}"));
    EXPECT_EQ(ZTest::readAll(QDir(vault).filePath("Empty.canvas")), result.data);
    EXPECT_FALSE(result.unchanged);
    // A board that does not exist comes back as an error text naming it, not as an empty canvas.
    EXPECT_EQ(ZCanvasExport::build(QStringLiteral("Nothing"), QDir(vault).filePath("x.canvas"), nullptr, {}).error,
        QStringLiteral("The environment Nothing could not be read."));
}

TEST_F(CanvasExchange, ImportsChooseScaleOffsetAndBoardFromTheNodes)
{
    // A node's place on the board is its canvas position times scale plus offset. The offsets
    // centre the nodes' bounding box: "one" is 400 x 200 on 1600 x 1000, so (1600 - 400) / 2 = 600
    // and (1000 - 200) / 2 = 400. "wide" is halved to 5800 x 800 and gets a margin of 100 on each
    // side, which makes 6000 x 1000. With no nodes the canvas origin lands in the middle of the
    // board.
    const struct
    {
        const char* name;
        QByteArray canvas;
        double scale;
        QSize board;
        double offsetX;
        double offsetY;
    } cases[] = {
        {"none", "{}", 1, {1600, 1000}, 800, 500},
        {"one", R"({"nodes":[{"id":"a","type":"text","text":"a","x":0,"y":0,"width":400,"height":200}]})", 1,
            {1600, 1000}, 600, 400},
        {"wide", R"({"nodes":[{"id":"a","type":"group","x":0,"y":0,"width":11600,"height":1600}]})", 0.5, {6000, 1000},
            100, 100},
        {"shifted", R"({"nodes":[{"id":"a","type":"text","text":"a","x":-200,"y":100,"width":1000,"height":500}]})", 1,
            {1600, 1000}, 500, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name and so the board name, which keeps the four boards
        // apart in one library and lets the check after the loop load "shifted" by name.
        const ZCanvasImport::Result result = import(QString::fromLatin1(c.name) + ".canvas", c.canvas);
        const QJsonObject saved = record(result.envName);
        EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("scale")).toDouble(), c.scale);
        EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("offsetX")).toDouble(), c.offsetX);
        EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("offsetY")).toDouble(), c.offsetY);
        EXPECT_EQ(boardSize(result.envName), c.board);
    }
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("shifted")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 1);
    // The box of "shifted" starts at -200, 100 and is centred at (1600 - 1000) / 2 = 300 and (1000
    // - 500) / 2 = 250. The offsets are thus 300 + 200 = 500 and 250 - 100 = 150, and the item
    // itself lands on 300, 250.
    EXPECT_EQ(placed[0].toObject().value(QStringLiteral("x")).toDouble(), 300);
    EXPECT_EQ(placed[0].toObject().value(QStringLiteral("y")).toDouble(), 250);
}

TEST_F(CanvasExchange, ACanvasComesBackByteIdenticalAndAMoveChangesOnlyThatNode)
{
    ASSERT_TRUE(QDir(vault).mkpath(QStringLiteral("notes")));
    // The file node f1 names this note. It has to exist, as the test expects a single warning, the
    // one about the sticker.
    write(QStringLiteral("notes/Trip.md"), "# Trip\n");
    const ZCanvasImport::Result result = import(QStringLiteral("Full.canvas"), FullCanvas);
    EXPECT_EQ(result.envName, QStringLiteral("Full"));
    // The four counts cover the kinds that become items. The sticker u1 is in none of them,
    // although the export further down still counts five nodes.
    EXPECT_EQ(result.textNodes, 1);
    EXPECT_EQ(result.fileNodes, 1);
    EXPECT_EQ(result.linkNodes, 1);
    EXPECT_EQ(result.groupNodes, 1);
    EXPECT_EQ(result.edges, 2);
    EXPECT_EQ(result.warnings,
        QStringList{
            QStringLiteral("Node u1 has a type Zelmor does not know (sticker); it is kept for export but not shown.")});
    // An item is named after the board and then the node's title: the heading of a text, a file's
    // name without its suffix, the host of a link, the label of a group. The order is that of the
    // nodes in the file, which the placement indexes used below rely on.
    EXPECT_EQ(result.items,
        QStringList({QStringLiteral("Full - Plans"), QStringLiteral("Full - Trip"),
            QStringLiteral("Full - example.org"), QStringLiteral("Full - Ideas")}));
    const QJsonObject text = ZItemJsonApi::loadItem(QStringLiteral("Full - Plans"), false);
    EXPECT_EQ(text.value(QStringLiteral("target")).toString(), QStringLiteral("Full - Plans.md"));
    // The text goes into the item's file exactly as the node has it, with the heading that also
    // gave the name and with no newline added.
    EXPECT_EQ(ZTest::readAll(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("Full - Plans.md"))),
        QByteArray("# Plans\n\n- one\n- two"));
    const QJsonObject settings = text.value(QStringLiteral("settings")).toObject();
    // The node's id and colour travel in the item's settings. The colour stays the canvas's own
    // string "4" and is not turned into a colour value.
    EXPECT_EQ(settings.value(QStringLiteral("canvasNodeId")).toString(), QStringLiteral("t1"));
    EXPECT_EQ(settings.value(QStringLiteral("canvasColor")).toString(), QStringLiteral("4"));

    const QString out = QDir(vault).filePath(QStringLiteral("Out.canvas"));
    // Written under another name, so that the imported file is not what gets compared. Equal bytes
    // mean that spellings such as 40.0, 2.50 and 1e2, the member order, the unknown members and
    // the layout all survive.
    const ZCanvasExport::Result same = ZCanvasExport::exportTo(result.envName, out, nullptr, {});
    ASSERT_TRUE(same.ok) << same.error.toStdString();
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(ZTest::readAll(out), FullCanvas);
    EXPECT_EQ(same.addedNodes + same.removedNodes + same.withheldTargets, 0);
    // Five, not four: the sticker is on no board, yet it stays in the file.
    EXPECT_EQ(same.nodes, 5);
    EXPECT_EQ(same.edges, 2);

    // Move the link item 30 units right and 10 down.
    QJsonArray placements = ZEnvJsonApi::loadEnv(result.envName).value(QStringLiteral("items")).toArray();
    // Placements follow the order of the nodes that made items, t1, f1, l1 and g1, so index 2 is
    // the link.
    QJsonObject link = placements[2].toObject();
    link.insert(QStringLiteral("x"), link.value(QStringLiteral("x")).toDouble() + 30);
    link.insert(QStringLiteral("y"), link.value(QStringLiteral("y")).toDouble() + 10);
    placements[2] = link;
    // The changed placements are handed over by pointer and take the place of the saved ones, so
    // the board does not have to be saved first.
    const ZCanvasExport::Result moved = ZCanvasExport::build(result.envName, out, &placements, {});
    ASSERT_TRUE(moved.ok);
    EXPECT_FALSE(moved.unchanged);
    ZCanvasJson before;
    ZCanvasJson after;
    ASSERT_TRUE(ZCanvasJson::parse(FullCanvas, &before, nullptr));
    ASSERT_TRUE(ZCanvasJson::parse(moved.data, &after, nullptr));
    // The expected canvas is the original tree with two numbers replaced. Comparing trees shows
    // that no other member, edge or unknown node changed, whatever the layout of the moved node's
    // text.
    ZCanvasJson expected = before;
    ZCanvasJson& nodes = expected.items[expected.keys.indexOf(QStringLiteral("nodes"))];
    ZCanvasJson& movedNode = nodes.items[2];
    // The board was imported at scale 1, so board units are canvas units: -120 + 30 = -90 and 300
    // + 10 = 310.
    movedNode.insert(QStringLiteral("x"), ZCanvasJson::number(-90));
    movedNode.insert(QStringLiteral("y"), ZCanvasJson::number(310));
    EXPECT_TRUE(after == expected) << moved.data.toStdString();

    // Dropping the text item drops its node and the edge that joined it.
    placements.removeAt(0);
    // Index 0 is t1. Its edge e1 goes with it, while e2 joins the link and the sticker and stays:
    // five nodes become four and two edges become one. The sticker has no placement either, but
    // that does not count as removed.
    const ZCanvasExport::Result dropped = ZCanvasExport::build(result.envName, out, &placements, {});
    EXPECT_EQ(dropped.removedNodes, 1);
    EXPECT_EQ(dropped.nodes, 4);
    EXPECT_EQ(dropped.edges, 1);
}

// Everything an import leaves in the library, and the order of its writes.
struct ImportTrace
{
    // Paths relative to the data root, in the order the files were put in place.
    QStringList writes;
    // Keyed by path relative to the data root and sorted by the map, so the contents of two runs
    // can be matched file by file.
    QMap<QString, QByteArray> files;
    QStringList items;
    QStringList reused;
    QStringList warnings;
    // Text, file, link and group nodes, in that order.
    QList<int> counts;
};

TEST_F(CanvasExchange, CardsDrawnOnThePoolGiveTheFilesOfOneAtATimeInTheSameOrder)
{
    ASSERT_TRUE(QDir(vault).mkpath(QStringLiteral("notes")));
    write(QStringLiteral("notes/Trip.md"), "# Trip\n\nTwo *days*.");
    QImage photo(60, 40, QImage::Format_ARGB32);
    photo.fill(QColor(20, 120, 200, 180));
    ASSERT_TRUE(photo.save(QDir(vault).filePath(QStringLiteral("notes/photo.png"))));
    // More nodes than the pool has threads, every kind, titles that collide,
    // and a node that names the item an earlier node of the same file makes
    // (with the same text, so that item is placed again).
    QByteArray nodes;
    // Every third card, 14 of the 40, is titled "Same", so those names have to be told apart in
    // node order. Sizes and colours vary with different periods, 4, 3 and 7, to give the cards
    // many different looks.
    for (int i = 0; i < 40; ++i) {
        nodes += QStringLiteral(
            R"({"id":"t%1","type":"text","text":"# %2\n\nCard *%1*","x":%3,"y":0,"width":%4,"height":%5,"color":"%6"},)")
                     .arg(i)
                     .arg(i % 3 == 0 ? QStringLiteral("Same") : QStringLiteral("Card %1").arg(i))
                     .arg(i * 300)
                     .arg(120 + i % 4 * 60)
                     .arg(80 + i % 3 * 50)
                     .arg(i % 7)
                     .toUtf8();
        // Placed right after t1, whose item "Cards - Card 1" it names and whose text it repeats.
        // Any earlier and the item would not exist yet; drawn side by side, the two must still be
        // settled in file order.
        if (i == 1)
            nodes
                += R"({"id":"r1","type":"text","text":"# Card 1\n\nCard *1*","x":0,"y":900,"width":200,"height":100,"zelmor":{"item":"Cards - Card 1"}},)";
    }
    // The missing notes/Gone.pdf still becomes a file item. The sticker comes last and has no
    // comma after it, so nothing needs to be chopped off here.
    nodes += R"({"id":"f1","type":"file","file":"notes/Trip.md","x":0,"y":400,"width":300,"height":160},)"
             R"({"id":"f2","type":"file","file":"notes/photo.png","x":400,"y":400,"width":300,"height":200},)"
             R"({"id":"f3","type":"file","file":"notes/Gone.pdf","x":800,"y":400,"width":300,"height":160},)"
             R"({"id":"l1","type":"link","url":"https://example.org/a","x":0,"y":700,"width":260,"height":120},)"
             R"({"id":"g1","type":"group","label":"Ideas","x":-50,"y":-50,"width":900,"height":300,"color":"#ff8800"},)"
             R"({"id":"u1","type":"sticker","x":0,"y":0,"width":10,"height":10})";
    const QString canvas = write(QStringLiteral("Cards.canvas"), "{\"nodes\":[" + nodes + "],\"edges\":[]}");

    const QString root = QDir(ZM::dataRoot()).absolutePath();
    // Imports the same canvas into an emptied library, with the cards drawn on the pool or one at
    // a time, and gathers all that can be compared between the two ways.
    const auto importOnce = [&](bool onPool) {
        // Without this the second run would find the first one's board and items, and its names
        // would differ for that reason alone.
        for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm")})
            QDir(QDir(root).filePath(folder)).removeRecursively();
        ImportTrace trace;
        // The name is noted as each file is about to be put in place, and the default step then
        // really does so. The files gathered below are therefore the ones the import wrote.
        ZTestHooks::setAtomicCommitStep([&trace, &root](QSaveFile& file) {
            trace.writes.append(QDir(root).relativeFilePath(file.fileName()));
            return ZTestHooks::defaultAtomicCommitStep(file);
        });
        ZTestHooks::setCanvasCardsOnPool(onPool);
        const ZCanvasImport::Result result = ZCanvasImport::run(canvas, QString(), {});
        // Both hooks are put back before anything is checked, so later tests run with the pool on.
        // The commit hook refers to this call's trace and must not outlive it.
        ZTestHooks::setCanvasCardsOnPool(true);
        ZTestHooks::setAtomicCommitStep(nullptr);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        // Walks the whole data root, not just env and itm, so a file that only one of the two ways
        // leaves elsewhere is noticed too.
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            trace.files.insert(QDir(root).relativeFilePath(path), ZTest::readAll(path));
        }
        trace.items = result.items;
        trace.reused = result.reusedItems;
        trace.warnings = result.warnings;
        trace.counts = {result.textNodes, result.fileNodes, result.linkNodes, result.groupNodes};
        return trace;
    };
    const ImportTrace single = importOnce(false);
    const ImportTrace pooled = importOnce(true);

    // 40 text nodes, not 41: r1 only places an item again and is reported under reused. The items
    // are 40 cards, 3 files, 1 link and 1 group, 45 in all, with none for the sticker.
    EXPECT_EQ(single.counts, QList<int>({40, 3, 1, 1}));
    EXPECT_EQ(single.reused, QStringList{QStringLiteral("Cards - Card 1")});
    EXPECT_EQ(single.items.size(), 45);
    EXPECT_EQ(single.warnings.size(), 2);
    // Joined with newlines, a differing list is reported as a difference of lines, which shows the
    // first name out of order.
    const auto lines = [](const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(lines(pooled.writes), lines(single.writes));
    EXPECT_EQ(lines(pooled.items), lines(single.items));
    EXPECT_EQ(lines(pooled.reused), lines(single.reused));
    EXPECT_EQ(lines(pooled.warnings), lines(single.warnings));
    EXPECT_EQ(pooled.counts, single.counts);
    // The names are compared first, because the loop below walks the files of the single run and
    // would not notice an extra one. The loop uses EXPECT_TRUE so that a difference prints the
    // file's name and not its binary contents.
    EXPECT_EQ(lines(pooled.files.keys()), lines(single.files.keys()));
    for (auto it = single.files.cbegin(); it != single.files.cend(); ++it)
        EXPECT_TRUE(pooled.files.value(it.key()) == it.value()) << it.key().toStdString();
}

TEST_F(CanvasExchange, AStopLeavesTheNodesBeforeItWrittenAndNoneAfter)
{
    QByteArray nodes;
    for (int i = 0; i < 40; ++i) {
        nodes
            += QStringLiteral(R"({"id":"t%1","type":"text","text":"# Card %1","x":%2,"y":0,"width":200,"height":100},)")
                   .arg(i)
                   .arg(i * 300)
                   .toUtf8();
    }
    nodes.chop(1);
    const QString canvas = write(QStringLiteral("Stop.canvas"), "{\"nodes\":[" + nodes + "]}");
    int asked = 0;
    // Answers yes five times and no from the sixth question on. One yes lets one node through, so
    // cards 0 to 4 are made and card 5 is where the import stops.
    const ZCanvasImport::Result result = ZCanvasImport::run(canvas, QString(), [&asked] { return ++asked <= 5; });
    EXPECT_EQ(result.error, QStringLiteral("Stopped before the environment was written."));
    // The first five questions alone would not show the stop; the sixth is the one answered with
    // no.
    EXPECT_GE(asked, 6) << "asked again while the nodes before the stop were written";
    EXPECT_EQ(result.items,
        QStringList({QStringLiteral("Stop - Card 0"), QStringLiteral("Stop - Card 1"), QStringLiteral("Stop - Card 2"),
            QStringLiteral("Stop - Card 3"), QStringLiteral("Stop - Card 4")}));
    const QDir items = libraryFolder(QStringLiteral("itm"));
    // Every item of a text node has a record in itm and a text file in itm/data. Five of each
    // shows that no card was left half written and that cards already begun beyond the stop left
    // no file.
    EXPECT_EQ(items.entryList({QStringLiteral("*.itm")}, QDir::Files, QDir::Name).size(), 5);
    EXPECT_EQ(QDir(items.filePath(QStringLiteral("data"))).entryList(QDir::Files).size(), 5);
    // The board is written last, so a stopped import leaves items but no environment that shows
    // them.
    EXPECT_TRUE(libraryFolder(QStringLiteral("env")).entryList(QDir::Files).isEmpty());
}

TEST_F(CanvasExchange, NewItemsGetStableIdsAndTheirNodesInOrder)
{
    ZItem web;
    web.filename = QStringLiteral("Site");
    web.target = QStringLiteral("https://example.org/");
    web.targetType = QStringLiteral("website/webvideo");
    ASSERT_TRUE(web.saveToFile());
    QJsonArray placements;
    for (int i = 0; i < 2; ++i) {
        // The same item is placed twice, so an id taken from the item's name alone would not be
        // unique. Width and height 0 leave the size to the export, which is checked below to give
        // 250 x 60.
        placements.append(QJsonObject{{QStringLiteral("filename"), QStringLiteral("Site")},
            {QStringLiteral("x"), 10 + i * 300}, {QStringLiteral("y"), 20}, {QStringLiteral("width"), 0},
            {QStringLiteral("height"), 0}, {QStringLiteral("scale"), 1}});
    }
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(QJsonObject{{QStringLiteral("filename"), QStringLiteral("Web")},
        {QStringLiteral("bgFilename"), QString()}, {QStringLiteral("items"), placements}}));
    const QString out = QDir(vault).filePath(QStringLiteral("Web.canvas"));
    // Neither build starts from an imported canvas, so both have to make up the ids. Equal bytes
    // mean that the ids come from the board's content and not from chance or time.
    const ZCanvasExport::Result first = ZCanvasExport::build(QStringLiteral("Web"), out, nullptr, {});
    const ZCanvasExport::Result second = ZCanvasExport::build(QStringLiteral("Web"), out, nullptr, {});
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(first.addedNodes, 2);
    ZCanvasJson canvas;
    ASSERT_TRUE(ZCanvasJson::parse(first.data, &canvas, nullptr));
    const ZCanvasJson nodes = canvas.value(QStringLiteral("nodes"));
    ASSERT_EQ(nodes.items.size(), 2);
    EXPECT_NE(nodes.items[0].value("id").stringValue, nodes.items[1].value("id").stringValue);
    // The order of members is part of what is checked: a parsed canvas keeps its keys in file
    // order.
    EXPECT_EQ(nodes.items[0].keys, QStringList({"id", "type", "url", "x", "y", "width", "height", "zelmor"}));
    EXPECT_EQ(nodes.items[0].value("type").stringValue, QStringLiteral("link"));
    EXPECT_EQ(nodes.items[0].value("width").toInteger(0), 250);
    EXPECT_EQ(nodes.items[0].value("height").toInteger(0), 60);
    // The second placement is at 10 + 1 * 300 = 310. The argument of toInteger is its fallback,
    // chosen to differ from the value expected.
    EXPECT_EQ(nodes.items[1].value("x").toInteger(0), 310);
}

TEST_F(CanvasExchange, FilesThatAreNotCanvasesAreRefusedWithTheirReason)
{
    // Both are valid JSON whose top level is not an object, which gets another message than text
    // that does not parse.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"array.canvas", "[1,2]", QStringLiteral("array.canvas is not a JSON Canvas file.")},
        {"text.canvas", "\"nodes\"", QStringLiteral("text.canvas is not a JSON Canvas file.")},
    };
    for (const auto& c : cases) {
        const ZCanvasImport::Result result = ZCanvasImport::run(write(c.name, c.bytes), QString(), {});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    // A complete object with something after it counts as broken JSON. Only the start of the
    // message is compared, as the parser's own account of the fault follows it.
    const ZCanvasImport::Result garbage = ZCanvasImport::run(write("garbage.canvas", "{} x"), QString(), {});
    EXPECT_TRUE(garbage.error.startsWith(QStringLiteral("garbage.canvas is not valid JSON: ")))
        << garbage.error.toStdString();
    // The path is never written to. The message shows it with the separators of the platform,
    // hence the same conversion in the expected text.
    const QString missing = QDir(vault).filePath(QStringLiteral("missing.canvas"));
    EXPECT_EQ(ZCanvasImport::run(missing, QString(), {}).error,
        QStringLiteral("Could not open %1.").arg(QDir::toNativeSeparators(missing)));

    // Stopping before the first node writes nothing.
    const QString stopped = write("stop.canvas", FullCanvas);
    const ZCanvasImport::Result stop = ZCanvasImport::run(stopped, QString(), [] { return false; });
    EXPECT_EQ(stop.error, QStringLiteral("Stopped before the environment was written."));
    EXPECT_TRUE(QDir(libraryFolder(QStringLiteral("itm"))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(libraryFolder(QStringLiteral("env")).filePath("stop.env")));

    // Board names keep the dots inside them and lose separators, leading
    // and trailing dots and runs of dots; a name made only of full stops and
    // slashes becomes "Canvas". A second import of the same file gets the
    // next free environment name.
    const QString twice = write("my.notes.canvas", "{}");
    // All of these land in one library, so the expected names must differ from one another, or a
    // later one would come back with " (2)". In "end. " both the space and the full stop go; in
    // "v2.0/draft" the slash becomes a space.
    const std::pair<const char*, const char*> names[] = {
        {"./../", "Canvas"},
        {"Kinds v2.0", "Kinds v2.0"},
        {"v2.0/draft", "v2.0 draft"},
        {"..hidden..", "hidden"},
        {"a...b", "a.b"},
        {"end. ", "end"},
    };
    for (const auto& [given, expected] : names) {
        // The same file serves every case, because a name handed in takes precedence over the name
        // of the file.
        const ZCanvasImport::Result named = ZCanvasImport::run(twice, QString::fromUtf8(given), {});
        EXPECT_EQ(named.envName, QString::fromUtf8(expected)) << given;
        EXPECT_TRUE(ZEnvJsonApi::listEnvironments().contains(named.envName)) << given;
    }
    // With no name given, only the last suffix is cut from "my.notes.canvas", so the inner dot
    // stays. The same call again finds "my.notes" taken.
    EXPECT_EQ(ZCanvasImport::run(twice, QString(), {}).envName, QStringLiteral("my.notes"));
    EXPECT_EQ(ZCanvasImport::run(twice, QString(), {}).envName, QStringLiteral("my.notes (2)"));
}

// `count` copies of `element`, comma-separated.
QByteArray repeated(const QByteArray& element, int count)
{
    QByteArray text;
    // Room for every copy with its comma, one byte more than needed, so that hundreds of thousands
    // of appends do not keep moving the buffer.
    text.reserve((element.size() + 1) * count);
    for (int i = 0; i < count; ++i) {
        // The comma goes before each copy but the first, so the result fits between brackets as it
        // is. A count of 0 gives an empty text.
        if (i)
            text += ',';
        text += element;
    }
    return text;
}

// Resident memory of this process, from the kernel's page counts.
qint64 residentBytes()
{
    // Linux only. Anywhere else the file cannot be opened and the answer is -1, which the memory
    // test turns into a failure before it compares anything.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field is the number of resident pages; times the page size it gives bytes.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE)) : -1;
}

TEST_F(CanvasExchange, CanvasesBeyondTheCapsAreRefusedWithTheCapAndWriteNothing)
{
    // The first two cases are one element over their cap. The third has no nodes or edges to
    // count: its numbers sit in a member of another name, so the limit on memory has to catch
    // them.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"nodes.canvas", "{\"nodes\":[" + repeated("{}", ZCanvasImport::MaxNodes + 1) + "]}",
            QStringLiteral("This canvas has 20,001 nodes; at most 20,000 can be imported.")},
        {"edges.canvas", "{\"nodes\":[],\"edges\":[" + repeated("{}", ZCanvasImport::MaxEdges + 1) + "]}",
            QStringLiteral("This canvas has 50,001 connections; at most 50,000 can be imported.")},
        // 2 MB of numbers beside the nodes: the read tree may take 70 MB.
        {"values.canvas", "{\"nodes\":[],\"plugin\":[" + repeated("0", 1000000) + "]}",
            QStringLiteral("This canvas is too large to import: reading it would take more than 70 MB of memory.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZCanvasImport::Result result = ZCanvasImport::run(write(c.name, c.bytes), QString(), {});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    // The check comes after all three cases, so one refused canvas that had begun to write would
    // show here. The third might otherwise have made an empty board, as it has no nodes.
    EXPECT_TRUE(QDir(libraryFolder(QStringLiteral("env"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(libraryFolder(QStringLiteral("itm"))).entryList(QDir::Files).isEmpty());

    // At the caps the file reads whole.
    const ZCanvasImport::Canvas full = ZCanvasImport::read(write("full.canvas",
        "{\"nodes\":[" + repeated("{}", ZCanvasImport::MaxNodes) + "],\"edges\":["
            + repeated("{}", ZCanvasImport::MaxEdges) + "]}"));
    EXPECT_TRUE(full.ok()) << ZCanvasImport::readError(full).toStdString();
    EXPECT_EQ(full.nodes, ZCanvasImport::MaxNodes);
    EXPECT_EQ(full.edges, ZCanvasImport::MaxEdges);

    // A read stopped from outside keeps nothing and says so.
    const std::atomic<bool> cancel(true);
    const ZCanvasImport::Canvas stopped = ZCanvasImport::read(write("stop.canvas", "{\"nodes\":[]}"), &cancel);
    EXPECT_EQ(stopped.fault, ZCanvasImport::Canvas::Stopped);
    EXPECT_TRUE(stopped.bytes.isEmpty());
    EXPECT_EQ(ZCanvasImport::readError(stopped), QStringLiteral("Stopped before the environment was written."));
}

TEST_F(CanvasExchange, ARefusedCanvasGivesItsMemoryBack)
{
    // 200,000 text nodes, about 25 MB: ten times the node cap.
    const QByteArray node = R"({"id":"n","type":"text","text":"# Card\n\nSome *text* for a card.",)"
                            R"("x":120,"y":-40,"width":260,"height":140,"color":"3"})";
    const QString path = write("large.canvas", "{\"nodes\":[" + repeated(node, 200000) + "]}");
    const qint64 fileSize = QFileInfo(path).size();
    // Memory freed by building the large text may still belong to the process. Handing it back
    // first keeps it out of the starting figure, where it would hide growth of the same size.
    ZCanvasImport::releaseFreedMemory();
    const qint64 before = residentBytes();
    // Catches the -1 of a failed reading, with which the comparison below would mean nothing.
    ASSERT_GT(before, 0);
    // The result is still alive when memory is measured again, so whatever it holds on to counts
    // against the limit.
    const ZCanvasImport::Canvas refused = ZCanvasImport::read(path);
    EXPECT_EQ(refused.fault, ZCanvasImport::Canvas::TooManyNodes);
    // The message gives the full 200,000, not 20,001, so the nodes go on being counted after the
    // cap is passed.
    EXPECT_EQ(ZCanvasImport::readError(refused),
        QStringLiteral("This canvas has 200,000 nodes; at most 20,000 can be imported."));
    const qint64 after = residentBytes();
    // Nothing of the file or of the nodes read before the cap stays.
    EXPECT_LT(after - before, fileSize / 2) << "before " << before << " after " << after;
}

TEST_F(CanvasExchange, ABackgroundGroupSetsTheScaleAndAFreshExportWritesItFirst)
{
    // Twice the size of the group that shows it in the canvas, 800 x 450, which is where the scale
    // of 2 comes from.
    QImage picture(1600, 900, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QDir(vault).filePath(QStringLiteral("sky.png"))));
    const QByteArray canvas = R"({"nodes":[
	{"id":"bg","type":"group","x":100,"y":50,"width":800,"height":450,"background":"sky.png","zelmor":{"background":true}},
	{"id":"a","type":"text","text":"Corner","x":100,"y":50,"width":200,"height":100}
]})";
    const ZCanvasImport::Result result = import(QStringLiteral("Sky.canvas"), canvas);
    // One item for two nodes: the group marked as the background becomes the board's picture and
    // gets no item of its own.
    EXPECT_EQ(result.items.size(), 1);
    const QJsonObject saved = record(result.envName);
    EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("scale")).toDouble(), 2);
    // The record remembers the group's id with its role only. The whole entry is compared, so it
    // also holds no item name.
    const QJsonObject backgroundEntry = QJsonObject{{QStringLiteral("kind"), QStringLiteral("background")}};
    EXPECT_EQ(saved.value(QStringLiteral("nodes")).toObject().value(QStringLiteral("bg")).toObject(), backgroundEntry);
    EXPECT_EQ(boardSize(result.envName), QSize(1600, 900));
    const QJsonObject placed
        = ZEnvJsonApi::loadEnv(result.envName).value(QStringLiteral("items")).toArray().at(0).toObject();
    // The text starts at the group's corner, so (100 - 100) * 2 = 0 and (50 - 50) * 2 = 0. The
    // item itself is shown at scale 2, to keep its size in relation to the picture.
    EXPECT_EQ(placed.value(QStringLiteral("x")).toDouble(), 0);
    EXPECT_EQ(placed.value(QStringLiteral("y")).toDouble(), 0);
    EXPECT_EQ(placed.value(QStringLiteral("scale")).toDouble(), 2);

    // The same board written afresh: its background group comes first, at
    // 0, 0 with the picture's size, and the edges last.
    const QJsonObject env = ZEnvJsonApi::loadEnv(result.envName);
    // Under a new name the board is exported as a canvas of its own, not merged into Sky.canvas.
    // The group is then 1600 wide, the picture's size, and not the 800 it came in with.
    QJsonObject fresh = env;
    fresh.insert(QStringLiteral("filename"), QStringLiteral("Fresh"));
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(fresh));
    const ZCanvasExport::Result out = ZCanvasExport::build(
        QStringLiteral("Fresh"), QDir(vault).filePath(QStringLiteral("Fresh.canvas")), nullptr, {});
    ASSERT_TRUE(out.ok);
    ZCanvasJson written;
    ASSERT_TRUE(ZCanvasJson::parse(out.data, &written, nullptr));
    EXPECT_EQ(written.keys, QStringList({QStringLiteral("nodes"), QStringLiteral("edges")}));
    const ZCanvasJson first = written.value(QStringLiteral("nodes")).items.value(0);
    EXPECT_EQ(first.keys,
        QStringList({"id", "type", "x", "y", "width", "height", "background", "backgroundStyle", "zelmor"}));
    EXPECT_EQ(first.value("type").stringValue, QStringLiteral("group"));
    // The fallback is -1 because 0 is the value expected; a node without x would pass otherwise.
    EXPECT_EQ(first.value("x").toInteger(-1), 0);
    EXPECT_EQ(first.value("width").toInteger(0), 1600);
    EXPECT_EQ(first.value("height").toInteger(0), 900);
    EXPECT_EQ(first.value("backgroundStyle").stringValue, QStringLiteral("cover"));
    // The picture is named relative to the canvas, in a folder "Fresh assets" beside it. The check
    // after this one finds it on disk although build() was called and not exportTo(), so building
    // already puts the assets in place.
    EXPECT_EQ(
        first.value("background").stringValue, QStringLiteral("Fresh assets/") + env.value("bgFilename").toString());
    EXPECT_TRUE(QFileInfo::exists(
        QDir(vault).filePath(QStringLiteral("Fresh assets/") + env.value(QStringLiteral("bgFilename")).toString())));
}

TEST_F(CanvasExchange, WithheldTargetsShowTheirTitleInstead)
{
    // An absolute path outside the vault. Nothing needs to exist there, as the test looks only at
    // what the canvas says about it.
    ZItem local;
    local.filename = QStringLiteral("Local");
    local.target = QStringLiteral("/home/me/secret/film.mkv");
    local.targetType = QStringLiteral("media (audio/video)");
    local.label = QStringLiteral("My film");
    ASSERT_TRUE(local.saveToFile());
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(
        QJsonObject{{QStringLiteral("filename"), QStringLiteral("Paths")}, {QStringLiteral("bgFilename"), QString()},
            {QStringLiteral("items"),
                QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("Local")}, {QStringLiteral("x"), 0},
                    {QStringLiteral("y"), 0}, {QStringLiteral("width"), 100}, {QStringLiteral("height"), 50},
                    {QStringLiteral("scale"), 1}}}}}));
    // With default options the path is cleared: the node turns into a text node with the item's
    // label, and the withheld target is counted so that the user can be told.
    const ZCanvasExport::Result out
        = ZCanvasExport::build(QStringLiteral("Paths"), QDir(vault).filePath(QStringLiteral("P.canvas")), nullptr, {});
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.withheldTargets, 1);
    EXPECT_FALSE(out.data.contains("secret"));
    EXPECT_TRUE(out.data.contains("\"type\":\"text\",\"text\":\"My film\""));
    ZEnvArchive::ExportOptions keep;
    // Keeping file paths is something the caller has to ask for. The node is then a file node
    // again, with the full path and nothing counted as withheld.
    keep.clearFilePaths = false;
    const ZCanvasExport::Result kept = ZCanvasExport::build(
        QStringLiteral("Paths"), QDir(vault).filePath(QStringLiteral("P.canvas")), nullptr, keep);
    EXPECT_EQ(kept.withheldTargets, 0);
    EXPECT_TRUE(kept.data.contains("\"file\":\"/home/me/secret/film.mkv\"")) << kept.data.toStdString();
}

// Earlier exports wrote each item with a picture as a text node
// "[![](<picture>)](<link>)": such a canvas still imports, each of those
// nodes as the web or file item it stood for, with its picture.
TEST_F(CanvasExchange, ImageCardsOfEarlierExportsComeBackAsTheItemsTheyShow)
{
    ASSERT_TRUE(QDir(vault).mkpath(QStringLiteral("Old assets")));
    QImage picture(40, 30, QImage::Format_ARGB32);
    // The colours rise along both axes, so the picture differs from its mirror image and each item
    // can be checked for having its own. The highest values, 39 * 6 = 234 and 29 * 8 = 232, stay
    // within a byte.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgba(x * 6, y * 8, 90, 255));
    }
    ASSERT_TRUE(picture.save(QDir(vault).filePath(QStringLiteral("Old assets/Film.png"))));
    ASSERT_TRUE(picture.mirrored().save(QDir(vault).filePath(QStringLiteral("Old assets/Book.png"))));
    write(QStringLiteral("sample.pdf"), "%PDF-1.4");
    // The raw strings with the texts use the delimiter j, because each text ends in a parenthesis
    // followed by a quote, which would close a plain raw string.
    const ZCanvasImport::Result result = import(QStringLiteral("Old.canvas"),
        R"({"nodes":[)"
        R"j({"id":"a","type":"text","text":"[![](<Old assets/Film.png>)](<https://example.org/film>)","x":0,"y":0,"width":250,"height":60,"zelmor":{"item":"Film"}},)j"
        R"j({"id":"b","type":"text","text":"[![](<Old assets/Book.png>)](<sample.pdf>)","x":300,"y":0,"width":250,"height":60,"zelmor":{"item":"Book"}})j"
        R"(],"edges":[]})");
    // The names come from each node's "item" member and carry no "Old - " in front, unlike items
    // named after their titles.
    EXPECT_EQ(result.items, QStringList({QStringLiteral("Film"), QStringLiteral("Book")}));
    // Both nodes are of type text in the file, but each is counted as what it stands for: the web
    // address as a link, the PDF as a file.
    EXPECT_EQ(result.linkNodes, 1);
    EXPECT_EQ(result.fileNodes, 1);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join('\n').toStdString();
    const QJsonObject film = ZItemJsonApi::loadItem(QStringLiteral("Film"), false);
    EXPECT_EQ(film.value(QStringLiteral("targetType")).toString(), QStringLiteral("website/webvideo"));
    EXPECT_EQ(film.value(QStringLiteral("target")).toString(), QStringLiteral("https://example.org/film"));
    const QJsonObject book = ZItemJsonApi::loadItem(QStringLiteral("Book"), false);
    EXPECT_EQ(book.value(QStringLiteral("targetType")).toString(), QStringLiteral("document/e-book"));
    // The relative name in the card is resolved against the folder of the canvas and stored as a
    // full path.
    EXPECT_EQ(book.value(QStringLiteral("target")).toString(), QDir(vault).filePath(QStringLiteral("sample.pdf")));
    EXPECT_TRUE(ZItemJsonApi::loadZItemByName(QStringLiteral("Film")).fullImage() == picture);
    EXPECT_TRUE(ZItemJsonApi::loadZItemByName(QStringLiteral("Book")).fullImage() == picture.mirrored());
}

// A relative board of the library goes into the canvas by its name, never
// as where this library keeps it, whether or not file paths are cleared.
TEST_F(CanvasExchange, ABoardOfTheLibraryTravelsByItsNameAlone)
{
    ZItem link;
    link.filename = QStringLiteral("Next");
    // A bare name with no folder, which is how an item refers to a board inside the library.
    link.target = QStringLiteral("second.env");
    link.targetType = QStringLiteral("file");
    link.label = QStringLiteral("Next board");
    link.hasLabel = true;
    ASSERT_TRUE(link.saveToFile());
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(
        QJsonObject{{QStringLiteral("filename"), QStringLiteral("Boards")}, {QStringLiteral("bgFilename"), QString()},
            {QStringLiteral("items"),
                QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("Next")}, {QStringLiteral("x"), 0},
                    {QStringLiteral("y"), 0}, {QStringLiteral("width"), 100}, {QStringLiteral("height"), 50},
                    {QStringLiteral("scale"), 1}}}}}));
    // Both settings must give the same kind of node. Even with paths cleared nothing is withheld,
    // since the name alone does not tell where the library lies.
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared" : "kept");
        ZEnvArchive::ExportOptions options;
        options.clearFilePaths = clear;
        const ZCanvasExport::Result out = ZCanvasExport::build(
            QStringLiteral("Boards"), QDir(vault).filePath(QStringLiteral("B.canvas")), nullptr, options);
        ASSERT_TRUE(out.ok);
        // Looks for the data root anywhere in the canvas, and the next check for a file URL, so a
        // full path is found in whichever member it might turn up.
        EXPECT_FALSE(out.data.contains(QDir(ZM::dataRoot()).absolutePath().toUtf8())) << out.data.toStdString();
        EXPECT_FALSE(out.data.contains("file:")) << out.data.toStdString();
        EXPECT_TRUE(out.data.contains(R"("target":"second.env")")) << out.data.toStdString();
        EXPECT_EQ(out.withheldTargets, 0);
    }
    const QString canvas = QDir(vault).filePath(QStringLiteral("B.canvas"));
    ASSERT_TRUE(ZCanvasExport::exportTo(QStringLiteral("Boards"), canvas, nullptr, {}).ok);
    // With the item gone, the import has to make it again from the canvas alone. Otherwise it
    // could simply place the one already there, and the checks below would show nothing about what
    // the canvas carries.
    QDir(QDir(ZM::dataRoot()).filePath(QStringLiteral("itm"))).removeRecursively();
    ZItem::clearItemStore();
    const ZCanvasImport::Result result = ZCanvasImport::run(canvas, QString(), {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QJsonObject back = ZItemJsonApi::loadItem(QStringLiteral("Next"), false);
    EXPECT_EQ(back.value(QStringLiteral("target")).toString(), QStringLiteral("second.env"));
    EXPECT_EQ(back.value(QStringLiteral("targetType")).toString(), QStringLiteral("file"));
    EXPECT_EQ(back.value(QStringLiteral("label")).toString(), QStringLiteral("Next board"));
    // Exported again, the board's node is as it came in.
    const ZCanvasExport::Result again
        = ZCanvasExport::build(result.envName, QDir(vault).filePath(QStringLiteral("C.canvas")), nullptr, {});
    // The board just imported has a canvas it came from, so this export is a merge, and an item
    // remade with any difference would change its node.
    EXPECT_TRUE(again.unchanged) << again.data.toStdString();
    EXPECT_TRUE(again.warnings.isEmpty());
}

// A canvas brought back into the library it came from places the items it
// was made of again, a file the library keeps included (it comes back as
// the copy beside the canvas); an item whose file changed here meanwhile
// comes in anew.
TEST_F(CanvasExchange, ACanvasBackInItsOwnLibraryPlacesItsItemsAgain)
{
    // The two items differ in where their file lies: doc.pdf is in the library's own data folder
    // and is named without a path, while song.mp3 lies in the vault and is linked by its full
    // path.
    ASSERT_TRUE(ZTest::writeAll(
        libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("doc.pdf")), "%PDF-1.4 kept"));
    ASSERT_TRUE(ZTest::writeAll(QDir(vault).filePath(QStringLiteral("song.mp3")), "sound"));
    QJsonArray placements;
    for (const auto& [name, target] : {std::pair{"Kept", "doc.pdf"}, std::pair{"Song", "song.mp3"}}) {
        ZItem item;
        item.filename = QLatin1String(name);
        // The bare name is what marks the file as the library's. The vault file gets its full path
        // here and the isLink setting below.
        item.target = QLatin1String(target) == QLatin1String("doc.pdf") ? QStringLiteral("doc.pdf")
                                                                        : QDir(vault).filePath(QLatin1String(target));
        item.targetType = QStringLiteral("document/e-book");
        if (item.target != QLatin1String("doc.pdf"))
            item.settings.insert(QStringLiteral("isLink"), true);
        ASSERT_TRUE(item.saveToFile());
        placements.append(
            QJsonObject{{QStringLiteral("filename"), item.filename}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0},
                {QStringLiteral("width"), 100}, {QStringLiteral("height"), 50}, {QStringLiteral("scale"), 1}});
    }
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(QJsonObject{{QStringLiteral("filename"), QStringLiteral("Home")},
        {QStringLiteral("bgFilename"), QString()}, {QStringLiteral("items"), placements}}));
    const QString canvas = QDir(vault).filePath(QStringLiteral("Home.canvas"));
    ASSERT_TRUE(ZCanvasExport::exportTo(QStringLiteral("Home"), canvas, nullptr, {}).ok);
    const ZCanvasImport::Result again = ZCanvasImport::run(canvas, QString(), {});
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    // The exported doc.pdf is a copy in "Home assets", so its path is not that of the library's
    // file. The item is placed again all the same, and no second one is made.
    EXPECT_EQ(again.reusedItems, QStringList({QStringLiteral("Kept"), QStringLiteral("Song")}));
    EXPECT_TRUE(again.items.isEmpty());

    // Changes the copy beside the canvas and leaves the library's own file alone, so the two no
    // longer match. The canvas itself is not touched.
    ASSERT_TRUE(ZTest::writeAll(QDir(vault).filePath(QStringLiteral("Home assets/doc.pdf")), "%PDF-1.4 changed"));
    const ZCanvasImport::Result changed = ZCanvasImport::run(canvas, QString(), {});
    EXPECT_EQ(changed.reusedItems, QStringList{QStringLiteral("Song")});
    // "Kept" is still in the library with the old file, so the new item takes the next free name
    // and does not overwrite it. The song did not change and is placed again.
    EXPECT_EQ(changed.items, QStringList{QStringLiteral("Kept 2")});
}

namespace {

// Whether any pixel of `image` is the secret's pure red.
bool showsRed(const QImage& image)
{
    // One known format makes the alpha test below meaningful for every source. A null image has no
    // rows and gives false, so a tier without a picture counts as showing no red.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            // The limits are loose so that red still counts after scaling or lossy compression has
            // shifted it a little. The other colours used, such as 20, 90, 200, are far from them.
            if (qAlpha(pixel) > 200 && qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60)
                return true;
        }
    }
    return false;
}

} // namespace

// A canvas whose 30 file nodes name one PNG of 10000 x 10000 (290 KB on
// disk) imports with each node's picture read at its display tiers, the
// file itself kept as the full-size tier; an SVG node and a card showing
// that SVG never draw the picture the SVG names outside the vault.
TEST_F(CanvasExchange, HostilePicturesImportBoundedAndNameNoOtherFile)
{
    // Small on disk, but at 4 bytes a pixel one full decode takes 400 MB, and thirty nodes would
    // ask for it thirty times.
    const QByteArray huge = ZTest::uniformPng(10000, 10000, QColor(20, 90, 200));
    write(QStringLiteral("big.png"), huge);
    // A second scratch folder beside the vault, so the picture exists and can be read, and red
    // pixels in an item would mean that it had been followed.
    const QString outside = ZTest::scratchDir(QStringLiteral("elsewhere"));
    const QString secret = QDir(outside).filePath(QStringLiteral("secret.png"));
    QImage red(100, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(secret));
    write(QStringLiteral("drawing.svg"), ZTest::svgNaming(secret));

    QByteArray nodes;
    for (int i = 0; i < 30; ++i) {
        nodes += QStringLiteral(R"({"id":"n%1","type":"file","file":"big.png","x":%2,"y":0,"width":300,"height":300},)")
                     .arg(i)
                     .arg(i * 320)
                     .toUtf8();
    }
    nodes += R"({"id":"svg","type":"file","file":"drawing.svg","x":0,"y":400,"width":200,"height":200},)";
    // The last node, so it has no comma after it. Its text draws the SVG inside a card, a second
    // way for the picture to be reached besides the SVG's own node.
    nodes
        += R"j({"id":"card","type":"text","text":"# Card\n\n![](drawing.svg)","x":300,"y":400,"width":300,"height":300})j";
    const ZCanvasImport::Result result
        = import(QStringLiteral("Hostile.canvas"), "{\"nodes\":[" + nodes + "],\"edges\":[]}");
    // 30 picture nodes, the SVG and the card. The loop below depends on all of them being there.
    ASSERT_EQ(result.items.size(), 32) << result.items.join(',').toStdString();

    const int longEdge = defaultItemLongEdge();
    int bigItems = 0;
    for (const QString& name : result.items) {
        SCOPED_TRACE(name.toStdString());
        const ZItem item = ZItemJsonApi::loadZItemByName(name);
        QByteArray tiers[ZItem::TierCount];
        ASSERT_TRUE(item.loadRawTierBytes(tiers));
        // Tier 1 is the display size and is held to the usual long edge; tier 3, read further
        // down, is the full-size one.
        const QImage display = item.loadTier(1);
        ASSERT_FALSE(display.isNull());
        EXPECT_LE(std::max(display.width(), display.height()), longEdge);
        if (name.startsWith(QLatin1String("Hostile - big"))) {
            ++bigItems;
            // An opaque picture's full-size tier is a JPEG, as every item's
            // is: it cannot be the file, and it is kept smaller.
            EXPECT_NE(tiers[3], huge);
            const QImage full = item.loadTier(3);
            // For the big picture the full-size tier is capped at twice the display edge, or 2048
            // where that is larger, in place of the source's 10000. The source is square, so the
            // display tier is square at exactly the long edge.
            EXPECT_LE(std::max(full.width(), full.height()), std::max(2 * longEdge, 2048));
            EXPECT_EQ(display.size(), QSize(longEdge, longEdge));
            continue;
        }
        // Every tier is checked, since each could have been drawn separately.
        for (int tier = 0; tier < ZItem::TierCount; ++tier)
            EXPECT_FALSE(showsRed(item.loadTier(tier))) << tier;
    }
    // Makes sure that the size checks above really ran: they depend on how the items are named,
    // and with other names the loop would skip them without a word.
    EXPECT_EQ(bigItems, 30);
    // The summary says so once, though 30 nodes name the file.
    EXPECT_EQ(result.warnings.filter(QStringLiteral("big.png")).size(), 1) << result.warnings.join('\n').toStdString();
}

// While its nodes' writers are held up, the import keeps asking whether to
// go on, from its wait for a node and for its share of the pictures'
// budget, so the window goes on drawing; a stop answered there ends it with
// every node it recorded written whole and no environment.
TEST_F(CanvasExchange, AnImportWaitingForItsNodesKeepsAskingWhetherToGoOn)
{
    constexpr int Count = 3;
    const QString canvas = writePictureCanvas(QStringLiteral("Held.canvas"), QStringLiteral("w"), Count, 600);
    const QString root = QDir(ZM::dataRoot()).absolutePath();
    // The first round shows that the questions keep coming and that the import then finishes; the
    // second answers the third of them with no.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped while held" : "held, then let go");
        for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm")})
            QDir(QDir(root).filePath(folder)).removeRecursively();
        ZTest::HeldGate gate;
        // Several writers may reach the hook at once, and the exchange lets exactly one of them be
        // held. The thread is tested first, so a write by the importing thread does not use up the
        // flag.
        std::atomic<bool> first{true};
        // The first file a writer puts in place is held; what this thread
        // writes itself (the library's own files, the background) is not.
        QThread* const importing = QThread::currentThread();
        ZTestHooks::setAtomicCommitStep([&gate, &first, importing](QSaveFile& file) {
            if (QThread::currentThread() != importing && first.exchange(false))
                gate.hold();
            return ZTestHooks::defaultAtomicCommitStep(file);
        });
        // Room for one picture: the second waits for the first's writer.
        ZPictureReader::Budget budget(qint64(600) * 600 * 4 + 1024);
        int askedWhileHeld = 0;
        const ZCanvasImport::Result result = ZCanvasImport::run(
            canvas, QString(),
            [&] {
                // Questions count only while a writer is held. The third one opens the gate, so
                // the held writer gets on only if the import asks while it waits; in the stop
                // round the answer is no from that question on.
                if (gate.holding() && ++askedWhileHeld == 3)
                    gate.release();
                return !(stop && askedWhileHeld >= 3);
            },
            &budget);
        // Opens the gate even if fewer than three questions came. The hook goes next, as it refers
        // to the gate and the flag of this round.
        gate.release();
        ZTestHooks::setAtomicCommitStep(nullptr);
        EXPECT_GE(askedWhileHeld, 3);
        if (stop) {
            EXPECT_EQ(result.error, QStringLiteral("Stopped before the environment was written."));
            // The stop comes while the first writer is held and the budget has no room for another
            // picture, so not all three can have been recorded.
            EXPECT_LT(result.items.size(), Count);
            EXPECT_TRUE(libraryFolder(QStringLiteral("env")).entryList(QDir::Files).isEmpty());
        } else {
            ASSERT_TRUE(result.ok) << result.error.toStdString();
            EXPECT_EQ(result.items.size(), Count);
        }
        const QDir items = libraryFolder(QStringLiteral("itm"));
        // Item files on disk and items in the result must agree in number, after a stop too: a
        // file nobody recorded would be left over, and a record without a file could not be loaded
        // below.
        EXPECT_EQ(items.entryList({QStringLiteral("*.itm")}, QDir::Files).size(), result.items.size());
        for (const QString& name : result.items)
            EXPECT_FALSE(ZItemJsonApi::loadZItemByName(name).loadTier(3).isNull()) << name.toStdString();
        // A stopped import has to hand back its share as well, including that of pictures read but
        // never recorded.
        EXPECT_EQ(budget.held(), 0);
    }
}

// The pictures of one import share its budget: nodes drawn ahead of the one
// recorded wait for earlier ones to give theirs back once written, so an
// import of pictures far larger together than its budget finishes, every
// picture read, and never holds more than the budget at once. A picture
// larger than the whole budget is kept smaller, and the summary says why.
TEST_F(CanvasExchange, AnImportsPicturesHoldNoMoreThanItsBudgetAtOnce)
{
    constexpr int Count = 12;
    const QString canvas = writePictureCanvas(QStringLiteral("Photos.canvas"), QStringLiteral("p"), Count, 2500);
    // A picture of 2500 x 2500 is kept at 2048 x 2048, which at 4 bytes a pixel is 16 MB. Three
    // fit into the budget, while all twelve together would take 192 MB.
    const qint64 each = qint64(2048) * 2048 * 4;
    ZPictureReader::Budget budget(3 * each);
    const ZCanvasImport::Result result = ZCanvasImport::run(canvas, QString(), {}, &budget);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.items.size(), Count);
    EXPECT_LE(budget.peak(), budget.total());
    // The peak has to reach at least one whole picture. A peak of 0 would satisfy the limit above
    // and mean that the pictures were never counted.
    EXPECT_GE(budget.peak(), each);
    EXPECT_EQ(budget.held(), 0) << "every picture gave its share back";
    for (const QString& name : result.items) {
        const QImage full = ZItemJsonApi::loadZItemByName(name).loadTier(3);
        EXPECT_EQ(full.size(), QSize(2048, 2048)) << name.toStdString();
    }
    // Going from 2500 to 2048 is the ordinary size limit and not a matter of memory, so this note
    // must not appear when the budget has room for a picture.
    EXPECT_TRUE(result.warnings.filter(QStringLiteral("to fit the memory")).isEmpty())
        << result.warnings.join('\n').toStdString();

    // One picture larger than all of a budget.
    ZPictureReader::Budget small(4 * 1024 * 1024);
    // Uses p0.png, which the canvas of twelve pictures left in the vault.
    const QString single = write(QStringLiteral("One.canvas"),
        R"({"nodes":[{"id":"n","type":"file","file":"p0.png","x":0,"y":0,"width":300,"height":300}],"edges":[]})");
    const ZCanvasImport::Result one = ZCanvasImport::run(single, QString(), {}, &small);
    ASSERT_TRUE(one.ok) << one.error.toStdString();
    ASSERT_EQ(one.items.size(), 1);
    const QImage kept = ZItemJsonApi::loadZItemByName(one.items[0]).loadTier(3);
    EXPECT_LE(kept.sizeInBytes(), small.total());
    // A picture that failed to load has size 0 and would pass the limit above.
    EXPECT_GT(kept.width(), 0);
    const QStringList notes = one.warnings.filter(QStringLiteral("p0.png"));
    ASSERT_EQ(notes.size(), 1) << one.warnings.join('\n').toStdString();
    // The note gives the size of the source and the size actually kept. The latter is taken from
    // the stored picture, so the text and the file must agree.
    EXPECT_TRUE(notes[0].contains(QStringLiteral("(2500 x 2500 pixels) is kept at %1 x %1 pixels, to fit the memory")
                                      .arg(kept.width())))
        << notes[0].toStdString();
}
