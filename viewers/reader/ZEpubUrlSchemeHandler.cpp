#include "ZEpubUrlSchemeHandler.h"

#include "ZReaderDocument.h"
#include "ZReaderOpen.h"

#include "ZPictureReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QtConcurrent>

namespace {

// Plain characters, not a QByteArray: the scheme is registered before main()
// by code in other files, when objects built at start-up may not exist yet.
constexpr char kScheme[] = "epub";

} // namespace

void ZEpubUrlSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme, and no access to local files: a book's page may
    // load what its own archive (or a Markdown file's own folder) holds,
    // through this handler, and nothing from file: URLs.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ZEpubUrlSchemeHandler* ZEpubUrlSchemeHandler::instance()
{
    static ZEpubUrlSchemeHandler* handler = nullptr;
    if (!handler) {
        handler = new ZEpubUrlSchemeHandler(QCoreApplication::instance());
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kScheme, handler);
    }
    return handler;
}

ZEpubUrlSchemeHandler::ZEpubUrlSchemeHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
{ }

void ZEpubUrlSchemeHandler::setBook(std::shared_ptr<ZReaderDocument> document)
{
    // Documents no reader holds any more make room for the new one.
    for (auto it = books.begin(); it != books.end();) {
        if (it.value() != document && it.value().use_count() == 1)
            it = books.erase(it);
        else
            ++it;
    }
    if (!document)
        return;
    for (auto it = books.cbegin(); it != books.cend(); ++it) {
        if (it.value() == document)
            return;
    }
    QString host = QStringLiteral("book");
    for (int n = 2; books.contains(host); ++n)
        host = QStringLiteral("book") + QString::number(n);
    document->host = host;
    books.insert(host, std::move(document));
}

std::shared_ptr<ZReaderDocument> ZEpubUrlSchemeHandler::bookFor(const QString& host) const
{
    return books.value(host);
}

bool ZEpubUrlSchemeHandler::pictureOverBudget(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // A drawing is drawn by the web engine at the size it is shown.
    if (format.isEmpty() || format == "svg" || format == "svgz")
        return false;
    const QSize size = reader.size();
    return size.isValid()
        && (size.width() > MaxPictureEdge || size.height() > MaxPictureEdge
            || qint64(size.width()) * size.height() > MaxPicturePixels);
}

QByteArray ZEpubUrlSchemeHandler::boundedPicture(const QByteArray& bytes, QString& mimeType)
{
    ZPictureReader::Options options;
    options.fitEdge = MaxPictureEdge;
    const ZPictureReader::Result read = ZPictureReader::readBytes(bytes, options);
    QImage picture = read.image;
    if (picture.isNull()) {
        // The page keeps its layout: a plain picture in the proportions declared.
        const QSize declared = read.declared.isValid() ? read.declared : QSize(1, 1);
        picture = QImage(ZPictureReader::fitted(declared, QSize(256, 256)), QImage::Format_RGB32);
        picture.fill(QColor(0xd0, 0xd0, 0xd0));
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    const bool alpha = picture.hasAlphaChannel();
    picture.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : 90);
    mimeType = alpha ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
    return out;
}

bool ZEpubUrlSchemeHandler::answer(
    const ZReaderDocument* document, const QUrl& url, QByteArray& bytes, QString& mimeType, bool boundPictures)
{
    if (!document)
        return false;
    const QString path = ZReaderDocument::bookPathForUrl(url);
    QByteArray content;
    if (!document->readFile(path, content))
        return false;
    mimeType = document->mimeTypeFor(path, content);
    if (!document->pagesAreStyled() && ZReaderTheme::isPageMime(mimeType))
        content = ZReaderTheme::applyToPage(content, document->dark);
    if (boundPictures && mimeType.startsWith(QLatin1String("image/")) && pictureOverBudget(content))
        content = boundedPicture(content, mimeType);
    bytes = content;
    return true;
}

void ZEpubUrlSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const std::shared_ptr<ZReaderDocument> document = books.value(url.host());
    QByteArray bytes;
    QString mimeType;
    if (!answer(document.get(), url, bytes, mimeType, false)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (mimeType.startsWith(QLatin1String("image/")) && pictureOverBudget(bytes)) {
        // Scaled on a worker, the page goes on meanwhile; a request the page
        // gave up takes the watcher with it.
        auto* watcher = new QFutureWatcher<std::pair<QByteArray, QString>>(job);
        connect(watcher, &QFutureWatcherBase::finished, job, [job, watcher] {
            const auto [picture, type] = watcher->result();
            auto* buffer = new QBuffer(job);
            buffer->setData(picture);
            buffer->open(QIODevice::ReadOnly);
            job->reply(type.toUtf8(), buffer);
        });
        watcher->setFuture(QtConcurrent::run([bytes = std::move(bytes), mimeType]() mutable {
            const QByteArray picture = boundedPicture(bytes, mimeType);
            return std::pair<QByteArray, QString>(picture, mimeType);
        }));
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType.toUtf8(), buffer);
}
