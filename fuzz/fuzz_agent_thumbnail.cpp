// Thumbnail replies through the picture review's button loader: a fake
// network reply hands the loader the input's body, with or without an error,
// with a size it claims, and with the button gone before the reply ends.
// Whatever arrives, the button keeps its text; an icon appears only for a
// whole, error-free reply within the body bound, and fits the icon size.
#include "ZAgentThumbnailLoader.h"
#include "ZFuzzSupport.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <cstring>

namespace {

// Byte 0 of an input: what the reply does besides carrying the rest.
enum Flags : quint8 {
    ReplyFails = 1,
    ClaimsTooMuch = 2,
    ButtonGoes = 4,
    InPieces = 8,
};

class FuzzReply : public QNetworkReply
{
public:
    FuzzReply(const QNetworkRequest& request, QByteArray body, quint8 flags, QObject* parent)
        : QNetworkReply(parent)
        , m_body(std::move(body))
        , m_flags(flags)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(0, this, [this] { deliver(); });
    }

    qint64 bytesAvailable() const override { return m_available - m_read + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }
    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("aborted"));
        setFinished(true);
        emit errorOccurred(OperationCanceledError);
        emit finished();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_available - m_read);
        if (n <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    void deliver()
    {
        const qint64 total = (m_flags & ClaimsTooMuch) ? ZAgentThumbnailLoader::MaxBodyBytes + 1 : m_body.size();
        setHeader(QNetworkRequest::ContentLengthHeader, total);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, (m_flags & ReplyFails) ? 404 : 200);
        emit metaDataChanged();
        const qint64 step = (m_flags & InPieces) ? std::max<qint64>(1, m_body.size() / 3) : m_body.size();
        while (!isFinished() && m_available < m_body.size()) {
            m_available = std::min<qint64>(m_body.size(), m_available + step);
            emit readyRead();
            emit downloadProgress(m_available, total);
        }
        if (m_body.isEmpty())
            emit downloadProgress(0, total);
        if (isFinished())
            return;
        if (m_flags & ReplyFails) {
            setError(ContentNotFoundError, QStringLiteral("not found"));
            emit errorOccurred(ContentNotFoundError);
        }
        setFinished(true);
        emit finished();
    }

    QByteArray m_body;
    quint8 m_flags;
    qint64 m_available = 0;
    qint64 m_read = 0;
};

class FuzzManager : public QNetworkAccessManager
{
public:
    QByteArray body;
    quint8 flags = 0;
    int finishedReplies = 0;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        auto* reply = new FuzzReply(request, body, flags, this);
        connect(reply, &QNetworkReply::finished, this, [this] { ++finishedReplies; });
        return reply;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    zmStartFuzzApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzManager* manager = new FuzzManager;
    manager->flags = data[0];
    manager->body = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    manager->finishedReplies = 0;

    auto* button = new QPushButton(QStringLiteral("itunes\n100x100"));
    const QSize iconSize(104, 84);
    button->setIconSize(iconSize);
    QPointer<QPushButton> guard(button);
    ZAgentThumbnailLoader::load(manager, button, QStringLiteral("https://thumbs.invalid/t.png"));
    if (manager->flags & ButtonGoes)
        delete button;
    for (int i = 0; i < 100 && manager->finishedReplies == 0; ++i)
        QCoreApplication::processEvents();
    // The picture is decoded on the pool; its icon is set once it is back.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (manager->finishedReplies != 1)
        zmFuzzFail("the reply did not finish once");
    if (guard) {
        if (guard->text() != QStringLiteral("itunes\n100x100"))
            zmFuzzFail("the button lost its text");
        const bool icon = !guard->icon().isNull();
        if (icon && (manager->flags & (ReplyFails | ClaimsTooMuch)))
            zmFuzzFail("an icon from a failed or oversized reply");
        if (icon) {
            const QSize shown = guard->icon().availableSizes().value(0);
            if (shown.width() > iconSize.width() || shown.height() > iconSize.height())
                zmFuzzFail("an icon larger than the icon size");
        }
        delete guard.data();
    }
    return 0;
}
