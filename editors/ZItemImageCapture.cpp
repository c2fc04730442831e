// The item editor's pictures taken from the item's own target: image files,
// environments, covers, pages, canvas cards, thumbnails and the capture
// windows, with the viewing position each capture leaves behind.

#include "ZCaptureSources.h"
#include "ZDatagTree.h"
#include "ZImageSuffix.h"
#include "ZItem.h"
#include "ZMarkdownPictures.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZPictureReader.h"
#include "ZPictureSources.h"
#include "ZPrompt.h"
#include "ZRibbonSidebar.h"
#include "ZStandardFields.h"
#include "ZTreeView.h"
#include "ZWebVideo.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStringList>
#include <QTimeEdit>

using ZNewItemTypes::EbookType;
using ZNewItemTypes::MediaType;
using ZNewItemTypes::ModelType;
using ZNewItemTypes::WebType;

namespace {

// Both keys are QString because the value hashes that searchImageOnline reads through fieldText
// are keyed by QString.
const QString TitleField = QLatin1String(ZStandardFields::Title);
const QString KeywordsField = QLatin1String(ZStandardFields::Keywords);

// generateImage looks the target's suffix up here to tell sound from video. The lookup is
// case-sensitive and the suffix arrives lower-cased, so a new entry must be lower case. A match
// changes what onMediaFrameGrabbed does without a cover: it shows a message instead of opening the
// player.
const QStringList& audioSuffixes()
{
    static const QStringList suffixes{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("flac"),
        QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wma"),
        QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("alac")};
    return suffixes;
}

// Compares the whole text, ignoring case: "Untitled" is a placeholder, while "Untitled 2" counts
// as a real title. The caller trims first, as "unknown " with a trailing space would not match.
bool isPlaceholderTitle(const QString& text)
{
    const QString lower = text.toLower();
    return lower == QLatin1String("untitled") || lower == QLatin1String("new item")
        || lower == QLatin1String("unknown");
}

// A YouTube address of one video (not a playlist), secure scheme only.
bool isSingleYouTubeVideo(const QString& url)
{
    // The slash after the host ends its name, so a longer host that merely starts with the same
    // letters does not match. An http address gives false as well.
    return (url.startsWith(QLatin1String("https://www.youtube.com/"))
               || url.startsWith(QLatin1String("https://youtu.be/")))
        && !url.contains(QLatin1String("playlist?list="));
}

// A stored target in `folder`: the file of that name there when it exists,
// else the target text itself.
QString resolvedIn(const QString& folder, const QString& target)
{
    // An empty name would make filePath() return the folder itself, which exists, and the folder
    // would then pass for the target.
    if (target.isEmpty())
        return target;
    // QDir::filePath() returns an absolute name unchanged, so a target that is already a full path
    // is tested where it stands. A relative "cat.png" becomes the full path inside the folder if
    // the file is there, and stays "cat.png" otherwise.
    const QDir dir = ZNewItemMainWindow::dataSubDir(folder);
    const QFileInfo candidate(dir.filePath(target));
    return candidate.exists() ? candidate.absoluteFilePath() : target;
}

// The first text of a stored field value (a list of text and pictures);
// empty when the value equals the definition's default.
QString fieldText(const QHash<QString, QVariant>& values, const QHash<QString, QVariant>& defaults, const QString& uuid)
{
    // A value equal to the default was not entered for this item, so it counts as empty and the
    // caller falls back to other sources for the title.
    const QVariant value = values.value(uuid);
    if (defaults.contains(uuid) && value == defaults.value(uuid))
        return QString();
    // A stored list ("  Dune ", picture) gives "Dune". A missing field gives an invalid variant,
    // whose list is empty, and so an empty text.
    const QVariantList list = value.toList();
    return list.isEmpty() ? QString() : list.first().toString().trimmed();
}

} // namespace

void ZNewItemMainWindow::takePicture(const QPixmap& picture)
{
    // A capture is the item's own picture whichever tab is shown.
    setItemPicture(picture);
}

// Disables the generate button while a capture runs. The pending fields hold a single request, so
// a second one started meanwhile would overwrite what the first answer needs.
void ZNewItemMainWindow::setGenerateBusy(bool busy)
{
    settingsWidget->generateImage_pushButton->setEnabled(!busy);
}

// Handed to the page captures as the host window's place. Without a QMainWindow as direct parent
// it is a null rectangle.
QRect ZNewItemMainWindow::parentWindowGeometry() const
{
    if (auto* window = qobject_cast<QMainWindow*>(parentWidget()))
        return window->geometry();
    return QRect();
}

// Starts a capture chosen by target type and suffix, and mostly returns before there is a picture.
// Results come back through onThumbnailCaptured, onMediaFrameGrabbed or a callback; the pending
// fields set here tell those handlers what was asked. A combination with no matching branch, or
// with its source absent, leaves the item's picture as it is.
void ZNewItemMainWindow::generateImage()
{
    // Lower-cased because the type comparisons below are case-sensitive.
    const QString type = settingsWidget->itemTargetType_comboBox->currentText().toLower();
    // As typed: a path-variable reference goes to the service unchanged.
    const QString target = settingsWidget->itemTargetPath_lineEdit->text();
    const QString suffix = QFileInfo(target).suffix().toLower();
    ZPictureSources::Table& sources = ZPictureSources::table();

    if (type == QLatin1String("file")) {
        if (isImageSuffix(suffix)) {
            // Read on the pool; a file that does not decode changes nothing.
            readLater(
                [path = resolvedIn(QStringLiteral("itm/data"), target)] { return ZPictureReader::readFile(path); },
                [this](const ZPictureReader::Result& picture) {
                    if (!picture.image.isNull())
                        takePicture(QPixmap::fromImage(picture.image));
                });
        } else if (suffix == QLatin1String("env") && sources.environmentImage) {
            // A board of thousands of items takes a while to picture: the
            // editor keeps answering and takes the picture when it comes.
            setGenerateBusy(true);
            sources.environmentImage(resolvedIn(QStringLiteral("env"), target), this, [this](const QImage& image) {
                // The button is released before the null test, so a board that gave no image does
                // not leave it disabled.
                setGenerateBusy(false);
                if (!image.isNull())
                    takePicture(QPixmap::fromImage(image));
            });
        }
        return;
    }

    const QString path = resolvedIn(QStringLiteral("itm/data"), target);
    if (type == MediaType) {
        if (!frameGrabber)
            return;
        // The grabbed signal carries just a picture and a position. The path, the sound flag and
        // the cover flag are kept here so that onMediaFrameGrabbed can tell a cover from a frame
        // and open the player on the same file.
        pendingMediaPath = path;
        pendingMediaIsAudio = audioSuffixes().contains(suffix);
        pendingMediaCover = true;
        // The button is disabled before the request goes out. If the answer came during the call,
        // disabling afterwards would undo its release and leave the button off.
        setGenerateBusy(true);
        frameGrabber->grabCoverArtOnly(pendingMediaPath);
    } else if (type == WebType) {
        const QString id = ZWebVideo::youtubeVideoId(target);
        if (!thumbnailGenerator)
            return;
        // An address with a video id first asks for the official thumbnail, and the user may still
        // choose to capture a frame. Other addresses are captured as a page.
        if (!id.isEmpty()) {
            pendingCaptureUrl = target;
            pendingCapture = PendingCapture::YouTubeThumbnail;
            setGenerateBusy(true);
            thumbnailGenerator->fetchYouTubeThumbnail(id);
        } else {
            startWebCapture(target);
        }
    } else if (type == EbookType) {
        // These three suffixes need the thumbnail generator. Markdown does not, so its absence
        // must not stop the branches further down.
        const bool captured
            = suffix == QLatin1String("pdf") || suffix == QLatin1String("epub") || suffix == QLatin1String("mobi");
        if (captured && !thumbnailGenerator)
            return;
        if (suffix == QLatin1String("pdf")) {
            // pendingCapture stays None for a PDF: the page number was already chosen in the form,
            // so onThumbnailCaptured applies the result without asking about a cover.
            setGenerateBusy(true);
            thumbnailGenerator->capturePdfPage(
                path, settingsWidget->pdf_pageNum_spinBox->value(), parentWindowGeometry());
        } else if (suffix == QLatin1String("epub")) {
            pendingDocPath = path;
            pendingCapture = PendingCapture::EpubCover;
            setGenerateBusy(true);
            thumbnailGenerator->extractEpubCover(path);
        } else if (suffix == QLatin1String("mobi")) {
            pendingDocPath = path;
            pendingCapture = PendingCapture::MobiCover;
            setGenerateBusy(true);
            thumbnailGenerator->extractMobiCover(path);
        } else if (ZMarkdownPictures::isMarkdownPath(path)) {
            // An editor without an item has no settings yet; an empty hash stands in for them.
            const QHash<QString, QVariant> settings = item ? item->settings : QHash<QString, QVariant>();
            if (sources.isCanvasCard && sources.canvasCard && sources.isCanvasCard(settings, path)) {
                // The card is drawn at the size of the item's graphic when there is one. A width
                // or height below 1 is refused, so a graphic of 0 x 120 still gives a 400 x 300
                // card.
                QSize size(400, 300);
                if (graphicsItem && sources.graphicSize) {
                    const QSize shown = sources.graphicSize(graphicsItem);
                    if (shown.width() >= 1 && shown.height() >= 1)
                        size = shown;
                }
                // Drawn directly on this thread with the result at hand, so neither the busy state
                // nor a pending kind is needed.
                QImage card = sources.canvasCard(path, size, settings);
                if (card.isNull()) {
                    ZPrompt::warning(this, QStringLiteral("Generate Image"),
                        QStringLiteral("The Markdown file could not be read:\n") + path);
                } else {
                    takePicture(QPixmap::fromImage(std::move(card)));
                }
            } else {
                // Markdown that is not a canvas card opens in the same reader window as an EPUB,
                // and the picture is taken when that window closes.
                startInteractiveEpubCapture(path);
            }
        }
    } else if (type == ModelType) {
        if (path.isEmpty() || !QFileInfo::exists(path) || !sources.model3d)
            return;
        QPointer<QPushButton> button = settingsWidget->generateImage_pushButton;
        // The current thumbState goes into the window, and on3dFrameCaptured stores the camera
        // that comes back in the same field.
        QWidget* window = sources.model3d(this, path, thumbState,
            [this](const QImage& image, const QMap<QString, QVariant>& camera) { on3dFrameCaptured(image, camera); });
        // With no window there is no destroyed signal to enable the button again, so the button
        // must not be disabled on this path.
        if (!window)
            return;
        // The editor is the context: a window that outlives a closing editor
        // never reaches into it, and the button is checked before use.
        connect(window, &QObject::destroyed, this, [button] {
            if (button)
                button->setEnabled(true);
        });
        // Here the button stays disabled for the life of the window rather than until the first
        // picture: on3dFrameCaptured does not release it.
        setGenerateBusy(true);
    }
}

void ZNewItemMainWindow::startWebCapture(const QString& url)
{
    if (!thumbnailGenerator)
        return;
    // The WebPage mark makes onThumbnailCaptured refresh the controls for the target type, even
    // when the page gave no picture.
    pendingCapture = PendingCapture::WebPage;
    setGenerateBusy(true);
    thumbnailGenerator->captureWebsite(QUrl(url), isSingleYouTubeVideo(url), parentWindowGeometry());
}

// Asks what to do with a cover that was found and blocks until answered. Returns 0 to use the
// cover, 1 to open the source and pick a place, and 2 for Cancel or a closed box. With allowSeek
// false there is no second button, so 1 cannot come back.
int ZNewItemMainWindow::askCoverOrSeek(QWidget* parent, const QString& kind, const QPixmap& cover, bool allowSeek)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Generate Image"));
    QString useText;
    QString seekText;
    if (kind == QLatin1String("youtube")) {
        box.setText(QStringLiteral(
            "This YouTube video has an official thumbnail.\nUse it, or open the video and capture a frame?"));
        useText = QStringLiteral("Use Thumbnail");
        seekText = QStringLiteral("Capture Frame");
    } else {
        seekText = kind == QLatin1String("epub") || kind == QLatin1String("mobi") ? QStringLiteral("Navigate to Page")
                                                                                  : QStringLiteral("Seek to Position");
        useText = QStringLiteral("Use Cover Art");
        // For kind "audio" the text reads "This audio has embedded cover art." and ends in "open
        // it to seek to position?". The kind is shown to the user as well as compared, so it must
        // be a readable word.
        box.setText(QStringLiteral("This %1 has embedded cover art.\nUse the cover, or open it to %2?")
                        .arg(kind, seekText.toLower()));
    }
    // Fitted within 200 x 280 with its proportions kept: a 1000 x 1000 cover is shown at 200 x
    // 200. The caller's picture keeps its full size.
    if (!cover.isNull())
        box.setIconPixmap(cover.scaled(QSize(200, 280), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QAbstractButton* use = box.addButton(useText, QMessageBox::AcceptRole);
    QAbstractButton* seek = allowSeek ? box.addButton(seekText, QMessageBox::ActionRole) : nullptr;
    box.addButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == use)
        return 0;
    if (seek && box.clickedButton() == seek)
        return 1;
    return 2;
}

// Receives the answers of the thumbnail generator and sorts them by the pending kind. A missing
// EPUB cover or YouTube thumbnail leads straight on to the interactive capture, while a found one
// is offered to the user first.
void ZNewItemMainWindow::onThumbnailCaptured(const QPixmap& picture, const QMap<QString, QVariant>& state)
{
    setGenerateBusy(false);
    // The kind is copied and reset before the switch, because the branches open modal dialogs that
    // keep processing events. A kind left behind would also make the next PDF page look like a
    // cover.
    const PendingCapture pending = pendingCapture;
    pendingCapture = PendingCapture::None;
    switch (pending) {
    case PendingCapture::None:
        // A page that could not be captured keeps the picture the item has.
        if (!picture.isNull())
            applyThumbnailResult(picture, state);
        break;
    case PendingCapture::WebPage:
        // The type controls are refreshed before the picture is applied, so the view checkbox set
        // by applyThumbnailResult has the last word. The other handlers keep the same order.
        targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
        if (!picture.isNull())
            applyThumbnailResult(picture, state);
        break;
    case PendingCapture::EpubCover:
        if (picture.isNull()) {
            startInteractiveEpubCapture(pendingDocPath);
            break;
        }
        switch (askCoverOrSeek(this, QStringLiteral("epub"), picture, true)) {
        case 0:
            applyThumbnailResult(picture, state);
            break;
        case 1:
            startInteractiveEpubCapture(pendingDocPath);
            break;
        default:
            break;
        }
        break;
    case PendingCapture::MobiCover:
        if (picture.isNull()) {
            ZPrompt::information(
                this, QStringLiteral("No Cover Art"), QStringLiteral("No cover art was found in this MOBI file."));
        } else if (askCoverOrSeek(this, QStringLiteral("mobi"), picture, false) == 0) {
            // No interactive reader is offered for MOBI, so the choice is to take the cover or
            // keep the present picture.
            applyThumbnailResult(picture, state);
        }
        break;
    case PendingCapture::YouTubeThumbnail:
        if (picture.isNull()) {
            startYouTubeCapture(pendingCaptureUrl);
            break;
        }
        switch (askCoverOrSeek(this, QStringLiteral("youtube"), picture, true)) {
        case 0:
            takePicture(picture);
            targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
            // An official thumbnail marks no moment in the video. A start position from an earlier
            // capture is dropped and the checkbox for it is unticked and hidden.
            thumbState.clear();
            settingsWidget->alwaysOpenAtThisView_checkBox->setChecked(false);
            settingsWidget->alwaysOpenAtThisView_checkBox->hide();
            break;
        case 1:
            startYouTubeCapture(pendingCaptureUrl);
            break;
        default:
            break;
        }
        break;
    }
}

// Stores the picture together with the viewing position it was taken at. The old position is
// replaced even when the new one is empty, so a position does not outlive its picture.
void ZNewItemMainWindow::applyThumbnailResult(const QPixmap& picture, const QMap<QString, QVariant>& state)
{
    takePicture(picture);
    thumbState = state;
    if (!state.isEmpty()) {
        QCheckBox* view = settingsWidget->alwaysOpenAtThisView_checkBox;
        view->show();
        view->setEnabled(true);
        view->setChecked(true);
    }
}

void ZNewItemMainWindow::onEpubFrameCaptured(const QPixmap& picture, const QMap<QString, QVariant>& state)
{
    applyThumbnailResult(picture, state);
}

// Serves two kinds of answer, told apart by pendingMediaCover: a cover requested by generateImage,
// or a frame with its position. A cover gets no position, while a frame at 83500 ms is stored as
// playbackMs 83500 and ticks the view checkbox.
void ZNewItemMainWindow::onMediaFrameGrabbed(const QPixmap& picture, qint64 positionMs)
{
    setGenerateBusy(false);
    QCheckBox* view = settingsWidget->alwaysOpenAtThisView_checkBox;
    // Used for cover art, which belongs to no moment of the recording, so an earlier position is
    // cleared.
    auto applyPlain = [this, view](const QPixmap& frame) {
        takePicture(frame);
        targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
        thumbState.clear();
        view->setChecked(false);
        view->hide();
    };
    if (pendingMediaCover) {
        // Cleared before a dialog or player opens, so that a later grab is taken as a frame and
        // not as another cover.
        pendingMediaCover = false;
        if (picture.isNull()) {
            // Sound has no frames to capture: the player would only play
            // for a while and close with nothing to show for it.
            if (pendingMediaIsAudio) {
                ZPrompt::information(this, QStringLiteral("No Cover Art"),
                    QStringLiteral("No cover art was found in this audio file, and sound has no picture to "
                                   "capture.\nChoose a picture in Item Image, paste or drop one, or search online."));
                return;
            }
            startInteractivePlayerCapture(pendingMediaPath);
            return;
        }
        switch (askCoverOrSeek(
            this, pendingMediaIsAudio ? QStringLiteral("audio") : QStringLiteral("video"), picture, true)) {
        case 0:
            applyPlain(picture);
            break;
        case 1:
            startInteractivePlayerCapture(pendingMediaPath);
            break;
        default:
            break;
        }
        return;
    }
    if (picture.isNull())
        return;
    takePicture(picture);
    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    thumbState = {{QStringLiteral("playbackMs"), positionMs}};
    view->show();
    view->setEnabled(true);
    view->setChecked(true);
}

// Opens the player on the file at the form's start time, and its frames arrive in
// onPlayerFrameCaptured. Without a registered player nothing happens.
void ZNewItemMainWindow::startInteractivePlayerCapture(const QString& path)
{
    ZPictureSources::Table& sources = ZPictureSources::table();
    if (!sources.player)
        return;
    const QTime start = settingsWidget->startTime_timeEdit->time();
    // The time of day is read as an offset from midnight: 01:02:03 gives 3723000 ms. An invalid
    // time starts at 0.
    const qint64 startMs = start.isValid() ? QTime(0, 0).msecsTo(start) : 0;
    sources.player(this, path, startMs,
        [this](const QPixmap& frame, qint64 positionMs) { onPlayerFrameCaptured(frame, positionMs); });
}

void ZNewItemMainWindow::onPlayerFrameCaptured(const QPixmap& picture, qint64 positionMs)
{
    // The player reports only real frames; one without a picture changes nothing.
    if (picture.isNull())
        return;
    takePicture(picture);
    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    // Set ahead of the position test, so it holds for a frame without a position too.
    settingsWidget->openWithZelmor_radioButton->setChecked(true);
    QCheckBox* view = settingsWidget->alwaysOpenAtThisView_checkBox;
    // A frame without a position (the player's last, at the end) keeps the
    // picture only: a start there would end the item's player at once.
    if (positionMs < 0) {
        thumbState.clear();
        view->setChecked(false);
        view->hide();
        return;
    }
    thumbState = {{QStringLiteral("playbackMs"), positionMs}};
    view->show();
    view->setEnabled(true);
    view->setChecked(true);
}

void ZNewItemMainWindow::startYouTubeCapture(const QString& url)
{
    ZPictureSources::Table& sources = ZPictureSources::table();
    if (!sources.webVideo)
        return;
    // A 1280 x 720 window centred in the free area of the editor's screen. For an area of 1920 x
    // 1040 at 0,0 the edges are 0 to 1919 and 0 to 1039, giving 959 - 640 = 319 and 519 - 360 =
    // 159. Without a screen it stays at 0,0.
    QRect geometry(0, 0, 1280, 720);
    if (QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        geometry.moveTo((area.left() + area.right()) / 2 - geometry.width() / 2,
            (area.top() + area.bottom()) / 2 - geometry.height() / 2);
    }
    sources.webVideo(this, QUrl(url), geometry,
        [this](const QPixmap& frame, qint64 seconds) { onYouTubeFrameCaptured(frame, seconds); });
}

void ZNewItemMainWindow::onYouTubeFrameCaptured(const QPixmap& picture, qint64 startSec)
{
    if (picture.isNull())
        return;
    takePicture(picture);
    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    QCheckBox* view = settingsWidget->alwaysOpenAtThisView_checkBox;
    // A negative start means the frame has no usable position. Otherwise it is kept in whole
    // seconds under its own key, unlike playbackMs, so 95 means 1:35.
    if (startSec < 0) {
        thumbState.clear();
        view->setChecked(false);
        view->hide();
    } else {
        thumbState = {{QStringLiteral("youtubeStartSec"), startSec}};
        view->show();
        view->setEnabled(true);
        view->setChecked(true);
    }
    setWindowModified(true);
}

// Opens the reader and returns at once. The picture is taken when the user closes the window:
// eventFilter sees the Close event and calls finishReaderCapture.
void ZNewItemMainWindow::startInteractiveEpubCapture(const QString& path)
{
    ZPictureSources::Table& sources = ZPictureSources::table();
    // A single reader may be open at a time. A second one would replace the functions and the
    // pointer that the first still needs for its closing.
    if (epubCaptureWindow || !sources.reader)
        return;
    const ZPictureSources::ReaderCapture capture = sources.reader(this, path);
    if (!capture.window)
        return;
    // The pointer is set before the filter is installed and the window shown, since eventFilter
    // recognises the reader by comparing with it.
    epubCaptureWindow = capture.window;
    readerSpineIndex = capture.spineIndex;
    readerScrollFraction = capture.scrollFraction;
    readerGrab = capture.grab;
    epubCaptureWindow->installEventFilter(this);
    epubCaptureWindow->show();
}

// Requires an open reader, since the window pointer is used without a test. The order matters:
// position and picture are read while the window still stands, and it is hidden and deleted
// afterwards.
void ZNewItemMainWindow::finishReaderCapture()
{
    QWidget* window = epubCaptureWindow;
    // Cleared first, so a further Close event during this work does not start a second finish.
    epubCaptureWindow = nullptr;
    const int spine = readerSpineIndex ? readerSpineIndex() : 0;
    const double fraction = readerScrollFraction ? readerScrollFraction() : 0.0;
    const QPixmap picture = readerGrab ? readerGrab() : QPixmap();
    readerSpineIndex = nullptr;
    readerScrollFraction = nullptr;
    readerGrab = nullptr;
    window->removeEventFilter(this);
    window->hide();
    // The call comes from inside the window's own Close event, so deleting it directly would
    // destroy an object still handling an event.
    window->deleteLater();
    // A grab that gave nothing keeps the picture the item has.
    if (picture.isNull())
        return;
    onEpubFrameCaptured(picture, {{QStringLiteral("spineIndex"), spine}, {QStringLiteral("scrollFraction"), fraction}});
}

void ZNewItemMainWindow::on3dFrameCaptured(const QImage& image, const QMap<QString, QVariant>& camera)
{
    // A view that gave no picture keeps the picture the item has.
    if (image.isNull())
        return;
    // The flag is up just for the takePicture call, so code reached through setItemPicture can
    // tell a 3D capture from another picture. It must drop again before later pictures arrive.
    applying3dCapture = true;
    takePicture(QPixmap::fromImage(image));
    applying3dCapture = false;
    thumbState = camera;
    ribbonSidebar->updateImageStatus(false, image.size());
    setWindowModified(true);
    QCheckBox* view = settingsWidget->alwaysOpenAtThisView_checkBox;
    view->show();
    view->setEnabled(true);
    view->setChecked(true);
}

// Picks the search text: the title, else the label, else the file name, skipping empty and
// placeholder texts. For "/books/The_Art.of_War.epub" the base name is "The_Art.of_War", and the
// search text becomes "The Art of War".
QString ZNewItemMainWindow::imageSearchTitle(const QString& title, const QString& label, const QString& target)
{
    if (!title.isEmpty() && !isPlaceholderTitle(title))
        return title;
    const QString trimmedLabel = label.trimmed();
    if (!trimmedLabel.isEmpty() && !isPlaceholderTitle(trimmedLabel))
        return trimmedLabel;
    QString name = QFileInfo(target.trimmed()).completeBaseName();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('.'), QLatin1Char(' '));
    return name.simplified();
}

void ZNewItemMainWindow::searchImageOnline()
{
    ZPictureSources::Table& sources = ZPictureSources::table();
    if (!sources.imageSearch) {
        statusbar->showMessage(QStringLiteral("Searching pictures online is not available yet."), 6000);
        return;
    }
    const QHash<QString, QVariant> values = ZDatagTree::extractValues(treeview);
    const QHash<QString, QVariant> defaults = ZDatagTree::dtgDefaultValues(treeview->fileName);
    const QString target = settingsWidget->itemTargetPath_lineEdit->text().trimmed();
    const QString title
        = imageSearchTitle(fieldText(values, defaults, TitleField), settingsWidget->itemLabel_lineEdit->text(), target);
    const QString keywords = fieldText(values, defaults, KeywordsField);
    // Without a classifier the kind is "auto", and the search still runs.
    const QString kind = sources.contentTypeForTarget ? sources.contentTypeForTarget(
                             target, settingsWidget->itemTargetType_comboBox->currentText(), keywords, QString())
                                                      : QStringLiteral("auto");
    // The search can end with no value or with a null picture; in both cases the item's picture
    // stays.
    const std::optional<QPixmap> chosen = sources.imageSearch(title, kind, this);
    if (chosen && !chosen->isNull())
        takePicture(*chosen);
}
