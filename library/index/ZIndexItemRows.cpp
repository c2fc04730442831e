#include "ZIndexItemRows.h"

#include <chrono>

#include "ZDataRoot.h"
#include "ZDatagValues.h"
#include "ZIndexFileTimes.h"
#include "ZItem.h"
#include "ZPathUtils.h"
#include "ZTestHooks.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextDocumentFragment>
#include <QThread>

namespace {

constexpr int BlobEdge = 150;
// As the item file's own small tier: the grid shows the picture at most at
// this size, where the step from 85 to higher qualities is not seen.
constexpr int ItemPictureJpegQuality = 85;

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
    // At Qt's own level, the smallest of those tried: value pictures are
    // few beside the items' own, and the faster levels gave a quarter to
    // two fifths more bytes.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!candidate.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

namespace {

// Whether some pixel of `image` is not fully opaque.
bool showsThrough(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

} // namespace

QByteArray ZIndexPictures::itemPictureOf(const QImage& picture)
{
    if (picture.isNull())
        return QByteArray();
    const QImage sized = picture.scaled(BlobEdge, BlobEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // An opaque picture as JPEG, as the item file keeps it: a PNG of a photo
    // at this size is three to four times the bytes, and encoding it took
    // the threads that read the library most of their time. A picture that
    // shows through somewhere stays PNG, which keeps its alpha.
    const bool alpha = showsThrough(sized);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!sized.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : ItemPictureJpegQuality))
        return QByteArray();
    return bytes;
}

bool ZIndexItemRow::pairWords(const QString& text, QString* words)
{
    // SQLite's length and substr stop at a NUL, and it reads a lone
    // surrogate its own way: such texts are left to it.
    if (text.contains(QChar(0)) || !text.isValidUtf16())
        return false;
    // lower() folds ASCII letters only; substr counts code points.
    QList<uint> points = text.toUcs4();
    for (uint& c : points) {
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
    }
    const qsizetype n = points.size();
    if (n > 1000) {
        *words = QStringLiteral("long");
        return true;
    }
    words->clear();
    if (n < 2) {
        *words = QString(); // no pair: NULL, as group_concat of no rows
        return true;
    }
    // A row of the pair index keeps only which words it holds, not how
    // often: each pair is written once.
    QSet<quint64> seen;
    seen.reserve(n);
    QByteArray out;
    out.reserve(n * 5);
    static const char digits[] = "0123456789ABCDEF";
    const auto appendUtf8Hex = [&out](uint c) {
        uchar bytes[4];
        int count = 0;
        if (c < 0x80) {
            bytes[count++] = uchar(c);
        } else if (c < 0x800) {
            bytes[count++] = uchar(0xC0 | (c >> 6));
            bytes[count++] = uchar(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes[count++] = uchar(0xE0 | (c >> 12));
            bytes[count++] = uchar(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = uchar(0x80 | (c & 0x3F));
        } else {
            bytes[count++] = uchar(0xF0 | (c >> 18));
            bytes[count++] = uchar(0x80 | ((c >> 12) & 0x3F));
            bytes[count++] = uchar(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = uchar(0x80 | (c & 0x3F));
        }
        for (int i = 0; i < count; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 0xF];
        }
    };
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const quint64 key = (quint64(points.at(i)) << 32) | points.at(i + 1);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!out.isEmpty())
            out += ' ';
        appendUtf8Hex(points.at(i));
        appendUtf8Hex(points.at(i + 1));
    }
    *words = QString::fromLatin1(out);
    return true;
}

namespace {

// The picture `item` holds in memory, else the thumbnail its file keeps;
// null when it has neither.
QImage smallPictureOf(const ZItem& item)
{
    if (!item.image.isNull() || item.imageChanged)
        return item.image;
    return item.glancePicture().thumbnail;
}

} // namespace

QByteArray ZIndexItemRow::pictureOf(const ZItem& item)
{
    // The index keeps a picture of at most 150 pixels: made from the
    // thumbnail the item file keeps (256 pixels at most), its own or the
    // one of the template it takes its picture from, rather than from a
    // display picture, which would have to be decoded and scaled down from
    // up to 1,600 pixels for each item of the library, on whichever thread
    // saves the item.
    QImage picture = smallPictureOf(item);
    if (picture.isNull() && !item.templateRef.isEmpty()) {
        const auto chain = ZItem::templateChain(item.templateRef, 0);
        for (auto it = chain.crbegin(); it != chain.crend() && picture.isNull(); ++it)
            picture = smallPictureOf(**it);
    }
    return ZIndexPictures::itemPictureOf(picture);
}

ZIndexItemRow ZIndexItemRow::fromItem(const ZItem& item, bool withPicture)
{
    ZIndexItemRow row;
    row.filename = item.filename;
    // NOT NULL in the table: an item without a definition file stores ''.
    row.datagFilename = orEmpty(item.datatagFilename);
    row.label = item.label;
    row.targetType = item.targetType;
    row.target = item.target;
    row.templateRef = orEmpty(item.templateRef);

    if (withPicture)
        row.image = pictureOf(item);

    if (ZPathUtils::isSafeFileName(item.filename + QStringLiteral(".itm"))) {
        const QFileInfo file(
            QDir(ZM::dataRoot()).filePath(QStringLiteral("itm/") + item.filename + QStringLiteral(".itm")));
        if (file.exists()) {
            row.fileTime = ZIndexFileTimes::seconds(file);
            if (QDateTime::currentSecsSinceEpoch() > *row.fileTime)
                row.settledTime = *row.fileTime;
        }
    }
    row.customIcon = item.holdsCustomIcon();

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

namespace {

std::function<void()>& readAheadStarting()
{
    static std::function<void()> starting;
    return starting;
}

} // namespace

void ZTestHooks::setIndexReadAheadStarting(std::function<void()> starting)
{
    readAheadStarting() = std::move(starting);
}

ZIndexItemPrefetch::ZIndexItemPrefetch(QStringList names)
    : m_names(std::move(names))
    , m_results(size_t(m_names.size()))
{
    const int threads = qBound(1, QThread::idealThreadCount() - 1, 16);
    m_pool.setMaxThreadCount(threads);
    // Far enough ahead that the workers go on reading while the writer
    // moves a few hundred items' held values into their table, tens of
    // milliseconds in which a window of a few items per thread had left
    // them idle; a row read ahead is a few kilobytes.
    constexpr int ReadAheadItems = 512;
    m_window = qMax(4 * threads, ReadAheadItems);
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
            if (const auto& starting = readAheadStarting())
                starting();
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
