#include "ZIndexItemRows.h"

#include <chrono>

#include "ZDataRoot.h"
#include "ZDatagValues.h"
#include "ZIndexFileTimes.h"
#include "ZItem.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTextDocumentFragment>
#include <QThread>

namespace {

constexpr int BlobEdge = 150;

QImage pictureOf(const QVariant& value)
{
    if (value.userType() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.userType() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    return QImage();
}

// The stored value as a list: a variant list as it is, a string list element
// by element, anything else as no list.
QVariantList storedList(const QVariant& stored)
{
    if (stored.userType() == QMetaType::QVariantList)
        return stored.toList();
    if (stored.userType() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& s : stored.toStringList())
            list.append(s);
        return list;
    }
    return QVariantList();
}

QString orEmpty(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

QByteArray ZIndexPictures::blobOf(const QList<QVariant>& pictures)
{
    if (pictures.isEmpty())
        return QByteArray();
    QImage candidate = pictures.size() > 1 ? pictureOf(pictures.at(1)) : QImage();
    if (qMax(candidate.width(), candidate.height()) > BlobEdge) {
        candidate = pictureOf(pictures.at(0));
        if (!candidate.isNull())
            candidate = candidate.scaled(BlobEdge, BlobEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (candidate.isNull())
        return QByteArray();
    // At the item files' fast zlib level: written for every item of a
    // library on its first index, where Qt's default level cost more than
    // reading the item file.
    return ZItem::encodePng(candidate);
}

ZIndexItemRow ZIndexItemRow::fromItem(const ZItem& item)
{
    ZIndexItemRow row;
    row.filename = item.filename;
    // NOT NULL in the table: an item without a definition file stores ''.
    row.datagFilename = orEmpty(item.datatagFilename);
    row.label = item.label;
    row.targetType = item.targetType;
    row.target = item.target;
    row.templateRef = orEmpty(item.templateRef);

    // The index keeps a picture of at most 150 pixels: made from the
    // thumbnail the item file keeps (256 pixels at most) where the picture
    // is the item's own in its file, rather than from its display picture,
    // which would have to be decoded and scaled down from up to 1,600
    // pixels for each item of the library.
    const ZItem::PictureGlance glance
        = item.image.isNull() && !item.imageChanged ? item.glancePicture() : ZItem::PictureGlance();
    const QImage picture = glance.thumbnail.isNull() ? item.effectiveImage() : glance.thumbnail;
    const QImage sized = picture.isNull()
        ? QImage()
        : picture.scaled(BlobEdge, BlobEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    row.image = ZIndexPictures::blobOf({QVariant(picture), QVariant(sized)});

    if (ZPathUtils::isSafeFileName(item.filename + QStringLiteral(".itm"))) {
        const QFileInfo file(
            QDir(ZM::dataRoot()).filePath(QStringLiteral("itm/") + item.filename + QStringLiteral(".itm")));
        if (file.exists())
            row.fileTime = ZIndexFileTimes::seconds(file);
    }

    const QHash<QString, QVariant> values = item.effectiveDatatagValues();
    row.values.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariantList list = storedList(it.value());
        Value value;
        value.fieldUuid = it.key();
        // Tags dropped, entities decoded: search matches what the user reads.
        const QString display = datatagValueText(list.isEmpty() ? it.value() : QVariant(list));
        value.text = QTextDocumentFragment::fromHtml(display).toPlainText();
        if (!list.isEmpty())
            value.decoration = ZIndexPictures::blobOf(list.mid(1));
        row.values.append(std::move(value));
    }
    return row;
}

ZIndexItemPrefetch::ZIndexItemPrefetch(QStringList names)
    : m_names(std::move(names))
    , m_results(size_t(m_names.size()))
{
    const int threads = qBound(1, QThread::idealThreadCount() - 1, 16);
    m_pool.setMaxThreadCount(threads);
    m_window = 4 * threads;
}

ZIndexItemPrefetch::~ZIndexItemPrefetch()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void ZIndexItemPrefetch::startUpTo(int end)
{
    end = qMin(end, int(m_names.size()));
    for (; m_started < end; ++m_started) {
        auto promise = std::make_shared<std::promise<Prepared>>();
        m_results[size_t(m_started)] = promise->get_future();
        m_pool.start([promise, name = m_names.at(m_started)] {
            Prepared prepared;
            // The item is read as the constructor reads it; off the GUI
            // thread a file that does not load is only logged.
            ZItem item(name);
            prepared.failed = item.targetType == QLatin1String("-1");
            prepared.row = ZIndexItemRow::fromItem(item);
            promise->set_value(std::move(prepared));
        });
    }
}

bool ZIndexItemPrefetch::isReady(int i, int ms)
{
    startUpTo(i + m_window);
    const std::future<Prepared>& result = m_results[size_t(i)];
    return !result.valid() || result.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

ZIndexItemPrefetch::Prepared ZIndexItemPrefetch::take(int i)
{
    startUpTo(i + m_window);
    std::future<Prepared>& result = m_results[size_t(i)];
    if (!result.valid())
        return {};
    Prepared prepared = result.get();
    return prepared;
}
