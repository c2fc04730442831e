#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <future>
#include <memory>
#include <optional>
#include <vector>

class ZItem;

namespace ZIndexPictures {
// PNG bytes of the picture the index keeps for [full-size, sized, ...]; see
// ZItemRepository::pixmapToBlob. Works on QImage; any thread.
QByteArray blobOf(const QList<QVariant>& pictures);
// The bytes of the items row's picture: `picture` scaled to fit 150 x 150
// (a smaller one enlarged), as JPEG when every pixel is opaque and as PNG,
// alpha kept, when some pixel shows through; empty for a null picture.
// Readers tell the two apart by their content. Any thread.
QByteArray itemPictureOf(const QImage& picture);
} // namespace ZIndexPictures

// What the index stores of one item, worked out from the item alone: the
// columns of its items row and its value rows, with the pictures already
// encoded. Making one costs most of an upsert (decoding, scaling, encoding) and
// touches no database, so it may run on any thread.
struct ZIndexItemRow
{
    struct Value
    {
        QString fieldUuid;
        QString text;
        QByteArray decoration; // empty: NULL
    };

    // The words the pair index keeps for `text`, worked out here as the
    // index's own SQL works them out (null: none); false when they cannot
    // be told here exactly as SQLite tells them, which the SQL then works
    // out itself.
    static bool pairWords(const QString& text, QString* words);

    QString filename;
    QString datagFilename;
    QString label;
    QByteArray image; // empty: NULL
    QString targetType;
    QString target;
    QString templateRef;
    // Modification time of <item folder>/<filename>.itm in whole seconds;
    // none when there is no such file.
    std::optional<qint64> fileTime;
    // The item's settings hold an icon of its own.
    bool customIcon = false;
    // fileTime when the row is made in a later second than it; else 0. A
    // file written again within the second it was read in keeps its time in
    // whole seconds, so only such a row can be taken for its file later.
    qint64 settledTime = 0;
    QList<Value> values;

    // Without `withPicture` the row's `image` stays empty, for a caller
    // that makes it with pictureOf elsewhere.
    static ZIndexItemRow fromItem(const ZItem& item, bool withPicture = true);
    // The bytes of the row's `image` for `item`; decodes the picture when
    // the item file's thumbnail does not serve. Any thread.
    static QByteArray pictureOf(const ZItem& item);
};

// Loads items by name and works out their rows ahead of the one who writes
// them, on a thread pool of its own, at most a window of items ahead.
// Created, read and destroyed on one thread; destruction waits for the
// workers still running.
class ZIndexItemPrefetch
{
public:
    explicit ZIndexItemPrefetch(QStringList names);
    ~ZIndexItemPrefetch();
    ZIndexItemPrefetch(const ZIndexItemPrefetch&) = delete;
    ZIndexItemPrefetch& operator=(const ZIndexItemPrefetch&) = delete;

    struct Prepared
    {
        ZIndexItemRow row;
        // The item file did not load; whoever asked must tell the user.
        bool failed = false;
    };
    // The row of names[i]; blocks until its worker is done. Each index once.
    Prepared take(int i);
    // Whether take(i) would not block, waiting at most `ms` for it.
    bool isReady(int i, int ms);

private:
    void startUpTo(int end);

    QStringList m_names;
    QThreadPool m_pool;
    std::vector<std::future<Prepared>> m_results;
    int m_started = 0;
    int m_window = 1;
};
