// One canvas node as a library item: a Markdown card for text, a linked file,
// a web link or a framed group.
#include "Z3dWindow.h"
#include "ZAtomicFile.h"
#include "ZCanvasImages.h"
#include "ZCanvasImportInternal.h"
#include "ZCanvasJson.h"
#include "ZDataRoot.h"
#include "ZFileHeader.h"
#include "ZItemJsonApi.h"
#include "ZMarkdownBook.h"
#include "ZPathUtils.h"
#include "ZStoredValueReader.h"
#include "ZStoredValueWriter.h"
#include "ZViewerCommons.h"

#include "ZTargetResolve.h"

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

using ZCanvasImportDetail::safeName;

// Pictures are drawn at most this long on their longer side, in canvas units.
constexpr int MaxPictureSide = 2048;

QSize pictureSize(int w, int h)
{
    const QSize size(w, h);
    return std::max(w, h) <= MaxPictureSide ? size : size.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio);
}

QString stringMember(const ZCanvasJson& node, const QString& key)
{
    const ZCanvasJson value = node.value(key);
    return value.kind == ZCanvasJson::String ? value.stringValue : QString();
}

// What our own export writes in a node's "zelmor" member beside the node's
// own members, each checked: a stranger's canvas can put anything there.
struct OwnMember
{
    QString item; // the library item the node showed (a safe file name)
    QString targetType; // one of the program's target kinds, or empty
    QString target; // a board of the library the item opens ("name.env"), or empty
    QString picture; // the item's picture, a canvas path
    bool noPicture = false; // the item showed no picture, only its label
    QHash<QString, QVariant> search; // the saved search an "item search" item runs
    QJsonObject labelStyle; // the label's font, colours, place and alignment
    // The item's DataTag values and settings with their types, and its
    // definition, as our export carried them.
    bool hasValues = false;
    QHash<QString, QVariant> values;
    ZStoredValueReader::PictureTypes valueTypes;
    bool hasSettings = false;
    QHash<QString, QVariant> settings;
    ZStoredValueReader::PictureTypes settingTypes;
    bool hasDatatag = false;
    QString datatag;
    QString valuesText; // as carried, to tell two nodes' items apart
    QHash<QString, QVariant> look;
};

bool isTargetKind(const QString& type)
{
    return ZTargetResolve::isFileLikeType(type) || type == QLatin1String("website/webvideo")
        || type == QLatin1String("item search") || type == QLatin1String("none");
}

OwnMember ownMember(const ZCanvasJson& node)
{
    OwnMember own;
    const ZCanvasJson member = node.value(QStringLiteral("zelmor"));
    if (member.kind != ZCanvasJson::Object)
        return own;
    own.item = stringMember(member, QStringLiteral("item"));
    if (!ZPathUtils::isSafeFileName(own.item))
        own.item.clear();
    own.targetType = stringMember(member, QStringLiteral("targetType"));
    if (!isTargetKind(own.targetType))
        own.targetType.clear();
    own.target = stringMember(member, QStringLiteral("target"));
    if (!ZPathUtils::isSafeFileName(own.target) || !own.target.endsWith(QLatin1String(".env"), Qt::CaseInsensitive))
        own.target.clear();
    own.picture = stringMember(member, QStringLiteral("picture"));
    const ZCanvasJson hasImage = member.value(QStringLiteral("hasImage"));
    own.noPicture = own.picture.isEmpty() && hasImage.kind == ZCanvasJson::Bool && !hasImage.boolValue;
    own.search = ZCanvasImportDetail::decodeSavedSearch(stringMember(member, QStringLiteral("search")));
    const ZCanvasJson look = member.value(QStringLiteral("labelStyle"));
    const QString font = stringMember(look, QStringLiteral("labelFont"));
    if (!font.isEmpty() && font.size() <= 200)
        own.labelStyle.insert(QStringLiteral("labelFont"), font);
    for (const char* key : {"labelForeground", "labelBackground"}) {
        const QString colour = stringMember(look, QLatin1String(key));
        if (colour.size() <= 20 && QColor::fromString(colour).isValid())
            own.labelStyle.insert(QLatin1String(key), colour);
    }
    for (const char* key : {"labelAlignment", "labelPosition"}) {
        const long long value = look.value(QLatin1String(key)).toInteger(-1);
        if (value >= 0 && value <= 0xffff)
            own.labelStyle.insert(QLatin1String(key), int(value));
    }
    const long long stream = member.value(QStringLiteral("stream")).toInteger(ZFileHeader::writtenStreamVersion());
    const int version = stream >= QDataStream::Qt_5_0 && stream <= 0xff ? int(stream) : -1;
    const QString values = stringMember(member, QStringLiteral("values"));
    if (version > 0 && !values.isEmpty())
        own.hasValues = ZCanvasImportDetail::decodeStoredValues(values, version, &own.values, &own.valueTypes);
    if (own.hasValues)
        own.valuesText = values;
    const QString settings = stringMember(member, QStringLiteral("settings"));
    if (version > 0 && !settings.isEmpty())
        own.hasSettings = ZCanvasImportDetail::decodeStoredValues(settings, version, &own.settings, &own.settingTypes);
    const QString lookText = stringMember(member, QStringLiteral("look"));
    ZStoredValueReader::PictureTypes noPictures;
    if (version > 0 && !lookText.isEmpty()
        && !ZCanvasImportDetail::decodeStoredValues(lookText, version, &own.look, &noPictures))
        own.look.clear();
    const ZCanvasJson datatag = member.value(QStringLiteral("datatag"));
    own.hasDatatag = datatag.kind == ZCanvasJson::String
        && (datatag.stringValue.isEmpty() || ZPathUtils::isSafeFileName(datatag.stringValue));
    if (own.hasDatatag)
        own.datatag = datatag.stringValue;
    return own;
}

// What, beside its target, tells the item a node stands for: its label, its
// picture and the values our export carried.
QString nodeLook(const ZCanvasJson& node, const OwnMember& own)
{
    return QStringList{stringMember(node, QStringLiteral("label")), own.picture, own.valuesText}.join(QChar(0x1f));
}

// A target key that says what the item opens: an item whose target stayed
// behind (or that opens nothing) is not told by it from another.
bool tellsTheItem(const QString& key)
{
    return !key.isEmpty() && !key.endsWith(QLatin1Char(':'));
}

QString searchKey(const QHash<QString, QVariant>& settings)
{
    return QStringLiteral("search:") + ZCanvasImportDetail::encodeSavedSearch(settings);
}

// What an item opens, as one text two items can be compared by.
QString targetKey(const QString& type, const QString& target, const QJsonObject& settings)
{
    if (type == QLatin1String("website/webvideo"))
        return QStringLiteral("web:") + target;
    if (!ZTargetResolve::isFileLikeType(type) || target.isEmpty())
        return QStringLiteral("none:");
    const QHash<QString, QVariant> values = settings.toVariantHash();
    if (!values.value(QStringLiteral("isLink")).toBool() && ZPathUtils::isSafeFileName(target)
        && ZTargetResolve::endsInEnv(target))
        return QStringLiteral("board:") + target;
    const QUrl url = ZTargetResolve::url(target, type, values);
    return QStringLiteral("file:") + (url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : target);
}

QString itemTargetKey(const QJsonObject& item)
{
    return targetKey(item.value(QStringLiteral("targetType")).toString(),
        item.value(QStringLiteral("target")).toString(), item.value(QStringLiteral("settings")).toObject());
}

QString textKey(const QString& text)
{
    return QStringLiteral("text:") + text;
}

// The key of a library item made from a canvas text node: its text.
QString localItemKey(const QJsonObject& item)
{
    const QJsonObject settings = item.value(QStringLiteral("settings")).toObject();
    const QString type = item.value(QStringLiteral("targetType")).toString();
    const QString target = item.value(QStringLiteral("target")).toString();
    const QUrl url = ZTargetResolve::url(target, type, settings.toVariantHash());
    if (url.isLocalFile() && ZCanvasImages::isCanvasCard(settings.toVariantHash(), url.toLocalFile())
        && !settings.value(QStringLiteral("isLink")).toBool()) {
        bool whole = false;
        const QByteArray text = ZCanvasImages::readRegularFile(url.toLocalFile(), 64 * 1024 * 1024, &whole);
        if (whole)
            return textKey(QString::fromUtf8(text));
    }
    if (type == QLatin1String("item search"))
        return searchKey(ZItemJsonApi::loadZItemByName(item.value(QStringLiteral("filename")).toString()).settings);
    return itemTargetKey(item);
}

// Two items open the same target: the same one, or files of the same
// contents (a file the library keeps comes back from a canvas as the copy
// beside it). `b` is the node's; its file is read only inside the canvas's
// folder, and so is `a`'s unless it is a local item's.
bool sameTarget(ZCanvasImportContext& context, const QString& a, bool aIsLocal, const QString& b)
{
    if (a == b)
        return true;
    const QLatin1String file("file:");
    if (!a.startsWith(file) || !b.startsWith(file))
        return false;
    const QString pathA = a.mid(file.size());
    const QString pathB = b.mid(file.size());
    return ZPathUtils::isInsideFolder(pathB, context.vaultRoot)
        && (aIsLocal || ZPathUtils::isInsideFolder(pathA, context.vaultRoot)) && ZCanvasImages::isRegularFile(pathA)
        && ZCanvasImages::isRegularFile(pathB) && ZPathUtils::sameFileContent(pathA, pathB);
}

QString uniqueNameFrom(ZCanvasImportContext& context, const QString& stem)
{
    const QDir items = libraryFolder(QStringLiteral("itm"));
    QString candidate = stem;
    for (int n = 2; context.usedItemNames.contains(candidate.toLower())
         || QFileInfo::exists(items.filePath(candidate + QStringLiteral(".itm")));
         ++n)
        candidate = QStringLiteral("%1 %2").arg(stem).arg(n);
    context.usedItemNames.insert(candidate.toLower());
    return candidate;
}

QString uniqueItemName(ZCanvasImportContext& context, const QString& base)
{
    QString stem = safeName(context.nameStem + QStringLiteral(" - ") + base);
    if (stem.isEmpty())
        stem = QStringLiteral("canvas item");
    return uniqueNameFrom(context, stem);
}

// A node our export wrote for an item keeps that item's name when it is
// free here; otherwise, and for other nodes, the name comes from the node.
QString itemNameFor(ZCanvasImportContext& context, const OwnMember& own, const QString& base)
{
    if (!own.item.isEmpty())
        return uniqueNameFrom(context, own.item);
    return uniqueItemName(context, base);
}

// A node's label on its item, looking as the node's "zelmor" member says,
// else light text on a dark band that reads on any board.
void setLabel(QJsonObject& record, const QString& label, const OwnMember& own)
{
    if (label.isEmpty())
        return;
    record.insert(QStringLiteral("label"), label);
    record.insert(QStringLiteral("hasLabel"), true);
    record.insert(QStringLiteral("labelForeground"), QStringLiteral("#ffdadada"));
    record.insert(QStringLiteral("labelBackground"), QStringLiteral("#99000000"));
    for (auto it = own.labelStyle.begin(); it != own.labelStyle.end(); ++it)
        record.insert(it.key(), it.value());
}

QJsonObject baseItemJson(const QString& name, const QString& title, const QString& id, const QString& colour)
{
    QJsonObject values;
    if (!title.isEmpty())
        values.insert(QLatin1String(ZItemJsonApi::TitleFieldUuid), title);
    QJsonObject settings{{QStringLiteral("canvasNodeId"), id}};
    if (!colour.isEmpty())
        settings.insert(QStringLiteral("canvasColor"), colour);
    return QJsonObject{{QStringLiteral("filename"), name}, {QStringLiteral("label"), QString()},
        {QStringLiteral("hasLabel"), false}, {QStringLiteral("hasImage"), true},
        {QStringLiteral("lockAspectRatio"), false}, {QStringLiteral("datatagFilename"), QStringLiteral("standard")},
        {QStringLiteral("templateRef"), QString()}, {QStringLiteral("datatagValues"), values},
        {QStringLiteral("settings"), settings}};
}

void addSettings(QJsonObject& record, const QJsonObject& extra)
{
    QJsonObject settings = record.value(QStringLiteral("settings")).toObject();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    record.insert(QStringLiteral("settings"), settings);
}

QString escapeMarkdown(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (QStringLiteral("\\`*_[]#<>|").contains(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QString textTitle(const QString& text)
{
    static const QRegularExpression marks(QStringLiteral("\\A[#>\\-*+\\s]+"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString rest = QString(line).remove(marks).trimmed();
        if (!rest.isEmpty())
            return rest.left(80);
    }
    return QString();
}

ZCanvasPendingNode textNode(
    ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, const OwnMember& own, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::Text;
    const QString text = stringMember(node, QStringLiteral("text"));
    const QString title = textTitle(text);
    const QString name = itemNameFor(context, own, title.isEmpty() ? QStringLiteral("text") : title);
    const QDir data(ZCanvasImportDetail::dataSubdir(QStringLiteral("itm/data")));
    QString fileName = name + QStringLiteral(".md");
    for (int n = 2; context.usedTextFiles.contains(fileName) || QFileInfo::exists(data.filePath(fileName)); ++n)
        fileName = QStringLiteral("%1 %2.md").arg(name).arg(n);
    context.usedTextFiles.insert(fileName);
    pending.textPath = data.filePath(fileName);
    pending.textBytes = text.toUtf8();
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.record = baseItemJson(name, title, id, colour);
    pending.record.insert(QStringLiteral("target"), fileName);
    pending.record.insert(QStringLiteral("targetType"), QStringLiteral("document/e-book"));
    addSettings(pending.record, {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true}});
    setLabel(pending.record, stringMember(node, QStringLiteral("label")), own);
    const QSize size = pictureSize(w, h);
    const QString folder = context.vaultRoot;
    pending.draw = [text, size, colour, folder] { return ZCanvasImages::markdownCard(text, size, colour, folder); };
    pending.name = name;
    return pending;
}

QString fileTargetType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (readerViewerDescriptor().suffixes.contains(suffix) || suffix == QLatin1String("mobi")
        || suffix == QLatin1String("pdf"))
        return QStringLiteral("document/e-book");
    if (mediaViewerDescriptor().suffixes.contains(suffix))
        return QStringLiteral("media (audio/video)");
    if (modelViewerDescriptor().suffixes.contains(suffix))
        return QStringLiteral("3d model");
    return QStringLiteral("file");
}

// The picture our export saved for the item, when the node names one.
void takeOwnPicture(ZCanvasImportContext& context, ZCanvasPendingNode& pending, const OwnMember& own,
    const QString& fallback, const QSize& size, const QString& colour)
{
    if (own.picture.isEmpty())
        return;
    const QString path = ZCanvasImportDetail::resolveVaultPath(context, own.picture);
    if (!ZCanvasImportDetail::mayRead(context, path, &pending.warnings)) {
        // Nothing of it is read: the node's card stands for it.
        pending.draw = [fallback, size, colour] { return ZCanvasImages::markdownCard(fallback, size, colour); };
        return;
    }
    pending.pictureFile = path;
    pending.fallbackMarkdown = fallback;
    pending.size = size;
    pending.colour = colour;
    pending.draw = nullptr;
}

// What a file node opens: the file it names, or, when our export wrote it
// for an item whose target could not travel, nothing (the file is the
// item's picture) or a board of the library.
ZCanvasPendingNode fileNode(
    ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, const OwnMember& own, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::File;
    const QString attr = stringMember(node, QStringLiteral("file"));
    const QString label = stringMember(node, QStringLiteral("label"));
    const QString path = ZCanvasImportDetail::resolveVaultPath(context, attr);
    const QFileInfo info(path);
    const QString display = info.fileName().isEmpty() ? attr : info.fileName();
    const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("file") : info.completeBaseName();
    const QString colour = stringMember(node, QStringLiteral("color"));
    const QSize size = pictureSize(w, h);
    const bool pictureOnly = !own.picture.isEmpty() && own.picture == attr;
    const bool isCard = stringMember(node, QStringLiteral("type")) == QLatin1String("text");
    if (pictureOnly || isCard || !own.target.isEmpty()) {
        // The file is the item's picture; the target stayed behind, or is
        // a board of the library, or is the saved search the member holds.
        const QString type = own.targetType.isEmpty() ? QStringLiteral("none") : own.targetType;
        pending.name = itemNameFor(context, own, label.isEmpty() ? base : label);
        pending.record = baseItemJson(pending.name, label, id, colour);
        pending.record.insert(QStringLiteral("target"), own.target);
        pending.record.insert(QStringLiteral("targetType"), own.target.isEmpty() ? type : QStringLiteral("file"));
        if (type == QLatin1String("item search") && own.target.isEmpty())
            pending.typedSettings = own.search;
        setLabel(pending.record, label, own);
        const QString text
            = isCard ? stringMember(node, QStringLiteral("text")) : QStringLiteral("**%1**").arg(escapeMarkdown(label));
        if (attr.isEmpty()) {
            pending.draw = [text, size, colour] { return ZCanvasImages::markdownCard(text, size, colour); };
        } else {
            OwnMember picture = own;
            picture.picture = attr;
            takeOwnPicture(context, pending, picture, text, size, colour);
        }
        return pending;
    }
    pending.name = itemNameFor(context, own, base);
    const bool exists = !path.isEmpty() && info.exists();
    if (!exists) {
        pending.warnings.append(
            QStringLiteral("%1 does not exist; its item links to it anyway.").arg(QDir::toNativeSeparators(path)));
    }
    const ZPathUtils::LinkedPath linked = ZPathUtils::normalizeLinkedPath(path);
    const QString type = ZTargetResolve::isFileLikeType(own.targetType) ? own.targetType : fileTargetType(path);
    pending.record = baseItemJson(pending.name, display, id, colour);
    pending.record.insert(QStringLiteral("target"), linked.path);
    pending.record.insert(QStringLiteral("targetType"), type);
    setLabel(pending.record, label, own);
    QJsonObject extra{{QStringLiteral("isLink"), true}, {QStringLiteral("isMount"), linked.isMount}};
    if (type != QLatin1String("file"))
        extra.insert(QStringLiteral("openWithZelmor"), true);
    const bool markdown = ZMarkdownBook::isMarkdownPath(path);
    if (markdown)
        extra.insert(QStringLiteral("playInline"), true);
    addSettings(pending.record, extra);

    const QString fallback = QStringLiteral("**%1**").arg(escapeMarkdown(display));
    if (!own.picture.isEmpty()) {
        takeOwnPicture(context, pending, own, fallback, size, colour);
        return pending;
    }
    // Only a regular file is looked into: a pipe would hold the import and
    // a device would never end.
    const bool readable = exists && ZCanvasImportDetail::mayRead(context, path, &pending.warnings);
    if (readable && ZCanvasImages::isPictureFile(path)) {
        OwnMember picture;
        picture.picture = attr;
        takeOwnPicture(context, pending, picture, fallback, size, colour);
        return pending;
    }
    const QHash<QString, QVariant> settings = markdown && readable
        ? pending.record.value(QStringLiteral("settings")).toObject().toVariantHash()
        : QHash<QString, QVariant>();
    const QString folder = attr.contains(QLatin1Char('/')) ? attr.section(QLatin1Char('/'), 0, -2) : QString();
    const QString card = QStringLiteral("**%1**\n\n%2").arg(escapeMarkdown(display), escapeMarkdown(folder));
    pending.draw = [markdown = markdown && readable, path, size, settings, card, colour] {
        QImage picture;
        if (markdown)
            picture = ZCanvasImages::cardForItem(path, size, settings);
        return picture.isNull() ? ZCanvasImages::markdownCard(card, size, colour) : picture;
    };
    return pending;
}

ZCanvasPendingNode linkNode(
    ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, const OwnMember& own, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::Link;
    const QString url = stringMember(node, QStringLiteral("url"));
    const QString label = stringMember(node, QStringLiteral("label"));
    const QString host = QUrl(url).host(QUrl::FullyDecoded);
    const QString display = host.isEmpty() ? url : host;
    pending.name = itemNameFor(context, own, host.isEmpty() ? QStringLiteral("link") : host);
    pending.record = baseItemJson(pending.name, display, id, QString());
    pending.record.insert(QStringLiteral("target"), url);
    pending.record.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
    setLabel(pending.record, label, own);
    addSettings(pending.record, {{QStringLiteral("openWithZelmor"), true}});
    const QString card = QStringLiteral("**%1**\n\n%2").arg(escapeMarkdown(display), url);
    const QSize size = pictureSize(w, h);
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.draw = [card, size, colour] { return ZCanvasImages::markdownCard(card, size, colour); };
    takeOwnPicture(context, pending, own, card, size, colour);
    return pending;
}

// The image cards earlier exports wrote for items with a picture: a text
// node "[![](<picture>)](<link>)". Read as the file or link node the item
// is, with that picture.
bool oldImageCard(const ZCanvasJson& node, ZCanvasJson* asNode, OwnMember* own)
{
    static const QRegularExpression card(QStringLiteral("\\A\\[!\\[\\]\\(<([^<>\\n]+)>\\)\\]\\(<([^<>\\n]+)>\\)\\z"));
    const QRegularExpressionMatch match = card.match(stringMember(node, QStringLiteral("text")));
    if (!match.hasMatch())
        return false;
    const QString link = match.captured(2);
    const QUrl url(link);
    *asNode = node;
    asNode->remove(QStringLiteral("text"));
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        asNode->insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("link")));
        asNode->insert(QStringLiteral("url"), ZCanvasJson::string(link));
    } else {
        asNode->insert(QStringLiteral("type"), ZCanvasJson::string(QStringLiteral("file")));
        asNode->insert(QStringLiteral("file"), ZCanvasJson::string(url.isLocalFile() ? url.toLocalFile() : link));
    }
    own->picture = match.captured(1);
    return true;
}

QString argbText(const QColor& colour)
{
    return QStringLiteral("#%1").arg(colour.rgba(), 8, 16, QLatin1Char('0'));
}

ZCanvasPendingNode groupNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::Group;
    const QString label = stringMember(node, QStringLiteral("label"));
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.name = uniqueItemName(context, label.isEmpty() ? QStringLiteral("group") : label);
    QJsonObject& record = pending.record;
    record = baseItemJson(pending.name, label, id, QString());
    record.insert(QStringLiteral("target"), QString());
    record.insert(QStringLiteral("targetType"), QStringLiteral("none"));
    if (!label.isEmpty()) {
        const QColor canvas = ZCanvasImages::canvasColor(colour);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(24);
        font.setWeight(QFont::Medium);
        record.insert(QStringLiteral("hasLabel"), true);
        record.insert(QStringLiteral("label"), label);
        record.insert(QStringLiteral("labelPosition"), 0);
        record.insert(QStringLiteral("labelAlignment"), 1);
        record.insert(
            QStringLiteral("labelForeground"), argbText(canvas.isValid() ? canvas : QColor(0xda, 0xda, 0xda)));
        record.insert(QStringLiteral("labelBackground"), QStringLiteral("#00000000"));
        record.insert(QStringLiteral("labelFont"), font.toString());
    }
    const QSize size = pictureSize(w, h);
    QString image = ZCanvasImportDetail::resolveVaultPath(context, stringMember(node, QStringLiteral("background")));
    if (!image.isEmpty() && !ZCanvasImportDetail::mayRead(context, image, &pending.warnings))
        image.clear();
    const QString style = stringMember(node, QStringLiteral("backgroundStyle"));
    pending.draw = [size, colour, image, style] { return ZCanvasImages::frame(size, colour, image, style); };
    return pending;
}

// What the node's item would open, to compare with a local item of the
// name the node gives.
QString nodeTargetKey(
    const ZCanvasImportContext& context, const QString& type, const ZCanvasJson& node, const OwnMember& own)
{
    if (!own.target.isEmpty())
        return targetKey(QStringLiteral("file"), own.target, {});
    if (type == QLatin1String("text") && own.targetType == QLatin1String("item search"))
        return searchKey(own.search);
    if (type == QLatin1String("text"))
        return textKey(stringMember(node, QStringLiteral("text")));
    if (type == QLatin1String("link"))
        return targetKey(QStringLiteral("website/webvideo"), stringMember(node, QStringLiteral("url")), {});
    if (type == QLatin1String("file")) {
        const QString attr = stringMember(node, QStringLiteral("file"));
        if (!own.picture.isEmpty() && own.picture == attr) {
            return own.targetType == QLatin1String("item search")
                ? searchKey(own.search)
                : targetKey(own.targetType.isEmpty() ? QStringLiteral("none") : own.targetType, QString(), {});
        }
        const QString path = ZCanvasImportDetail::resolveVaultPath(context, attr);
        return targetKey(QStringLiteral("file"), path, {{QStringLiteral("isLink"), true}});
    }
    return QStringLiteral("none:");
}

// Whether the local item shows the node's label, the picture the node names
// (byte for byte, as our export wrote it from the item's full-size tier)
// and the values the node carries.
bool looksAsTheNodeSays(
    ZCanvasImportContext& context, const QJsonObject& local, const ZCanvasJson& node, const OwnMember& own)
{
    const QString label = local.value(QStringLiteral("hasLabel")).toBool()
        ? local.value(QStringLiteral("label")).toString()
        : QString();
    if (label != stringMember(node, QStringLiteral("label")))
        return false;
    const QString name = local.value(QStringLiteral("filename")).toString();
    if (!own.picture.isEmpty()) {
        const QString path = ZCanvasImportDetail::resolveVaultPath(context, own.picture);
        if (!ZPathUtils::isInsideFolder(path, context.vaultRoot))
            return false;
        ZItem stored;
        stored.filename = name;
        QByteArray tiers[ZItem::TierCount];
        if (!stored.loadRawTierBytes(tiers) || tiers[ZItem::TierCount - 1].isEmpty())
            return false;
        bool whole = false;
        const QByteArray bytes = ZCanvasImages::readRegularFile(path, ZCanvasImages::MaxPictureBytes, &whole);
        if (!whole || bytes != tiers[ZItem::TierCount - 1])
            return false;
    }
    if (own.hasValues
        && !ZCanvasImportDetail::sameStoredValues(
            ZItemJsonApi::loadZItemByName(name).datatagValues, own.values, own.valueTypes))
        return false;
    return true;
}

// The values, settings and definition the member carried, for the item's
// second write: the settings the import makes from the node stay the node's.
void carryTypedParts(ZCanvasPendingNode& pending, const OwnMember& own)
{
    if (pending.kind == ZCanvasPendingNode::Nothing || pending.kind == ZCanvasPendingNode::Reused)
        return;
    if (own.hasValues) {
        pending.hasTypedValues = true;
        pending.typedValues = own.values;
        pending.valuePictureTypes = own.valueTypes;
    }
    if (own.hasSettings) {
        // Where the node's file is stays as the node says (a file the
        // library kept comes back as the copy beside the canvas).
        const QJsonObject made = pending.record.value(QStringLiteral("settings")).toObject();
        for (auto it = own.settings.cbegin(); it != own.settings.cend(); ++it) {
            const bool placeOfFile = it.key() == QLatin1String("isLink") || it.key() == QLatin1String("isMount");
            if (ZCanvasImportDetail::isNodeOwnSetting(it.key()) || pending.typedSettings.contains(it.key())
                || (placeOfFile && made.contains(it.key())))
                continue;
            pending.typedSettings.insert(it.key(), it.value());
        }
        for (auto it = own.settingTypes.cbegin(); it != own.settingTypes.cend(); ++it)
            pending.settingPictureTypes.insert(it.key(), it.value());
        pending.settingsCarried = true;
    }
    pending.look = own.look;
    pending.hasDatatag = own.hasDatatag;
    pending.datatagFilename = own.datatag;
}

} // namespace

ZCanvasPendingNode ZCanvasImportDetail::prepareNode(ZCanvasImportContext& context, const ZCanvasJson& node,
    const QString& id, const QString& type, int width, int height)
{
    ZCanvasPendingNode pending;
    OwnMember own = ownMember(node);
    ZCanvasJson oldCard;
    const bool card = type == QLatin1String("text") && oldImageCard(node, &oldCard, &own);
    const ZCanvasJson& shown = card ? oldCard : node;
    const QString kind = card ? oldCard.value(QStringLiteral("type")).stringValue : type;
    // The item the node names is placed again only when it opens what the
    // node does: a library elsewhere holds other items under the same
    // generic names. An item an earlier node of this import made counts as
    // there, by the name it got or the name its node gave.
    // A local item is that item only when its label, picture and values are
    // the node's too: a target that stayed behind tells nothing.
    const QString key = nodeTargetKey(context, kind, shown, own);
    const QString look = nodeLook(shown, own);
    if (!own.item.isEmpty()) {
        const auto made = context.madeFor.constFind(own.item);
        QString existing;
        if (made != context.madeFor.cend()) {
            existing = made->look == look && sameTarget(context, made->target, false, key) ? made->item : QString();
        } else if (const QJsonObject local = ZItemJsonApi::loadItem(own.item, false); !local.isEmpty()
                   && tellsTheItem(key) && sameTarget(context, localItemKey(local), true, key)
                   && looksAsTheNodeSays(context, local, shown, own)) {
            existing = own.item;
        }
        if (!existing.isEmpty()) {
            pending.kind = ZCanvasPendingNode::Reused;
            pending.name = existing;
            pending.id = id;
            return pending;
        }
    }
    if (kind == QLatin1String("text") && (!own.target.isEmpty() || own.targetType == QLatin1String("item search")))
        pending = fileNode(context, shown, id, own, width, height);
    else if (kind == QLatin1String("text"))
        pending = textNode(context, shown, id, own, width, height);
    else if (kind == QLatin1String("file"))
        pending = fileNode(context, shown, id, own, width, height);
    else if (kind == QLatin1String("link"))
        pending = linkNode(context, shown, id, own, width, height);
    else if (kind == QLatin1String("group"))
        pending = groupNode(context, shown, id, width, height);
    else {
        pending.warnings.append(
            QStringLiteral("Node %1 has a type Zelmor does not know (%2); it is kept for export but not shown.")
                .arg(id, type));
    }
    pending.id = id;
    if (own.noPicture && (pending.kind == ZCanvasPendingNode::Link || pending.kind == ZCanvasPendingNode::File)
        && pending.record.value(QStringLiteral("hasLabel")).toBool()) {
        // The card the node shows stood in for an item of its label alone.
        pending.draw = nullptr;
        pending.pictureFile.clear();
        pending.record.insert(QStringLiteral("hasImage"), false);
    }
    if (!pending.name.isEmpty()) {
        carryTypedParts(pending, own);
        context.madeFor.insert(pending.name, {pending.name, key, look});
        if (!own.item.isEmpty() && !context.madeFor.contains(own.item))
            context.madeFor.insert(own.item, {pending.name, key, look});
    }
    return pending;
}

namespace {

// The picture file read no larger than its full-size tier may be (or than
// the import's budget lets it be), its tiers encoded as every item
// picture's are (the full-size tier keeps the file's own bytes only where
// the item format has them so). A full-size tier that could only be kept
// smaller, or a picture refused, is told in `warnings`.
constexpr int FullTierEdge = 2048;

ZItem::EncodedPicture encodePictureFile(const ZCanvasPendingNode& pending, int longEdge, QStringList& warnings)
{
    const QString& path = pending.pictureFile;
    QByteArray bytes;
    const int edge = pending.pictureEdge > 0 ? pending.pictureEdge : ZCanvasImportDetail::pictureFileEdge(longEdge);
    const ZPictureReader::Result read = ZCanvasImages::readPicture(path, edge, &bytes);
    if (read.image.isNull()) {
        warnings.append(
            QStringLiteral("The picture %1 is not shown: %2.").arg(QDir::toNativeSeparators(path), read.error));
        return ZItem::EncodedPicture();
    }
    ZItem::EncodedPicture encoded = ZItem::encodePicture(read.image, bytes, longEdge);
    if (read.scaled) {
        warnings.append(QStringLiteral("The picture %1 (%2 x %3 pixels) is kept at %4 x %5 pixels%6.")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(read.declared.width())
                            .arg(read.declared.height())
                            .arg(read.image.width())
                            .arg(read.image.height())
                            .arg(pending.pictureEdgeForBudget
                                    ? QStringLiteral(", to fit the memory the import's pictures may take together")
                                    : QString()));
    }
    return encoded;
}

} // namespace

QString ZCanvasImportDetail::encodeSavedSearch(const QHash<QString, QVariant>& settings)
{
    QStringList keys;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (isSearchSetting(it.key()))
            keys.append(it.key());
    }
    if (keys.isEmpty())
        return QString();
    // In key order, so that the same search always gives the same text.
    keys.sort();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(ZFileHeader::writtenStreamVersion());
    stream << quint32(keys.size());
    for (const QString& key : std::as_const(keys)) {
        stream << key;
        ZStoredValueWriter::writeVariant(stream, settings.value(key));
    }
    return QString::fromLatin1(bytes.toBase64());
}

QHash<QString, QVariant> ZCanvasImportDetail::decodeSavedSearch(const QString& text)
{
    if (text.isEmpty() || text.size() > MaxSavedSearchText)
        return {};
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream stream(bytes);
    stream.setVersion(ZFileHeader::writtenStreamVersion());
    const QHash<QString, QVariant> read = ZStoredValueReader::readVariantHash(stream);
    if (stream.status() != QDataStream::Ok)
        return {};
    QHash<QString, QVariant> search;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (isSearchSetting(it.key()))
            search.insert(it.key(), it.value());
    }
    return search;
}

namespace {

void applyLook(ZItem& item, const QHash<QString, QVariant>& look)
{
    const auto typed = [&look](const char* key, int type) {
        const QVariant value = look.value(QLatin1String(key));
        return value.typeId() == type ? value : QVariant();
    };
    if (const QVariant font = typed("labelFont", QMetaType::QFont); font.isValid())
        item.labelFont = font.value<QFont>();
    if (const QVariant colour = typed("labelForeground", QMetaType::QColor); colour.isValid())
        item.labelForeground = colour.value<QColor>();
    if (const QVariant colour = typed("labelBackground", QMetaType::QColor); colour.isValid())
        item.labelBackground = colour.value<QColor>();
    if (const QVariant alignment = typed("labelAlignment", QMetaType::Int); alignment.isValid())
        item.labelAlignment = Qt::Alignment::fromInt(alignment.toInt() & 0xffff);
    if (const QVariant position = typed("labelPosition", QMetaType::Int); position.isValid())
        item.labelPosition = std::clamp(position.toInt(), 0, 0xffff);
    if (const QVariant lock = typed("lockAspectRatio", QMetaType::Bool); lock.isValid())
        item.lockAspectRatio = lock.toBool();
}

} // namespace

QString ZCanvasImportDetail::encodeStoredValues(const QHash<QString, QVariant>& values, int pictureType,
    const ZStoredValueReader::PictureTypes& pictureTypes, int streamVersion)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(streamVersion);
    ZStoredValueWriter::writeVariantHash(stream, values, pictureType, pictureTypes);
    return stream.status() == QDataStream::Ok ? QString::fromLatin1(bytes.toBase64()) : QString();
}

bool ZCanvasImportDetail::decodeStoredValues(const QString& text, int streamVersion, QHash<QString, QVariant>* values,
    ZStoredValueReader::PictureTypes* pictureTypes)
{
    if (text.isEmpty() || text.size() > MaxStoredValuesText)
        return false;
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream stream(bytes);
    stream.setVersion(std::min(streamVersion, int(QDataStream::Qt_DefaultCompiledVersion)));
    ZStoredValueReader::PictureTypes types;
    const QHash<QString, QVariant> read = ZStoredValueReader::readVariantHash(stream, &types);
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return false;
    *values = read;
    *pictureTypes = types;
    return true;
}

bool ZCanvasImportDetail::sameStoredValues(
    const QHash<QString, QVariant>& a, const QHash<QString, QVariant>& b, const ZStoredValueReader::PictureTypes& types)
{
    if (a.size() != b.size())
        return false;
    const auto bytesOf = [&types](const QString& key, const QVariant& value) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(ZFileHeader::writtenStreamVersion());
        ZStoredValueWriter::writeVariantHash(stream, {{key, value}}, QMetaType::QPixmap, types);
        return bytes;
    };
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || bytesOf(it.key(), it.value()) != bytesOf(it.key(), other.value()))
            return false;
    }
    return true;
}

bool ZCanvasImportDetail::isNodeOwnSetting(const QString& key)
{
    return key == QLatin1String("canvasNodeId") || key == QLatin1String("canvasColor");
}

int ZCanvasImportDetail::pictureFileEdge(int longEdge)
{
    return std::max(2 * std::max(longEdge, 1), FullTierEdge);
}

bool ZCanvasImportDetail::reservePicture(ZCanvasPendingNode& pending, int longEdge, ZPictureReader::Budget& budget,
    const std::function<bool()>& keepGoing)
{
    // A node that writes nothing is let go only when the calling thread
    // records it: it never holds what a later node waits for.
    if (pending.pictureFile.isEmpty() || pending.kind == ZCanvasPendingNode::Nothing
        || pending.kind == ZCanvasPendingNode::Reused)
        return true;
    // Its header, as the read turns it; a file that is no regular file
    // reads nothing and holds what its edge allows until it is drawn.
    const QSize declared = ZCanvasImages::isRegularFile(pending.pictureFile)
        ? ZPictureReader::declaredSize(pending.pictureFile, true)
        : QSize();
    ZPictureReader::Options options;
    options.fitEdge = pictureFileEdge(longEdge);
    const ZPictureReader::Reservation reservation = ZPictureReader::reserve(budget, declared, options, keepGoing);
    if (reservation.stopped)
        return false;
    pending.pictureHold = reservation.hold;
    pending.pictureEdge = reservation.options.fitEdge;
    pending.pictureEdgeForBudget = reservation.options.fitEdge < options.fitEdge
        && ZPictureReader::fitted(declared, QSize(reservation.options.fitEdge, reservation.options.fitEdge))
            != ZPictureReader::fitted(declared, QSize(options.fitEdge, options.fitEdge));
    return true;
}

void ZCanvasImportDetail::drawNode(ZCanvasPendingNode& pending, int longEdge)
{
    if (!pending.pictureFile.isEmpty()) {
        pending.picture = encodePictureFile(pending, longEdge, pending.warnings);
        if (pending.picture.image.isNull()) {
            pending.picture = ZItem::encodePicture(
                ZCanvasImages::markdownCard(pending.fallbackMarkdown, pending.size, pending.colour), longEdge);
        }
        pending.pictureFile.clear();
        return;
    }
    if (!pending.draw)
        return;
    pending.picture = ZItem::encodePicture(pending.draw(), longEdge);
    pending.draw = nullptr;
}

void ZCanvasImportDetail::writeText(ZCanvasPendingNode& pending, ZCommitOrder& order, qint64 first)
{
    ZCommitOrder::Turn turn(order, first, 1);
    if (pending.kind != ZCanvasPendingNode::Text)
        return;
    const QByteArray& bytes = pending.textBytes;
    pending.textWritten
        = writeFileAtomically(pending.textPath, [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); });
}

void ZCanvasImportDetail::writeItem(ZCanvasPendingNode& pending, ZCommitOrder& order, qint64 first)
{
    ZCommitOrder::Turn turn(order, first + 1, WritesPerNode - 1);
    switch (pending.kind) {
    case ZCanvasPendingNode::Nothing:
    case ZCanvasPendingNode::Reused:
        return;
    case ZCanvasPendingNode::Text:
        turn.requirePutInPlace(first);
        [[fallthrough]];
    case ZCanvasPendingNode::File:
    case ZCanvasPendingNode::Link:
    case ZCanvasPendingNode::Group: {
        const bool typed = !pending.typedSettings.isEmpty() || pending.hasTypedValues || !pending.look.isEmpty()
            || pending.hasDatatag;
        if (!typed)
            turn.lastWriteNext();
        pending.itemWritten = ZItemJsonApi::saveItem(pending.record, pending.picture);
        if (pending.itemWritten && typed) {
            // Values and settings of types the item's JSON cannot hold (a
            // saved search's lists of lists, a colour, a 64-bit number, a
            // picture) are set on the item as they came.
            turn.lastWriteNext();
            ZItem item;
            pending.itemWritten = ZItemJsonApi::loadZItemForWrite(pending.name, item);
            if (pending.itemWritten) {
                if (pending.settingsCarried) {
                    // The item's own settings as carried; of those made
                    // here, only what the node is (its id, colour and the
                    // place of its file) stays.
                    for (auto it = item.settings.begin(); it != item.settings.end();) {
                        const bool nodeOwn = isNodeOwnSetting(it.key()) || it.key() == QLatin1String("isLink")
                            || it.key() == QLatin1String("isMount");
                        it = nodeOwn ? std::next(it) : item.settings.erase(it);
                    }
                }
                for (auto it = pending.typedSettings.cbegin(); it != pending.typedSettings.cend(); ++it)
                    item.settings.insert(it.key(), it.value());
                for (auto it = pending.settingPictureTypes.cbegin(); it != pending.settingPictureTypes.cend(); ++it)
                    item.settingPictureTypes.insert(it.key(), it.value());
                if (pending.hasTypedValues) {
                    item.datatagValues = pending.typedValues;
                    item.valuePictureTypes = pending.valuePictureTypes;
                }
                if (pending.hasDatatag)
                    item.datatagFilename = pending.datatagFilename;
                applyLook(item, pending.look);
                // No template is the null name new items get.
                if (item.templateRef.isEmpty())
                    item.templateRef = QString();
                pending.itemWritten = item.saveToFile();
            }
        }
        return;
    }
    }
}

QString ZCanvasImportDetail::recordNode(ZCanvasImportContext& context, const ZCanvasPendingNode& pending)
{
    ZCanvasImport::Result& result = *context.result;
    // Nodes that name one file say the same of it: it is told once.
    for (const QString& warning : pending.warnings) {
        if (!result.warnings.contains(warning))
            result.warnings.append(warning);
    }
    if (pending.kind == ZCanvasPendingNode::Nothing)
        return QString();
    if (pending.kind == ZCanvasPendingNode::Reused) {
        result.reusedItems.append(pending.name);
        return pending.name;
    }
    if (pending.kind == ZCanvasPendingNode::Text && !pending.textWritten) {
        result.warnings.append(QStringLiteral("Could not write the text of node %1.").arg(pending.id));
        return QString();
    }
    if (!pending.itemWritten)
        return QString();
    result.items.append(pending.name);
    switch (pending.kind) {
    case ZCanvasPendingNode::Text:
        ++result.textNodes;
        break;
    case ZCanvasPendingNode::File:
        ++result.fileNodes;
        break;
    case ZCanvasPendingNode::Link:
        ++result.linkNodes;
        break;
    case ZCanvasPendingNode::Group:
        ++result.groupNodes;
        break;
    case ZCanvasPendingNode::Nothing:
    case ZCanvasPendingNode::Reused:
        break;
    }
    return pending.name;
}
