// Boards out as JSON Canvas files and back in through the window's File
// commands: items written by Qt's own data stream through PyQt6, one of
// every target kind with a picture, come back in a fresh library as they
// were; canvases made to hurt (special files, huge nodes, odd numbers) are
// read within bounds or refused with words that say what to do. The same
// board, edited with the mouse in edit mode, saves as it was left.
#include "tst_window_fixtures.h"

#include "ZCanvasImages.h"
#include "ZClipboardPayload.h"
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "ZExportOptions.h"
#include "ZFileHeader.h"
#include "ZGraphicsItem.h"
#include "ZItemJsonApi.h"
#include "ZResizeHandles.h"
#include "ZStandardFields.h"
#include "ZStoredValueWriter.h"
#include "ZTargetResolve.h"
#include "ZTypedItems.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <iostream>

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
// tiers are the picture itself), then the tier table filled in. With
// `typed`, each item holds besides its title a value of every stored type
// and settings of several (TypedItems' own). Empty when done, else what went
// wrong.
QString writeItemsWithPyQt6(const QString& itemFolder, bool typed = false)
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
F = json.loads(sys.argv[5]) if len(sys.argv) > 5 else None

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

from PyQt6.QtCore import QDate, QTime, QDateTime, Qt

def put(obj):
    return lambda s: s.__lshift__(obj)

def typed_values():
    PIXMAP, IMAGE = 4097, 4102
    swatch = QImage(6, 4, QImage.Format.Format_ARGB32)
    for y in range(4):
        for x in range(6):
            swatch.setPixel(x, y, qRgba(40 * x, 60 * y, 200, 255))
    return [
        (F["f-date"], (14, put(QDate(1996, 4, 30)))),
        (F["f-time"], (15, put(QTime(0, 3, 25, 500)))),
        (F["f-datetime"], (16, put(QDateTime(QDate(2012, 6, 19), QTime(15, 16, 0, 123))))),
        (F["f-utc"], (16, put(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt.TimeSpec.UTC)))),
        (F["f-int64"], (4, lambda s: s.writeInt64(9007199254740993))),
        (F["f-int"], (2, lambda s: s.writeInt32(1971))),
        (F["f-uint"], (3, lambda s: s.writeUInt32(4000000000))),
        (F["f-uint64"], (5, lambda s: s.writeUInt64(18000000000000000000))),
        (F["f-double"], (6, lambda s: s.writeDouble(2.75))),
        (F["f-float"], (38, lambda s: s.writeFloat(1.5))),
        (F["f-bool"], (1, lambda s: s.writeBool(True))),
        (F["f-list"], (11, lambda s: s.writeQStringList(["Sci-fi", "Drama"]))),
        (F["f-rich"], vlist([text("<p>Long <b>bold</b> notes &amp; more</p>")])),
        (F["f-colour"], (4099, put(QColor(18, 52, 86, 120)))),
        (F["f-picture"], (PIXMAP, put(swatch))),
        (F["f-bytes"], (12, put(QByteArray(b"\x00\x01zm")))),
        (F["f-decorated"], vlist([text("Decorated")] + [(PIXMAP, put(swatch))] * 3)),
        (F["f-web"], vlist([strings(["Site", "https://x.test"])])),
        (F["f-image"], (IMAGE, put(swatch))),
        (F["f-blank"], vlist([text("")])),
        (F["f-font"], (4096, put(QFont("DejaVu Serif", 17)))),
        (F["f-undecorated"], vlist([text("Plain")] + [(PIXMAP, put(QImage()))] * 3)),
    ]

def typed_settings():
    return [
        ("mediaStart", (15, put(QTime(0, 1, 30, 250)))),
        ("volume", (6, lambda s: s.writeDouble(0.5))),
        ("playCount", (2, lambda s: s.writeInt32(12))),
        ("opened", (16, put(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678))))),
        ("inputParameters", (10, lambda s: s.writeQString("--fast"))),
    ]

for index, kind in enumerate(kinds):
    settings = []
    if kind["link"]:
        settings += [("isLink", boolean(True)), ("isMount", boolean(False)), ("openWithZelmor", boolean(True))]
    if F and kind["type"] == "website/webvideo":
        settings += [("openWithZelmor", boolean(False))]
    if F:
        settings += typed_settings()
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
    vhash(s, [(title, vlist([text("Title of " + kind["name"])]))] + (typed_values() if F else []))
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
    QStringList args{QStringLiteral("-c"), script, itemFolder, QString::number(ZFileHeader::writtenStreamVersion()),
        QLatin1String(ZStandardFields::Title), QString::fromUtf8(QJsonDocument(kinds).toJson(QJsonDocument::Compact))};
    if (typed) {
        QVariantHash uuids = TypedItems::uuidTable();
        uuids.insert(QStringLiteral("f-font"), QStringLiteral("7e0a0000-0000-4000-8000-000000000099"));
        args.append(
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantHash(uuids)).toJson(QJsonDocument::Compact)));
    }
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
    QString writeEveryKind(QList<Seen>& before, bool typed = false)
    {
        const QDir vault(vaultFolder());
        for (const Kind& kind : Kinds) {
            if (kind.where == Kind::Vault) {
                EXPECT_TRUE(
                    ZTest::writeAll(vault.filePath(QLatin1String(kind.target)), QByteArray("content of ") + kind.name));
            }
        }
        EXPECT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("book.epub")),
            "the book kept in the library"));
        writeEnv(envPath(QStringLiteral("second.env")));
        const QString problem = writeItemsWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), typed);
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

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QByteArray formatOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

QImage gradient(const QSize& size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x % 256, (y * 3) % 256, (x + y) % 256, alpha ? 60 + (x % 190) : 255));
    }
    return image;
}

} // namespace

// Every file a canvas names is read only inside the canvas's folder: a group
// background, a file node's picture and a card's picture named by an
// absolute path, by "../" or through a link that leads out are named in the
// import's notes and not read; their items link to what they name but show
// nothing of it, and nothing of it is copied into the library.
TEST_F(WindowCanvas, FilesOutsideTheCanvasFolderAreNamedAndNotRead)
{
    ZWindow* window = windowWithUnsavedEdit();
    const QDir base(ZTest::scratchDir(QStringLiteral("confined")));
    ASSERT_TRUE(base.mkpath(QStringLiteral("vault")));
    ASSERT_TRUE(base.mkpath(QStringLiteral("outside")));
    const QDir vault(base.filePath(QStringLiteral("vault")));
    QImage secret(64, 48, QImage::Format_RGB32);
    secret.fill(QColor(250, 10, 10));
    const QString secretPath = base.filePath(QStringLiteral("outside/secret.png"));
    ASSERT_TRUE(secret.save(secretPath, "PNG"));
    QFile::remove(vault.filePath(QStringLiteral("link.png")));
    ASSERT_TRUE(QFile::link(secretPath, vault.filePath(QStringLiteral("link.png"))));
    const QString canvas = vault.filePath(QStringLiteral("Confined.canvas"));
    const QByteArray absolute = secretPath.toUtf8();
    ASSERT_TRUE(ZTest::writeAll(canvas,
        R"({"nodes":[)"
        R"({"id":"b","type":"group","background":"../outside/secret.png","x":0,"y":0,"width":64,"height":48,"zelmor":{"background":true}},)"
        R"({"id":"a","type":"file","file":")"
            + absolute
            + R"(","x":100,"y":0,"width":200,"height":100},)"
              R"({"id":"l","type":"file","file":"link.png","x":400,"y":0,"width":200,"height":100},)"
              R"({"id":"p","type":"file","file":"missing.txt","x":700,"y":0,"width":200,"height":100,"zelmor":{"item":"p","picture":"../outside/secret.png"}},)"
              R"j({"id":"t","type":"text","text":"![](link.png) ![](../outside/secret.png)","x":0,"y":300,"width":200,"height":100},)j"
              R"({"id":"g","type":"group","background":")"
            + absolute
            + R"(","x":300,"y":300,"width":300,"height":200})"
              R"(],"edges":[]})"));
    prompt->asked.clear();
    EXPECT_EQ(window->importCanvasFile(canvas), envPath(QStringLiteral("Confined.env")));
    ASSERT_EQ(prompt->asked.size(), 1);
    const QString notes = prompt->asked[0].text;
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
    // Each file named once, by the path it reaches.
    EXPECT_EQ(notes.count(QStringLiteral("lies outside the canvas's folder, so it was not read.")), 2)
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(secretPath)) << notes.toStdString();
    EXPECT_TRUE(notes.contains(vault.filePath(QStringLiteral("link.png")))) << notes.toStdString();

    const QJsonObject env = ZEnvJsonApi::loadEnv(QStringLiteral("Confined"));
    // The flagged background was not taken: the board got the dotted one.
    const QString background = env.value(QStringLiteral("bgFilename")).toString();
    EXPECT_TRUE(background.endsWith(QStringLiteral(".png")));
    EXPECT_NE(QImage(libraryFolder(QStringLiteral("env")).filePath(background)).size(), secret.size());
    const QJsonArray placed = env.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 6);
    for (const QJsonValue& placement : placed) {
        const ZItem item
            = ZItemJsonApi::loadZItemByName(placement.toObject().value(QStringLiteral("filename")).toString());
        SCOPED_TRACE(item.filename.toStdString());
        const QImage picture = item.fullImage();
        ASSERT_FALSE(picture.isNull());
        // No part of the secret's red shows: cards and frames are drawn.
        const QImage small = picture.scaled(16, 16).convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                const QColor c = small.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        }
        EXPECT_LT(red, 4);
    }
    // The file nodes still open what they name.
    EXPECT_EQ(seen(placed[1].toObject().value(QStringLiteral("filename")).toString()).target, secretPath);
    expectStillSaves(window);
}

// A node is that library's item only when it opens the same target and
// shows the same label, picture and values: a node whose target stayed
// behind (the file is its picture) is never taken for a local item of its
// name, and a local item of the same target with another label is not
// placed for it.
TEST_F(WindowCanvas, ANodeIsALocalItemOnlyWhenTheItemIsTheSame)
{
    const QDir vault(vaultFolder());
    ASSERT_TRUE(gradient(QSize(40, 30), false).save(vault.filePath(QStringLiteral("pic.jpg")), "JPEG", 95));
    // Mine: a picture-less item of the node's name and kind, opening nothing.
    ZItem mine;
    mine.filename = QStringLiteral("Untitled_pdf");
    mine.targetType = QStringLiteral("document/e-book");
    ASSERT_TRUE(mine.saveToFile());
    // Mine: the node's web address under another label.
    ZItem site;
    site.filename = QStringLiteral("Untitled_web");
    site.targetType = QStringLiteral("website/webvideo");
    site.target = QStringLiteral("https://example.org/page");
    site.label = QStringLiteral("My label");
    site.hasLabel = true;
    ASSERT_TRUE(site.saveToFile());
    // Mine: the same address and label: that one is the node's item.
    ZItem same = site;
    same.filename = QStringLiteral("Same_web");
    same.label = QStringLiteral("Their label");
    ASSERT_TRUE(same.saveToFile());
    const QString canvas = writeCanvas(QStringLiteral("Same.canvas"),
        R"({"nodes":[)"
        R"({"id":"a","type":"file","file":"pic.jpg","x":0,"y":0,"width":200,"height":100,"zelmor":{"item":"Untitled_pdf","targetType":"document/e-book","picture":"pic.jpg"}},)"
        R"({"id":"b","type":"link","url":"https://example.org/page","label":"Their label","x":300,"y":0,"width":200,"height":100,"zelmor":{"item":"Untitled_web"}},)"
        R"({"id":"c","type":"link","url":"https://example.org/page","label":"Their label","x":600,"y":0,"width":200,"height":100,"zelmor":{"item":"Same_web"}})"
        R"(],"edges":[]})");
    ZWindow* window = newWindow();
    EXPECT_EQ(window->importCanvasFile(canvas), envPath(QStringLiteral("Same.env")));
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("Same")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 3);
    QStringList names;
    for (const QJsonValue& placement : placed)
        names.append(placement.toObject().value(QStringLiteral("filename")).toString());
    EXPECT_EQ(names,
        QStringList({QStringLiteral("Untitled_pdf 2"), QStringLiteral("Untitled_web 2"), QStringLiteral("Same_web")}));
    // The new ones show the node; mine are as they were.
    EXPECT_FALSE(ZItemJsonApi::loadZItemByName(names[0]).fullImage().isNull());
    EXPECT_EQ(seen(names[1]).label, QStringLiteral("Their label"));
    EXPECT_EQ(seen(QStringLiteral("Untitled_web")).label, QStringLiteral("My label"));
    EXPECT_TRUE(ZItemJsonApi::loadZItemByName(QStringLiteral("Untitled_pdf")).fullImage().isNull());
}

// Pictures a canvas names are stored in the tiers the item format names: a
// picture without alpha as JPEG in every tier, the full-size one at its
// quality (a JPEG file already at that quality kept byte for byte), a
// picture with alpha as PNG in every tier (its PNG file kept).
TEST_F(WindowCanvas, ImportedPicturesAreStoredInTheItemFormatsTiers)
{
    const QDir vault(vaultFolder());
    const QImage opaque = gradient(QSize(600, 400), false);
    const QImage alpha = gradient(QSize(600, 400), true);
    const struct
    {
        const char* file;
        QByteArray bytes;
        QByteArray tierFormat;
        bool keptWhole;
    } cases[] = {
        {"opaque.png", encoded(opaque, "PNG"), "jpeg", false},
        {"alpha.png", encoded(alpha, "PNG"), "png", true},
        {"q92.jpg", encoded(opaque, "JPEG", 92), "jpeg", false},
        {"q95.jpg", encoded(opaque, "JPEG", 95), "jpeg", true},
    };
    QByteArray nodes;
    int x = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(ZTest::writeAll(vault.filePath(QLatin1String(c.file)), c.bytes));
        nodes += (nodes.isEmpty() ? "" : ",") + QByteArray(R"({"id":")") + c.file + R"(","type":"file","file":")"
            + c.file + R"(","x":)" + QByteArray::number(x += 700) + R"(,"y":0,"width":600,"height":400})";
    }
    const QString canvas = writeCanvas(QStringLiteral("Tiers.canvas"), R"({"nodes":[)" + nodes + R"(],"edges":[]})");
    ZWindow* window = newWindow();
    EXPECT_EQ(window->importCanvasFile(canvas), envPath(QStringLiteral("Tiers.env")));
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("Tiers")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.file);
        ZItem item;
        item.filename = placed[i].toObject().value(QStringLiteral("filename")).toString();
        QByteArray tiers[ZItem::TierCount];
        ASSERT_TRUE(item.loadRawTierBytes(tiers));
        for (const QByteArray& tier : tiers)
            EXPECT_EQ(formatOf(tier), c.tierFormat);
        const QImage decoded = QImage::fromData(c.bytes);
        if (c.keptWhole)
            EXPECT_EQ(tiers[3], c.bytes);
        else
            EXPECT_EQ(tiers[3], encoded(decoded.convertToFormat(QImage::Format_RGB32), "JPEG", 95));
        EXPECT_EQ(QImage::fromData(tiers[3]).size(), decoded.size());
    }
}

// Done as a user would: a board with an item of every target kind, each
// holding a value of every stored type and settings of several (written by
// PyQt6), and a picture-less item at half scale, copied into another
// library, saved, exported as JSON Canvas and imported into a fresh
// library: every item comes back with every value and setting, type for
// type, and at its scale. The comparison is printed, item by item.
TEST_F(WindowCanvas, EveryValueComesBackThroughAPasteIntoAnotherLibraryAndACanvas)
{
    QList<Seen> seenBefore;
    writeEveryKind(seenBefore, true);
    const QString problem = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("Typed_web")});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QStringList names;
    QList<ZItemPlacement> placements;
    for (const Kind& kind : Kinds)
        names.append(QLatin1String(kind.name));
    names.append(QStringLiteral("Typed_web"));
    for (int i = 0; i < names.size(); ++i) {
        ZItemPlacement placement;
        placement.filename = names[i];
        placement.scale = names[i] == QLatin1String("Typed_web") ? 0.5 : 1.0;
        placement.pos = QPointF(100 + 220 * (i % 5), 100 + 220 * (i / 5));
        placements.append(placement);
    }
    const QString board = envPath(QStringLiteral("Every.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(board, ZEnvironmentData(), placements));
    QHash<QString, ZItem> before;
    for (const QString& name : std::as_const(names)) {
        before.insert(name, ZItemJsonApi::loadZItemByName(name));
        ASSERT_GE(before[name].datatagValues.size(), 20) << name.toStdString();
    }
    const QByteArray book
        = ZTest::readAll(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("book.epub")));

    // Select all, Copy.
    ZWindow* window = windowFor(board);
    for (ZGraphicsItem* graphic : window->board()->boardItems())
        graphic->setSelected(true);
    window->board()->copyItems();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(ZClipboardPayload::filesMimeType()));
    // The other library is another program's: its clipboard names its own
    // library, not this one.
    ZClipboardPayload::CarriedFiles files;
    ASSERT_TRUE(ZClipboardPayload::readFiles(copied->data(ZClipboardPayload::filesMimeType()), &files));
    EXPECT_EQ(files.items.size(), names.size());
    files.library = QStringLiteral("/another/library");
    auto* fromElsewhere = new QMimeData;
    fromElsewhere->setData(ZClipboardPayload::mimeType(), copied->data(ZClipboardPayload::mimeType()));
    fromElsewhere->setData(ZClipboardPayload::filesMimeType(), ZClipboardPayload::writeFiles(files));
    window->close();
    flushDeletes();
    clearLibrary();
    QGuiApplication::clipboard()->setMimeData(fromElsewhere);

    // Paste into a new board of the library that holds nothing, and save it.
    ZWindow* other = newWindow();
    prompt->asked.clear();
    QSignalSpy pasted(other->board(), &ZEnvironmentView::pasteDone);
    other->board()->pasteAtCenter();
    ASSERT_TRUE(!pasted.isEmpty() || pasted.wait(20000));
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    ASSERT_EQ(other->board()->boardItems().size(), names.size());
    for (const QString& name : std::as_const(names))
        EXPECT_EQ(TypedItems::differences(before[name], ZItemJsonApi::loadZItemByName(name)), QStringList())
            << name.toStdString();
    EXPECT_EQ(ZTest::readAll(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("book.epub"))), book);
    prompt->fileAnswers = {{envPath(QStringLiteral("Pasted"))}};
    ASSERT_TRUE(other->saveEnvironment());

    // File > Export JSON Canvas..., the options as offered.
    const QString canvas = QDir(vaultFolder()).filePath(QStringLiteral("Pasted.canvas"));
    prompt->asked.clear();
    prompt->fileAnswers = {{canvas}};
    acceptOptions();
    other->exportJsonCanvas();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_TRUE(prompt->asked[0].text.contains(QStringLiteral("\n10 item(s) added in Zelmor became new nodes.")))
        << prompt->asked[0].text.toStdString();
    other->close();
    flushDeletes();

    // File > Import JSON Canvas... in a fresh library.
    clearLibrary();
    ZWindow* fresh = newWindow();
    prompt->asked.clear();
    prompt->fileAnswers = {{canvas}};
    fresh->importJsonCanvas();
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    ASSERT_TRUE(importedWindow());
    const QJsonArray placed = ZEnvJsonApi::loadEnv(QStringLiteral("Pasted")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(placed.size(), names.size());
    QHash<QString, double> scales;
    for (const QJsonValue& value : placed) {
        const QJsonObject placement = value.toObject();
        const QString name = placement.value(QStringLiteral("filename")).toString();
        ASSERT_TRUE(before.contains(name)) << name.toStdString();
        scales.insert(name, placement.value(QStringLiteral("scale")).toDouble());
        const ZItem after = ZItemJsonApi::loadZItemByName(name);
        // What a canvas node itself is: its id; a library's data file comes
        // back as the copy beside the canvas, which the item links to. The
        // picture-less item comes back showing its label alone.
        QStringList except{QStringLiteral("setting:canvasNodeId")};
        if (name == QLatin1String("Untitled_document_e_book"))
            except << QStringLiteral("target") << QStringLiteral("setting:isLink") << QStringLiteral("setting:isMount");
        const QStringList changed = TypedItems::differences(before[name], after, except);
        EXPECT_EQ(changed, QStringList()) << name.toStdString();
        const QJsonObject state = TypedItems::typedState(after);
        int values = 0;
        int settings = 0;
        for (auto it = state.begin(); it != state.end(); ++it) {
            values += it.key().startsWith(QLatin1String("value:"));
            settings += it.key().startsWith(QLatin1String("setting:"));
        }
        std::cout << "[ compared ] " << name.toStdString() << ": " << values << " values and " << settings
                  << " settings with their types, " << (changed.isEmpty() ? "all equal" : "DIFFERENT")
                  << "; left out: " << except.join(QStringLiteral(", ")).toStdString() << std::endl;
    }
    EXPECT_NEAR(scales.value(QStringLiteral("Typed_web")) / scales.value(QStringLiteral("Untitled_web")), 0.5, 1e-9);
    ZItem labelOnly;
    labelOnly.filename = QStringLiteral("Typed_web");
    QByteArray tiers[ZItem::TierCount];
    ASSERT_TRUE(labelOnly.loadRawTierBytes(tiers));
    for (const QByteArray& tier : tiers)
        EXPECT_TRUE(tier.isEmpty()) << "the label-only item was given a picture";
}

// A board that came from a canvas our export wrote goes out into that
// canvas again: unchanged, the file stays the same; a value changed on the
// board since is what the canvas then carries, type and all.
TEST_F(WindowCanvas, AValueChangedAfterAnImportGoesOutWithTheNextExport)
{
    const QString problem = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("Typed_web")});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString canvas = QDir(vaultFolder()).filePath(QStringLiteral("Again.canvas"));
    const auto exportBoard = [&](const QString& board) {
        ZWindow* window = windowFor(envPath(board + QStringLiteral(".env")));
        prompt->asked.clear();
        prompt->fileAnswers = {{canvas}};
        acceptOptions();
        window->exportJsonCanvas();
        const QString said = prompt->asked.value(0).text;
        window->close();
        flushDeletes();
        return said;
    };
    const auto importCanvas = [&] {
        clearLibrary();
        ZWindow* fresh = newWindow();
        prompt->asked.clear();
        prompt->fileAnswers = {{canvas}};
        fresh->importJsonCanvas();
        EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
        ZWindow* imported = importedWindow();
        ASSERT_TRUE(imported);
        // The next export opens the board in a window of its own.
        imported->close();
        fresh->close();
        flushDeletes();
    };
    writeEnv(envPath(QStringLiteral("Again.env")), {QStringLiteral("Typed_web")});
    const ZItem before = ZItemJsonApi::loadZItemByName(QStringLiteral("Typed_web"));
    exportBoard(QStringLiteral("Again"));
    importCanvas();
    EXPECT_EQ(TypedItems::differences(before, ZItemJsonApi::loadZItemByName(QStringLiteral("Typed_web")),
                  {QStringLiteral("setting:canvasNodeId")}),
        QStringList());
    EXPECT_TRUE(exportBoard(QStringLiteral("Again")).startsWith(QStringLiteral("Exported unchanged")));

    ZItem changed = ZItemJsonApi::loadZItemByName(QStringLiteral("Typed_web"));
    changed.datatagValues.insert(TypedItems::field("f-int64"), QVariant(qint64(9007199254740993LL)));
    changed.settings.insert(QStringLiteral("mediaStart"), QTime(0, 2, 0, 5));
    ASSERT_TRUE(changed.saveToFile());
    EXPECT_FALSE(exportBoard(QStringLiteral("Again")).startsWith(QStringLiteral("Exported unchanged")));
    importCanvas();
    const ZItem after = ZItemJsonApi::loadZItemByName(QStringLiteral("Typed_web"));
    EXPECT_EQ(after.datatagValues.value(TypedItems::field("f-int64")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(after.datatagValues.value(TypedItems::field("f-int64")).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(after.settings.value(QStringLiteral("mediaStart")), QVariant(QTime(0, 2, 0, 5)));
}

namespace {

// The names of the board's graphics that `keep` holds for, sorted.
QStringList graphicNames(const ZEnvironmentView* board, const std::function<bool(const ZGraphicsItem*)>& keep)
{
    QStringList names;
    for (const ZGraphicsItem* graphic : board->boardItems()) {
        if (keep(graphic))
            names.append(graphic->item()->filename);
    }
    names.sort();
    return names;
}

ZGraphicsItem* graphicNamed(const ZEnvironmentView* board, const QString& name)
{
    for (ZGraphicsItem* graphic : board->boardItems()) {
        if (graphic->item()->filename == name)
            return graphic;
    }
    return nullptr;
}

// Where handle `index` of a selected graphic shows in the board's viewport.
QPoint handleOnScreen(const ZEnvironmentView* board, const ZGraphicsItem* graphic, int index)
{
    const ZPictureItem* picture = graphic->pictureItem();
    return board->mapFromScene(
        graphic->mapToScene(picture->mapToParent(ZResizeHandle::pointFor(index, picture->pixmap().size()))));
}

// Where a graphic's picture stands on the board.
QRectF pictureOnBoard(const ZGraphicsItem* graphic)
{
    // The picture maps to its graphic whether or not it is in the item tree.
    const ZPictureItem* picture = graphic->pictureItem();
    return graphic->mapRectToScene(picture->mapRectToParent(picture->boundingRect()));
}

// The pointer moved over the viewport with no button held, as the hover of
// a real mouse: the view picks its cursor from what is under it.
void hover(QWidget* viewport, QPoint at)
{
    QMouseEvent move(
        QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

} // namespace

// A rubber band dragged with the mouse over part of a board written by
// another writer selects exactly the graphics it meets, each with its
// handles, which the pointer finds; the band adds nothing to the
// scene, a delete leaves nothing behind, its undo brings the graphics back
// with handles only where selected, and the saved board opens again as it
// was left.
TEST_F(WindowCanvas, ABandDraggedInEditModeSelectsWhatItMeetsAndTheBoardSavesAsLeft)
{
    QList<Seen> before;
    writeEveryKind(before, true);
    // The kinds three by three, well apart.
    QList<ZItemPlacement> placements;
    for (int i = 0; i < int(std::size(Kinds)); ++i) {
        ZItemPlacement placement;
        placement.filename = QLatin1String(Kinds[i].name);
        placement.scale = 1.0;
        placement.pos = QPointF(100 + 600 * (i % 3), 100 + 600 * (i / 3));
        placements.append(placement);
    }
    const QString path = envPath(QStringLiteral("Spread.env"));
    ZEnvironmentFile::write(path, ZEnvironmentData(), placements);

    ZWindow* window = windowFor(path);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ZEnvironmentView* board = window->board();
    ASSERT_TRUE(QTest::qWaitFor([board] { return board->boardItems().size() == 9; }, 60000));
    ZTest::settlePool();
    QApplication::setActiveWindow(window);
    board->setFocus(Qt::OtherFocusReason);
    pump();
    QTest::keyClick(board, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(board->editMode());
    pump();

    // From the empty canvas between the second row's second graphic and
    // the third row back to the middle of the first graphic: the first two
    // of the top row and of the second.
    const ZGraphicsItem* first = graphicNamed(board, placements[0].filename);
    const ZGraphicsItem* middle = graphicNamed(board, placements[4].filename);
    ASSERT_TRUE(first && middle);
    const QPointF start = middle->sceneBoundingRect().bottomRight() + QPointF(100, 100);
    const QPointF end = first->sceneBoundingRect().center();
    const QRectF band = QRectF(start, end).normalized();
    QStringList met{placements[0].filename, placements[1].filename, placements[3].filename, placements[4].filename};
    met.sort();
    ASSERT_EQ(graphicNames(board, [&](const ZGraphicsItem* g) { return g->sceneBoundingRect().intersects(band); }), met)
        << "the band is meant to meet these four alone";
    // The band's whole span in view, at half size.
    board->showAtScale(0.5);
    pump();
    board->centerOn(band.center());
    pump();
    const qsizetype sceneItems = board->scene()->items().size();
    QWidget* viewport = board->viewport();
    const QPoint from = board->mapFromScene(start);
    const QPoint to = board->mapFromScene(end);
    ASSERT_TRUE(viewport->rect().contains(from) && viewport->rect().contains(to))
        << "the band runs outside the view " << viewport->width() << "x" << viewport->height() << " from " << from.x()
        << "," << from.y() << " to " << to.x() << "," << to.y();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    pump();

    EXPECT_EQ(graphicNames(board, [](const ZGraphicsItem* g) { return g->isSelected(); }), met);
    EXPECT_EQ(graphicNames(board, [](const ZGraphicsItem* g) { return g->sizeHandles() != nullptr; }), met)
        << "every selected graphic and no other shows its handles";
    EXPECT_EQ(board->scene()->items().size(), sceneItems) << "the band added or left scene items";
    EXPECT_EQ(window->undoStack()->count(), 0) << "a band is no change to the board";

    // Each selected graphic's corner handle is under the pointer with the
    // size cursor for that corner.
    for (const QString& name : met) {
        SCOPED_TRACE(name.toStdString());
        const ZGraphicsItem* graphic = graphicNamed(board, name);
        const QPoint corner = handleOnScreen(board, graphic, ZResizeHandle::BottomRight);
        hover(viewport, corner + QPoint(0, 1));
        hover(viewport, corner);
        EXPECT_EQ(viewport->cursor().shape(), ZResizeHandle::cursorFor(ZResizeHandle::BottomRight));
        EXPECT_EQ(graphic->handleUnderScenePos(board->mapToScene(corner)), ZResizeHandle::BottomRight);
    }

    // Delete takes whatever is selected, handles and all.
    const QStringList deleted = graphicNames(board, [](const ZGraphicsItem* g) { return g->isSelected(); });
    ASSERT_FALSE(deleted.isEmpty());
    board->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(board, Qt::Key_Delete);
    pump();
    EXPECT_EQ(window->undoStack()->count(), 1);
    for (const QString& name : deleted)
        EXPECT_EQ(graphicNamed(board, name), nullptr) << name.toStdString();
    EXPECT_TRUE(ZResizeHandles::liveOwners().isEmpty()) << "a deleted graphic left its handles";
    EXPECT_TRUE(board->scene()->selectedItems().isEmpty());
    for (const QGraphicsItem* item : board->scene()->items()) {
        const auto* graphic = dynamic_cast<const ZGraphicsItem*>(item->topLevelItem());
        if (graphic && deleted.contains(graphic->item()->filename)) {
            EXPECT_FALSE(item->isVisible()) << "a deleted graphic still shows";
        }
    }

    window->undoStack()->undo();
    pump();
    EXPECT_EQ(board->boardItems().size(), 9);
    for (const QString& name : deleted) {
        const ZGraphicsItem* back = graphicNamed(board, name);
        ASSERT_TRUE(back) << name.toStdString();
        EXPECT_TRUE(back->isVisible());
        EXPECT_EQ(back->isSelected(), back->sizeHandles() != nullptr) << name.toStdString();
    }
    EXPECT_EQ(board->scene()->items().size(), sceneItems);
    // Selected again by a click, one shows its handles once more.
    const QPoint onPicture = board->mapFromScene(pictureOnBoard(graphicNamed(board, deleted.first())).center());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, onPicture);
    pump();
    EXPECT_EQ(graphicNames(board, [](const ZGraphicsItem* g) { return g->sizeHandles() != nullptr; }),
        QStringList{deleted.first()});
    // A band too short to start, on the empty canvas, clears the selection
    // as a click there does.
    const QPoint empty = board->mapFromScene(start);
    ASSERT_TRUE(viewport->rect().contains(empty));
    QTest::mousePress(viewport, Qt::LeftButton, {}, empty);
    QTest::mouseMove(viewport, empty + QPoint(2, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, empty + QPoint(2, 2));
    pump();
    EXPECT_TRUE(board->scene()->selectedItems().isEmpty());
    EXPECT_TRUE(ZResizeHandles::liveOwners().isEmpty());

    // Saved and opened again: every graphic where it was left, every item
    // as it was written.
    ASSERT_TRUE(window->saveEnvironment());
    QHash<QString, QRectF> left;
    for (const ZGraphicsItem* graphic : board->boardItems())
        left.insert(graphic->item()->filename, pictureOnBoard(graphic));
    window->close();
    flushDeletes();
    ZItem::clearItemStore();
    ZWindow* reopened = windowFor(path);
    reopened->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened));
    ASSERT_TRUE(QTest::qWaitFor([reopened] { return reopened->board()->boardItems().size() == 9; }, 60000));
    ZTest::settlePool();
    for (const ZGraphicsItem* graphic : reopened->board()->boardItems()) {
        const QString name = graphic->item()->filename;
        SCOPED_TRACE(name.toStdString());
        const QRectF now = pictureOnBoard(graphic);
        const QRectF was = left.value(name);
        EXPECT_NEAR(now.left(), was.left(), 1.0);
        EXPECT_NEAR(now.top(), was.top(), 1.0);
        EXPECT_NEAR(now.width(), was.width(), 1.0);
        EXPECT_NEAR(now.height(), was.height(), 1.0);
    }
    for (int i = 0; i < int(std::size(Kinds)); ++i) {
        SCOPED_TRACE(Kinds[i].name);
        const Seen after = seen(QLatin1String(Kinds[i].name));
        EXPECT_EQ(after.label, before[i].label);
        EXPECT_EQ(after.target, before[i].target);
        EXPECT_TRUE(after.picture == before[i].picture) << "the picture differs";
    }
}
