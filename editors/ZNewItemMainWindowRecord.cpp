// The item editor's form read back into an item record, with DataTag values
// that equal their definition's defaults left out. An edited item keeps every
// value the user did not change, on fields its definition lists or not.

#include "ZDatagTree.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZItemSettingTypes.h"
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
#include <QDataStream>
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

// Reads the form into a record in a fixed order: target and type, the settings that type picks,
// label and picture, then the DataTag values. The tree's values go through two passes: those equal
// to the definition's defaults are dropped, and for an edited item the rest is merged into what
// was stored. That merge needs the snapshot rememberStoredValues takes of the freshly filled tree,
// since a field counts as edited only when it differs from what was shown. A blank label and
// picture stop the read after the settings have been changed, so callers pass a record they can
// throw away.
bool ZNewItemMainWindow::populateItemFromUI(ZItem* record)
{
    // Comes before the first look at itemPixmap, on which the image flag, the picture and
    // keepImageInMemory below all depend.
    finishPictureRead();
    ZNewItemSettingsWidget* form = settingsWidget;
    QHash<QString, QVariant>& settings = record->settings;
    // A switch the item did not hold reads as off; left off, it stays
    // unwritten, so a save changes only what the user changed.
    const QHash<QString, QVariant> held = settings;
    record->target = form->itemTargetPath_lineEdit->text();
    // Lower-cased once, because the comparisons below are case-sensitive: "File" in the combo is
    // stored and tested as "file".
    const QString type = form->itemTargetType_comboBox->currentText().toLower();
    record->targetType = type;

    if (type == QLatin1String("file") && QFileInfo(record->target).suffix().toLower() == QLatin1String("env")) {
        const QString routeName = form->route_comboBox->currentText();
        // The combo holds a route's name while the item stores its key. The loop stops at the
        // first match, so sorting makes the lowest key win on each save when two routes share a
        // name. Without a match the item keeps the route and waypoint it held.
        QStringList keys = envRoutes.keys();
        std::sort(keys.begin(), keys.end());
        for (const QString& key : std::as_const(keys)) {
            const ZWaypointStruct& route = envRoutes[key];
            if (route.routeName != routeName)
                continue;
            ZItemSettingTypes::put(settings, QStringLiteral("route"), key);
            const int at = form->waypoint_comboBox->currentIndex();
            // The combo's index counts into waypointOrder. No selection (-1), or an index past the
            // end such as 3 with three waypoints, stores an empty string.
            ZItemSettingTypes::put(settings, QStringLiteral("waypoint"),
                at >= 0 && at < route.waypointOrder.size() ? route.waypointOrder.at(at) : QString());
            break;
        }
        ZItemSettingTypes::put(settings, QStringLiteral("envDisplayMode"),
            form->envInline_radioButton->isChecked() ? QStringLiteral("inline") : QStringLiteral("window"));
    }

    // A custom badge belongs to a web target; an item switched to another type loses the icon it
    // held.
    if (type == WebType && hasCustomBadge)
        ZItemSettingTypes::put(settings, QStringLiteral("customIcon"), typeBadgePixmap.toImage());
    else
        settings.remove(QStringLiteral("customIcon"));

    // Written for every type and raised to true for an ebook just below. An item that held true
    // and changed type thus ends with false, while one that never held the key has its false taken
    // out by the sweep further down.
    ZItemSettingTypes::put(settings, QStringLiteral("isPDF"), false);
    if (type == EbookType) {
        ZItemSettingTypes::put(settings, QStringLiteral("isPDF"), true);
        // Taken from the saved fields and not from the controls, which show a captured page while
        // refreshDocControls has them taken over. One flag gives both switches, so they are always
        // opposites.
        ZItemSettingTypes::put(settings, QStringLiteral("isPageNum"), !savedIsNamedDest);
        ZItemSettingTypes::put(settings, QStringLiteral("pageNum"), savedPageNum);
        ZItemSettingTypes::put(settings, QStringLiteral("isNamedDest"), savedIsNamedDest);
        ZItemSettingTypes::put(settings, QStringLiteral("namedDest"), savedNamedDest);
    } else if (isPlayableMediaTarget(type, record->target)) {
        ZItemSettingTypes::put(settings, QStringLiteral("fullscreen"), form->fullscreen_radioButton->isChecked());
        ZItemSettingTypes::put(settings, QStringLiteral("minimized"), form->minimized_radioButton->isChecked());
        // The default of -1 tells a capture without a position from one taken at 0, the very
        // start.
        const qint64 captured = thumbState.value(QStringLiteral("playbackMs"), -1).toLongLong();
        // With the box ticked and 90000 ms captured the start is 00:01:30; otherwise it is the
        // user's own savedMediaStart. The start time control is not read, as it may be showing the
        // captured time.
        const QTime start = form->alwaysOpenAtThisView_checkBox->isChecked() && captured >= 0
            ? QTime(0, 0).addMSecs(int(captured))
            : savedMediaStart;
        ZItemSettingTypes::put(settings, QStringLiteral("mediaStart"), start);
        ZItemSettingTypes::put(settings, QStringLiteral("mediaStop"), form->stopTime_timeEdit->time());
    } else if (type == WebType) {
        ZItemSettingTypes::put(settings, QStringLiteral("fullscreen"), form->fullscreen_radioButton->isChecked());
        ZItemSettingTypes::put(settings, QStringLiteral("minimized"), form->minimized_radioButton->isChecked());
    } else if (type == SearchType) {
        // Criteria overwrite held settings of the same key; held keys the builder does not return
        // stay.
        const QHash<QString, QVariant> criteria = searchBuilder->toSettingsHash();
        for (auto it = criteria.cbegin(); it != criteria.cend(); ++it)
            settings.insert(it.key(), it.value());
        ZItemSettingTypes::put(settings, QStringLiteral("searchLimitScope"), form->searchLimit_checkBox->isChecked());
    }
    if (isMediaLike(type)) {
        ZItemSettingTypes::put(
            settings, QStringLiteral("openWithZelmor"), form->openWithZelmor_radioButton->isChecked());
        ZItemSettingTypes::put(settings, QStringLiteral("playInline"), form->playInline_checkBox->isChecked());
    }
    // Without a capture, a thumbState and useThumbPosition the item already held are left alone.
    if (!thumbState.isEmpty() && isViewerType(type)) {
        ZItemSettingTypes::put(settings, QStringLiteral("thumbState"), thumbState);
        ZItemSettingTypes::put(
            settings, QStringLiteral("useThumbPosition"), form->alwaysOpenAtThisView_checkBox->isChecked());
    }
    ZItemSettingTypes::put(settings, QStringLiteral("isLink"), form->linkOnly_checkBox->isChecked());
    // An unticked playInline the item never held is erased here; if it held true, the new false
    // stays, or switching it off would be lost. erase returns the next entry, so the loop advances
    // in one branch only.
    for (auto it = settings.begin(); it != settings.end();) {
        if (!held.contains(it.key()) && it.value().typeId() == QMetaType::Bool && !it.value().toBool())
            it = settings.erase(it);
        else
            ++it;
    }

    const QRadioButton* positions[] = {form->labelPositionAbove_radioButton, form->labelPositionBelow_radioButton,
        form->labelPositionLeft_radioButton, form->labelPositionRight_radioButton};
    // The array's order is the stored number: above 0, below 1, left 2, right 3. With none checked
    // the record keeps its position.
    for (int at = 0; at < 4; ++at) {
        if (positions[at]->isChecked()) {
            record->labelPosition = at;
            break;
        }
    }
    record->label = form->itemLabel_label->text();
    // A ticked box alone is not enough: the flag also needs a picture, and hasLabel below needs
    // text, so the blank check can rely on both.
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
    // Carried in the record because updateToItem and saveTemplateFile test it later to decide
    // whether an unchanged picture must still be encoded.
    record->imageChanged = imageChanged;
    // A new picture goes with its tiers, encoded on the pool.
    if (imageChanged && !itemPixmap.isNull())
        record->setEncodedPicture(encodedPicture());
    else
        record->image = itemPixmap.isNull() ? QImage() : itemPixmap.toImage();
    if (itemPixmap.isNull())
        settings.remove(QStringLiteral("keepImageInMemory"));
    else
        ZItemSettingTypes::put(settings, QStringLiteral("keepImageInMemory"), ribbonSidebar->keepInMemory());

    // "book.v2.dtg" gives "book.v2". An empty name means no definition, so no defaults are
    // stripped.
    record->datatagFilename
        = treeview->fileName.isEmpty() ? QString() : QFileInfo(treeview->fileName).completeBaseName();
    // The values the save starts from: the record's own (the edited item as
    // it is now), else those the form was filled from.
    const QHash<QString, QVariant> stored = record->datatagValues.isEmpty() ? storedValues : record->datatagValues;
    // Kept apart from the stripped set, since withFormChanges needs both: a field missing here has
    // no row, one missing only there equals its default.
    const QHash<QString, QVariant> formValues = ZDatagTree::extractValues(treeview->treeModel());
    record->datatagValues = formValues;
    if (!record->datatagFilename.isEmpty()) {
        const QString definition
            = dataSubDir(QStringLiteral("dtg")).absoluteFilePath(record->datatagFilename + QStringLiteral(".dtg"));
        // A copy, because entries are removed from it below and the cached defaults must stay
        // whole for the next save.
        QHash<QString, QVariant> defaults = definitionDefaults(definition);
        // A default value is still worth storing where the template chain
        // gives that field another value: dropping it would inherit that one.
        if (!templateRef.isEmpty()) {
            const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(templateRef);
            const QHash<QString, QVariant> inherited
                = templ ? templ->effectiveDatatagValues() : QHash<QString, QVariant>();
            for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
                // Default "A", template "B", form "A": the key leaves defaults and "A" is stored.
                // If the template also gives "A", the key stays and the value is stripped.
                if (defaults.contains(it.key())
                    && !ZTemplateApply::matchesDefault(it.value(), defaults.value(it.key())))
                    defaults.remove(it.key());
            }
        }
        record->datatagValues = ZTemplateApply::stripDefaultValues(record->datatagValues, defaults);
    }
    if (keepsStoredValues)
        record->datatagValues = withFormChanges(stored, formValues, record->datatagValues);
    record->templateRef = templateRef;
    return true;
}

namespace {

// Serialized with its type, so a number 1 and a text "1" give different bytes. The fixed stream
// version keeps both sides of a comparison in one format.
QByteArray storedBytes(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(ZFileHeader::writtenStreamVersion());
    stream << value;
    return bytes;
}

} // namespace

// Call once the tree is filled and before the user can edit it. The snapshot holds what the tree
// gives back, not the source's values, as the two may differ in type without any edit.
void ZNewItemMainWindow::rememberStoredValues(const ZItem& source)
{
    keepsStoredValues = true;
    storedValues = source.datatagValues;
    shownValues.clear();
    const QHash<QString, QVariant> shown = ZDatagTree::extractValues(treeview->treeModel());
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        shownValues.insert(it.key(), storedBytes(it.value()));
}

// Starts from the stored values and applies only what the form changed. Fields that neither the
// snapshot nor the form knows pass through untouched.
QHash<QString, QVariant> ZNewItemMainWindow::withFormChanges(QHash<QString, QVariant> base,
    const QHash<QString, QVariant>& formValues, const QHash<QString, QVariant>& kept) const
{
    // A row the tree showed and no longer holds was removed by the user; one
    // left behind by a change of definition is carried, not removed.
    for (auto it = shownValues.cbegin(); it != shownValues.cend(); ++it) {
        if (!formValues.contains(it.key()) && !carriedValues.contains(it.key()))
            base.remove(it.key());
    }
    for (auto it = formValues.cbegin(); it != formValues.cend(); ++it) {
        const auto value = kept.constFind(it.key());
        // A value equal to its default is not stored, changed or not.
        if (value == kept.cend()) {
            base.remove(it.key());
            continue;
        }
        // An unchanged one stays exactly as stored, its type included.
        const auto shown = shownValues.constFind(it.key());
        // Stored as number 3, shown as text "3" and still "3" at save: the bytes match and the
        // number stays. Edited to "4", the new value goes in. A field base does not hold is
        // inserted even when unchanged.
        if (shown != shownValues.cend() && *shown == storedBytes(it.value()) && base.contains(it.key()))
            continue;
        base.insert(it.key(), *value);
    }
    return base;
}

QHash<QString, QVariant> ZNewItemMainWindow::definitionDefaults(const QString& path)
{
    // Reading a definition builds a whole field tree; a save reuses the
    // defaults while the file on disk is the one they were read from.
    const QFileInfo file(path);
    const QDateTime stamp = file.lastModified();
    // Size is checked beside the time because two writes within one tick of the file clock carry
    // the same stamp.
    if (path != defaultsPath || stamp != defaultsStamp || file.size() != defaultsSize) {
        defaults = ZDatagTree::dtgDefaultValues(path);
        defaultsPath = path;
        defaultsStamp = stamp;
        defaultsSize = file.size();
    }
    return defaults;
}
