#pragma once

#include "ZStandardFields.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>

class QDataStream;
class QIODevice;

// The record of one item: what it opens, how it looks on a board, its DataTag
// values by field UUID, its settings and the template it inherits from. A
// plain value; in the program every item is a std::shared_ptr<ZItem> shared
// through the item store. Items are changed on the GUI thread; the tier
// readers (loadTier, loadTierFromStream, fullImage, loadRawTierBytes) only
// read the item's file and may run on any thread. Pictures held in the record
// are QImage, so loading an item never creates a pixmap.
class ZItem
{
public:
    static constexpr quint32 FormatVersion = 4;
    static constexpr int TierCount = 4;
    // The largest picture a stored tier is decoded to: twice the size the
    // tier is written at (a tier written under another display edge still
    // shows as written), nothing for the full-size tier. A file whose tier
    // declares more is shown scaled and left as it is.
    static int tierBound(int tier);
    static constexpr const char* TitleFieldUuid = ZStandardFields::Title;

    QString target;
    QString targetType;
    QString label;
    QFont labelFont;
    QColor labelForeground;
    QColor labelBackground;
    QImage image;
    QString filename;
    QHash<QString, QVariant> settings;
    Qt::Alignment labelAlignment = Qt::AlignCenter;
    int labelPosition = 1;
    bool lockAspectRatio = false;
    QString datatagFilename;
    QString templateRef;
    bool hasLabel = false;
    bool hasImage = false;
    QHash<QString, QVariant> datatagValues;
    bool imageChanged = false;
    QDateTime fileTime;
    // The type each picture of `datatagValues` and of `settings` was read as,
    // by its place (ZStoredValueReader::PictureTypes), so a rewrite stores
    // every picture as it was stored; a picture at no recorded place is
    // written as QPixmap in the values, as QImage in the settings.
    QHash<QString, int> valuePictureTypes;
    QHash<QString, int> settingPictureTypes;

    ZItem();
    // Reads <item folder>/<name>.itm ("folder/x.itm" names x); when the file
    // does not open, logs, tells the user (GUI thread only) and sets the
    // target type to "-1".
    explicit ZItem(const QString& name);

    // Null when the file is missing, unreadable or not an item file.
    static std::shared_ptr<ZItem> loadFromDir(const QDir& dir, const QString& name);
    static ZItem fromStream(QDataStream& stream);
    static ZItem fromStream(QDataStream& stream, unsigned version);
    void readStreamV2(QDataStream& stream, unsigned version);
    void reload();

    bool saveToFile();
    // Atomic; false (with a warning logged) when nothing was written.
    bool saveToDir(const QDir& dir);
    void saveTiered(QDataStream& stream, const QByteArray* rawTiers) const;
    bool loadRawTierBytes(QByteArray* out, const QDir& dir) const;
    bool loadRawTierBytes(QByteArray* out) const;

    static QImage loadTierFromStream(QDataStream& stream, int tier);
    QImage loadTier(int tier, const QDir& dir) const;
    QImage loadTier(int tier) const;
    QImage fullImage() const;
    QImage fullImage(const QDir& dir) const;

    // The item's own display picture: `image` when it is held (a new picture,
    // or every picture with "performance/loadAllImagesInMemory"), else the
    // display tier of the item's file through the picture cache. Any thread.
    QImage picture() const;
    // The item has a picture of its own, held or in its file; decodes nothing.
    bool hasPicture() const;
    // Whether the item's settings hold an icon of its own: any value but a
    // null picture. Any thread.
    bool holdsCustomIcon() const;
    // Tier 1 as picture(), tiers 2 and 3 read from the item folder through
    // the picture cache. Any thread.
    QImage cachedTier(int tier) const;
    // The size of picture() and the smallest tier of the item's file, read
    // without decoding the display picture: for a picture held in memory
    // its size and no thumbnail; an empty size when the size cannot be told
    // so (no picture of its own in a readable file). A file without its
    // smallest tier gives its display picture decoded at that tier's bound
    // in its place. Any thread.
    struct PictureGlance
    {
        QSize size;
        QImage thumbnail;
    };
    PictureGlance glancePicture() const;
    // What glancePicture() gives for an item read from the item file at
    // `path` that holds no picture in memory. Any thread.
    static PictureGlance glanceFile(const QString& path);
    // The picture of the item file at `path` for a use that shows it `shown`
    // pixels large, read straight from the file (no store, no cache): its
    // smallest stored tier as large as that (the largest stored when none
    // is), decoded to fit inside it. Null when the file holds no readable
    // picture. Any thread.
    static QImage fileTierToShow(const QString& path, const QSize& shown);
    // <library item folder>/<name>.itm for an item named with or without
    // its suffix; empty when `name` is not a safe file name. Any thread.
    static QString libraryFilePath(const QString& name);

    QString displayName() const;
    QStringList pathVarFields() const;

    // The four encoded tiers of `picture` in tier order (thumbnail, display,
    // double display, full size), the display tier's long edge `longEdge`:
    // PNG when the picture has an alpha channel, JPEG otherwise. Every item
    // picture written is encoded here. Any thread.
    static std::array<QByteArray, TierCount> encodeTiers(const QImage& picture, int longEdge);
    // The pictures encodeTiers encoded on the calling thread since it started.
    static int tierEncodesOnThisThread();
    // `picture` as one PNG stream at the zlib level and row filter of the
    // PNG tiers; a picture without alpha channel is stored without one.
    // Empty when it cannot be encoded. Any thread.
    static QByteArray encodePng(const QImage& picture);
    // A picture with its tiers encoded ahead of the save that writes them,
    // so that pictures made on worker threads are encoded there too.
    struct EncodedPicture
    {
        QImage image;
        int longEdge = 0;
        std::array<QByteArray, TierCount> tiers;
    };
    // Any thread; a null picture gives a null image and no tiers.
    static EncodedPicture encodePicture(const QImage& picture, int longEdge);
    // As above for a picture read from `source` (a file's bytes): the
    // full-size tier keeps those bytes when they are already what that tier
    // holds (a PNG of a picture with alpha, a JPEG at the tier's quality of
    // one without, shown as stored), so the picture comes back pixel for
    // pixel; any other file is encoded as every picture is.
    static EncodedPicture encodePicture(const QImage& picture, const QByteArray& source, int longEdge);
    // Takes the picture as the item's new one (`image`, `imageChanged`);
    // a save writes its tiers as they are while `image` is still that
    // picture and the display edge the same.
    void setEncodedPicture(const EncodedPicture& picture);

    // Item store: GUI thread only; one shared item per item name.
    static std::shared_ptr<ZItem> getItemFromStore(const QString& name);
    static std::shared_ptr<ZItem> peekItemFromStore(const QString& name);
    static void insertItemToStore(const QString& name, std::shared_ptr<ZItem> item);
    static bool removeItemFromStore(const QString& name);
    static bool isItemInStore(const QString& name);
    static void clearItemStore();
    static void pruneStore(const QSet<QString>& keep);
    bool reloadIfStale();
    static void resetLoadWarnings();
    static QStringList takeMissingItems();

    // Template store: any thread; every call holds the template lock.
    static QDir templateDir();
    static std::shared_ptr<ZItem> getTemplateFromStore(const QString& name);
    static void insertTemplateToStore(const QString& name, std::shared_ptr<ZItem> item);
    static int templateStoreSize();
    static void clearTemplateStore();

    // Template chains, farthest ancestor first; any thread.
    static QList<std::shared_ptr<ZItem>> templateChain(const QString& name, int depth);
    QImage effectiveImage() const;
    // The size effectiveImage() has, told without decoding a picture: from
    // the picture held, the picture cache, or the stored tier's header.
    // Empty when there is no picture. Any thread.
    QSize effectivePictureSize() const;
    // What effectiveImage() gives when it needs no decode (the picture is
    // held, the cache holds it, or there is none); nothing when it would
    // decode one. Any thread.
    std::optional<QImage> effectiveImageAtHand() const;
    QHash<QString, QVariant> effectiveDatatagValues() const;
    static bool templateChainHasImage(const QString& name);
    static QImage templateChainFullImage(const QString& name);

private:
    friend class ZDatatagValueEditor;

    // The item file whose tiers a save without a new picture copies: the file
    // the item was read from or last written to, followed through a rename in
    // its folder. Empty when there is no such file.
    QString ownFilePath() const;
    // Writes the header and body to `path` atomically, copying the tiers of
    // the item's own file unless the picture changed.
    bool writeToPath(const QString& path, QString* error, bool* tiersPreserved);
    // Reads header and body from an open item file; false on a refused header.
    bool readFromDevice(QIODevice* device);

    static QString itemFolderPath();
    // <folder>/<name>.itm, or empty when `name` is not a safe file name.
    static QString filePathIn(const QString& folder, const QString& name);
    static bool readRawTiers(const QString& path, QByteArray* out);
    // The size picture() has, told without decoding; empty without picture.
    QSize ownPictureSize() const;
    // The item file at `path` was read again: the pictures the cache holds
    // of it stay when its stored pictures are those they were decoded from.
    static void keepCachedPicturesIfUnchanged(const QString& path);
    // One stored tier decoded, its long edge no longer than `fitEdge` when one
    // is given.
    static QImage decodeTier(QIODevice* device, qint64 offset, qint64 length, int fitEdge = 0);
    // The tiers a save writes for `image`: those handed over with it when it
    // is still that picture and the display edge is still theirs, else
    // encoded now.
    std::array<QByteArray, TierCount> tiersToWrite() const;

    QString m_sourcePath;
    std::shared_ptr<const EncodedPicture> m_encoded;
    // Set while a file is read: the display picture stays in the file.
    bool m_deferPicture = false;
    // The file read last has a picture that was not decoded into `image`.
    bool m_pictureInFile = false;
};

// The text of the item's title field; a title stored as a bare value counts
// as well as one stored as [value, pictures...].
QString itemTitleValue(const ZItem& item);
