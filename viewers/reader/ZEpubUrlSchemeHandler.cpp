#include "ZEpubUrlSchemeHandler.h"

#include "ZReaderDocument.h"
#include "ZReaderOpen.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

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

bool ZEpubUrlSchemeHandler::answer(
    const ZReaderDocument* document, const QUrl& url, QByteArray& bytes, QString& mimeType)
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
    bytes = content;
    return true;
}

void ZEpubUrlSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const std::shared_ptr<ZReaderDocument> document = books.value(url.host());
    QByteArray bytes;
    QString mimeType;
    if (!answer(document.get(), url, bytes, mimeType)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType.toUtf8(), buffer);
}
