// The item editor's form following its target: the controls each target type
// shows, the type badge, the favicon, and the document and clip controls that a
// captured view takes over.

#include "ZCaptureSources.h"
#include "ZIconUtils.h"
#include "ZImageSuffix.h"
#include "ZMarkdownPictures.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZRibbonSidebar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QUrl>

using namespace ZNewItemTypes;

namespace {

// The playback position a capture state records, in milliseconds; -1 when none.
qint64 capturedPlaybackMs(const QVariantMap& state)
{
    // playbackMs wins when a state holds both keys.
    if (state.contains(QStringLiteral("playbackMs")))
        return state.value(QStringLiteral("playbackMs")).toLongLong();
    // Multiplied as a double before the cast, so a fraction survives: 12.5 seconds gives 12500.
    if (state.contains(QStringLiteral("youtubeStartSec")))
        return qint64(1000 * state.value(QStringLiteral("youtubeStartSec")).toDouble());
    return -1;
}

// A program: an ".exe", or an executable regular file without a suffix.
bool isProgramTarget(const QFileInfo& file)
{
    // Lower-cased, so "Tool.EXE" counts too. An ".exe" is judged by name alone and need not exist,
    // unlike a file without a suffix.
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("exe"))
        return true;
    // isFile keeps folders out, which on Unix-like systems normally carry the execute permission
    // as well.
    return suffix.isEmpty() && file.isFile() && file.isExecutable();
}

// The path a file-like target names: as written when it exists, else the
// same name in the item data folder, else in the environment folder.
QString resolvedTargetPath(const QString& target)
{
    const QString path = substituted(target);
    // An empty path has to return here: joined to a folder below, an empty name would give the
    // folder itself, which exists.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString name = QFileInfo(path).fileName();
    // The order decides when both folders hold the name: the item data folder wins. These are the
    // two folders updateToItem copies targets into.
    for (const QString& folder : {QStringLiteral("itm/data"), QStringLiteral("env")}) {
        const QString candidate = ZNewItemMainWindow::dataSubDir(folder).filePath(name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    // Nothing was found, yet the path is still useful to callers that look only at its suffix.
    return path;
}

} // namespace

// Puts the form back to a state no type owns, then lets one branch show and connect what its type
// needs. A type that matches no branch keeps those extras hidden.
void ZNewItemMainWindow::targetComboUpdate(const QString& newString)
{
    const QString type = newString.toLower();
    ZNewItemSettingsWidget* form = settingsWidget;
    // The slots of the previous type go first. Otherwise a path typed for a file would still run
    // the website badge update left from an earlier web target.
    disconnect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateFileTypeIcon);
    disconnect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateWebsiteIcon);
    disconnect(ribbonSidebar, &ZRibbonSidebar::changeImage, this, &ZNewItemMainWindow::redrawTypeIcon);
    disconnect(ribbonSidebar, &ZRibbonSidebar::changeImageSize, this, &ZNewItemMainWindow::redrawTypeIcon);

    // The capture belongs to the view of the old type, and populateItemFromUI would store it with
    // the new one. A caller with a capture to keep has to set it after this call.
    thumbState.clear();
    QCheckBox* view = form->alwaysOpenAtThisView_checkBox;
    // Unticked after thumbState is emptied, so whatever reacts to the toggle finds no capture to
    // apply.
    view->setChecked(false);
    view->setEnabled(false);
    view->setVisible(isViewerType(type) && form->openWithZelmor_radioButton->isChecked());

    for (QWidget* widget :
        {static_cast<QWidget*>(form->grabFavIcon_pushButton), static_cast<QWidget*>(form->generateImage_pushButton),
            form->waypoint_block, form->envDisplay_block, static_cast<QWidget*>(form->linkOnly_checkBox),
            form->inputParameters_row, static_cast<QWidget*>(form->searchLimit_checkBox)})
        widget->hide();
    tabWidget->setTabVisible(2, false);
    tabWidget->setTabVisible(3, false);
    // Set for a change made by code as well as by the user, so a caller that is only filling the
    // form has to clear the flag afterwards.
    setWindowModified(true);

    const bool hasPicture = !itemPixmap.isNull();
    // Used by the web and file branches. Without a picture there is nothing to redraw the badge
    // on, so no connection is made.
    auto redrawOnPictureChange = [this, hasPicture] {
        if (!hasPicture)
            return;
        connect(ribbonSidebar, &ZRibbonSidebar::changeImage, this, &ZNewItemMainWindow::redrawTypeIcon,
            Qt::UniqueConnection);
        connect(ribbonSidebar, &ZRibbonSidebar::changeImageSize, this, &ZNewItemMainWindow::redrawTypeIcon,
            Qt::UniqueConnection);
    };

    if (type == SearchType) {
        tabWidget->setTabVisible(2, true);
        tabWidget->setTabVisible(3, true);
        form->searchLimit_checkBox->show();
        typeBadgePixmap = ZIconUtils::zelmorTypeIcon(SearchType, QString());
        redrawTypeIcon();
    } else if (type == QLatin1String("none")) {
        // This type has no badge, so the plain picture replaces the preview at the size now shown.
        // A 120 by 80 preview gets a 120 by 80 picture whatever its own proportions; an empty
        // preview gets it at full size.
        if (hasPicture) {
            const QSize shown = form->itemImage_label->pixmap().size();
            form->itemImage_label->setPixmap(shown.isEmpty()
                    ? itemPixmap
                    : itemPixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    } else if (type == WebType) {
        form->generateImage_pushButton->show();
        form->grabFavIcon_pushButton->setVisible(hasPicture);
        connect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateWebsiteIcon,
            Qt::UniqueConnection);
        redrawOnPictureChange();
        // The connection above reacts to later edits only, so the badge for the present target is
        // drawn here.
        updateWebsiteIcon();
    } else if (isFileGroup(type)) {
        form->linkOnly_checkBox->show();
        // Resolved first, so a bare stored name such as "plan.pdf" is looked up in the library
        // folders like a full path.
        const QString path = resolvedTargetPath(form->itemTargetPath_lineEdit->text());
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (type == QLatin1String("file") && suffix == QLatin1String("exe"))
            form->inputParameters_row->show();
        // pdf, epub, mobi, env and image suffixes qualify under any type of the file group, while
        // a Markdown path qualifies only as an ebook.
        const bool canMakePicture = type == MediaType || type == ModelType || suffix == QLatin1String("env")
            || suffix == QLatin1String("pdf") || suffix == QLatin1String("epub") || suffix == QLatin1String("mobi")
            || (type == EbookType && ZMarkdownPictures::isMarkdownPath(path)) || isImageSuffix(suffix);
        if (canMakePicture) {
            form->generateImage_pushButton->show();
            form->waypoint_block->setVisible(suffix == QLatin1String("env"));
            form->envDisplay_block->setVisible(suffix == QLatin1String("env"));
        }
        connect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateFileTypeIcon,
            Qt::UniqueConnection);
        redrawOnPictureChange();
        // Called directly, so unless the path field's signal is being handled, sender() is
        // something else and the badge is drawn without adapting the form again.
        updateFileTypeIcon();
    }
}

void ZNewItemMainWindow::grabFavIcon()
{
    // The fetcher may not exist, in which case the button does nothing. fromUserInput below
    // accepts a bare host name and adds the scheme.
    if (!faviconFetcher)
        return;
    faviconFetcher->fetch(QUrl::fromUserInput(substituted(settingsWidget->itemTargetPath_lineEdit->text())));
}

void ZNewItemMainWindow::updateFileTypeIcon()
{
    ZNewItemSettingsWidget* form = settingsWidget;
    const QString type = form->itemTargetType_comboBox->currentText().toLower();
    const QString path = resolvedTargetPath(form->itemTargetPath_lineEdit->text());
    // Only a typed target adapts the form; a picture change just redraws the badge.
    if (sender() == form->itemTargetPath_lineEdit)
        adaptFormToTarget(type, path);
    // A custom badge holds for the exact target text it was made for. The first edit of that text
    // drops it, and the type's icon takes over.
    if (hasCustomBadge && badgeSourceTarget == form->itemTargetPath_lineEdit->text()) {
        redrawTypeIcon();
        return;
    }
    hasCustomBadge = false;
    typeBadgePixmap
        = ZIconUtils::targetTypeIcon(type, QFileInfo(path), form->openWithZelmor_radioButton->isChecked(), QImage());
    // Without a desktop icon for the file the program's own tile marks the type.
    if (typeBadgePixmap.isNull())
        typeBadgePixmap = ZIconUtils::zelmorTypeIcon(type, QFileInfo(path).suffix().toLower());
    redrawTypeIcon();
}

// Sorts the target into program, known content or anything else, and the first match wins. Runs
// when the path field changes, so it can adjust controls targetComboUpdate set for the earlier
// path.
void ZNewItemMainWindow::adaptFormToTarget(const QString& type, const QString& path)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    const bool document = suffix == QLatin1String("pdf") || suffix == QLatin1String("epub")
        || suffix == QLatin1String("mobi") || ZMarkdownPictures::isMarkdownPath(path);
    const bool image = isImageSuffix(suffix);
    const bool env = suffix == QLatin1String("env");
    form->inputParameters_row->hide();
    if (isProgramTarget(file)) {
        // A ticked link makes updateToItem store the program's path; the file is not copied into
        // the library.
        form->linkOnly_checkBox->setChecked(true);
        form->inputParameters_row->show();
    } else if (document || image || type == MediaType || env) {
        if ((image && type == QLatin1String("file")) || (document && type == EbookType) || type == MediaType)
            form->generateImage_pushButton->show();
        if (env) {
            form->generateImage_pushButton->show();
            loadEnvironmentControls(path, {});
            form->waypoint_block->show();
            form->envDisplay_block->show();
            // A picture the item already has is never replaced by the environment's.
            if (itemPixmap.isNull())
                autoFillEnvImage();
        } else {
            form->waypoint_block->hide();
            form->envDisplay_block->hide();
        }
    } else {
        // A model's picture does not depend on a suffix listed above, so its button stays.
        form->generateImage_pushButton->setVisible(type == ModelType);
        form->waypoint_block->hide();
        form->envDisplay_block->hide();
    }
}

void ZNewItemMainWindow::refreshDocControls()
{
    ZNewItemSettingsWidget* form = settingsWidget;
    // isVisible is also false while the window or a page around the row is hidden, so a call made
    // then changes nothing.
    if (!form->pdf_row->isVisible())
        return;
    // Both are needed: a ticked box without a capture leaves the user's own values in place.
    const bool captured = form->alwaysOpenAtThisView_checkBox->isChecked() && !thumbState.isEmpty();
    // Disabled before they change: the user's own values are recorded only
    // from enabled controls, so a captured page never replaces them.
    const QList<QWidget*> controls{static_cast<QWidget*>(form->pageNum_radioButton),
        static_cast<QWidget*>(form->namedDest_radioButton), static_cast<QWidget*>(form->pdf_pageNum_spinBox),
        static_cast<QWidget*>(form->pdf_namedDest_lineEdit)};
    for (QWidget* control : controls)
        control->setEnabled(false);
    if (captured) {
        // A capture with spineIndex shows that number; otherwise page is used, and 1 when that is
        // missing too.
        const int page = thumbState.contains(QStringLiteral("spineIndex"))
            ? thumbState.value(QStringLiteral("spineIndex")).toInt()
            : thumbState.value(QStringLiteral("page"), 1).toInt();
        form->pageNum_radioButton->setChecked(true);
        form->pdf_pageNum_spinBox->show();
        form->pdf_pageNum_spinBox->setValue(page);
        form->pdf_namedDest_lineEdit->hide();
    } else {
        // Brings back the saved values a capture had covered, and shows the one field that matches
        // the chosen kind.
        if (savedIsNamedDest)
            form->namedDest_radioButton->setChecked(true);
        else
            form->pageNum_radioButton->setChecked(true);
        form->pdf_namedDest_lineEdit->setVisible(savedIsNamedDest);
        form->pdf_pageNum_spinBox->setVisible(!savedIsNamedDest);
        if (savedIsNamedDest)
            form->pdf_namedDest_lineEdit->setText(savedNamedDest);
        else
            form->pdf_pageNum_spinBox->setValue(savedPageNum);
    }
    // Enabled last, after the values are set, so restoring them is not taken for user input. With
    // a capture the controls stay disabled.
    if (!captured) {
        for (QWidget* control : controls)
            control->setEnabled(true);
    }
}

void ZNewItemMainWindow::updateWebsiteIcon()
{
    settingsWidget->generateImage_pushButton->show();
    // The same rule as for file badges: a custom one lasts as long as the target text it was made
    // for.
    if (hasCustomBadge && badgeSourceTarget == settingsWidget->itemTargetPath_lineEdit->text()) {
        redrawTypeIcon();
        return;
    }
    hasCustomBadge = false;
    typeBadgePixmap = ZIconUtils::targetTypeIcon(
        WebType, QFileInfo(), settingsWidget->openWithZelmor_radioButton->isChecked(), QImage());
    if (typeBadgePixmap.isNull())
        typeBadgePixmap = ZIconUtils::zelmorTypeIcon(WebType, QString());
    redrawTypeIcon();
}

// Swaps the media start and the document page between the captured view and the user's own values,
// which stay in the saved fields and return when the box is cleared.
void ZNewItemMainWindow::onOpenAtThisViewToggled(bool on)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    if (form->media_block->isVisible()) {
        if (on) {
            form->startTime_timeEdit->setEnabled(false);
            const qint64 ms = capturedPlaybackMs(thumbState);
            // QTime wraps at midnight, so the position is capped at 86399999 ms, 23:59:59.999. A
            // capture at 90000000 ms (25 hours) would otherwise show 01:00. With no position, -1,
            // the shown time stays.
            if (ms >= 0)
                form->startTime_timeEdit->setTime(QTime(0, 0).addMSecs(int(std::min<qint64>(ms, 86399999))));
        } else {
            form->startTime_timeEdit->setEnabled(true);
            form->startTime_timeEdit->setTime(savedMediaStart);
        }
    }
    // Called whatever the target is; it returns by itself when the document row is not visible.
    refreshDocControls();
    setWindowModified(true);
}
