/*
 * Turns a board's placements into a JSON Canvas file. When the environment carries a record of an
 * earlier canvas import, the old document is the starting point: its nodes are matched to
 * placements, updated where the board differs, and dropped when their item has left the board.
 * Placements without an old node get new ones, and edges are filtered last because they depend on
 * which node ids survived. One context object runs through the helpers with the coordinate
 * mapping, the vault root and the result that gathers warnings and assets. Building already writes
 * pictures and data files beside the canvas; the canvas itself is written afterwards, from the
 * finished bytes.
 */
#include "ZCanvasExport.h"

#include "ZAtomicFile.h"
#include "ZCanvasImages.h"
#include "ZCanvasImport.h"
#include "ZCanvasImportInternal.h"
#include "ZCanvasJson.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZMarkdownBook.h"
#include "ZPathUtils.h"
#include "ZPictureReader.h"
#include "ZStoredValueReader.h"
#include "ZTargetResolve.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace {

// One placement on the board joined with its item's JSON. An item placed twice gives two entries
// with the same item and the same canvasNodeId. The used flag marks an entry that an old canvas
// node has claimed, so that the later pass for new nodes skips it.
struct PlacementEntry
{
    QJsonObject placement;
    QJsonObject item;
    QString canvasNodeId;
    bool used = false;
};

// State shared by the helpers during one build. The offset and scale map board coordinates back to
// canvas coordinates, and scale must be finite and above zero because positions and sizes are
// divided by it. The result pointer is borrowed from build() and has to be set before a helper
// adds a warning or an asset.
struct ExportContext
{
    double offsetX = 0;
    double offsetY = 0;
    double scale = 1;
    QString vaultRoot;
    QString canvasPath;
    // Stays empty until an asset is first asked for; read it through assetsDir(), which fills it
    // in.
    QString assetsDir;
    ZEnvArchive::ExportOptions options;
    ZCanvasExport::Result* result = nullptr;
};

// A text node's Markdown file is read up to this size.
constexpr qint64 MaxTextBytes = 256 * 1024 * 1024;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinity become 0, since
// llround has no defined answer for them.
long long roundAway(double value)
{
    return std::isfinite(value) ? (long long)std::llround(value) : 0;
}

// The default of 0.5 is not whole, so a missing or non-numeric member fails the floor test and
// gives 0, just as 12.5 does. The bound of 1e9 keeps the cast within the range of int. Callers
// read 0 as "no usable size".
int wholeNumber(const QJsonValue& value)
{
    const double d = value.toDouble(0.5);
    return d == std::floor(d) && std::abs(d) < 1e9 ? int(d) : 0;
}

QHash<QString, QVariant> settingsOf(const QJsonObject& item)
{
    return item.value(QStringLiteral("settings")).toObject().toVariantHash();
}

// The id is the first 16 hex digits of a SHA-1 over the seed and the count, so the same item gets
// the same id from one export to the next. If that id is taken, the hashed text grows a suffix:
// "note#0", then "note#0~1", then "note#0~2". The caller must add the returned id to the used set
// itself.
QString uniqueNodeId(const QString& seed, int n, const QSet<QString>& used)
{
    for (int k = 0;; ++k) {
        QString text = seed + QLatin1Char('#') + QString::number(n);
        if (k > 0)
            text += QLatin1Char('~') + QString::number(k);
        const QString id
            = QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
        if (!used.contains(id))
            return id;
    }
}

// Leaves the member alone when it already holds this text, so that a node without changes keeps
// the value it was parsed with. build() compares the whole document with the imported one at the
// end and depends on such restraint.
void setStringMember(ZCanvasJson& node, const QString& key, const QString& text)
{
    const ZCanvasJson current = node.value(key);
    if (current.kind == ZCanvasJson::String && current.stringValue == text)
        return;
    node.insert(key, ZCanvasJson::string(text));
}

// Compares by value, so a member that already equals n stays as parsed. A fractional 10.4 in the
// canvas differs from a rounded 10 and is replaced.
void setNumberMember(ZCanvasJson& node, const QString& key, long long n)
{
    const ZCanvasJson current = node.value(key);
    if (current.kind == ZCanvasJson::Number && current.numberValue == double(n))
        return;
    node.insert(key, ZCanvasJson::number(double(n)));
}

// A path outside the vault comes back from relativeFilePath either with leading ".." steps or, on
// another Windows drive, as an absolute path. Both forms have to be ruled out.
bool isInsideVault(const ExportContext& context, const QString& path)
{
    const QString relative = QDir(context.vaultRoot).relativeFilePath(path);
    return !relative.startsWith(QLatin1String("..")) && QDir::isRelativePath(relative);
}

// Inside the vault the node gets a path relative to its root, such as "notes/a.md"; outside it the
// full path stays. Both use forward slashes, whatever the platform.
QString vaultPath(const ExportContext& context, const QString& path)
{
    if (isInsideVault(context, path))
        return QDir::fromNativeSeparators(QDir(context.vaultRoot).relativeFilePath(path));
    return QDir::fromNativeSeparators(path);
}

// Names the folder after the canvas and puts it beside it: "plan.canvas" gets "plan assets". It is
// created on the first call, so an export that asks for no asset leaves no folder behind.
QString assetsDir(ExportContext& context)
{
    if (context.assetsDir.isEmpty()) {
        const QFileInfo canvas(context.canvasPath);
        context.assetsDir = QDir(canvas.absolutePath()).filePath(canvas.completeBaseName() + QStringLiteral(" assets"));
        QDir().mkpath(context.assetsDir);
    }
    return context.assetsDir;
}

// The file `name` inside the assets folder, or empty when it would lie elsewhere.
QString assetPath(ExportContext& context, const QString& name)
{
    if (name.isEmpty() || !QDir::isRelativePath(name))
        return QString();
    const QString folder = QDir::cleanPath(assetsDir(context));
    const QString path = QDir::cleanPath(QDir(folder).filePath(name));
    // The path is cleaned before the test, so ".." steps are already resolved. The added slash
    // matters: without it "../plan assets2/x.png" would pass as lying in "plan assets".
    return path.startsWith(folder + QLatin1Char('/')) ? path : QString();
}

// Returns the path of the copy and records it among the assets, or adds a warning and returns an
// empty string. Callers have to handle the empty result, as no node may point at a copy that was
// not made.
QString copyIntoAssets(ExportContext& context, const QString& source, const QString& name)
{
    const QString destination = assetPath(context, name);
    bool copied = false;
    if (!destination.isEmpty()) {
        QDir().mkpath(QFileInfo(destination).path());
        // QFile::copy refuses to overwrite, so the copy left by an earlier export has to go first.
        QFile::remove(destination);
        copied = QFile::copy(source, destination);
    }
    if (!copied) {
        context.result->warnings.append(
            QStringLiteral("Could not copy %1 into the assets folder.").arg(QDir::toNativeSeparators(source)));
        return QString();
    }
    context.result->assets.append(destination);
    return destination;
}

// The item's picture in the assets folder at its full size: the stored
// full-size picture's own bytes when they are a PNG or a JPEG (so that an
// import gets back the very picture), else the picture as PNG.
QString itemImageAsset(ExportContext& context, const QJsonObject& item)
{
    const QString filename = item.value(QStringLiteral("filename")).toString();
    ZItem stored;
    stored.filename = filename;
    QByteArray tiers[ZItem::TierCount];
    if (ZPathUtils::isSafeFileName(filename) && stored.loadRawTierBytes(tiers)) {
        // Walks down from the last tier and stops at the first one that holds bytes. If those are
        // neither PNG nor JPEG, or cannot be written, the loop ends without trying a smaller tier,
        // and the code below encodes the picture as PNG instead.
        for (int i = ZItem::TierCount - 1; i >= 0; --i) {
            if (tiers[i].isEmpty())
                continue;
            QBuffer buffer(&tiers[i]);
            buffer.open(QIODevice::ReadOnly);
            // The format is detected from the bytes themselves, which decides the suffix the asset
            // gets.
            const QByteArray format = QImageReader(&buffer).format();
            const QString suffix = format == "png" ? QStringLiteral(".png")
                : format == "jpeg"                 ? QStringLiteral(".jpg")
                                                   : QString();
            const QString destination = suffix.isEmpty() ? QString() : assetPath(context, filename + suffix);
            const QByteArray& bytes = tiers[i];
            if (!destination.isEmpty() && writeFileAtomically(destination, [&bytes](QIODevice* out) {
                    return out->write(bytes) == bytes.size();
                })) {
                context.result->assets.append(destination);
                return destination;
            }
            break;
        }
    }
    // The second way goes through the item's JSON: its base64 picture is decoded and saved again.
    // If there is no picture to decode, the result is empty and no warning is added, so callers
    // treat the item as one without a picture.
    const QJsonObject full = ZItemJsonApi::loadItem(filename, true);
    const QImage picture = ZPictureReader::readBytes(
        QByteArray::fromBase64(full.value(QStringLiteral("imageBase64")).toString().toLatin1()))
                               .image;
    if (picture.isNull())
        return QString();
    const QString destination = assetPath(context, filename + QStringLiteral(".png"));
    if (destination.isEmpty() || !picture.save(destination, "PNG"))
        return QString();
    context.result->assets.append(destination);
    return destination;
}

// Picks the first text that is more than blanks: the title value, then the label, then the
// filename. Trimming serves the test alone; the chosen text is returned with its spaces.
QString cardText(const QJsonObject& item)
{
    const QString title = item.value(QStringLiteral("datatagValues"))
                              .toObject()
                              .value(QLatin1String(ZItemJsonApi::TitleFieldUuid))
                              .toString();
    if (!title.trimmed().isEmpty())
        return title;
    const QString label = item.value(QStringLiteral("label")).toString();
    if (!label.trimmed().isEmpty())
        return label;
    return item.value(QStringLiteral("filename")).toString();
}

// The absolute or resolved place of a target on this machine, with item settings taken into
// account. Empty means that the target is no local file: there is none, it is a search or a web
// address, or it resolves to a URL of another kind.
QString targetLocalPath(const QJsonObject& item)
{
    const QString type = item.value(QStringLiteral("targetType")).toString();
    const QString target = item.value(QStringLiteral("target")).toString();
    if (target.isEmpty() || type == QLatin1String("none") || type == QLatin1String("item search")
        || type == QLatin1String("website/webvideo"))
        return QString();
    const QUrl url = ZTargetResolve::url(target, type, settingsOf(item));
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

// Has three outcomes, not two. A path means the node may point at that file; withheld means there
// is a target that must not be written; neither means the item has no file target to write, and
// nothing is counted as withheld.
struct Shareable
{
    QString path;
    bool withheld = false;
};

// A board of this library the item opens by its bare name ("second.env"):
// it travels as that name, never as where this library keeps it.
QString libraryBoard(const QJsonObject& item)
{
    const QString target = item.value(QStringLiteral("target")).toString();
    const QString type = item.value(QStringLiteral("targetType")).toString();
    const bool isLink = settingsOf(item).value(QStringLiteral("isLink")).toBool();
    // "second.env" qualifies, and so does "Second.ENV", as the suffix test ignores case. A target
    // marked as a link or one with folders in it is handled as an ordinary target instead.
    return ZTargetResolve::isFileLikeType(type) && !isLink && ZPathUtils::isSafeFileName(target)
            && target.endsWith(QLatin1String(".env"), Qt::CaseInsensitive)
        ? target
        : QString();
}

// Decides what a file node may say about the item's target. The order counts: library boards leave
// first because they travel by name, and a file in the vault is referenced where it lies, without
// asking the export options. The options settle the remaining targets.
Shareable shareablePath(ExportContext& context, const QJsonObject& item)
{
    if (!libraryBoard(item).isEmpty())
        return {};
    const QString p = targetLocalPath(item);
    if (p.isEmpty())
        return {};
    if (isInsideVault(context, p))
        return {p, false};
    const QString target = item.value(QStringLiteral("target")).toString();
    const QString type = item.value(QStringLiteral("targetType")).toString();
    const QHash<QString, QVariant> settings = settingsOf(item);
    switch (ZEnvArchive::shareTarget(target, type, settings, context.options)) {
    // The data file is copied out of the library and the node gets the path of the copy. When the
    // name is refused or the copy fails, the target is withheld rather than written with its place
    // in the library.
    case ZEnvArchive::ShipDataFile: {
        const QString name = ZTargetResolve::dataFileName(target, type, settings);
        const QString copy = ZPathUtils::isSafeFileName(name)
            ? copyIntoAssets(context, QDir(libraryFolder(QStringLiteral("itm/data"))).filePath(name), name)
            : QString();
        return copy.isEmpty() ? Shareable{QString(), true} : Shareable{copy, false};
    }
    case ZEnvArchive::Clear:
        return {QString(), true};
    case ZEnvArchive::Keep:
        break;
    }
    // p is the resolved path, so for a target like "${DOCS}/a.pdf" it would spell out what the
    // variable stands for. With that option on, such a target is withheld even though the verdict
    // was to keep it.
    if (target.contains(QLatin1String("${")) && context.options.clearVariableValues)
        return {QString(), true};
    return {p, false};
}

// Any verdict other than Keep counts as no, since a web address is either written as it is or left
// out.
bool canShareLink(const ExportContext& context, const QJsonObject& item)
{
    const QString target = item.value(QStringLiteral("target")).toString();
    return item.value(QStringLiteral("targetType")).toString() == QLatin1String("website/webvideo") && !target.isEmpty()
        && ZEnvArchive::shareTarget(target, QStringLiteral("website/webvideo"), settingsOf(item), context.options)
        == ZEnvArchive::Keep;
}

// Rewrites a node so that it shows the item without its target: as a file node for the picture, or
// as a text node when there is none. The old url goes in both cases, and the old file path is
// overwritten or removed, so changing the type does not leave the target behind in another member.
void withholdNode(ExportContext& context, ZCanvasJson& node, const QJsonObject& item)
{
    ++context.result->withheldTargets;
    node.remove(QStringLiteral("url"));
    const QString picture = item.value(QStringLiteral("hasImage")).toBool() ? itemImageAsset(context, item) : QString();
    if (!picture.isEmpty()) {
        setStringMember(node, QStringLiteral("type"), QStringLiteral("file"));
        setStringMember(node, QStringLiteral("file"), vaultPath(context, picture));
    } else {
        node.remove(QStringLiteral("file"));
        setStringMember(node, QStringLiteral("type"), QStringLiteral("text"));
        setStringMember(node, QStringLiteral("text"), cardText(item));
    }
}

// Reads a string member of any name, not just ids. A missing member and one of another kind both
// give an empty string, so callers cannot tell them from an empty text.
QString idOf(const ZCanvasJson& object, const QString& key)
{
    const ZCanvasJson value = object.value(key);
    return value.kind == ZCanvasJson::String ? value.stringValue : QString();
}

// Undoes the import's mapping, canvas = (board - offset) / scale. With an offset of 100 and a
// scale of 2, board x 300 becomes canvas x 100. The fresh flag is for new nodes, which need a size
// even when the placement has none.
void placeNode(ExportContext& context, ZCanvasJson& node, const QJsonObject& placement, bool fresh)
{
    setNumberMember(node, QStringLiteral("x"),
        roundAway((placement.value(QStringLiteral("x")).toDouble(0) - context.offsetX) / context.scale));
    setNumberMember(node, QStringLiteral("y"),
        roundAway((placement.value(QStringLiteral("y")).toDouble(0) - context.offsetY) / context.scale));
    int w = wholeNumber(placement.value(QStringLiteral("width")));
    int h = wholeNumber(placement.value(QStringLiteral("height")));
    // An old node without a usable size in its placement keeps the width and height it came with;
    // a new one has nothing to keep and gets this default.
    if (fresh && (w < 1 || h < 1)) {
        w = 250;
        h = 60;
    }
    if (w > 0 && h > 0) {
        // The placement's size is unscaled, so its own scale has to be multiplied in. A width of
        // 200 at scale 1.5 with a context scale of 2 gives 0.75 * 200 = 150.
        const double f = placement.value(QStringLiteral("scale")).toDouble(1) / context.scale;
        setNumberMember(node, QStringLiteral("width"), roundAway(f * w));
        setNumberMember(node, QStringLiteral("height"), roundAway(f * h));
    }
}

void carryItem(const ExportContext& context, ZCanvasJson& own, const QJsonObject& item, const QJsonObject& placement);

// Two carried texts hold the same values (their encodings differ with the
// order a hash keeps).
bool sameCarried(const ZCanvasJson& a, const ZCanvasJson& b, int version)
{
    // Also covers members that are absent on one or both sides: two absent ones are equal, an
    // absent one and a text are not.
    if (a.kind != ZCanvasJson::String || b.kind != ZCanvasJson::String)
        return a == b;
    if (a.stringValue == b.stringValue)
        return true;
    QHash<QString, QVariant> left;
    QHash<QString, QVariant> right;
    ZStoredValueReader::PictureTypes leftTypes;
    ZStoredValueReader::PictureTypes rightTypes;
    // A text that cannot be decoded counts as different, which makes the caller replace it with
    // the current one. Picture types are compared too, so equal values with other picture types
    // still count as a change.
    return ZCanvasImportDetail::decodeStoredValues(a.stringValue, version, &left, &leftTypes)
        && ZCanvasImportDetail::decodeStoredValues(b.stringValue, version, &right, &rightTypes)
        && leftTypes == rightTypes && ZCanvasImportDetail::sameStoredValues(left, right, leftTypes);
}

// A node our export wrote for an item carries the item's values, settings,
// look and scale: they are brought up to date with the board, each only
// where it changed, so an unchanged board still exports the same file.
void refreshCarried(const ExportContext& context, ZCanvasJson& node, const PlacementEntry& entry)
{
    const ZCanvasJson own = node.value(QStringLiteral("zelmor"));
    // Nodes without this member, or without a stream number in it, carry no stored values and are
    // left as they are.
    if (own.kind != ZCanvasJson::Object || own.value(QStringLiteral("stream")).kind != ZCanvasJson::Number)
        return;
    const long long stream = own.value(QStringLiteral("stream")).toInteger(0);
    // The number comes from the canvas file, so it is range checked before it reaches a decoder;
    // anything outside becomes 0.
    const int version = stream >= QDataStream::Qt_5_0 && stream <= 0xff ? int(stream) : 0;
    // Filling a scratch object gives exactly what a new node would carry today, so both kinds of
    // export share one description of an item. The loop then compares it with the old member name
    // by name.
    ZCanvasJson now = ZCanvasJson::object();
    carryItem(context, now, entry.item, entry.placement);
    const int nowVersion = int(now.value(QStringLiteral("stream")).toInteger(0));
    ZCanvasJson updated = own;
    bool changed = false;
    for (const char* name : {"values", "settings", "look", "datatag", "scale"}) {
        const QString key = QLatin1String(name);
        const ZCanvasJson before = own.value(key);
        const ZCanvasJson after = now.value(key);
        // Values, settings and look are encoded texts and need comparing by content, which works
        // when both were written with the same stream version. The other two are plain, and scale
        // gets a small tolerance because it is the result of a division.
        const bool stored = key != QLatin1String("datatag") && key != QLatin1String("scale");
        const bool same = stored && version == nowVersion ? sameCarried(before, after, version)
            : key == QLatin1String("scale") && before.kind == ZCanvasJson::Number && after.kind == ZCanvasJson::Number
            ? std::abs(before.numberValue - after.numberValue) < 1e-9
            : before == after;
        if (same)
            continue;
        changed = true;
        // carryItem() leaves out what need not be said. An item set back from scale 1.5 to 1 has
        // no scale in the new object, so the old 1.5 has to be removed, not kept.
        if (after.kind == ZCanvasJson::Null)
            updated.remove(key);
        else
            updated.insert(key, after);
    }
    if (!changed)
        return;
    // The number must match the texts beside it. Members that were not replaced still fit: under a
    // different version they were kept only when their text was identical to the new one.
    updated.insert(QStringLiteral("stream"), now.value(QStringLiteral("stream")));
    node.insert(QStringLiteral("zelmor"), updated);
}

// Brings an old node up to date according to the type it already has, so a node of an unknown type
// gets a new position and carried values but nothing else. If the item could not be loaded, the
// position and size are the sole changes.
void mergeNode(ExportContext& context, ZCanvasJson& node, const PlacementEntry& entry)
{
    placeNode(context, node, entry.placement, false);
    const QJsonObject& item = entry.item;
    if (item.isEmpty())
        return;
    refreshCarried(context, node, entry);
    const QString type = idOf(node, QStringLiteral("type"));
    if (type == QLatin1String("group")) {
        // A label that is switched off counts as empty, so hiding it on the board removes it from
        // the group node, even if the item still stores its text.
        const QString wanted = item.value(QStringLiteral("hasLabel")).toBool()
            ? item.value(QStringLiteral("label")).toString()
            : QString();
        if (wanted != idOf(node, QStringLiteral("label"))) {
            if (wanted.isEmpty())
                node.remove(QStringLiteral("label"));
            else
                node.insert(QStringLiteral("label"), ZCanvasJson::string(wanted));
        }
    } else if (type == QLatin1String("text")) {
        // The text comes from the item's Markdown file; a text node that
        // stands for a board or a saved search keeps its text.
        const QString path = targetLocalPath(item);
        const bool search = item.value(QStringLiteral("targetType")).toString() == QLatin1String("item search");
        // An item without a local path takes this branch as well: nothing is read, whole stays
        // false, and the warning below is given.
        if (!search && (path.isEmpty() || ZMarkdownBook::isMarkdownPath(path))) {
            bool whole = false;
            const QByteArray text
                = path.isEmpty() ? QByteArray() : ZCanvasImages::readRegularFile(path, MaxTextBytes, &whole);
            // The node's text is replaced only after a complete read, so a file that is too large
            // or fails midway cannot cut the text short.
            if (whole) {
                setStringMember(node, QStringLiteral("text"), QString::fromUtf8(text));
            } else {
                context.result->warnings.append(
                    QStringLiteral("Could not read the text of %1; its node keeps the imported text.")
                        .arg(item.value(QStringLiteral("filename")).toString()));
            }
        }
    } else if (type == QLatin1String("file")) {
        // With neither a path nor a withheld target, the node keeps the file it names.
        const Shareable p = shareablePath(context, item);
        if (p.withheld) {
            withholdNode(context, node, item);
        } else if (!p.path.isEmpty()) {
            // Both sides are compared as full, cleaned paths. A node that spells the same file
            // differently, such as "./a.pdf" for "a.pdf", keeps its own spelling and does not
            // count as changed.
            QString current = idOf(node, QStringLiteral("file"));
            if (!current.isEmpty() && QDir::isRelativePath(current))
                current = QDir(context.vaultRoot).filePath(current);
            current = QDir::cleanPath(current);
            if (p.path != current)
                setStringMember(node, QStringLiteral("file"), vaultPath(context, p.path));
        }
    } else if (type == QLatin1String("link")) {
        const QString target = item.value(QStringLiteral("target")).toString();
        // An item whose target is now empty leaves the old url in the node; a target that may not
        // be shared takes the url out.
        if (!target.isEmpty()) {
            if (canShareLink(context, item))
                setStringMember(node, QStringLiteral("url"), target);
            else
                withholdNode(context, node, item);
        }
    }
}

// What a canvas has no words for but the item must come back with: every
// DataTag value and setting with its type (as item files store them), the
// DataTag definition they belong to, and the scale the item is placed at.
void carryItem(const ExportContext& context, ZCanvasJson& own, const QJsonObject& item, const QJsonObject& placement)
{
    // Loads the item itself instead of using its JSON, because the types of values and settings
    // are needed for the encoding.
    const ZItem stored = ZItemJsonApi::loadZItemByName(item.value(QStringLiteral("filename")).toString());
    // The version is written beside the encoded texts, as a reader needs it to decode them. It has
    // to be the same one that the encode calls below are given.
    const int version = ZFileHeader::writtenStreamVersion();
    own.insert(QStringLiteral("stream"), ZCanvasJson::number(version));
    // Even none: an item without values comes back without them.
    const QString values = ZCanvasImportDetail::encodeStoredValues(
        stored.datatagValues, QMetaType::QPixmap, stored.valuePictureTypes, version);
    if (!values.isEmpty())
        own.insert(QStringLiteral("values"), ZCanvasJson::string(values));
    QHash<QString, QVariant> settings = stored.settings;
    // Settings that the node expresses itself are dropped. The loop has no step of its own:
    // erase() returns the next element, and advancing again after it would skip one.
    for (auto it = settings.begin(); it != settings.end();)
        it = ZCanvasImportDetail::isNodeOwnSetting(it.key()) ? settings.erase(it) : std::next(it);
    if (!settings.isEmpty()) {
        const QString text
            = ZCanvasImportDetail::encodeStoredValues(settings, QMetaType::QImage, stored.settingPictureTypes, version);
        if (!text.isEmpty())
            own.insert(QStringLiteral("settings"), ZCanvasJson::string(text));
    }
    // An empty name is written too, which says that the item has no DataTag. A name that fails the
    // check is left out altogether.
    if (stored.datatagFilename.isEmpty() || ZPathUtils::isSafeFileName(stored.datatagFilename))
        own.insert(QStringLiteral("datatag"), ZCanvasJson::string(stored.datatagFilename));
    // The label's look as stored, an invalid colour included (drawn as no
    // band), which the label style's texts cannot say.
    const QHash<QString, QVariant> look{{QStringLiteral("labelFont"), stored.labelFont},
        {QStringLiteral("labelForeground"), stored.labelForeground},
        {QStringLiteral("labelBackground"), stored.labelBackground},
        {QStringLiteral("labelAlignment"), int(stored.labelAlignment.toInt())},
        {QStringLiteral("labelPosition"), stored.labelPosition},
        {QStringLiteral("lockAspectRatio"), stored.lockAspectRatio}};
    const QString lookText = ZCanvasImportDetail::encodeStoredValues(look, QMetaType::QImage, {}, version);
    if (!lookText.isEmpty())
        own.insert(QStringLiteral("look"), ZCanvasJson::string(lookText));
    // The item's scale relative to the canvas: 3 on a board with a context scale of 2 gives 1.5. A
    // result of 1 is left out, and so are zero, negative and non-finite ones, so a reader has to
    // take a missing scale as 1.
    const double scale = placement.value(QStringLiteral("scale")).toDouble(1) / context.scale;
    if (std::isfinite(scale) && scale > 0 && std::abs(scale - 1.0) > 1e-9)
        own.insert(QStringLiteral("scale"), ZCanvasJson::number(scale));
}

// A node for a new item: a link node for a web target, a file node for a
// file target, a file node for the picture when the target cannot travel
// as a file, a text node for the rest. What the node itself cannot say (the
// picture beside a target, the target kind, a board of the library, a saved
// search) goes in the "zelmor" member; the label is the node's own "label".
ZCanvasJson newNode(ExportContext& context, const PlacementEntry& entry, const QString& id)
{
    const QJsonObject& item = entry.item;
    ZCanvasJson node = ZCanvasJson::object();
    node.insert(QStringLiteral("id"), ZCanvasJson::string(id));
    ZCanvasJson own = ZCanvasJson::object();
    own.insert(QStringLiteral("item"), ZCanvasJson::string(item.value(QStringLiteral("filename")).toString()));
    const QString target = item.value(QStringLiteral("target")).toString();
    const QString type = item.value(QStringLiteral("targetType")).toString();
    if (!type.isEmpty())
        own.insert(QStringLiteral("targetType"), ZCanvasJson::string(type));
    // The picture is exported even if the node ends up as a link or a file node, because the
    // "zelmor" member then refers to it as the picture beside the target.
    const QString pictureFile
        = item.value(QStringLiteral("hasImage")).toBool() ? itemImageAsset(context, item) : QString();
    const QString picture = pictureFile.isEmpty() ? QString() : vaultPath(context, pictureFile);
    const QString board = libraryBoard(item);
    // Tells whether the target has given the node its type. While it is false, the fallback below
    // chooses between the picture and a text card.
    bool done = false;
    if (type == QLatin1String("website/webvideo") && !target.isEmpty()) {
        if (canShareLink(context, item)) {
            node.insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("link")));
            node.insert(QStringLiteral("url"), ZCanvasJson::string(target));
            done = true;
        } else {
            ++context.result->withheldTargets;
        }
    } else if (!board.isEmpty()) {
        // The board's name goes into the own member while done stays false, so the node shows the
        // item's picture or text.
        own.insert(QStringLiteral("target"), ZCanvasJson::string(board));
    } else {
        const Shareable p = shareablePath(context, item);
        if (!p.path.isEmpty()) {
            node.insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("file")));
            node.insert(QStringLiteral("file"), ZCanvasJson::string(vaultPath(context, p.path)));
            done = true;
        } else if (p.withheld) {
            // A withheld target is counted but otherwise unmentioned; the node falls through to
            // the picture or the card text.
            ++context.result->withheldTargets;
        }
    }
    if (!done && !picture.isEmpty()) {
        node.insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("file")));
        node.insert(QStringLiteral("file"), ZCanvasJson::string(picture));
    } else if (!done) {
        node.insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("text")));
        node.insert(QStringLiteral("text"), ZCanvasJson::string(cardText(item)));
    }
    if (!picture.isEmpty())
        own.insert(QStringLiteral("picture"), ZCanvasJson::string(picture));
    // The node shows a card or a file for an item that shows no picture;
    // the item comes back without one.
    if (!item.value(QStringLiteral("hasImage")).toBool())
        own.insert(QStringLiteral("hasImage"), ZCanvasJson::boolean(false));
    if (type == QLatin1String("item search"))
        own.insert(QStringLiteral("search"),
            ZCanvasJson::string(ZCanvasImportDetail::encodeSavedSearch(
                ZItemJsonApi::loadZItemByName(item.value(QStringLiteral("filename")).toString()).settings)));
    const QString label
        = item.value(QStringLiteral("hasLabel")).toBool() ? item.value(QStringLiteral("label")).toString() : QString();
    if (!label.isEmpty()) {
        node.insert(QStringLiteral("label"), ZCanvasJson::string(label));
        // How the label looks, which a canvas has no words for.
        ZCanvasJson look = ZCanvasJson::object();
        for (const char* key : {"labelFont", "labelForeground", "labelBackground", "labelAlignment", "labelPosition"}) {
            const QJsonValue value = item.value(QLatin1String(key));
            // Members of other kinds, absent ones included, are skipped, so the style lists just
            // what the item's JSON states.
            if (value.isString() || value.isDouble())
                look.insert(QLatin1String(key), ZCanvasJson::fromQJson(value));
        }
        own.insert(QStringLiteral("labelStyle"), look);
    }
    carryItem(context, own, item, entry.placement);
    placeNode(context, node, entry.placement, true);
    node.insert(QStringLiteral("zelmor"), own);
    return node;
}

} // namespace

// Builds the canvas bytes without writing the canvas, though assets are copied to disk on the way.
// Placements passed in take the place of the stored ones, and then an unreadable environment is no
// error. Otherwise it ends the build with ok left unset.
ZCanvasExport::Result ZCanvasExport::build(const QString& envName, const QString& canvasPath,
    const QJsonArray* placements, const ZEnvArchive::ExportOptions& options)
{
    Result result;
    const QJsonObject env = ZEnvJsonApi::loadEnv(envName);
    QJsonArray given;
    if (placements) {
        given = *placements;
    } else if (env.isEmpty()) {
        result.error = QStringLiteral("The environment %1 could not be read.").arg(envName);
        return result;
    } else {
        given = env.value(QStringLiteral("items")).toArray();
    }

    ExportContext context;
    context.canvasPath = canvasPath;
    context.options = options;
    context.result = &result;
    const QJsonObject record
        = QJsonDocument::fromJson(ZEnvJsonApi::loadRoundTrip(envName, QStringLiteral("jsoncanvas"))).object();
    const QByteArray imported
        = QByteArray::fromBase64(record.value(QStringLiteral("canvasBase64")).toString().toLatin1());
    ZCanvasJson canvas;
    // Merging needs the recorded canvas to decode, parse and be an object. If any of that fails,
    // the export goes on as a new document instead of giving an error.
    const bool merging = !imported.isEmpty()
        && ZCanvasJson::parse(ZCanvasImport::withoutByteOrderMark(imported), &canvas, nullptr)
        && canvas.kind == ZCanvasJson::Object;
    QString recordedRoot;
    if (merging) {
        context.offsetX = record.value(QStringLiteral("offsetX")).toDouble(0);
        context.offsetY = record.value(QStringLiteral("offsetY")).toDouble(0);
        context.scale = record.value(QStringLiteral("scale")).toDouble(1);
        // Written as a negated comparison so that NaN is caught too. A scale of 1 keeps the
        // divisions in placeNode() and carryItem() valid.
        if (!(context.scale > 0) || !std::isfinite(context.scale))
            context.scale = 1;
        recordedRoot = record.value(QStringLiteral("vaultRoot")).toString();
    }
    // The recorded vault is used as long as its folder exists, so relative paths in old nodes keep
    // their meaning when exporting to another place. Otherwise the root is worked out from the new
    // canvas path.
    context.vaultRoot = !recordedRoot.isEmpty() && QFileInfo(recordedRoot).isDir()
        ? recordedRoot
        : ZCanvasImport::vaultRoot(canvasPath);
    const QJsonObject nodeTable = merging ? record.value(QStringLiteral("nodes")).toObject() : QJsonObject();

    QList<PlacementEntry> entries;
    QHash<QString, QJsonObject> items;
    for (const QJsonValue& value : std::as_const(given)) {
        const QJsonObject placement = value.toObject();
        const QString filename = placement.value(QStringLiteral("filename")).toString();
        if (filename.isEmpty())
            continue;
        // Loads an item once, however many times it is placed. A failed load is remembered as an
        // empty object, which the later passes use to recognise an item they cannot show.
        if (!items.contains(filename))
            items.insert(filename, ZItemJsonApi::loadItem(filename, false));
        PlacementEntry entry;
        entry.placement = placement;
        entry.item = items.value(filename);
        entry.canvasNodeId
            = entry.item.value(QStringLiteral("settings")).toObject().value(QStringLiteral("canvasNodeId")).toString();
        entries.append(entry);
    }

    // Starting from a copy keeps top-level members that this code does not know, while canvas
    // stays unchanged for the comparison at the end.
    ZCanvasJson document = merging ? canvas : ZCanvasJson::object();
    const ZCanvasJson oldNodes = document.value(QStringLiteral("nodes"));
    ZCanvasJson nodeList = ZCanvasJson::array();
    QSet<QString> used;
    if (merging && oldNodes.kind == ZCanvasJson::Array) {
        // The node is taken by value, as it is edited and then appended to the new list.
        for (ZCanvasJson node : oldNodes.items) {
            const QString id = idOf(node, QStringLiteral("id"));
            const QJsonValue tie = nodeTable.value(id);
            // Only nodes that the import tied to an item can be matched or removed. The others
            // pass through as they are, in their old position in the list.
            if (tie.isObject() && tie.toObject().contains(QStringLiteral("item"))) {
                PlacementEntry* match = nullptr;
                for (PlacementEntry& entry : entries) {
                    // The first free entry in board order wins. If an item was duplicated on the
                    // board, one placement keeps the old node and the second gets a new node
                    // later.
                    if (!entry.used && entry.canvasNodeId == id) {
                        match = &entry;
                        break;
                    }
                }
                if (!match) {
                    // The id is not added to the used set, which is what makes the edges to this
                    // node drop out further down.
                    ++result.removedNodes;
                    continue;
                }
                match->used = true;
                mergeNode(context, node, *match);
            }
            used.insert(id);
            nodeList.items.append(node);
        }
    }

    if (!merging) {
        const QString background = env.value(QStringLiteral("bgFilename")).toString();
        const QString source = ZPathUtils::isSafeFileName(background)
            ? libraryFolder(QStringLiteral("env")).filePath(background)
            : QString();
        const QSize size = source.isEmpty() ? QSize() : ZPictureReader::declaredSize(source);
        // A picture whose size cannot be read gives no background node. Offset and scale still
        // have their defaults here, so the group starts at 0, 0 and is as large as the picture in
        // pixels.
        if (size.width() > 0 && size.height() > 0) {
            const QString id = uniqueNodeId(QStringLiteral("zelmor background"), 0, used);
            const QString copy = copyIntoAssets(context, source, background);
            if (!copy.isEmpty()) {
                ZCanvasJson node = ZCanvasJson::object();
                node.insert(QStringLiteral("id"), ZCanvasJson::string(id));
                node.insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("group")));
                node.insert(
                    QStringLiteral("x"), ZCanvasJson::number(double(roundAway(-context.offsetX / context.scale))));
                node.insert(
                    QStringLiteral("y"), ZCanvasJson::number(double(roundAway(-context.offsetY / context.scale))));
                node.insert(
                    QStringLiteral("width"), ZCanvasJson::number(double(roundAway(size.width() / context.scale))));
                node.insert(
                    QStringLiteral("height"), ZCanvasJson::number(double(roundAway(size.height() / context.scale))));
                node.insert(QStringLiteral("background"), ZCanvasJson::string(vaultPath(context, copy)));
                node.insert(QStringLiteral("backgroundStyle"), ZCanvasJson::string(QStringLiteral("cover")));
                ZCanvasJson own = ZCanvasJson::object();
                own.insert(QStringLiteral("background"), ZCanvasJson::boolean(true));
                node.insert(QStringLiteral("zelmor"), own);
                // Goes in ahead of the items, because a canvas draws earlier nodes beneath later
                // ones.
                nodeList.items.append(node);
                used.insert(id);
            }
        }
    }

    QHash<QString, int> madeFor;
    for (const PlacementEntry& entry : std::as_const(entries)) {
        if (entry.used)
            continue;
        const QString filename = entry.placement.value(QStringLiteral("filename")).toString();
        if (entry.item.isEmpty()) {
            result.warnings.append(
                QStringLiteral("%1 is on the board but its item file is missing; it was left out.").arg(filename));
            continue;
        }
        // The count per filename keeps ids of repeated placements apart: the first is hashed from
        // "note#0", the second from "note#1". The set also holds the ids of kept nodes, so a new
        // one cannot clash with them.
        const QString id = uniqueNodeId(filename, madeFor[filename]++, used);
        used.insert(id);
        nodeList.items.append(newNode(context, entry, id));
        ++result.addedNodes;
    }

    // A merged canvas that had no node list and gets no nodes stays without one; adding an empty
    // list would make it differ from the import.
    if (!(merging && oldNodes.kind != ZCanvasJson::Array && nodeList.items.isEmpty()))
        document.insert(QStringLiteral("nodes"), nodeList);
    const ZCanvasJson edges = document.value(QStringLiteral("edges"));
    if (edges.kind == ZCanvasJson::Array) {
        ZCanvasJson kept = ZCanvasJson::array();
        for (const ZCanvasJson& edge : edges.items) {
            // Both ends must still exist. This has to run after the new nodes are made, when the
            // set of ids is complete.
            if (used.contains(idOf(edge, QStringLiteral("fromNode")))
                && used.contains(idOf(edge, QStringLiteral("toNode"))))
                kept.items.append(edge);
        }
        result.edges = int(kept.items.size());
        document.insert(QStringLiteral("edges"), kept);
    } else if (!merging) {
        document.insert(QStringLiteral("edges"), ZCanvasJson::array());
    }
    result.nodes = int(nodeList.items.size());

    // If nothing differs, the imported bytes are returned as they were, with their formatting and
    // any byte order mark. A change anywhere means the whole document is laid out anew.
    if (merging && document == canvas) {
        result.unchanged = true;
        result.data = imported;
    } else {
        result.data = document.canvasLayout();
    }
    result.ok = true;
    return result;
}

// A failed build returns before the canvas path is touched. If the write fails, ok is turned back
// to false, but the counts and the assets already copied remain in the result.
ZCanvasExport::Result ZCanvasExport::exportTo(const QString& envName, const QString& canvasPath,
    const QJsonArray* placements, const ZEnvArchive::ExportOptions& options)
{
    Result result = build(envName, canvasPath, placements, options);
    if (!result.ok)
        return result;
    const QByteArray& data = result.data;
    // A short write makes the callback return false, which reports the write as failed.
    if (!writeFileAtomically(canvasPath, [&data](QIODevice* out) { return out->write(data) == data.size(); })) {
        result.ok = false;
        result.error = QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(canvasPath));
    }
    return result;
}
