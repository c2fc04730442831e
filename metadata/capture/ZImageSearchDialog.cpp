#include "ZImageSearchDialog.h"

#include "ZNetworkAccess.h"
#include "ZPictureReader.h"
#include "ZTestHooks.h"
#include "ZTurns.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int ResultLimit = 12;
constexpr int ThumbSide = 160;
// Pictures larger than this are not covers; the download is abandoned.
constexpr qint64 MaxImageBytes = qint64(32) << 20;

QMutex& searchMutex()
{
    static QMutex mutex;
    return mutex;
}

ZImageSearchDialog::Search& searchOverride()
{
    static ZImageSearchDialog::Search search;
    return search;
}

// The picture a finished download brought, not yet decoded; empty when it
// failed or brought too much.
QByteArray pictureBytes(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return {};
    QByteArray bytes = reply->read(MaxImageBytes + 1);
    return bytes.size() > MaxImageBytes ? QByteArray() : bytes;
}

// Decoded no larger than `fitEdge` (0: at its own size), on whichever thread
// calls it.
QImage decodeImage(const QByteArray& bytes, int fitEdge = 0)
{
    if (bytes.isEmpty())
        return {};
    return ZPictureReader::readBytes(
        bytes, {.capMb = ZPictureReader::EmbeddedPictureCapMb, .upright = false, .fitEdge = fitEdge})
        .image;
}

} // namespace

QByteArray ZImageSearchDialog::userAgent()
{
    return QByteArrayLiteral("ZelmorApp/1.13 (image search)");
}

void ZTestHooks::setImageSearch(ArtSearch search)
{
    QMutexLocker lock(&searchMutex());
    searchOverride() = std::move(search);
}

ZImageSearchDialog::ZImageSearchDialog(const QString& title, const QString& contentType, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Search Image"));
    resize(720, 520);

    m_titleEdit = new QLineEdit(title, this);
    m_titleEdit->setPlaceholderText(tr("Title to search for (e.g. album, movie, or show name)"));
    m_typeCombo = new QComboBox(this);
    m_typeCombo->addItem(tr("Auto"), QStringLiteral("auto"));
    m_typeCombo->addItem(tr("Album"), QStringLiteral("music"));
    m_typeCombo->addItem(tr("Movie"), QStringLiteral("movie"));
    m_typeCombo->addItem(tr("TV Show"), QStringLiteral("tv"));
    m_typeCombo->addItem(tr("Game"), QStringLiteral("game"));
    m_typeCombo->addItem(tr("Book"), QStringLiteral("book"));
    m_searchButton = new QPushButton(tr("Search"), this);
    m_searchButton->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_titleEdit, 1);
    top->addWidget(m_typeCombo);
    top->addWidget(m_searchButton);

    auto* gridHolder = new QWidget;
    m_grid = new QGridLayout(gridHolder);
    m_grid->setSpacing(8);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(gridHolder);

    m_statusLabel = new QLabel(this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Use Selected Image"));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    // The default button is Search, not OK.
    m_buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_buttons);

    const int index = m_typeCombo->findData(contentType, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_typeCombo->setCurrentIndex(index >= 0 ? index : 0);

    m_network = ZNetworkAccess::createManager().release();
    m_network->setParent(this);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &ZImageSearchDialog::onAcceptClicked);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ZImageSearchDialog::reject);
    connect(m_searchButton, &QPushButton::clicked, this, &ZImageSearchDialog::startSearch);
    connect(m_titleEdit, &QLineEdit::returnPressed, this, &ZImageSearchDialog::startSearch);

    if (!title.trimmed().isEmpty())
        QTimer::singleShot(0, this, &ZImageSearchDialog::startSearch);
}

void ZImageSearchDialog::setBusy(bool busy, const QString& text)
{
    m_searchButton->setEnabled(!busy);
    m_titleEdit->setEnabled(!busy);
    m_typeCombo->setEnabled(!busy);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!busy && m_selectedIndex >= 0);
    m_statusLabel->setText(text);
}

void ZImageSearchDialog::startSearch()
{
    const QString title = m_titleEdit->text().trimmed();
    if (title.isEmpty() || m_searching)
        return;
    m_searching = true;
    clearResults();
    setBusy(true, tr("Searching…"));
    const QString type = m_typeCombo->currentData().toString();

    Search search;
    {
        QMutexLocker lock(&searchMutex());
        search = searchOverride();
    }
    auto* watcher = new QFutureWatcher<QList<ZMetaFetcher::ArtCandidate>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_candidates = watcher->result();
        watcher->deleteLater();
        onSearchFinished();
    });
    watcher->setFuture(QtConcurrent::run([search, title, type] {
        return search ? search(title, type, ResultLimit) : ZMetaFetcher::searchArt(title, type, ResultLimit);
    }));
}

void ZImageSearchDialog::onSearchFinished()
{
    m_searching = false;
    setBusy(false, QString());
    if (m_candidates.isEmpty()) {
        m_statusLabel->setText(tr("No images found — try a shorter title, or a different content type."));
        return;
    }
    m_statusLabel->setText(
        tr("%n image(s) found. Click one, then Use Selected Image.", nullptr, int(m_candidates.size())));
    populateResults();
}

void ZImageSearchDialog::clearResults()
{
    m_selectedIndex = -1;
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    for (QToolButton* button : std::as_const(m_thumbButtons))
        button->deleteLater();
    m_thumbButtons.clear();
}

QNetworkReply* ZImageSearchDialog::download(const QString& url)
{
    // Only web addresses are fetched: a candidate from a service answer
    // never reads a local file or another scheme.
    const QUrl address(url);
    if (!ZNetworkAccess::isFetchable(address))
        return nullptr;
    QNetworkRequest request = ZNetworkAccess::request(address);
    request.setRawHeader("User-Agent", userAgent());
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxImageBytes)
            reply->abort();
    });
    return reply;
}

void ZImageSearchDialog::populateResults()
{
    for (int i = 0; i < m_candidates.size(); ++i) {
        const ZMetaFetcher::ArtCandidate& candidate = m_candidates.at(i);
        auto* button = new QToolButton;
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(ThumbSide, ThumbSide));
        button->setFixedSize(176, 208);
        const QString elided = button->fontMetrics().elidedText(candidate.title, Qt::ElideRight, ThumbSide);
        button->setText(elided + QLatin1Char('\n') + QLatin1Char('(') + candidate.source + QLatin1Char(')'));
        button->setToolTip(candidate.title + QStringLiteral(" — ") + candidate.source);
        button->setProperty("candidateIndex", i);
        connect(button, &QToolButton::clicked, this, [this, button] {
            m_selectedIndex = button->property("candidateIndex").toInt();
            onThumbClicked();
        });
        m_grid->addWidget(button, i / 4, i % 4);
        m_thumbButtons.append(button);

        const QString url = candidate.thumbnailUrl.isEmpty() ? candidate.imageUrl : candidate.thumbnailUrl;
        QNetworkReply* reply = download(url);
        if (!reply)
            continue;
        // In the button's context: a button deleted by a new search ignores it.
        // Decoded on the pool at the button's size: a result may offer no
        // thumbnail but the whole picture.
        connect(reply, &QNetworkReply::finished, button, [reply, button] {
            reply->deleteLater();
            const QByteArray bytes = pictureBytes(reply);
            if (bytes.isEmpty())
                return;
            auto* decoded = new QFutureWatcher<QImage>(button);
            connect(decoded, &QFutureWatcherBase::finished, button, [decoded, button] {
                decoded->deleteLater();
                const QImage image = decoded->result();
                if (!image.isNull())
                    button->setIcon(QPixmap::fromImage(image));
            });
            decoded->setFuture(ZTurns::onPool<QImage>([bytes] { return decodeImage(bytes, ThumbSide); }));
        });
        // A reply whose button went first is still deleted.
        connect(button, &QObject::destroyed, reply, [reply] {
            reply->abort();
            reply->deleteLater();
        });
    }
}

// The clicked button's "candidateIndex" is already the selected index.
void ZImageSearchDialog::onThumbClicked()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
}

void ZImageSearchDialog::onAcceptClicked()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_candidates.size() || m_imageReply)
        return;
    setBusy(true, tr("Downloading image…"));
    const ZMetaFetcher::ArtCandidate candidate = m_candidates.at(m_selectedIndex);
    QNetworkReply* reply = download(candidate.imageUrl);
    const auto failed = [this] {
        setBusy(false, QString());
        m_statusLabel->setText(tr("Download failed for that image — pick another or search again."));
    };
    if (!reply) {
        failed();
        return;
    }
    m_imageReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, candidate, failed] {
        reply->deleteLater();
        m_imageReply = nullptr;
        // Decoded on the pool, the dialog waiting for it.
        const QPointer<ZImageSearchDialog> self(this);
        const QByteArray bytes = pictureBytes(reply);
        const QImage image
            = ZPictureReader::readWaiting([bytes] {
                  ZPictureReader::Result read;
                  read.image = decodeImage(bytes);
                  return read;
              }).image;
        if (!self)
            return;
        if (image.isNull()) {
            failed();
            return;
        }
        m_chosenImage = QPixmap::fromImage(image);
        m_chosenSource = candidate.source;
        m_chosenTitle = candidate.title;
        accept();
    });
}

void ZImageSearchDialog::reject()
{
    // Cancel during a download closes at once and takes no picture.
    if (m_imageReply) {
        QNetworkReply* reply = m_imageReply;
        m_imageReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    QDialog::reject();
}
