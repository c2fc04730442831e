// Boards out as JSON Canvas files and back in through the window's File
// commands: items written by Qt's own data stream through PyQt6, one of
// every target kind with a picture, come back in a fresh library as they
// were; canvases made to hurt (special files, huge nodes, odd numbers) are
// read within bounds or refused with words that say what to do.
#include "tst_window_fixtures.h"

#include "ZCanvasImages.h"
#include "ZEnvJsonApi.h"
#include "ZExportOptions.h"
#include "ZFileHeader.h"
#include "ZItemJsonApi.h"
#include "ZStandardFields.h"
#include "ZStoredValueWriter.h"
#include "ZTargetResolve.h"
#include "ZTypedItems.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

using namespace WindowFixture;

namespace {

// One item of each target kind: name, target kind, target (a file name in
// the vault for linked files, as stored otherwise), whether the picture has
// an alpha channel (stored as PNG; opaque ones are stored as JPEG, as the
// program stores them).
struct Kind
{
    const char* name;
    const char* targetType;
    const char* target;
    enum Where { Vault, DataFile, AsStored } where;
    bool alpha;
};

const Kind Kinds[] = {
    {"Untitled_file", "file", "notes.txt", Kind::Vault, false},
    {"Untitled_pdf", "document/e-book", "sample.pdf", Kind::Vault, true},
    {"Untitled_document_e_book", "document/e-book", "book.epub", Kind::DataFile, false},
    {"Untitled_audio", "media (audio/video)", "song.mp3", Kind::Vault, false},
    {"Untitled_video", "media (audio/video)", "clip.mp4", Kind::Vault, false},
    {"Untitled_web", "website/webvideo", "https://example.org/page?id=7", Kind::AsStored, false},
    {"Untitled_model", "3d model", "model.glb", Kind::Vault, false},
    {"Untitled_board", "file", "second.env", Kind::AsStored, false},
    {"Untitled_search", "item search", "", Kind::AsStored, false},
};

QString vaultFolder()
{
    static const QString folder = ZTest::scratchDir(QStringLiteral("canvas-vault"));
    return folder;
}

// Writes each kind's item into the library's item folder with Qt's own
// QDataStream through PyQt6, laid out byte for byte in the item format:
// the body, then the picture's tiers (the picture is small, so all four
// tiers are the picture itself), then the tier table filled in. Empty when
// done, else what went wrong.
QString writeItemsWithPyQt6(const QString& itemFolder)
{
    QJsonArray kinds;
    for (const Kind& kind : Kinds) {
        const QString target = kind.where == Kind::Vault ? QDir(vaultFolder()).filePath(QLatin1String(kind.target))
                                                         : QString::fromLatin1(kind.target);
        kinds.append(QJsonObject{{QStringLiteral("name"), QLatin1String(kind.name)},
            {QStringLiteral("type"), QLatin1String(kind.targetType)}, {QStringLiteral("target"), target},
            {QStringLiteral("link"), kind.where == Kind::Vault}, {QStringLiteral("alpha"), kind.alpha}});
    }
    const QString script = QStringLiteral(R"PY(
import sys, json
from PyQt6.QtCore import QByteArray, QBuffer, QDataStream, QIODevice
from PyQt6.QtGui import QGuiApplication, QColor, QFont, QImage, qRgba

app = QGuiApplication(sys.argv[:1])
folder, version, title, kinds = sys.argv[1], int(sys.argv[2]), sys.argv[3], json.loads(sys.argv[4])

def var(s, type_id, write):
    s.writeUInt32(type_id)
    s.writeInt8(0)
    write(s)

def text(value):
    return (10, lambda s: s.writeQString(value))

def boolean(value):
    return (1, lambda s: s.writeBool(value))

def strings(values):
    return (11, lambda s: s.writeQStringList(values))

def vlist(items):
    def write(s):
        s.writeUInt32(len(items))
        for type_id, w in items:
            var(s, type_id, w)
    return (9, write)

def vhash_value(pairs):
    def write(s):
        vhash(s, pairs)
    return (28, write)

def vhash(s, pairs):
    s.writeUInt32(len(pairs))
    for key, (type_id, w) in pairs:
        s.writeQString(key)
        var(s, type_id, w)

def picture(index, alpha):
    image = QImage(200, 120, QImage.Format.Format_ARGB32)
    for y in range(120):
        for x in range(200):
            a = 90 + (x * 3 + y) % 160 if alpha else 255
            image.setPixel(x, y, qRgba((x * 7 + index * 40) % 256, (y * 5 + index * 25) % 256, (x * y + index) % 256, a))
    data = QByteArray()
    buffer = QBuffer(data)
    buffer.open(QIODevice.OpenModeFlag.WriteOnly)
    if alpha:
        image.save(buffer, "PNG")
    else:
        image.convertToFormat(QImage.Format.Format_RGB32).save(buffer, "JPEG", 95)
    buffer.close()
    return bytes(data)

for index, kind in enumerate(kinds):
    settings = []
    if kind["link"]:
        settings += [("isLink", boolean(True)), ("isMount", boolean(False)), ("openWithZelmor", boolean(True))]
    if kind["type"] == "item search":
        settings += [
            ("searchCriteria", vlist([strings(["", "Contains", "standard"])])),
            ("searchData", vlist([vhash_value([(title, strings(["tide", "tide", ""]))])])),
            ("searchLimitScope", boolean(True)),
            ("isSearchDisplayTree", boolean(False)),
        ]
    data = QByteArray()
    s = QDataStream(data, QIODevice.OpenModeFlag.WriteOnly)
    s.writeUInt32(0x5A49544D)          # ZITM
    s.writeUInt32(4)                   # item format
    s.writeUInt32(version)
    s.setVersion(version)
    for _ in range(8):                 # tier table, filled in below
        s.writeInt64(0)
    s.writeQString(kind["type"])
    s.writeQString(kind["target"])
    s.writeQString("Label of " + kind["name"])
    s << QFont("DejaVu Sans", 12)
    s << QColor(0, 0, 0)
    s << QColor(255, 255, 255, 0)
    s.writeInt32(0x84)
    s.writeInt32(1)
    s.writeInt8(0)
    s.writeQString("standard")
    vhash(s, [(title, vlist([text("Title of " + kind["name"])]))])
    s.writeInt8(1)                     # has a picture
    s.writeInt8(1)                     # label shown
    vhash(s, settings)
    s.writeQString(None)               # no template
    tier = picture(index, kind["alpha"])
    table = []
    for _ in range(4):
        table.append((s.device().pos(), len(tier)))
        s.writeRawData(tier)
    s.device().seek(12)
    for offset, length in table:
        s.writeInt64(offset)
        s.writeInt64(length)
    open(folder + "/" + kind["name"] + ".itm", "wb").write(bytes(data))
)PY");
    const QStringList args{QStringLiteral("-c"), script, itemFolder,
        QString::number(ZFileHeader::writtenStreamVersion()), QLatin1String(ZStandardFields::Title),
        QString::fromUtf8(QJsonDocument(kinds).toJson(QJsonDocument::Compact))};
    return TypedItems::runPyQt6(args);
}

// What a user sees of an item and what it opens.
struct Seen
{
    QString label;
    QString labelLook; // font and colours
    QString targetType;
    QString target; // a local file's path, an address, a board's name or a saved search
    QByteArray targetBytes; // a local file's contents
    QImage picture; // full size
};

// The saved search of an item, each setting by its type and stored bytes.
QString savedSearch(const ZItem& item)
{
    QStringList keys;
    for (auto it = item.settings.cbegin(); it != item.settings.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("search")) || it.key() == QLatin1String("isSearchDisplayTree"))
            keys.append(it.key());
    }
    keys.sort();
    QStringList shown;
    for (const QString& key : std::as_const(keys)) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(ZFileHeader::writtenStreamVersion());
        ZStoredValueWriter::writeVariant(stream, item.settings.value(key));
        shown.append(key + QLatin1Char('=') + QString::fromLatin1(bytes.toBase64()));
    }
    return shown.join(QLatin1Char(' '));
}

Seen seen(const QString& name)
{
    Seen out;
    const QJsonObject item = ZItemJsonApi::loadItem(name, false);
    const ZItem stored = ZItemJsonApi::loadZItemByName(name);
    out.label = item.value(QStringLiteral("hasLabel")).toBool() ? item.value(QStringLiteral("label")).toString()
                                                                : QStringLiteral("(hidden)");
    out.targetType = item.value(QStringLiteral("targetType")).toString();
    const QString target = item.value(QStringLiteral("target")).toString();
    const QHash<QString, QVariant> settings = item.value(QStringLiteral("settings")).toObject().toVariantHash();
    if (out.targetType == QLatin1String("item search")) {
        out.target = savedSearch(stored);
        EXPECT_TRUE(out.target.contains(QStringLiteral("searchCriteria="))) << name.toStdString();
        EXPECT_TRUE(out.target.contains(QStringLiteral("searchData="))) << name.toStdString();
    } else if (ZTargetResolve::endsInEnv(target) && !settings.value(QStringLiteral("isLink")).toBool()) {
        out.target = target;
    } else {
        const QUrl url = ZTargetResolve::url(target, out.targetType, settings);
        out.target = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.toString();
        if (url.isLocalFile())
            out.targetBytes = ZTest::readAll(url.toLocalFile());
    }
    out.picture = stored.fullImage().convertToFormat(QImage::Format_ARGB32);
    return out;
}

void clearLibrary()
{
    for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm")})
        QDir(QDir(ZM::dataRoot()).filePath(folder)).removeRecursively();
    ZItem::clearItemStore();
}

void acceptOptions()
{
    ZTest::onNextModal<ZExportOptionsDialog>([](ZExportOptionsDialog* dialog) { dialog->accept(); });
}

class WindowCanvas : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        clearLibrary();
    }

    // The window that an import opened.
    ZWindow* importedWindow()
    {
        ZTest::pump();
        return ZWindow::windows().size() > 1 ? ZWindow::windows().last() : nullptr;
    }

    QString writeCanvas(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(vaultFolder()).filePath(name);
        EXPECT_TRUE(ZTest::writeAll(path, bytes));
        return path;
    }

    // A window over a saved board with an edit not saved yet.
    ZWindow* windowWithUnsavedEdit()
    {
        writeItem(QStringLiteral("Kept"));
        ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Desk.env")), {QStringLiteral("Kept")}));
        window->undoStack()->push(new MarkCommand);
        EXPECT_TRUE(window->isWindowModified());
        return window;
    }

    // The edited board still saves, and holds what it held.
    void expectStillSaves(ZWindow* window)
    {
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(window->saveEnvironment());
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("Desk")).value(QStringLiteral("items")).toArray().size(), 1);
    }

    // One item of every kind, written by PyQt6, each with a picture, on the
    // board "Kinds" (returned); `before` gets what each shows.
    QString writeEveryKind(QList<Seen>& before)
    {
        const QDir vault(vaultFolder());
        for (const Kind& kind : Kinds) {
            if (kind.where == Kind::Vault)
                EXPECT_TRUE(
                    ZTest::writeAll(vault.filePath(QLatin1String(kind.target)), QByteArray("content of ") + kind.name));
        }
        EXPECT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("book.epub")),
            "the book kept in the library"));
        writeEnv(envPath(QStringLiteral("second.env")));
        const QString problem = writeItemsWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath());
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        QStringList names;
        for (const Kind& kind : Kinds) {
            names.append(QLatin1String(kind.name));
            before.append(seen(names.last()));
            EXPECT_FALSE(before.last().picture.isNull()) << kind.name;
        }
        return writeEnv(envPath(QStringLiteral("Kinds.env")), names);
    }

    // The board `env` of a fresh library holds every kind as `before` saw it.
    static void expectEveryKindAsBefore(const QString& env, const QList<Seen>& before)
    {
        const QJsonArray placed = ZEnvJsonApi::loadEnv(env).value(QStringLiteral("items")).toArray();
        ASSERT_EQ(placed.size(), 9);
        for (int i = 0; i < placed.size(); ++i) {
            const Kind& kind = Kinds[i];
            SCOPED_TRACE(kind.name);
            const QString name = placed[i].toObject().value(QStringLiteral("filename")).toString();
            EXPECT_EQ(name, QLatin1String(kind.name));
            const Seen after = seen(name);
            EXPECT_EQ(after.label, before[i].label);
            EXPECT_EQ(after.labelLook, before[i].labelLook);
            EXPECT_EQ(after.targetType, before[i].targetType);
            if (kind.where == Kind::DataFile) {
                // The library's own copy travelled with the board.
                EXPECT_EQ(after.targetBytes, before[i].targetBytes);
                EXPECT_FALSE(after.targetBytes.isEmpty());
            } else {
                EXPECT_EQ(after.target, before[i].target);
            }
            EXPECT_EQ(after.picture.size(), before[i].picture.size());
            EXPECT_TRUE(after.picture == before[i].picture) << "the picture differs";
        }
    }
};

} // namespace

TEST_F(WindowCanvas, EveryTargetKindComesBackFromTheCanvasInAFreshLibrary)
{
    const QDir vault(vaultFolder());
    QList<Seen> before;
    const QString board = writeEveryKind(before);

    // File > Export JSON Canvas..., the options as offered ("Clear file
    // paths" ticked).
    ZWindow* window = windowFor(board);
    const QString canvas = vault.filePath(QStringLiteral("Kinds.canvas"));
    prompt->fileAnswers = {{canvas}};
    acceptOptions();
    window->exportJsonCanvas();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_TRUE(prompt->asked[0].text.startsWith(QStringLiteral("Exported 9 node(s) and 0 connection(s).")))
        << prompt->asked[0].text.toStdString();
    // No path of this computer is in the file: the vault's own files are
    // relative, the board of the library goes by its name.
    const QByteArray written = ZTest::readAll(canvas);
    EXPECT_FALSE(written.contains(QDir(ZM::dataRoot()).absolutePath().toUtf8())) << written.toStdString();
    EXPECT_FALSE(written.contains(vault.absolutePath().toUtf8())) << written.toStdString();
    EXPECT_FALSE(written.contains("file:")) << written.toStdString();
    EXPECT_FALSE(written.contains("[![")) << written.toStdString();
    window->close();
    flushDeletes();

    // File > Import JSON Canvas... in a library that holds nothing.
    clearLibrary();
    ZWindow* fresh = newWindow();
    prompt->asked.clear();
    prompt->fileAnswers = {{canvas}};
    fresh->importJsonCanvas();
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    ZWindow* imported = importedWindow();
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->board()->boardItems().size(), 9);
    expectEveryKindAsBefore(imported->environmentName(), before);
}

// The same board through File > Export Environment... and File > Import
// Environment... into a library that holds nothing: with local paths kept
// and the library's data files included, every item comes back as it was.
TEST_F(WindowCanvas, EveryTargetKindComesBackFromTheArchiveInAFreshLibrary)
{
    const QDir vault(vaultFolder());
    QList<Seen> before;
    const QString board = writeEveryKind(before);

    ZWindow* window = windowFor(board);
    const QString archive = vault.filePath(QStringLiteral("Kinds.enz"));
    prompt->fileAnswers = {{archive}};
    ZTest::onNextModal<ZExportOptionsDialog>([](ZExportOptionsDialog* dialog) {
        dialog->clearPathsBox->setChecked(false);
        if (dialog->includeFilesBox)
            dialog->includeFilesBox->setChecked(true);
        dialog->accept();
    });
    window->exportEnvironment();
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_NE(prompt->asked[0].title, QStringLiteral("Export Failed")) << prompt->asked[0].text.toStdString();
    ASSERT_TRUE(QFileInfo(archive).isFile());
    window->close();
    flushDeletes();

    clearLibrary();
    ZWindow* fresh = newWindow();
    prompt->asked.clear();
    prompt->fileAnswers = {{archive}};
    fresh->importEnvironment();
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    ASSERT_TRUE(importedWindow());
    expectEveryKindAsBefore(QStringLiteral("Kinds"), before);
}

// A fresh library names its own items as generically as the one the canvas
// came from: an item of the same name that opens something else stays as it
// is, and the node comes in under a free name.
TEST_F(WindowCanvas, AnImportReusesALocalItemOnlyWhenItOpensTheSameTarget)
{
    const QDir vault(vaultFolder());
    ASSERT_TRUE(ZTest::writeAll(vault.filePath(QStringLiteral("book.epub")), "a book"));
    ASSERT_TRUE(ZTest::writeAll(vault.filePath(QStringLiteral("other.epub")), "another book"));
    const auto linkedBook = [&vault](const QString& name, const QString& file) {
        ZItem item;
        item.filename = name;
        item.target = vault.filePath(file);
        item.targetType = QStringLiteral("document/e-book");
        item.settings.insert(QStringLiteral("isLink"), true);
        return item.saveToFile();
    };
    // Mine opens another book; the other one opens the canvas's.
    ASSERT_TRUE(linkedBook(QStringLiteral("Untitled_document_e_book"), QStringLiteral("other.epub")));
    ASSERT_TRUE(linkedBook(QStringLiteral("Untitled_audio"), QStringLiteral("book.epub")));
    const QString canvas = writeCanvas(QStringLiteral("Shared.canvas"),
        R"({"nodes":[)"
        R"({"id":"a","type":"file","file":"book.epub","x":0,"y":0,"width":200,"height":100,"zelmor":{"item":"Untitled_document_e_book"}},)"
        R"({"id":"b","type":"file","file":"book.epub","x":300,"y":0,"width":200,"height":100,"zelmor":{"item":"Untitled_audio"}},)"
        R"({"id":"c","type":"text","text":"# Plans","x":600,"y":0,"width":200,"height":100,"zelmor":{"item":"Untitled_document_e_book"}})"
        R"(],"edges":[]})");
    ZWindow* window = newWindow();
    prompt->fileAnswers = {{canvas}};
    window->importJsonCanvas();
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    ASSERT_TRUE(importedWindow());
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("Shared")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 3);
    QStringList names;
    for (const QJsonValue& placement : placed)
        names.append(placement.toObject().value(QStringLiteral("filename")).toString());
    EXPECT_EQ(names,
        QStringList({QStringLiteral("Untitled_document_e_book 2"), QStringLiteral("Untitled_audio"),
            QStringLiteral("Untitled_document_e_book 3")}));
    // Mine still opens my book; the new one opens the canvas's.
    EXPECT_EQ(seen(QStringLiteral("Untitled_document_e_book")).target, vault.filePath(QStringLiteral("other.epub")));
    EXPECT_EQ(seen(names[0]).target, vault.filePath(QStringLiteral("book.epub")));
    EXPECT_EQ(seen(names[2]).targetType, QStringLiteral("document/e-book"));
    EXPECT_TRUE(seen(names[2]).target.endsWith(QStringLiteral(".md")));
}

// Files a canvas names that are no regular files: a link to an endless
// device and named pipes, under picture and Markdown names, and a group
// background. None is read; the import ends and the edited board saves.
TEST_F(WindowCanvas, NodesNamingDevicesOrPipesAreNotRead)
{
    ZWindow* window = windowWithUnsavedEdit();
    const QDir vault(ZTest::scratchDir(QStringLiteral("special")));
    for (const QString& name : {QStringLiteral("zero.md"), QStringLiteral("zero.png")}) {
        QFile::remove(vault.filePath(name));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), vault.filePath(name)));
    }
    for (const QString& name : {QStringLiteral("pipe.md"), QStringLiteral("pipe.png"), QStringLiteral("wall.png")})
        ASSERT_EQ(::mkfifo(QFile::encodeName(vault.filePath(name)).constData(), 0600), 0);
    const QString canvas = vault.filePath(QStringLiteral("Special.canvas"));
    ASSERT_TRUE(ZTest::writeAll(canvas,
        R"({"nodes":[)"
        R"({"id":"z","type":"file","file":"zero.md","x":0,"y":0,"width":200,"height":100},)"
        R"({"id":"y","type":"file","file":"zero.png","x":300,"y":0,"width":200,"height":100},)"
        R"({"id":"p","type":"file","file":"pipe.md","x":0,"y":300,"width":200,"height":100},)"
        R"({"id":"q","type":"file","file":"pipe.png","x":300,"y":300,"width":200,"height":100},)"
        R"({"id":"b","type":"group","background":"wall.png","x":-50,"y":-50,"width":900,"height":600,"zelmor":{"background":true}},)"
        R"j({"id":"t","type":"text","text":"![](pipe.png) ![](zero.png)","x":600,"y":0,"width":200,"height":100},)j"
        R"({"id":"c","type":"file","file":"x.png","x":600,"y":300,"width":200,"height":100,"zelmor":{"item":"c","picture":"pipe.png"}})"
        R"(],"edges":[]})"));
    const QString opened = window->importCanvasFile(canvas);
    EXPECT_EQ(opened, envPath(QStringLiteral("Special.env")));
    EXPECT_TRUE(prompt->asked.isEmpty() || prompt->asked[0].kind == ZPrompt::Kind::Warning);
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("Special")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 7);
    for (const QJsonValue& placement : placed) {
        const ZItem item
            = ZItemJsonApi::loadZItemByName(placement.toObject().value(QStringLiteral("filename")).toString());
        EXPECT_FALSE(item.fullImage().isNull()) << item.filename.toStdString();
    }
    expectStillSaves(window);
}

// One text node of 20 MB without a line break and one node naming a 30 MB
// Markdown file: each card draws what fits on it, the text is kept whole.
TEST_F(WindowCanvas, HugeNodesImportWithTheirCardsDrawnFromTheirStart)
{
    ZWindow* window = windowWithUnsavedEdit();
    const QByteArray line(20 * 1024 * 1024, 'w');
    const QString big = QDir(vaultFolder()).filePath(QStringLiteral("changelog.md"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray chunk = QByteArray("### Added\n\n- a line of the changelog\n").repeated(1000);
        while (file.size() < 30 * 1024 * 1024)
            ASSERT_EQ(file.write(chunk), chunk.size());
    }
    const QString canvas = writeCanvas(QStringLiteral("Huge.canvas"),
        R"({"nodes":[{"id":"t","type":"text","text":")" + line
            + R"(","x":0,"y":0,"width":400,"height":300},)"
              R"({"id":"f","type":"file","file":"changelog.md","x":500,"y":0,"width":400,"height":300}]})");
    const QString opened = window->importCanvasFile(canvas);
    EXPECT_EQ(opened, envPath(QStringLiteral("Huge.env")));
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("Huge")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 2);
    const QJsonObject text = ZItemJsonApi::loadItem(placed[0].toObject().value("filename").toString(), false);
    EXPECT_EQ(ZTest::readAll(
                  libraryFolder(QStringLiteral("itm/data")).filePath(text.value(QStringLiteral("target")).toString())),
        line);
    for (const QJsonValue& placement : placed) {
        const ZItem item
            = ZItemJsonApi::loadZItemByName(placement.toObject().value(QStringLiteral("filename")).toString());
        EXPECT_FALSE(item.fullImage().isNull());
    }
    expectStillSaves(window);
}

// A canvas saved with a byte-order mark reads; a number beyond what the
// program holds is refused by name, with the file and what to do.
TEST_F(WindowCanvas, AByteOrderMarkIsReadAndAnOutOfRangeNumberIsNamed)
{
    ZWindow* window = windowWithUnsavedEdit();
    const QString marked = writeCanvas(QStringLiteral("Marked.canvas"),
        "\xEF\xBB\xBF{\"nodes\":[{\"id\":\"a\",\"type\":\"text\",\"text\":\"Hello\",\"x\":0,\"y\":0,\"width\":200,"
        "\"height\":100}],\"edges\":[]}");
    EXPECT_EQ(window->importCanvasFile(marked), envPath(QStringLiteral("Marked.env")));
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("Marked")).value(QStringLiteral("items")).toArray().size(), 1);

    const QString huge = writeCanvas(QStringLiteral("Far.canvas"),
        R"({"nodes":[{"id":"a","type":"text","text":"x","x":1e400,"y":0,"width":200,"height":100}]})");
    EXPECT_EQ(window->importCanvasFile(huge), QString());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Far.canvas holds the number 1e400 (at byte 49), which is too large or too small to read, so "
                       "nothing was imported. Change that number in the file, then import it again."));
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("Far.env"))));
    expectStillSaves(window);
}
