// New items placed on boards, new boards, template verbs and renames over
// real files in the test's data root, and the names none of them may turn
// into a file.
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestPictures.h"
#include "tst_agent_pictures_fixture.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

// GoogleTest finds PrintTo through the argument's namespace, so the function has to stand in the
// one QString is declared in, which these macros open when Qt is built with a namespace. Without
// it a failed comparison would not show the strings as readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using AgentPictureTest::png;
using AgentPictureTest::writeFile;
using AgentUndoTest::cmd;

// Reads the board back from its file, so a test sees what was written and not what the verb's
// reply claims. Names come in placement order, with a copy listed again.
QStringList placedNames(const QString& env)
{
    QStringList out;
    for (const QJsonValue& v : ZEnvJsonApi::loadEnv(env).value("items").toArray())
        out << v.toObject().value("filename").toString();
    return out;
}

// Starts each test with a cleared library and no templates, so the tests can reuse names such as
// "board" and "shelf" and compare the whole data root byte for byte. Source pictures go into a
// scratch folder outside that root, so writing one does not disturb such a comparison.
class AgentCreationVerbs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AgentUndoTest::clearLibrary();
        QDir templates = ZItem::templateDir();
        for (const QString& f : templates.entryList(QDir::Files))
            templates.remove(f);
        ZTestHooks::setTimeScale(0.0);
    }
    // Returns the path of the written file, ready to be used as imagePath. The bytes are not
    // checked, so broken pictures can be made the same way.
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(scratch.filePath(name), bytes); }
    static void writeTemplate(const QString& name, bool withPicture)
    {
        ZItem t;
        t.filename = name;
        if (withPicture) {
            t.image = AgentTest::picture(40, 30);
            t.hasImage = true;
            t.imageChanged = true;
        }
        // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper:
        // the calling test is marked as failed but goes on.
        ASSERT_TRUE(t.saveToDir(ZItem::templateDir()));
    }
    static void writeRoleItem(const QString& name, const QString& type, const QString& role)
    {
        ZItem item;
        item.filename = name;
        item.targetType = type;
        // An empty role leaves the entry out altogether instead of storing an empty text.
        if (!role.isEmpty())
            item.datatagValues.insert(AgentTest::Role, QVariantList{role});
        ASSERT_TRUE(item.saveToFile());
    }
    QTemporaryDir scratch;
};

TEST_F(AgentCreationVerbs, CreatedItemIsSizedByItsUprightPicture)
{
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("board"), {}));
    // The longer side becomes 480 and the other follows: 1000 x 500 gives 480 x 240, and 300 x 300
    // is enlarged to 480 x 480. Without a picture the size is 480 x 360. The turned JPEG has 400 x
    // 200 pixels but stands upright as 200 x 400, so it is placed as 240 x 480 and also stored
    // upright.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QSize size;
        QSize stored;
    } cases[] = {
        {"wide", png(1000, 500), QSize(480, 240), QSize(1000, 500)},
        {"tall", png(500, 1000), QSize(240, 480), QSize(500, 1000)},
        {"square", png(300, 300), QSize(480, 480), QSize(300, 300)},
        {"none", QByteArray(), QSize(480, 360), QSize()},
        {"turned", AgentPictureTest::jpegOrientation6(400, 200), QSize(240, 480), QSize(200, 400)},
    };
    for (const auto& c : cases) {
        QJsonObject command{{"verb", "createItem"}, {"filename", c.name}, {"env", "board"}};
        // The item "none" sends no imagePath at all. The ".img" ending names no picture format, so
        // PNG and JPEG have to be told apart by their content.
        if (!c.bytes.isEmpty())
            command.insert("imagePath", file(QLatin1String(c.name) + QStringLiteral(".img"), c.bytes));
        const QJsonObject r = ZAgentVerbs::createItem(command, {});
        ASSERT_EQ(r.value("status").toString(), QStringLiteral("ok")) << c.name;
        const QJsonObject placement = r.value("placement").toObject();
        EXPECT_EQ(QSize(placement.value("width").toInt(), placement.value("height").toInt()), c.size) << c.name;
        EXPECT_EQ(placement.value("scale").toDouble(), 1.0);
        EXPECT_EQ(placement.value("x").toDouble(), 0.0);
        // The command gave no placement, so the item lands at 0, 0 in its full size and the reply
        // says that the position was not asked for.
        EXPECT_FALSE(r.value("placementGiven").toBool());
        // A default QSize is invalid, which skips the item that has no picture to read back.
        if (c.stored.isValid()) {
            const QImage stored = QImage::fromData(ZItemJsonApi::getFullImageBytes(QLatin1String(c.name), false));
            EXPECT_EQ(stored.size(), c.stored) << c.name;
        }
    }
    // The board is shared by all the cases, so each new placement must have been added to the
    // earlier ones.
    EXPECT_EQ(placedNames(QStringLiteral("board")).size(), 5);
    EXPECT_TRUE(ZItemJsonApi::loadItem(QStringLiteral("none"), false).value("lockAspectRatio").toBool());
}

TEST_F(AgentCreationVerbs, PlacementScaleAndTheStaleSnapshot)
{
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("board"), {QStringLiteral("a")}));
    const QJsonObject context{{"env", ZEnvJsonApi::loadEnv(QStringLiteral("board"))}};
    // Saved after the snapshot with one more placement.
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("board"), {QStringLiteral("a"), QStringLiteral("b")}));

    QJsonObject r = ZAgentVerbs::createItem(
        cmd(R"({"verb":"createItem","filename":"n1","env":"board","placement":{"x":100,"y":50,"width":240}})"),
        context);
    ASSERT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    const QJsonObject placement = r.value("placement").toObject();
    // The scale is the wanted width over the item's own width. An item without a picture is 480
    // wide, so 240 gives 0.5.
    EXPECT_EQ(placement.value("scale").toDouble(), 0.5);
    EXPECT_EQ(placement.value("x").toDouble(), 100.0);
    EXPECT_EQ(placement.value("y").toDouble(), 50.0);
    EXPECT_TRUE(r.value("placementGiven").toBool());
    EXPECT_EQ(r.value("patchedValues").toObject().value("placed on").toString(), QStringLiteral("board"));
    // The snapshot in the context knows only "a". Finding "b" here proves that the item was added
    // to the board as its file stands now; writing back the snapshot would have lost "b".
    EXPECT_EQ(placedNames(QStringLiteral("board")),
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n1")}));

    // A placement without a board is not used.
    r = ZAgentVerbs::createItem(
        cmd(R"({"verb":"createItem","filename":"n2","placement":{"x":1,"y":1,"width":9}})"), {});
    // The item itself is still created; only the placement is dropped, and the reply mentions
    // neither a placement nor a board.
    EXPECT_FALSE(r.contains("placement"));
    EXPECT_FALSE(r.contains("env"));
    EXPECT_EQ(r.value("itemFilename").toString(), QStringLiteral("n2"));
}

TEST_F(AgentCreationVerbs, LabelsLinksAndDatatagFiles)
{
    writeTemplate(QStringLiteral("pictured"), true);
    // A label given in the command is always shown, even against "hasLabel": false as in l5.
    // Without a label and without a template, the text comes from the given datatag value or else
    // from the file name. With a template no text is made up: l3 shows no label, and l4 shows an
    // empty one because the command asks for it.
    const struct
    {
        const char* command;
        const char* label;
        bool hasLabel;
    } labels[] = {
        {R"({"filename":"l1","datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Autumn"}})", "Autumn", true},
        {R"({"filename":"l2"})", "l2", true},
        {R"({"filename":"l3","templateRef":"pictured"})", "", false},
        {R"({"filename":"l4","templateRef":"pictured","hasLabel":true})", "", true},
        {R"({"filename":"l5","hasLabel":false,"label":"Shown"})", "Shown", true},
        {R"({"filename":"l6","templateRef":"pictured","label":"Given"})", "Given", true},
    };
    for (const auto& c : labels) {
        const QJsonObject r = ZAgentVerbs::createItem(cmd(QString::fromLatin1(c.command)), {});
        ASSERT_EQ(r.value("status").toString(), QStringLiteral("ok")) << c.command;
        const QJsonObject item = ZItemJsonApi::loadItem(r.value("itemFilename").toString(), false);
        EXPECT_EQ(item.value("label").toString(), QLatin1String(c.label)) << c.command;
        EXPECT_EQ(item.value("hasLabel").toBool(), c.hasLabel) << c.command;
    }
    // The picture comes from the template, as the command for l3 names none.
    EXPECT_TRUE(ZItemJsonApi::loadItem(QStringLiteral("l3"), false).value("hasImage").toBool());

    // A remote target is a link whatever the settings say.
    ZAgentVerbs::createItem(
        cmd(R"({"filename":"web","target":"https://example.org","targetType":"website/webvideo","settings":{"isLink":false}})"),
        {});
    EXPECT_TRUE(
        ZItemJsonApi::loadItem(QStringLiteral("web"), false).value("settings").toObject().value("isLink").toBool());

    // The DataTag file most items of the context use; "standard" without any.
    const QJsonObject context = cmd(
        R"({"items":[{"datatagFilename":"a"},{"datatagFilename":"b"},{"datatagFilename":"a"},{"datatagFilename":""}]})");
    // In this context "a" is named twice and "b" once, so d1 takes "a". The empty name is no
    // candidate, and d3 shows that a file named in the command goes before the majority.
    ZAgentVerbs::createItem(cmd(R"({"filename":"d1"})"), context);
    ZAgentVerbs::createItem(cmd(R"({"filename":"d2"})"), {});
    ZAgentVerbs::createItem(cmd(R"({"filename":"d3","datatagFilename":"own"})"), context);
    EXPECT_EQ(
        ZItemJsonApi::loadItem(QStringLiteral("d1"), false).value("datatagFilename").toString(), QStringLiteral("a"));
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("d2"), false).value("datatagFilename").toString(),
        QStringLiteral("standard"));
    EXPECT_EQ(
        ZItemJsonApi::loadItem(QStringLiteral("d3"), false).value("datatagFilename").toString(), QStringLiteral("own"));

    // An existing item is never overwritten.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    const QJsonObject again = ZAgentVerbs::createItem(cmd(R"({"filename":"d1","label":"Other"})"), {});
    EXPECT_EQ(again.value("status").toString(), QStringLiteral("error"));
    // Comparing all the bytes under the data root catches any write, not just a changed label in
    // d1.
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);
}

TEST_F(AgentCreationVerbs, PictureAndPlacementWarnings)
{
    const QString fifo = scratch.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
    // does so here, so code that simply opened the path would hang this test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A board file that cannot be read cannot take the placement.
    writeFile(AgentTest::envPath(QStringLiteral("broken")), QByteArray("not a board"));
    QJsonObject command{{"verb", "createItem"}, {"filename", "w"}, {"imagePath", fifo}, {"env", "broken"}};
    const QJsonObject r = ZAgentVerbs::createItem(command, {});
    // The item is kept when its extras fail: "partial" means that it was created, with one warning
    // for each step that did not work, the picture first and the board second.
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("partial"));
    EXPECT_EQ(AgentTest::strings(r.value("warnings")),
        (QStringList{QStringLiteral("the picture 'pipe.png' could not be read — the item has none"),
            QStringLiteral("could not place it on 'broken'")}));
    // The reply must not mention a placement that never reached a board, neither as an object nor
    // among the changed values.
    EXPECT_FALSE(r.contains("placement"));
    EXPECT_FALSE(r.value("patchedValues").toObject().contains("placed on"));
    EXPECT_TRUE(QFileInfo::exists(AgentUndoTest::itemPath(QStringLiteral("w"))));
}

// A picture refused by its size says why, from its header, before
// anything is decoded.
TEST_F(AgentCreationVerbs, ARefusedPictureSaysWhy)
{
    const QString huge = scratch.filePath(QStringLiteral("huge.png"));
    // 9000 x 9000 makes 81 million pixels, above the limit of 64 million, while a picture of a
    // single colour still compresses to a small file.
    writeFile(huge, ZTest::uniformPng(9000, 9000, Qt::gray));
    const QJsonObject r = ZAgentVerbs::createItem(
        QJsonObject{{"verb", "createItem"}, {"filename", "h"}, {"imagePath", huge}}, {});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("partial"));
    // The reason stands in brackets inside the usual warning. No board was named, so this is the
    // only warning.
    EXPECT_EQ(AgentTest::strings(r.value("warnings")),
        QStringList{QStringLiteral("the picture 'huge.png' could not be read (the picture has 9000 x 9000 pixels, more "
                                   "than the 64 million allowed) — the item has none")});
}

TEST_F(AgentCreationVerbs, CreateEnvWithAndWithoutBackground)
{
    // A local server supplies the backgrounds, so the test needs no network. One route answers 404
    // and the other a real PNG, which covers a failed and a successful download.
    MetaTest::LoopbackHttp server;
    server.setRoute(QStringLiteral("/missing.png"), {MetaTest::reply(404, "no", "text/plain")});
    server.setRoute(QStringLiteral("/space.png"), {MetaTest::reply(200, png(64, 48), "image/png")});

    QJsonObject r = ZAgentVerbs::createEnv(cmd(R"({"verb":"createEnv","filename":"plain","label":"ignored"})"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    // Compares the whole object, so the ignored label must not turn up among the changed values
    // either.
    EXPECT_EQ(r.value("patchedValues").toObject(), cmd(R"({"created":"plain"})"));
    const QJsonObject plain = ZEnvJsonApi::loadEnv(QStringLiteral("plain"));
    EXPECT_EQ(plain.value("bgFilename").toString(), QString());
    EXPECT_EQ(plain.value("takeOffPct").toDouble(), 100.0);
    EXPECT_EQ(plain.value("landingPct").toDouble(), 25.0);
    EXPECT_TRUE(plain.value("items").toArray().isEmpty());

    // A failed download does not undo the board: the reply is "partial", and the file is there
    // without the wanted background.
    r = ZAgentVerbs::createEnv(
        QJsonObject{{"verb", "createEnv"}, {"filename", "dark"}, {"backgroundUrl", server.url("/missing.png")}});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("partial"));
    EXPECT_EQ(AgentTest::strings(r.value("warnings")),
        QStringList{QStringLiteral("the environment was created, but its background could not be set")});
    EXPECT_TRUE(QFileInfo::exists(AgentTest::envPath(QStringLiteral("dark"))));

    r = ZAgentVerbs::createEnv(
        QJsonObject{{"verb", "createEnv"}, {"filename", "web"}, {"backgroundUrl", server.url("/space.png")}});
    // The reply repeats the address it was given, while the board stores the name of the
    // downloaded file, built from the board's own name: "web" gives "web_bg.png".
    EXPECT_EQ(r.value("patchedValues").toObject().value("background").toString(), server.url("/space.png"));
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("web")).value("bgFilename").toString(), QStringLiteral("web_bg.png"));

    const QString nebula = file(QStringLiteral("nebula.png"), png(32, 32));
    r = ZAgentVerbs::createEnv(QJsonObject{{"verb", "createEnv"}, {"filename", "space"}, {"backgroundPath", nebula}});
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    // A background from a local path keeps its own file name, unlike a downloaded one, and is
    // copied into the library's folder for boards.
    EXPECT_EQ(r.value("patchedValues").toObject().value("background").toString(), QStringLiteral("nebula.png"));
    EXPECT_TRUE(QFileInfo::exists(libraryFolder("env").filePath("nebula.png")));

    // An existing board is never replaced.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    r = ZAgentVerbs::createEnv(cmd(R"({"verb":"createEnv","filename":"space"})"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);
}

TEST_F(AgentCreationVerbs, SuggestTemplateFindsTheLargestFamily)
{
    QStringList novels;
    for (int i = 0; i < 7; ++i) {
        novels << QStringLiteral("n%1").arg(i);
        writeRoleItem(novels.last(), QStringLiteral("document/e-book"), QStringLiteral("Novel"));
    }
    // Has the same type as the novels but no role, so it shows whether type alone is enough to
    // join a family.
    writeRoleItem(QStringLiteral("norole"), QStringLiteral("document/e-book"), QString());
    for (int i = 0; i < 5; ++i)
        writeRoleItem(QStringLiteral("s%1").arg(i), QStringLiteral("file"), QStringLiteral("Season Finale"));

    // A family is a type and a role together and needs five items. The first row has four novels;
    // "norole", placed twice, and "gone", which has no file, do not help, so the request is
    // refused with 4. Seven novels count as 7 candidates, but only five are listed as samples. The
    // file name is the role in lower case after "tmpl_", with underscores for spaces.
    const struct
    {
        QStringList placed;
        const char* error;
        const char* label;
        const char* filename;
        int count;
        int samples;
    } cases[] = {
        {novels.mid(0, 4) + QStringList{"norole", "gone", "norole"}, "(best cluster has 4)", "", "", 0, 0},
        {novels.mid(0, 5), nullptr, "Novel (document/e-book)", "tmpl_novel", 5, 5},
        {novels, nullptr, "Novel (document/e-book)", "tmpl_novel", 7, 5},
        {QStringList{"s0", "s1", "s2", "s3", "s4"}, nullptr, "Season Finale (file)", "tmpl_season_finale", 5, 5},
    };
    for (const auto& c : cases) {
        // Each case writes the same board anew, so the placements of the case before it do not add
        // to the count.
        ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), c.placed));
        const QJsonObject r = ZAgentVerbs::suggestTemplate(cmd(R"({"verb":"suggestTemplate","target":"shelf"})"));
        if (c.error) {
            // Only the end of the reason is compared, the part that carries the size of the best
            // family.
            EXPECT_TRUE(r.value("reason").toString().endsWith(QLatin1String(c.error)))
                << r.value("reason").toString().toStdString();
            continue;
        }
        const QJsonObject plan = r.value("plan").toObject();
        EXPECT_EQ(plan.value("suggestedLabel").toString(), QLatin1String(c.label));
        EXPECT_EQ(plan.value("suggestedFilename").toString(), QLatin1String(c.filename));
        EXPECT_EQ(plan.value("candidateCount").toInt(), c.count);
        // The samples are the first items in placement order, so they can be cut straight from the
        // list that was placed.
        EXPECT_EQ(AgentTest::strings(plan.value("sampleItems")), c.placed.mid(0, c.samples));
    }
    const QJsonObject missing = ZAgentVerbs::suggestTemplate(cmd(R"({"verb":"suggestTemplate","target":"nowhere"})"));
    EXPECT_EQ(missing.value("reason").toString(), QStringLiteral("environment not found: 'nowhere'"));
}

TEST_F(AgentCreationVerbs, ApplyAndCreateTemplates)
{
    writeTemplate(QStringLiteral("pictured"), true);
    AgentTest::ItemFields bare;
    bare.name = QStringLiteral("bare");
    AgentTest::writeItem(bare);
    AgentTest::ItemFields own = bare;
    own.name = QStringLiteral("own");
    own.withPicture = true;
    AgentTest::writeItem(own);
    QJsonObject r
        = ZAgentVerbs::applyTemplate(cmd(R"({"verb":"applyTemplate","target":"bare","template":" pictured "})"));
    // The blanks around the template's name are trimmed before it is looked up, and the reply
    // gives the trimmed name.
    EXPECT_EQ(r.value("patchedValues").toObject().value("template").toString(), QStringLiteral("pictured"));
    EXPECT_TRUE(ZItemJsonApi::loadItem(QStringLiteral("bare"), false).value("hasImage").toBool());
    r = ZAgentVerbs::applyTemplate(cmd(R"({"verb":"applyTemplate","target":"own","template":"pictured"})"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("ok"));
    // The template's picture is 40 x 30. A size of 320 x 240 shows that the item kept its own
    // picture, while "bare", which had none, took over the template's.
    EXPECT_EQ(QImage::fromData(ZItemJsonApi::getFullImageBytes(QStringLiteral("own"), false)).size(), QSize(320, 240));

    // createTemplate: label shown by default, no picture without one, an
    // empty DataTag file kept empty.
    r = ZAgentVerbs::createTemplate(
        cmd(R"({"verb":"createTemplate","filename":"t1","label":"Episode","datatagFilename":""})"));
    ASSERT_EQ(r.value("status").toString(), QStringLiteral("ok")) << r.value("reason").toString().toStdString();
    const QJsonObject t1 = ZItemJsonApi::loadTemplate(QStringLiteral("t1"), false);
    EXPECT_TRUE(t1.value("hasLabel").toBool());
    EXPECT_FALSE(t1.value("hasImage").toBool());
    // An empty name given on purpose stays empty here; it is not replaced by "standard", the name
    // createItem falls back to.
    EXPECT_EQ(t1.value("datatagFilename").toString(), QString());

    // An existing template is never replaced.
    QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    r = ZAgentVerbs::createTemplate(cmd(R"({"verb":"createTemplate","filename":"t1","label":"Other"})"));
    EXPECT_EQ(r.value("reason").toString(),
        QStringLiteral("a template named 't1' already exists — creating it would overwrite it. Choose another name."));
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);

    // An unreadable picture writes nothing.
    r = ZAgentVerbs::createTemplate(QJsonObject{
        {"verb", "createTemplate"}, {"filename", "t2"}, {"label", "x"}, {"imagePath", file("bad.png", "bad")}});
    // Unlike createItem, which keeps the item and warns, createTemplate refuses the whole command
    // when the main picture cannot be read.
    EXPECT_TRUE(r.value("reason").toString().startsWith(QLatin1String("createTemplate: imagePath could not be read")));
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);

    // Decorations in key order: the later one fails, the earlier stays.
    const QString good = file(QStringLiteral("good.png"), png(20, 20));
    const QString bad = file(QStringLiteral("bad2.png"), "bad");
    r = ZAgentVerbs::createTemplate(
        QJsonObject{{"verb", "createTemplate"}, {"filename", "t3"}, {"label", "x"}, {"imagePath", good},
            {"fieldDecorations", QJsonObject{{AgentTest::Description, bad}, {AgentTest::Title, good}}}});
    // Description's key sorts first: it fails, and nothing after it runs.
    EXPECT_EQ(r.value("reason").toString(),
        QStringLiteral("createTemplate: field decoration failed for '%1' from '%2'").arg(AgentTest::Description, bad));
    // The template was saved with its picture before the decorations ran and is not taken back. A
    // caller that gets this reason must therefore expect the name to be in use.
    const QJsonObject t3 = ZItemJsonApi::loadTemplate(QStringLiteral("t3"), false);
    EXPECT_TRUE(t3.value("hasImage").toBool());
}

TEST_F(AgentCreationVerbs, RenameFollowsEveryBoard)
{
    AgentTest::ItemFields ep;
    ep.name = QStringLiteral("ep_101");
    ep.title = QStringLiteral("Pilot");
    AgentTest::writeItem(ep);
    AgentTest::ItemFields lone;
    lone.name = QStringLiteral("lone");
    lone.title = QStringLiteral("solo");
    AgentTest::writeItem(lone);
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("ep_101"), QStringLiteral("lone")}));
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf_2"), {QStringLiteral("ep_101")}));

    // The target is cleaned up first: blanks are trimmed and the ".ITM" ending is removed in any
    // case, so it finds ep_101, the old name that the reply gives back.
    QJsonObject r = ZAgentVerbs::renameItem(cmd(R"({"verb":"renameItem","target":" ep_101.ITM ","newName":"pilot"})"));
    ASSERT_EQ(r.value("status").toString(), QStringLiteral("ok")) << r.value("reason").toString().toStdString();
    EXPECT_EQ(r.value("target").toString(), QStringLiteral("ep_101"));
    // Both boards that place the item are rewritten. The reply names them twice, here as a list
    // and below as one joined text.
    EXPECT_EQ(AgentTest::strings(r.value("envsRewritten")),
        (QStringList{QStringLiteral("shelf"), QStringLiteral("shelf_2")}));
    EXPECT_EQ(
        r.value("patchedValues").toObject().value("environments updated").toString(), QStringLiteral("shelf, shelf_2"));
    // The title "Pilot" differs from the new name "pilot" only in case, and that is enough for it
    // to be reported. In the second rename "solo" equals "solo" exactly, and the label is left
    // out.
    EXPECT_EQ(r.value("itemLabel").toString(), QStringLiteral("Pilot"));
    // The renamed item keeps its position on the board, ahead of "lone".
    EXPECT_EQ(placedNames(QStringLiteral("shelf")), (QStringList{QStringLiteral("pilot"), QStringLiteral("lone")}));
    EXPECT_EQ(placedNames(QStringLiteral("shelf_2")), QStringList{QStringLiteral("pilot")});
    EXPECT_FALSE(QFileInfo::exists(AgentUndoTest::itemPath(QStringLiteral("ep_101"))));

    // No board places it; the title equals the new name: no label.
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("pilot")}));
    r = ZAgentVerbs::renameItem(cmd(R"({"verb":"renameItem","target":"lone","newName":"solo"})"));
    EXPECT_TRUE(r.value("envsRewritten").toArray().isEmpty());
    // Without any board to update the entry is absent, not empty.
    EXPECT_FALSE(r.value("patchedValues").toObject().contains("environments updated"));
    EXPECT_FALSE(r.contains("itemLabel"));

    // A taken name is refused with nothing changed.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    // "pilot" has been taken since the first rename. Going ahead would overwrite that item, so
    // neither the files nor the boards may change.
    r = ZAgentVerbs::renameItem(cmd(R"({"verb":"renameItem","target":"solo","newName":"pilot"})"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(AgentPictureTest::rootBytes(), before);
}

// No name a command gives becomes a file name unless it is a plain file
// name; a refusal is an error and the data root stays byte-identical.
TEST_F(AgentCreationVerbs, UnsafeNamesWriteNothing)
{
    AgentTest::ItemFields a;
    a.name = QStringLiteral("a");
    AgentTest::writeItem(a);
    writeTemplate(QStringLiteral("base"), false);
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("a")}));
    const QString picture = file(QStringLiteral("p.png"), png(8, 8));
    // The names cover a step to the parent folder, a leading dot, a path separator, the item
    // ending, an empty name, a control character and a colon, among others. The "b" is joined on
    // separately because "\x01b" in one literal would be read as the single character 0x1B.
    const QString unsafe[]
        = {"../x", ".hidden", "a/b", "x.itm", "", QStringLiteral("a\x01") + "b", "_settings_", "env:x"};
    // Each base command is valid as it stands, so replacing one value with a bad name leaves that
    // name as the only reason for a refusal. Eleven places times eight names, less the empty name
    // in the six optional ones, make 82 commands.
    const struct
    {
        const char* base;
        const char* key;
        bool optional;
    } places[] = {
        {R"({"verb":"createItem","filename":"new"})", "filename", false},
        {R"({"verb":"createItem","filename":"new"})", "env", true},
        {R"({"verb":"createItem","filename":"new"})", "templateRef", true},
        {R"({"verb":"createItem","filename":"new"})", "labelStyleFrom", true},
        {R"({"verb":"createEnv","filename":"new"})", "filename", false},
        {R"({"verb":"createTemplate","filename":"new","label":"x"})", "filename", false},
        {R"({"verb":"createTemplate","filename":"new","label":"x"})", "templateRef", true},
        {R"({"verb":"createTemplate","filename":"new","label":"x"})", "labelStyleFrom", true},
        {R"({"verb":"applyTemplate","target":"a","template":"base"})", "template", true},
        {R"({"verb":"renameItem","target":"a","newName":"new"})", "newName", false},
        {R"({"verb":"setEnvBg","target":"shelf"})", "target", false},
    };
    // Taken after the item, the template and the board are written. It serves for the whole loop,
    // since no command may change anything.
    const QMap<QString, QByteArray> before = AgentPictureTest::rootBytes();
    for (const auto& s : places) {
        for (const QString& name : unsafe) {
            if (s.optional && name.isEmpty())
                continue; // an empty optional name means none
            QJsonObject command = cmd(QString::fromLatin1(s.base));
            // insert() replaces the value the base command has under this key, or adds the key
            // when it is not there.
            command.insert(QLatin1String(s.key), name);
            // The picture is real and readable, so setEnvBg cannot fail for want of one and the
            // error has to come from the board's name.
            if (command.value("verb").toString() == QLatin1String("setEnvBg"))
                command.insert("path", picture);
            // Goes through the dispatcher, which picks the handler from "verb", and not straight
            // to a handler as the other tests do.
            const QJsonObject r = ZAgentDispatcher::executeOne(command, {}, nullptr);
            EXPECT_EQ(r.value("status").toString(), QStringLiteral("error"))
                << s.base << " " << s.key << "=" << name.toStdString();
            // Compared after every single command, so a failure names the exact field and value
            // that led to a write.
            EXPECT_EQ(AgentPictureTest::rootBytes(), before) << s.base << " " << s.key << "=" << name.toStdString();
        }
    }
}

} // namespace
