// The item editor's form filled from a stored item or template, and the
// route and waypoint lists of an environment target.

#include "ZEnvironmentSerializer.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZPathUtils.h"
#include "ZRibbonSidebar.h"
#include "ZSearchBuilderWidget.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <algorithm>

using namespace ZNewItemTypes;

namespace {

// Colours the label through its palette, using the roles the label itself names. Starting from its
// present palette leaves all other roles untouched.
void setLabelColours(QLabel* label, const QColor& background, const QColor& foreground)
{
    QPalette palette = label->palette();
    // A stored unset colour (another writer's) is drawn as no box, as the
    // board draws it, and kept as it is: the form reads the colour back.
    const QBrush box = background.isValid() ? QBrush(background) : QBrush(background, Qt::NoBrush);
    // The colours go into all three groups, or the label would change its look when the window
    // loses focus or the label is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, label->backgroundRole(), box);
        palette.setBrush(group, label->foregroundRole(), QBrush(foreground));
    }
    label->setPalette(palette);
}

} // namespace

// Fills the form in a fixed order: target path and picture first, then the type, whose rules look
// at them, then the settings that depend on the type, and the badge last. With pictureLater the
// stored picture is not decoded and itemPixmap stays null for now.
void ZNewItemMainWindow::updateFromItem(const ZItem& source, bool pictureLater)
{
    const QHash<QString, QVariant>& settings = source.settings;
    const QString type = source.targetType.toLower();
    ZNewItemSettingsWidget* form = settingsWidget;

    templateRef = source.templateRef;
    form->itemTargetPath_lineEdit->setText(
        ZPathUtils::resolveStoredPath(source.target, settings.value(QStringLiteral("isMount")).toBool()));
    form->linkOnly_checkBox->setChecked(settings.value(QStringLiteral("isLink")).toBool());

    form->itemLabel_label->setText(source.label);
    form->itemLabel_label->setFont(source.labelFont);
    setLabelColours(form->itemLabel_label, source.labelBackground, source.labelForeground);
    form->itemLabel_label->setAlignment(source.labelAlignment);
    form->itemLabel_lineEdit->setText(source.label);

    const QImage picture = pictureLater ? QImage() : source.picture();
    itemPixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    // A picture that was just loaded is no change. autoFillEnvImage may set the flag again when it
    // supplies a picture of its own.
    imageChanged = false;
    ribbonSidebar->setKeepInMemory(settings.value(QStringLiteral("keepImageInMemory"), false).toBool());

    // Done before the type is selected, so the environment controls are filled when the type rules
    // run. The suffix is compared in lower case: "Town.ENV" counts as an environment.
    if (type == QLatin1String("file")) {
        form->inputParameters_plainTextEdit->setPlainText(settings.value(QStringLiteral("inputParameters")).toString());
        if (QFileInfo(source.target).suffix().toLower() == QLatin1String("env"))
            loadEnvironmentControls(source.target, settings);
    }

    if (!itemPixmap.isNull())
        updatePreviewPixmap();

    ribbonSidebar->setAspectRatioMode(source.lockAspectRatio);

    QComboBox* typeCombo = form->itemTargetType_comboBox;
    const int typeBefore = typeCombo->currentIndex();
    // MatchFixedString ignores case, so a stored "file" finds an entry "File". An unknown type
    // gives -1 and leaves the combo box without a selection.
    typeCombo->setCurrentIndex(typeCombo->findData(source.targetType, Qt::DisplayRole, Qt::MatchFixedString));
    // The same entry sends no change; the type rules must still see the new target.
    if (typeCombo->currentIndex() == typeBefore)
        targetComboUpdate(typeCombo->currentText());
    // An environment shown inline needs a picture to stand on: its background, or the placeholder.
    if (type == QLatin1String("file") && itemPixmap.isNull()
        && !(pictureLater && !source.effectivePictureSize().isEmpty())
        && QFileInfo(source.target).suffix().toLower() == QLatin1String("env")
        && settings.value(QStringLiteral("envDisplayMode")).toString() == QLatin1String("inline"))
        autoFillEnvImage();

    const bool openWithZelmor = settings.value(QStringLiteral("openWithZelmor")).toBool();
    if (isMediaLike(type)) {
        // A change of this button runs its toggled handler, which still sees the thumbState from
        // before this load. The view box is therefore set again further down, once the stored
        // state is read.
        form->openWithZelmor_radioButton->setChecked(openWithZelmor);
        form->openWithDefault_radioButton->setChecked(!openWithZelmor);
    }
    // Only a stored true checks a button. When both settings are false or absent, the buttons stay
    // as they were.
    if (type == MediaType || type == WebType) {
        if (settings.value(QStringLiteral("fullscreen")).toBool())
            form->fullscreen_radioButton->setChecked(true);
        if (settings.value(QStringLiteral("minimized")).toBool())
            form->minimized_radioButton->setChecked(true);
    }
    if (isPlayableMediaTarget(type, source.target)) {
        const QTime start = settings.value(QStringLiteral("mediaStart")).toTime();
        const QTime stop = settings.value(QStringLiteral("mediaStop")).toTime();
        // A missing or unreadable time becomes 0:00. QTimeEdit ignores an invalid time, so without
        // this the time of the item shown before would remain.
        form->startTime_timeEdit->setTime(start.isValid() ? start : QTime(0, 0));
        form->stopTime_timeEdit->setTime(stop.isValid() ? stop : QTime(0, 0));
    } else if (type == SearchType) {
        form->searchLimit_checkBox->setChecked(settings.value(QStringLiteral("searchLimitScope")).toBool());
        searchBuilder->loadFromSettingsHash(settings);
    } else if (type == EbookType) {
        form->pageNum_radioButton->setChecked(settings.value(QStringLiteral("isPageNum")).toBool());
        // An absent page number reads as 0, which the spin box moves into its own range.
        form->pdf_pageNum_spinBox->setValue(settings.value(QStringLiteral("pageNum")).toInt());
        form->namedDest_radioButton->setChecked(settings.value(QStringLiteral("isNamedDest")).toBool());
        form->pdf_namedDest_lineEdit->setText(settings.value(QStringLiteral("namedDest")).toString());
    }
    if (isMediaLike(type)) {
        form->openWithZelmor_radioButton->setChecked(openWithZelmor);
        form->openWithDefault_radioButton->setChecked(!openWithZelmor);
        form->playInline_checkBox->setChecked(settings.value(QStringLiteral("playInline")).toBool());
        form->playInline_checkBox->setEnabled(openWithZelmor);
    }
    if (isViewerType(type)) {
        thumbState = settings.value(QStringLiteral("thumbState")).toMap();
        const QTime start = settings.value(QStringLiteral("mediaStart")).toTime();
        // An item without a captured view but with a start time gets a view made from that time:
        // 0:01:30 becomes playbackMs 90000. A start of 0:00 is no position worth keeping and
        // leaves thumbState empty.
        if (thumbState.isEmpty() && type == MediaType && openWithZelmor && start.isValid() && start > QTime(0, 0))
            thumbState.insert(QStringLiteral("playbackMs"), qint64(QTime(0, 0).msecsTo(start)));
        if (!thumbState.isEmpty()) {
            QCheckBox* view = form->alwaysOpenAtThisView_checkBox;
            view->show();
            view->setEnabled(true);
            view->setChecked(settings.value(QStringLiteral("useThumbPosition")).toBool());
        }
    }
    form->syncStreamState();

    QRadioButton* positions[] = {form->labelPositionAbove_radioButton, form->labelPositionBelow_radioButton,
        form->labelPositionLeft_radioButton, form->labelPositionRight_radioButton};
    // The stored number is an index into the array above: 0 above, 1 below, 2 left, 3 right. Any
    // other value, such as -1, means no position and clears all four.
    if (source.labelPosition >= 0 && source.labelPosition < 4) {
        positions[source.labelPosition]->setChecked(true);
    } else {
        for (QRadioButton* button : positions) {
            // A checked button in an exclusive group cannot be unchecked by itself. Exclusiveness
            // is lifted for the moment of the change and then restored.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    form->itemDisplayLabel_checkBox->setChecked(source.hasLabel);
    form->itemDisplayImage_checkBox->setChecked(source.hasImage);
    // Must follow the line that sets the stored hasImage, which would otherwise undo it. An inline
    // environment is drawn as its picture, so the picture cannot be switched off.
    if (form->envInline_radioButton->isChecked()) {
        form->itemDisplayImage_checkBox->setChecked(true);
        form->itemDisplayImage_checkBox->setEnabled(false);
    }
    updateItemLabelActions();

    treeview->selectionModel()->clear();
    treeview->treeModel()->removeAllRows();
    // The tree is emptied first, then the definition is opened, and only then are the item's
    // values inserted. An item without a data tag puts its values into the empty tree.
    if (!source.datatagFilename.isEmpty()) {
        treeview->open(
            dataSubDir(QStringLiteral("dtg")).filePath(source.datatagFilename + QStringLiteral(".dtg")), false);
        // The definition was opened just above; without the blocker the new text would call
        // datagToolBar_textChanged for it.
        const QSignalBlocker block(datatagCombo);
        datatagCombo->setCurrentText(source.datatagFilename);
    }
    treeview->treeModel()->insertItemData(source.datatagValues);
    treeview->untitled = false;

    const QImage customIcon = settings.value(QStringLiteral("customIcon")).value<QImage>();
    hasCustomBadge = !customIcon.isNull();
    // The item's own icon wins over the one derived from its type, hence the early return. The
    // target is read back from the field, as the text there is the resolved path.
    if (hasCustomBadge) {
        typeBadgePixmap = QPixmap::fromImage(customIcon);
        badgeSourceTarget = form->itemTargetPath_lineEdit->text();
        redrawTypeIcon();
        return;
    }
    if (type == WebType)
        updateWebsiteIcon();
    else
        updateFileTypeIcon();
}

// Offers the routes and waypoints found in the environment's header and selects the stored ones. A
// file that cannot be opened or read is no error here: both lists stay empty and the display mode
// is still set.
void ZNewItemMainWindow::loadEnvironmentControls(const QString& target, const QHash<QString, QVariant>& settings)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    form->route_comboBox->clear();
    form->waypoint_comboBox->clear();

    // A file of the same name in the env folder goes before the stored path: for
    // "/old/place/Town.env" the folder's "Town.env" is read if it exists.
    const QString inEnv = dataSubDir(QStringLiteral("env")).filePath(QFileInfo(target).fileName());
    QFile file(QFileInfo::exists(inEnv) ? inEnv : target);
    // Cleared before the file is opened, so a failed read cannot leave the routes of the previous
    // target.
    envRoutes.clear();
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream stream(&file);
        if (const auto header = ZEnvironmentSerializer::readHeader(stream))
            envRoutes = header->routes;
    }

    // Routes without waypoints lead nowhere; the rest by name, in one fixed order.
    QStringList keys;
    for (auto it = envRoutes.cbegin(); it != envRoutes.cend(); ++it)
        if (!it.value().waypointOrder.isEmpty())
            keys.append(it.key());
    std::sort(keys.begin(), keys.end(), [this](const QString& a, const QString& b) {
        const int byName = QString::compare(envRoutes.value(a).routeName, envRoutes.value(b).routeName);
        return byName != 0 ? byName < 0 : a < b;
    });
    const QString wantedRoute = settings.value(QStringLiteral("route")).toString();
    // The name is shown and the key travels as item data, since two routes may share a name. The
    // first entry added becomes current and stays so if the stored route is not found.
    for (const QString& key : std::as_const(keys))
        form->route_comboBox->addItem(envRoutes.value(key).routeName, key);
    const int routeAt = form->route_comboBox->findData(wantedRoute);
    if (routeAt >= 0)
        form->route_comboBox->setCurrentIndex(routeAt);
    // Selecting the entry that is already current sends no signal, so the waypoints are filled
    // explicitly. Doing it twice does no harm, as the list is emptied each time.
    updateWaypointComboBox(form->route_comboBox->currentIndex());
    const QString routeKey = form->route_comboBox->currentData().toString();
    // The waypoints were added in waypointOrder, so a position there is also the row in the list:
    // with w3, w1, w2 a stored w1 selects row 1. An unknown waypoint gives -1, no selection.
    form->waypoint_comboBox->setCurrentIndex(
        envRoutes.value(routeKey).waypointOrder.indexOf(settings.value(QStringLiteral("waypoint")).toString()));

    // Any value other than "inline", including a missing one, means opening in a window.
    const bool inlineMode = settings.value(QStringLiteral("envDisplayMode")).toString() == QLatin1String("inline");
    form->envInline_radioButton->setChecked(inlineMode);
    form->envOpenWindow_radioButton->setChecked(!inlineMode);
    form->envInlineThumbnailNote->setVisible(inlineMode);
    form->envDisplay_block->show();
    form->generateImage_pushButton->setText(
        inlineMode ? QStringLiteral("Update Preview") : QStringLiteral("Generate Image From Source"));
}

void ZNewItemMainWindow::updateWaypointComboBox(int index)
{
    QComboBox* waypoints = settingsWidget->waypoint_comboBox;
    waypoints->clear();
    if (index < 0)
        return;
    // The route is found by the key stored with the row. The row number itself would not do,
    // because the list is sorted and leaves out routes without waypoints.
    const ZWaypointStruct route = envRoutes.value(settingsWidget->route_comboBox->itemData(index).toString());
    for (const QString& id : route.waypointOrder)
        waypoints->addItem(route.waypointNames.value(id, id), id);
}
