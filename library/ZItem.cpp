#include "ZItem.h"

#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZFileHeader.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPictureCache.h"
#include "ZPrompt.h"
#include "ZStoredValueReader.h"
#include "ZStoredValueWriter.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const QString& itmSuffix()
{
    static const QString suffix = QStringLiteral(".itm");
    return suffix;
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The values whose stored bytes a comparison below can tell apart.
bool isPlainValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

// Two plain values that are written as the same bytes: same type, and a
// string's nullness as well as its text (a null and an empty string are
// written differently), a number's exact bits. Any other value is the same
// as none, itself included.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    switch (a.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return a == b;
    case QMetaType::Double: {
        const double x = *static_cast<const double*>(a.constData());
        const double y = *static_cast<const double*>(b.constData());
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case QMetaType::QString: {
        const QString& x = *static_cast<const QString*>(a.constData());
        const QString& y = *static_cast<const QString*>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    default:
        return false;
    }
}

bool sameStoredEntries(const QHash<QString, QVariant>& a, const QHash<QString, QVariant>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || other.key().isNull() != it.key().isNull() || !sameStoredValue(it.value(), *other))
            return false;
    }
    return true;
}

// Items of one library mostly carry the same few settings, and Qt's smallest
// hash table holds 48 entries whatever it stores (about 2.9 kB for one
// setting), which on a large board is a good part of what each item costs.
// A hash read equal, entry by entry, type by type, to one of the last few
// read takes a share of that one instead; a hash shares its table on copy
// and detaches on a change, so every item still changes only its own.
// Only small hashes of plain values take part: comparing pictures would cost
// more than it saves. Items are read on any thread, hence the lock.
class RecentEntries
{
public:
    QHash<QString, QVariant> share(const QHash<QString, QVariant>& entries)
    {
        if (entries.isEmpty() || entries.size() > MostEntries)
            return entries;
        if (!std::all_of(entries.cbegin(), entries.cend(), isPlainValue))
            return entries;
        const QMutexLocker lock(&m_lock);
        for (const QHash<QString, QVariant>& kept : m_kept) {
            if (sameStoredEntries(kept, entries))
                return kept;
        }
        m_kept[m_next] = entries;
        m_next = (m_next + 1) % int(m_kept.size());
        return entries;
    }

private:
    static constexpr int MostEntries = 8;
    QMutex m_lock;
    std::array<QHash<QString, QVariant>, 16> m_kept;
    int m_next = 0;
};

RecentEntries& recentEntries()
{
    static RecentEntries recent;
    return recent;
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The body after the header: tier table, fields in file order, tier bytes.
// `tiers` may be null (no picture). Encoded tiers keep their position in the
// table even when an encoder produced nothing; copied empty tiers are absent.
void writeBody(const ZItem& item, QDataStream& stream, const QByteArray* tiers, bool encoded)
{
    QIODevice* device = stream.device();
    const qint64 tableStart = device->pos();
    for (int i = 0; i < 2 * ZItem::TierCount; ++i)
        stream << qint64(0);

    stream << item.targetType << item.target << item.label;
    ZStoredValueWriter::writeFont(stream, item.labelFont);
    stream << item.labelForeground << item.labelBackground << qint32(item.labelAlignment.toInt())
           << qint32(item.labelPosition) << qint8(item.lockAspectRatio ? 1 : 0) << item.datatagFilename;
    // DataTag pictures are stored in the pixmap form the format names, the
    // settings' in Qt's own form, each unless it was read in another.
    ZStoredValueWriter::writeVariantHash(stream, item.datatagValues, QMetaType::QPixmap, item.valuePictureTypes);
    stream << qint8(item.hasImage ? 1 : 0) << qint8(item.hasLabel ? 1 : 0);
    ZStoredValueWriter::writeVariantHash(stream, item.settings, QMetaType::QImage, item.settingPictureTypes);
    stream << item.templateRef;

    qint64 offsets[ZItem::TierCount] = {};
    qint64 lengths[ZItem::TierCount] = {};
    if (tiers) {
        for (int i = 0; i < ZItem::TierCount; ++i) {
            const QByteArray& bytes = tiers[i];
            if (bytes.isEmpty()) {
                if (encoded)
                    offsets[i] = device->pos();
                continue;
            }
            offsets[i] = device->pos();
            lengths[i] = bytes.size();
            if (stream.writeRawData(bytes.constData(), int(bytes.size())) != bytes.size())
                stream.setStatus(QDataStream::WriteFailed);
        }
    }

    const qint64 end = device->pos();
    if (!device->seek(tableStart)) {
        stream.setStatus(QDataStream::WriteFailed);
        return;
    }
    for (int i = 0; i < ZItem::TierCount; ++i)
        stream << offsets[i] << lengths[i];
    if (!device->seek(end))
        stream.setStatus(QDataStream::WriteFailed);
}

} // namespace

ZItem::ZItem() = default;

ZItem::ZItem(const QString& name)
{
    filename = name.endsWith(itmSuffix()) ? QFileInfo(name).completeBaseName() : name;
    const QString path = filePathIn(itemFolderPath(), filename);
    QFile file(path);
    QString error;
    if (path.isEmpty()) {
        error = QStringLiteral("unsafe item name");
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (!readFromDevice(&file)) {
        error = QStringLiteral("not an item file");
    } else {
        qCDebug(lcFileIO).noquote() << "Loaded item:" << filename << "datatagTreeValues count:" << datatagValues.size();
        file.close();
        fileTime = QFileInfo(path).lastModified();
        // Pictures cached from an earlier state of the file go unless the
        // file still stores them.
        keepCachedPicturesIfUnchanged(path);
        m_sourcePath = path;
        return;
    }
    qCCritical(lcFileIO).noquote() << "Failed to open item file:" << filename << error;
    // Worker threads (indexing, the agent) have no one to ask; the log has it.
    if (onGuiThread()) {
        ZPrompt::information(nullptr, QStringLiteral("Item load error"),
            QStringLiteral("Unable to open file ") + filename + QLatin1Char('\n') + error);
    }
    targetType = QStringLiteral("-1");
}

QString ZItem::itemFolderPath()
{
    static const QString path = libraryFolder(QStringLiteral("itm")).path();
    return path;
}

QString ZItem::filePathIn(const QString& folder, const QString& name)
{
    if (!ZPathUtils::isSafeFileName(name))
        return QString();
    return folder + QLatin1Char('/') + name + itmSuffix();
}

bool ZItem::readFromDevice(QIODevice* device)
{
    QDataStream stream(device);
    const auto versions = ZFileHeader::read(stream, ZFileHeader::MagicItem);
    if (!versions)
        return false;
    // Records read from files leave their picture to the picture cache
    // unless every picture is to stay in memory.
    m_deferPicture = !ZPictureCache::loadAllImagesInMemory();
    readStreamV2(stream, versions->formatVersion);
    m_deferPicture = false;
    return true;
}

std::shared_ptr<ZItem> ZItem::loadFromDir(const QDir& dir, const QString& name)
{
    auto item = std::make_shared<ZItem>();
    item->filename = name;
    const QString path = filePathIn(dir.path(), name);
    if (path.isEmpty()) {
        qCWarning(lcFileIO).noquote() << "loadFromDir: refusing unsafe item name" << name;
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcFileIO).noquote() << "loadFromDir: failed to open" << name << file.errorString();
        return nullptr;
    }
    if (file.peek(4) != QByteArrayLiteral("ZITM")) {
        qCWarning(lcFileIO).noquote() << "loadFromDir: not an item file" << name;
        return nullptr;
    }
    if (!item->readFromDevice(&file))
        return nullptr;
    file.close();
    item->fileTime = QFileInfo(path).lastModified();
    // Read again after an edit, an agent's change or a reconcile: pictures
    // still stored as they were keep what the cache decoded of them.
    keepCachedPicturesIfUnchanged(path);
    item->m_sourcePath = path;
    return item;
}

ZItem ZItem::fromStream(QDataStream& stream)
{
    return fromStream(stream, FormatVersion);
}

ZItem ZItem::fromStream(QDataStream& stream, unsigned version)
{
    ZItem item;
    item.readStreamV2(stream, version);
    return item;
}

void ZItem::readStreamV2(QDataStream& stream, unsigned version)
{
    qint64 offsets[TierCount] = {};
    qint64 lengths[TierCount] = {};
    for (int i = 0; i < TierCount; ++i)
        stream >> offsets[i] >> lengths[i];
    const bool tableRead = stream.status() == QDataStream::Ok;

    // Every field starts empty; reading stops at the first damage, so fields
    // after it stay empty instead of taking bytes of the wrong field.
    QString newTargetType, newTarget, newLabel, newDatatagFilename, newTemplateRef;
    QFont newFont;
    QColor newForeground, newBackground;
    qint32 alignment = 0, position = 0;
    qint8 lock = 0, imageFlag = 0, labelFlag = 0;
    QHash<QString, QVariant> newValues, newSettings;
    QHash<QString, int> newValueTypes, newSettingTypes;
    const auto good = [&stream] { return stream.status() == QDataStream::Ok; };
    if (good())
        stream >> newTargetType;
    if (good())
        stream >> newTarget;
    if (good())
        stream >> newLabel;
    if (good())
        newFont = ZStoredValueReader::readFont(stream);
    if (good())
        stream >> newForeground;
    if (good())
        stream >> newBackground;
    if (good())
        stream >> alignment >> position >> lock;
    if (good())
        stream >> newDatatagFilename;
    if (good())
        newValues = ZStoredValueReader::readVariantHash(stream, &newValueTypes);
    if (good())
        stream >> imageFlag >> labelFlag;
    if (good())
        newSettings = ZStoredValueReader::readVariantHash(stream, &newSettingTypes);
    if (good() && version >= 3)
        stream >> newTemplateRef;
    if (!good()) {
        // Qt leaves partial values behind on a failed read.
        alignment = position = 0;
        lock = imageFlag = labelFlag = 0;
    }

    targetType = newTargetType;
    target = newTarget;
    label = newLabel;
    labelFont = newFont;
    labelForeground = newForeground;
    labelBackground = newBackground;
    labelAlignment = Qt::Alignment(alignment);
    labelPosition = position;
    lockAspectRatio = lock != 0;
    datatagFilename = newDatatagFilename;
    datatagValues = newValues;
    valuePictureTypes = newValueTypes;
    settingPictureTypes = newSettingTypes;
    hasImage = imageFlag != 0;
    hasLabel = labelFlag != 0;
    settings = newSettings;
    templateRef = newTemplateRef;

    if (settings.contains(QStringLiteral("customIcon"))) {
        const auto icon = settings.find(QStringLiteral("customIcon"));
        // The value reader already turned a stored pixmap into an image.
        const QImage picture = icon->typeId() == QMetaType::QImage ? icon->value<QImage>() : QImage();
        if (picture.isNull())
            settings.erase(icon);
        else
            *icon = picture;
    }
    settings = recentEntries().share(settings);
    datatagValues = recentEntries().share(datatagValues);

    image = QImage();
    m_encoded.reset();
    m_pictureInFile = false;
    // An item switched to keep its picture in memory decodes it now.
    const bool keep = settings.value(QStringLiteral("keepImageInMemory")).toBool();
    if (tableRead && m_deferPicture && !keep) {
        m_pictureInFile = lengths[1] > 0 || lengths[3] > 0;
    } else if (tableRead) {
        image = decodeTier(stream.device(), offsets[1], lengths[1], tierBound(1));
        if (image.isNull())
            image = decodeTier(stream.device(), offsets[3], lengths[3], tierBound(1));
    }
}

void ZItem::reload()
{
    const QString path = filePathIn(itemFolderPath(), filename);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (!readFromDevice(&file))
        return;
    file.close();
    fileTime = QFileInfo(path).lastModified();
    // The file may hold another picture than the one cached.
    keepCachedPicturesIfUnchanged(path);
    if (m_sourcePath != path)
        ZPictureCache::instance().forget(m_sourcePath);
    m_sourcePath = path;
}

void ZItem::saveTiered(QDataStream& stream, const QByteArray* rawTiers) const
{
    if (rawTiers) {
        writeBody(*this, stream, rawTiers, false);
        return;
    }
    if (image.isNull()) {
        writeBody(*this, stream, nullptr, true);
        return;
    }
    const auto tiers = tiersToWrite();
    writeBody(*this, stream, tiers.data(), true);
}

std::array<QByteArray, ZItem::TierCount> ZItem::tiersToWrite() const
{
    const int longEdge = defaultItemLongEdge();
    if (m_encoded && m_encoded->longEdge == longEdge && !image.isNull()
        && m_encoded->image.cacheKey() == image.cacheKey())
        return m_encoded->tiers;
    return encodeTiers(image, longEdge);
}

ZItem::EncodedPicture ZItem::encodePicture(const QImage& picture, int longEdge)
{
    return EncodedPicture{picture, longEdge, encodeTiers(picture, longEdge)};
}

void ZItem::setEncodedPicture(const EncodedPicture& picture)
{
    image = picture.image;
    imageChanged = true;
    m_encoded = picture.image.isNull() ? nullptr : std::make_shared<const EncodedPicture>(picture);
}

QString ZItem::ownFilePath() const
{
    if (m_sourcePath.isEmpty())
        return QString();
    if (QFileInfo::exists(m_sourcePath))
        return m_sourcePath;
    // Renamed in its folder since it was read.
    const QString renamed = filePathIn(QFileInfo(m_sourcePath).path(), filename);
    return !renamed.isEmpty() && QFileInfo::exists(renamed) ? renamed : QString();
}

bool ZItem::writeToPath(const QString& path, QString* error, bool* tiersPreserved)
{
    // Without a new picture, memory holds only the display tier: the stored
    // tiers must come from this item's own file, never from whatever file of
    // that name the target folder holds, and a full-size tier that cannot be
    // read is not overwritten by a smaller picture.
    std::array<QByteArray, TierCount> tiers;
    bool preserve = false;
    bool sameFile = false;
    if (!imageChanged) {
        const QString own = ownFilePath();
        if (!own.isEmpty()) {
            preserve = readRawTiers(own, tiers.data());
            sameFile = cleanAbsolute(own) == cleanAbsolute(path);
            if (!preserve && cleanAbsolute(own) == cleanAbsolute(path)) {
                if (error)
                    *error = QStringLiteral("the stored pictures could not be read");
                return false;
            }
        }
    }
    if (!preserve) {
        tiers = {};
        if (!image.isNull())
            tiers = tiersToWrite();
    }

    const bool written = writeFileAtomically(
        path,
        [&](QIODevice* device) {
            QDataStream stream(device);
            ZFileHeader::write(stream, ZFileHeader::MagicItem, FormatVersion);
            writeBody(*this, stream, image.isNull() && !preserve ? nullptr : tiers.data(), !preserve);
            return stream.status() == QDataStream::Ok;
        },
        error);
    if (!written)
        return false;
    if (!preserve) {
        imageChanged = false;
        m_encoded.reset();
    }
    // Tiers copied from this very file are the pictures the cache holds of
    // it; any others replace them.
    if (preserve && sameFile)
        keepCachedPicturesIfUnchanged(path);
    else
        ZPictureCache::instance().forget(path);
    m_sourcePath = path;
    if (tiersPreserved)
        *tiersPreserved = preserve;
    return true;
}

bool ZItem::saveToDir(const QDir& dir)
{
    if (filename.isEmpty())
        return false;
    if (!ZPathUtils::isSafeFileName(filename)) {
        qCWarning(lcFileIO).noquote() << "saveToDir: refusing unsafe item name" << filename;
        return false;
    }
    const QString path = dir.filePath(filename + itmSuffix());
    QString error;
    bool preserved = false;
    if (!writeToPath(path, &error, &preserved)) {
        qCWarning(lcFileIO).noquote() << "saveToDir: could not write" << filename << error
                                      << "— original left untouched";
        return false;
    }
    if (cleanAbsolute(dir.path()) == cleanAbsolute(itemFolderPath()))
        fileTime = QFileInfo(path).lastModified();
    qCInfo(lcFileIO).noquote() << (preserved ? "saveToDir (metadata-only, tiers preserved):"
                                             : "saveToDir (tiers recomputed):")
                               << filename;
    return true;
}

bool ZItem::saveToFile()
{
    return saveToDir(libraryFolder(QStringLiteral("itm")));
}

QString ZItem::displayName() const
{
    return itemTitleValue(*this) + QStringLiteral(" (") + (hasLabel ? label : QString()) + QStringLiteral(") [")
        + targetType + QLatin1Char(']');
}

QStringList ZItem::pathVarFields() const
{
    QStringList fields{target};
    const auto parameters = settings.constFind(QStringLiteral("inputParameters"));
    if (parameters != settings.constEnd())
        fields.append(parameters->toString());
    return fields;
}

QString itemTitleValue(const ZItem& item)
{
    const QVariant value = item.datatagValues.value(QLatin1String(ZItem::TitleFieldUuid));
    // Only real lists are read by their first element: Qt 6 also gives a
    // bare text a list form, one element per character.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : list.first().toString();
    }
    return value.toString();
}
