// Writes the seed corpora of the archive and canvas fuzzers: into
// <folder>/archive_plan archives made by the program's own export from a
// small library (with a template, a definition, a data file, a background
// and a path variable), an empty board's archive and one with a shared value
// and a foreign entry, and a damaged one (entries that do not match their
// recorded checksums and sizes); into <folder>/canvas_import the canvas export of the
// same board and a canvas with every kind of node.
#include "ZCanvasExport.h"
#include "ZDataRoot.h"
#include "ZEnvArchive.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZPathVariables.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

void writeItem(
    const QDir& folder, const QString& name, const QString& target, const QString& type, const QString& templateRef)
{
    ZItem item;
    item.filename = name;
    item.target = target;
    item.targetType = type;
    item.templateRef = templateRef;
    item.datatagFilename = QStringLiteral("standard");
    if (!item.saveToDir(folder))
        std::abort();
}

QString writeEnv(const QString& name, const QStringList& items, const QString& background)
{
    ZEnvironmentData header;
    header.bgFilename = background;
    QList<ZItemPlacement> placements;
    for (const QString& item : items) {
        ZItemPlacement placement;
        placement.filename = item;
        placements.append(placement);
    }
    const QString path = libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env"));
    if (!ZEnvironmentFile::write(path, header, placements))
        std::abort();
    return path;
}

void addEntry(QuaZip& zip, const QString& name, const QByteArray& bytes)
{
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || out.write(bytes) != bytes.size())
        std::abort();
    out.close();
}

// An entry written as it stands with the CRC-32 and full size given, not
// those of its bytes: the damaged shapes (a wrong checksum, a stream that
// ends before its recorded size).
void addRawEntry(QuaZip& zip, const QString& name, const QByteArray& bytes, quint32 crc, ulong size)
{
    QuaZipNewInfo info(name);
    info.uncompressedSize = size;
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info, nullptr, crc, 0, 0, true) || out.write(bytes) != bytes.size())
        std::abort();
    out.close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QTemporaryDir library;
    qputenv("ZELMOR_DATA_DIR", library.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", library.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", library.filePath(QStringLiteral("share")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("archive_plan")));
    QDir().mkpath(out.path());

    writeItem(ZItem::templateDir(), QStringLiteral("films"), QString(), QStringLiteral("none"), QString());
    writeItem(libraryFolder(QStringLiteral("itm")), QStringLiteral("Film"), QStringLiteral("Film.mkv"),
        QStringLiteral("media (audio/video)"), QStringLiteral("films"));
    writeItem(libraryFolder(QStringLiteral("itm")), QStringLiteral("Song"), QStringLiteral("${MUSIC}/song.ogg"),
        QStringLiteral("media (audio/video)"), QString());
    writeFile(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("Film.mkv")), "matroska bytes");
    writeFile(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("standard.dtg")), "ZDTG definition");
    writeFile(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("sky.png")), "png bytes");
    ZPathVariables::instance()->setVariable(QStringLiteral("MUSIC"), QStringLiteral("/srv/music"));

    ZEnvArchive::ExportOptions shareValues;
    shareValues.clearVariableValues = false;
    const QString board = writeEnv(QStringLiteral("board"),
        {QStringLiteral("Film"), QStringLiteral("Song"), QStringLiteral("Film")}, QStringLiteral("sky.png"));
    const ZEnvArchive::ExportResult exported
        = ZEnvArchive::exportEnvironment(board, out.filePath(QStringLiteral("board.enz")), shareValues);
    if (!exported.ok) {
        std::fprintf(stderr, "zm_share_fuzz_seeds: %s\n", qPrintable(exported.error));
        return 1;
    }
    const QString empty = writeEnv(QStringLiteral("empty"), {}, QString());
    if (!ZEnvArchive::exportEnvironment(empty, out.filePath(QStringLiteral("empty.enz")), {}).ok)
        return 1;

    QFile mixedFile(out.filePath(QStringLiteral("mixed.enz")));
    QuaZip mixed(&mixedFile);
    if (!mixedFile.open(QIODevice::WriteOnly) || !mixed.open(QuaZip::mdCreate))
        return 1;
    addEntry(mixed, QStringLiteral("env/"), QByteArray());
    addEntry(mixed, QStringLiteral("env/mixed.env"), "ZENV header");
    addEntry(mixed, QStringLiteral("itm/sub/deep.itm"), "ZITM body");
    addEntry(mixed, QStringLiteral("notes/readme.txt"), "not ours");
    addEntry(mixed, QStringLiteral("variables.json"),
        R"([{"name": "MEDIA", "path": " /srv/media "}, {"name": "bad name", "path": "x"}, 3])");
    mixed.close();
    mixedFile.close();
    if (mixed.getZipError() != 0)
        return 1;

    // Damaged archives: a good board whose item's bytes do not match the
    // checksum recorded for them, and one whose item ends early.
    QFile damagedFile(out.filePath(QStringLiteral("damaged.enz")));
    QuaZip damaged(&damagedFile);
    if (!damagedFile.open(QIODevice::WriteOnly) || !damaged.open(QuaZip::mdCreate))
        return 1;
    const QByteArray item = QByteArrayLiteral("ZITM item body that the checksum does not cover");
    addEntry(damaged, QStringLiteral("env/damaged.env"), "ZENV header");
    addRawEntry(damaged, QStringLiteral("itm/Sum.itm"), item, 0x12345678u, ulong(item.size()));
    addRawEntry(damaged, QStringLiteral("itm/Short.itm"), item.left(12), 0x9abcdef0u, ulong(item.size()));
    damaged.close();
    damagedFile.close();
    if (damaged.getZipError() != 0)
        return 1;

    const QDir canvases(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("canvas_import")));
    QDir().mkpath(canvases.path());
    if (!ZCanvasExport::exportTo(
            QStringLiteral("board"), canvases.filePath(QStringLiteral("board.canvas")), nullptr, {})
             .ok)
        return 1;
    QDir(canvases.filePath(QStringLiteral("board assets"))).removeRecursively();
    writeFile(canvases.filePath(QStringLiteral("kinds.canvas")), R"({
	"nodes":[
		{"id":"t1","type":"text","text":"# Plans\n\n- one **two**","x":-120,"y":40,"width":400,"height":200,"color":"4"},
		{"id":"f1","type":"file","file":"note.md","x":400,"y":40.0,"width":300,"height":160},
		{"id":"l1","type":"link","url":"https://example.org/a?b=1","x":-120,"y":300,"width":260,"height":120},
		{"id":"g1","type":"group","label":"Ideas","x":-200,"y":-40,"width":1000,"height":500,"color":"#ff8800","background":"note.md","backgroundStyle":"ratio"},
		{"id":"z1","type":"group","x":0,"y":0,"width":100,"height":100,"background":"bg.png","zelmor":{"background":true}},
		{"id":"r1","type":"text","text":"reused","x":5,"y":5,"width":50,"height":50,"zelmor":{"item":"Film"}},
		{"id":"u1","type":"sticker","x":0,"y":0,"width":10,"height":10}
	],
	"edges":[{"id":"e1","fromNode":"t1","toNode":"f1","label":"then"}],
	"custom":{"a":1e2}
})");
    // Shapes that once took the import down or held it: a byte-order mark,
    // a number beyond a double, one long line of text, and nodes naming a
    // device, pipes and pictures that are neither (the fuzzer's vault holds
    // zero.md, a link to /dev/zero, and the pipes pipe.md and pipe.png).
    writeFile(canvases.filePath(QStringLiteral("marked.canvas")),
        "\xEF\xBB\xBF{\"nodes\":[{\"id\":\"a\",\"type\":\"text\",\"text\":\"Hello\",\"x\":0,\"y\":0,"
        "\"width\":200,\"height\":100}],\"edges\":[]}");
    writeFile(canvases.filePath(QStringLiteral("far.canvas")),
        R"({"nodes":[{"id":"a","type":"text","text":"x","x":1e400,"y":-1e-400,"width":200,"height":100}]})");
    writeFile(canvases.filePath(QStringLiteral("line.canvas")),
        R"({"nodes":[{"id":"a","type":"text","text":")" + QByteArray(256 * 1024, 'w')
            + R"(","x":0,"y":0,"width":400,"height":300}]})");
    writeFile(canvases.filePath(QStringLiteral("special.canvas")), R"json({"nodes":[
		{"id":"z","type":"file","file":"zero.md","x":0,"y":0,"width":200,"height":100},
		{"id":"p","type":"file","file":"pipe.md","x":300,"y":0,"width":200,"height":100},
		{"id":"q","type":"file","file":"pipe.png","x":0,"y":300,"width":200,"height":100,"label":"Pipe"},
		{"id":"b","type":"group","background":"pipe.png","x":-50,"y":-50,"width":900,"height":600,"zelmor":{"background":true}},
		{"id":"t","type":"text","text":"![](pipe.png) ![](zero.md) ![](/etc/hostname)","x":600,"y":0,"width":200,"height":100},
		{"id":"c","type":"file","file":"pipe.png","x":600,"y":300,"width":200,"height":100,"zelmor":{"item":"c","picture":"pipe.png","targetType":"item search","search":{"searchLimitScope":true}}},
		{"id":"o","type":"text","text":"[![](<pipe.png>)](<https://example.org/>)","x":0,"y":600,"width":250,"height":60,"zelmor":{"item":"Film"}},
		{"id":"n","type":"text","text":"Next","x":300,"y":600,"width":250,"height":60,"zelmor":{"item":"n","target":"../x.env"}}
	]})json");
    return 0;
}
