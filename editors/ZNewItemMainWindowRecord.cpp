// The item editor's form read back into an item record, with DataTag values
// that equal their definition's defaults left out.

#include "ZDatagTree.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZPrompt.h"
#include "ZRibbonSidebar.h"
#include "ZSearchBuilderWidget.h"
#include "ZTemplateApply.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

#include <algorithm>

using namespace ZNewItemTypes;

bool ZNewItemMainWindow::populateItemFromUI(ZItem* record)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    QHash<QString, QVariant>& settings = record->settings;
    record->target = form->itemTargetPath_lineEdit->text();
    const QString type = form->itemTargetType_comboBox->currentText().toLower();
    record->targetType = type;

    if (type == QLatin1String("file") && QFileInfo(record->target).suffix().toLower() == QLatin1String("env")) {
        const QString routeName = form->route_comboBox->currentText();
        QStringList keys = envRoutes.keys();
        std::sort(keys.begin(), keys.end());
        for (const QString& key : std::as_const(keys)) {
            const ZWaypointStruct& route = envRoutes[key];
            if (route.routeName != routeName)
                continue;
            settings.insert(QStringLiteral("route"), key);
            const int at = form->waypoint_comboBox->currentIndex();
            settings.insert(QStringLiteral("waypoint"),
                at >= 0 && at < route.waypointOrder.size() ? route.waypointOrder.at(at) : QString());
            break;
        }
        settings.insert(QStringLiteral("envDisplayMode"),
            form->envInline_radioButton->isChecked() ? QStringLiteral("inline") : QStringLiteral("window"));
    }

    if (type == WebType && hasCustomBadge)
        settings.insert(QStringLiteral("customIcon"), typeBadgePixmap.toImage());
    else
        settings.remove(QStringLiteral("customIcon"));

    settings.insert(QStringLiteral("isPDF"), false);
    if (type == EbookType) {
        settings.insert(QStringLiteral("isPDF"), true);
        settings.insert(QStringLiteral("isPageNum"), !savedIsNamedDest);
        settings.insert(QStringLiteral("pageNum"), savedPageNum);
        settings.insert(QStringLiteral("isNamedDest"), savedIsNamedDest);
        settings.insert(QStringLiteral("namedDest"), savedNamedDest);
    } else if (isPlayableMediaTarget(type, record->target)) {
        settings.insert(QStringLiteral("fullscreen"), form->fullscreen_radioButton->isChecked());
        settings.insert(QStringLiteral("minimized"), form->minimized_radioButton->isChecked());
        const qint64 captured = thumbState.value(QStringLiteral("playbackMs"), -1).toLongLong();
        const QTime start = form->alwaysOpenAtThisView_checkBox->isChecked() && captured >= 0
            ? QTime(0, 0).addMSecs(int(captured))
            : savedMediaStart;
        settings.insert(QStringLiteral("mediaStart"), start);
        settings.insert(QStringLiteral("mediaStop"), form->stopTime_timeEdit->time());
    } else if (type == WebType) {
        settings.insert(QStringLiteral("fullscreen"), form->fullscreen_radioButton->isChecked());
        settings.insert(QStringLiteral("minimized"), form->minimized_radioButton->isChecked());
    } else if (type == SearchType) {
        const QHash<QString, QVariant> criteria = searchBuilder->toSettingsHash();
        for (auto it = criteria.cbegin(); it != criteria.cend(); ++it)
            settings.insert(it.key(), it.value());
        settings.insert(QStringLiteral("searchLimitScope"), form->searchLimit_checkBox->isChecked());
    }
    if (isMediaLike(type)) {
        settings.insert(QStringLiteral("openWithZelmor"), form->openWithZelmor_radioButton->isChecked());
        settings.insert(QStringLiteral("playInline"), form->playInline_checkBox->isChecked());
    }
    if (!thumbState.isEmpty() && isViewerType(type)) {
        settings.insert(QStringLiteral("thumbState"), thumbState);
        settings.insert(QStringLiteral("useThumbPosition"), form->alwaysOpenAtThisView_checkBox->isChecked());
    }
    settings.insert(QStringLiteral("isLink"), form->linkOnly_checkBox->isChecked());

    const QRadioButton* positions[] = {form->labelPositionAbove_radioButton, form->labelPositionBelow_radioButton,
        form->labelPositionLeft_radioButton, form->labelPositionRight_radioButton};
    for (int at = 0; at < 4; ++at) {
        if (positions[at]->isChecked()) {
            record->labelPosition = at;
            break;
        }
    }
    record->label = form->itemLabel_label->text();
    record->hasImage = form->itemDisplayImage_checkBox->isChecked() && !itemPixmap.isNull();
    record->hasLabel = form->itemDisplayLabel_checkBox->isChecked() && !record->label.isEmpty();
    if (!isTemplate && !record->hasLabel && !record->hasImage) {
        ZPrompt::warning(
            this, QStringLiteral("Item Save Error"), QStringLiteral("Both Item Label and Image Can't Be Blank."));
        return false;
    }

    QLabel* preview = form->itemLabel_label;
    record->labelFont = preview->font();
    record->labelAlignment = preview->alignment();
    record->labelBackground = preview->palette().brush(preview->backgroundRole()).color();
    record->labelForeground = preview->palette().brush(preview->foregroundRole()).color();
    record->lockAspectRatio = ribbonSidebar->aspectRatioMode();
    record->imageChanged = imageChanged;
    record->image = itemPixmap.isNull() ? QImage() : itemPixmap.toImage();
    if (itemPixmap.isNull())
        settings.remove(QStringLiteral("keepImageInMemory"));
    else
        settings.insert(QStringLiteral("keepImageInMemory"), ribbonSidebar->keepInMemory());

    record->datatagFilename
        = treeview->fileName.isEmpty() ? QString() : QFileInfo(treeview->fileName).completeBaseName();
    record->datatagValues = ZDatagTree::extractValues(treeview->treeModel());
    if (!record->datatagFilename.isEmpty()) {
        const QString definition
            = dataSubDir(QStringLiteral("dtg")).absoluteFilePath(record->datatagFilename + QStringLiteral(".dtg"));
        QHash<QString, QVariant> defaults = definitionDefaults(definition);
        // A default value is still worth storing where the template chain
        // gives that field another value: dropping it would inherit that one.
        if (!templateRef.isEmpty()) {
            const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(templateRef);
            const QHash<QString, QVariant> inherited
                = templ ? templ->effectiveDatatagValues() : QHash<QString, QVariant>();
            for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
                if (defaults.contains(it.key())
                    && !ZTemplateApply::matchesDefault(it.value(), defaults.value(it.key())))
                    defaults.remove(it.key());
            }
        }
        record->datatagValues = ZTemplateApply::stripDefaultValues(record->datatagValues, defaults);
    }
    record->templateRef = templateRef;
    return true;
}

QHash<QString, QVariant> ZNewItemMainWindow::definitionDefaults(const QString& path)
{
    // Reading a definition builds a whole field tree; a save reuses the
    // defaults while the file on disk is the one they were read from.
    const QFileInfo file(path);
    const QDateTime stamp = file.lastModified();
    if (path != defaultsPath || stamp != defaultsStamp || file.size() != defaultsSize) {
        defaults = ZDatagTree::dtgDefaultValues(path);
        defaultsPath = path;
        defaultsStamp = stamp;
        defaultsSize = file.size();
    }
    return defaults;
}
