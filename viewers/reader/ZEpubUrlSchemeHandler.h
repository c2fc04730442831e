#pragma once

#include <QMap>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

class ZReaderDocument;

// Serves the reader's documents to its web views under the "epub" scheme.
// Each document handed over gets a host of its own ("book" for the first,
// then "book2", ...), so two readers on two books each get their own files.
// A document stays served until a later hand-over finds no reader holding it
// any more. Registration before the application object; the rest on the GUI
// thread.
class ZEpubUrlSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    static void registerScheme();
    static ZEpubUrlSchemeHandler* instance();

    // Serves `document` from now on, under the host it is given (written to
    // the document's `host`).
    void setBook(std::shared_ptr<ZReaderDocument> document);
    // The document served under `host`, or null.
    std::shared_ptr<ZReaderDocument> bookFor(const QString& host) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // One answer without the web engine: true with the bytes and MIME type
    // of the file `url` names in `document`. A picture that declares more
    // than a page shows is served scaled down (or as a plain placeholder
    // when it cannot be read), unless `boundPictures` is false: the web
    // engine's requests leave that slow step to a worker.
    static bool answer(const ZReaderDocument* document, const QUrl& url, QByteArray& bytes, QString& mimeType,
        bool boundPictures = true);

    // The long edge and the pixels a picture of a book's page is served at
    // most with.
    static constexpr int MaxPictureEdge = 4096;
    static constexpr qint64 MaxPicturePixels = qint64(MaxPictureEdge) * MaxPictureEdge;
    // Whether `bytes` are a picture (not a drawing) that declares more than
    // that; reads only its header.
    static bool pictureOverBudget(const QByteArray& bytes);
    // The picture scaled down to fit, or a plain grey placeholder in its
    // proportions; `mimeType` becomes the type of what is given back.
    static QByteArray boundedPicture(const QByteArray& bytes, QString& mimeType);

private:
    explicit ZEpubUrlSchemeHandler(QObject* parent);

    QMap<QString, std::shared_ptr<ZReaderDocument>> books;
};
