// The item graphic's content: picture, badge, label and halo from the item,
// their layout, placements and path-variable renames.
#include "ZGraphicsItem.h"

#include "ZBoardAnimation.h"
#include "ZDisplayScale.h"
#include "ZEnvironmentView.h"
#include "ZIconUtils.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPlacedGraphics.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

constexpr double AspectTolerance = 0.01;
constexpr int LabelGap = 2;

const QString& invalidTargetType()
{
    static const QString type = QStringLiteral("-1");
    return type;
}

// Long side `longEdge`, short side in proportion, each at least 1, in whole pixels.
QSize fitLongEdge(int iw, int ih, int longEdge)
{
    if (iw < ih)
        return QSize(std::max(iw * longEdge / ih, 1), longEdge);
    return QSize(longEdge, std::max(ih * longEdge / iw, 1));
}

double luminance(const QColor& colour)
{
    return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}

} // namespace

ZGraphicsItem::ZGraphicsItem(std::shared_ptr<ZItem> sharedItem, bool* editModeFlag, double zoom,
    ZEnvironmentView* board, QGraphicsItemGroup* parent)
    : QGraphicsItemGroup(parent)
    , inlineHost(this)
    , editMode(editModeFlag)
    , item(std::move(sharedItem))
    , view(board)
    , lod(this)
{
    // The board keeps each graphic's footprint; it hears of moves through
    // this notice, which reaches it for its own moves and its parent's.
    // Graphics inside another graphic go without: the scene would look
    // through all its notified items on each move of the parent.
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges, parent == nullptr);
    if (item && item->targetType != invalidTargetType()) {
        updateFromItem();
        setScale(zoom > 0 ? 1.0 / zoom : 1.0);
    }
    refreshOwnContents();
    refreshChildContainment();
    // Made inside a graphic of the board's scene: the scene's notice came
    // while this graphic was being built and could not take it.
    if (view && scene() && scene() == view->scene() && !isOffBoard()) {
        std::shared_ptr<ZPlacedGraphics> record = view->placedGraphics();
        record->add(this, item ? item->filename : QString());
        placedRecord = record;
    }
}

ZGraphicsItem::~ZGraphicsItem()
{
    forgetPlacement();
    lod.cancel();
    inlineHost.clear();
    // Out of the item tree, the picture is not among the children deleted with the graphic.
    if (pictureItem && pictureItem->parentItem() != this)
        delete pictureItem;
}

void ZGraphicsItem::updateFromItem()
{
    if (!item)
        return;
    prepareGeometryChange();
    targetUrl = view ? view->setTargetUrl(item.get()) : QUrl();
    setData(0, !isOffBoard());

    if (!inlineHost.isInlineEnv()) {
        if (item->hasImage) {
            if (!pictureItem) {
                pictureItem = new ZPictureItem(this);
                // Beneath the group's own painting, so the warning badge and a
                // label background laid over the picture are seen.
                pictureItem->setFlag(QGraphicsItem::ItemStacksBehindParent);
                pictureItem->setTransform(QTransform());
                pictureItem->setPos(0, 0);
            }
            // Made while the board opens a file: a graphic out of view gets
            // by on a stand-in until the level of detail finds it in view,
            // and its display picture is not even decoded.
            const bool firstBuild = displaySize.width() < 1 || displaySize.height() < 1;
            const ZEnvironmentView::OpeningPicture opening = firstBuild && !parentItem() && view
                ? view->openingPicture(*item)
                : ZEnvironmentView::OpeningPicture();
            const QSize stored = opening.stored;
            updateBadge();
            if (!stored.isEmpty()) {
                showStandIn(stored, fitLongEdge(stored.width(), stored.height(), opening.longEdge));
            } else {
                const QImage image = item->effectiveImage();
                QSize shown = displaySize;
                const bool shownValid = shown.width() > 0 && shown.height() > 0;
                if (shownValid || image.isNull()) {
                    const QSize held = lod.sourceSize();
                    if (!image.isNull() && !held.isEmpty() && shownValid) {
                        const double heldAspect = double(held.width()) / held.height();
                        const double imageAspect = double(image.width()) / image.height();
                        if (std::abs(heldAspect - imageAspect) > AspectTolerance)
                            shown = fitLongEdge(image.width(), image.height(), std::max(shown.width(), shown.height()));
                    }
                } else {
                    shown = fitLongEdge(image.width(), image.height(), defaultItemLongEdge());
                }
                QPixmap pixmap;
                if (shown.width() > 0 && shown.height() > 0)
                    pixmap = scaledPicture(image, shown);
                if (pixmap.isNull())
                    pixmap = QPixmap::fromImage(image);
                pictureItem->setTransform(QTransform());
                pictureItem->setPixmap(pixmap);
                displaySize = pixmap.size();
                lod.reset(image, pixmap.width());
                standInShown = false;
            }
        } else {
            removeSizeCursors();
            delete pictureItem;
            pictureItem = nullptr;
            pictureDrawing = {};
            delete badgeItem;
            badgeItem = nullptr;
        }
    }

    if (item->hasLabel) {
        // A label made while the board opens a file goes without a document
        // of its own: the item's graphics of one size share one layout of
        // it, which draws for each of them (see layOutLabel).
        const bool deferred = view && !parentItem() && !isInlineEnv() && view->sharesOpeningLabels()
            && (!labelItem || labelItem->pending());
        if (!labelItem) {
            labelItem = new ZLabelItem(this);
            labelItem->setPos(0, 0);
        }
        // No colour stored (an invalid one reads as opaque black) is no box.
        labelBackground = item->labelBackground.isValid() ? item->labelBackground : QColor(Qt::transparent);
        if (labelBackground.alphaF() == 0) {
            haloEnabled = true;
            haloColor = luminance(item->labelForeground) <= 0.5 ? QColor(255, 255, 255, HaloAlpha)
                                                                : QColor(0, 0, 0, HaloAlpha);
        } else {
            haloEnabled = false;
        }
        labelItem->setGraphicsEffect(nullptr);
        const ZLabelContent content = ZLabelContent::of(*item);
        if (deferred) {
            labelItem->defer(content);
        } else {
            // At the width the layout below gives the label where it can
            // tell it now, so the text is laid out once.
            const bool sized = displaySize.width() > 0 && displaySize.height() > 0;
            const bool beside = item->labelPosition == 2 || item->labelPosition == 3;
            labelItem->apply(
                content, (pictureItem || (sized && isInlineEnv())) && !beside ? double(displaySize.width()) : -1.0);
        }
    } else {
        delete labelItem;
        labelItem = nullptr;
    }

    layoutLabelAndBadge();
    refreshOwnContents();
    if (!isInlineEnv())
        inlineHost.clear();
    // The item may have become an inline environment or stopped being one.
    if (auto record = placedRecord.lock())
        record->inlineChanged(this);
}

void ZGraphicsItem::updateBadge()
{
    const bool web = item->targetType == QLatin1String("website/webvideo");
    const QImage customIcon = web ? item->settings.value(QStringLiteral("customIcon")).value<QImage>() : QImage();
    badgePixmap = ZIconUtils::targetTypeIcon(item->targetType, QFileInfo(targetUrl.toLocalFile()),
        item->settings.value(QStringLiteral("openWithZelmor")).toBool(), customIcon);
    if (!badgePixmap.isNull()) {
        if (!badgeItem) {
            badgeItem = new QGraphicsPixmapItem(this);
            badgeItem->setPos(0, 0);
            badgeItem->setTransformationMode(Qt::SmoothTransformation);
            badgeItem->setZValue(1);
        }
        badgeItem->setPixmap(badgePixmap);
    } else {
        delete badgeItem;
        badgeItem = nullptr;
    }
}

void ZGraphicsItem::showStandIn(const QSize& stored, const QSize& display)
{
    if (!pictureItem || !view || stored.isEmpty() || display.width() < 1 || display.height() < 1)
        return;
    prepareGeometryChange();
    displaySize = display;
    const QPixmap small = view->openingStandIn(*item, display);
    pictureItem->setTransform(small.isNull() ? QTransform()
                                             : QTransform::fromScale(double(display.width()) / small.width(),
                                                 double(display.height()) / small.height()));
    pictureItem->setPixmap(small);
    lod.resetUnscaled(stored);
    standInShown = true;
    layoutLabelAndBadge();
}

void ZGraphicsItem::reloadItem()
{
    if (!item)
        return;
    item->reload();
    updateFromItem();
}

void ZGraphicsItem::redrawOtherCopies()
{
    if (!scene() || !item || isOffBoard())
        return;
    QList<ZGraphicsItem*> copies;
    if (const std::shared_ptr<ZPlacedGraphics> record = placedRecord.lock()) {
        copies = record->showing(item->filename);
    } else {
        // A scene without board keeps no lists.
        const QList<QGraphicsItem*> all = scene()->items();
        for (QGraphicsItem* candidate : all) {
            if (auto* graphic = candidate->data(0).toBool() ? dynamic_cast<ZGraphicsItem*>(candidate) : nullptr)
                copies.append(graphic);
        }
    }
    for (ZGraphicsItem* other : copies) {
        if (other != this && other->item == item)
            other->updateFromItem();
    }
}

void ZGraphicsItem::layoutLabelAndBadge()
{
    prepareGeometryChange();
    if (badgeItem && !badgeItem->pixmap().isNull()) {
        badgeItem->setPos(0, 0);
        const QPixmap badge = badgeItem->pixmap();
        badgeItem->setScale(BadgeWidth / (badge.width() / badge.devicePixelRatio()));
    }
    if (labelItem) {
        const bool sized = displaySize.width() > 0 && displaySize.height() > 0;
        if (pictureItem || (sized && isInlineEnv())) {
            setTextPos();
        } else {
            layOutLabel(-1);
            labelItem->setPos(0, 0);
        }
    }
    invalidateLabelCache();
    noteGeometryChanged();
    refreshChildContainment();
}

void ZGraphicsItem::noteGeometryChanged()
{
    if (auto record = placedRecord.lock()) {
        record->geometryChanged(this);
        if (view)
            view->coverInIndex(sceneBoundingRect());
    }
}

void ZGraphicsItem::setScale(qreal factor)
{
    QGraphicsItemGroup::setScale(factor);
    noteGeometryChanged();
}

void ZGraphicsItem::layOutLabel(int width)
{
    const int position = item ? item->labelPosition : 0;
    if (labelItem->pending() && view) {
        if (std::shared_ptr<ZLabelItem> laidOut = view->openingLabelLayout(labelItem->content(), width, position)) {
            labelItem->share(std::move(laidOut));
            return;
        }
    }
    // A label that shares a layout keeps it while it fits.
    const ZLabelItem* shared = labelItem->sharedLayout();
    if (shared && shared->laidOutFor(width, position))
        return;
    labelItem->layOut(width, position);
}

void ZGraphicsItem::setTextPos()
{
    if (!labelItem || !item)
        return;
    const int w0 = displaySize.width();
    const int h0 = displaySize.height();
    const int position = item->labelPosition;
    layOutLabel(w0);
    const QRectF r = labelItem->boundingRect();
    const double w = r.width();
    const double h = r.height();
    const int alignment = int(item->labelAlignment);
    const auto besideY = [&]() -> double {
        if (alignment & Qt::AlignBottom)
            return h0 - h;
        if (alignment & Qt::AlignVCenter)
            return h0 / 2.0 - h / 2.0;
        return 0;
    };
    switch (position) {
    case 0:
        labelItem->setPos(0, -LabelGap - h);
        break;
    case 1:
        labelItem->setPos(0, h0 + LabelGap);
        break;
    case 2:
        labelItem->setPos(-LabelGap - w, besideY());
        break;
    case 3:
        labelItem->setPos(w0 + LabelGap, besideY());
        break;
    default:
        labelItem->setPos(0, 0);
        break;
    }
}

void ZGraphicsItem::applyPlacement(QPointF pos, QSize size)
{
    if (auto record = placedRecord.lock())
        record->layoutChanged();
    setPos(pos);
    if (size.width() < 0 || size.height() < 0 || size == displaySize)
        return;
    const QImage image = item ? item->effectiveImage() : QImage();
    if (image.isNull()) {
        prepareGeometryChange();
        displaySize = size;
        layoutLabelAndBadge();
    } else {
        applyResizePixmap(scaledPicture(image, size));
    }
    repositionSizeCursors();
}

QPixmap ZGraphicsItem::scaledPicture(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return QPixmap();
    // The picture's key changes with any change to its pixels, so a kept
    // pixmap is never of an older picture.
    const QString key = QStringLiteral("zm-scaled-%1-%2x%3").arg(image.cacheKey()).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void ZGraphicsItem::applyResizePixmap(const QPixmap& pixmap)
{
    if (auto record = placedRecord.lock())
        record->layoutChanged();
    if (!pictureItem) {
        if (!pixmap.isNull()) {
            prepareGeometryChange();
            displaySize = pixmap.size();
        }
        layoutLabelAndBadge();
        return;
    }
    prepareGeometryChange();
    pictureItem->setTransform(QTransform());
    displaySize = pixmap.size();
    lod.reset(item ? item->effectiveImage() : QImage(), pixmap.width());
    standInShown = false;
    pictureItem->setPixmap(pixmap);
    layoutLabelAndBadge();
    if (inlineHost.flat)
        inlineHost.flatPixmap = pixmap;
}

void ZGraphicsItem::showLowestDetail()
{
    if (!pictureItem || inlineHost.flat || isInlineEnv() || displaySize.width() < 1 || displaySize.height() < 1)
        return;
    const QPixmap shown = pictureItem->pixmap();
    // A picture smaller than that is held at its own size, not scaled up.
    const QSize source = lod.sourceSize();
    const int width = source.width() > 0 ? std::min(ZLodManager::minimumWidth(displaySize), source.width())
                                         : ZLodManager::minimumWidth(displaySize);
    if (shown.isNull() || shown.width() <= width)
        return;
    const int height = std::max(1, int(std::lround(double(width) * displaySize.height() / displaySize.width())));
    // A stand-in: the level of detail scales the picture properly once the
    // graphic comes into view, so the quick scaling never shows for long.
    const QPixmap small = shown.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    pictureItem->setTransform(
        QTransform::fromScale(double(displaySize.width()) / width, double(displaySize.height()) / height));
    pictureItem->setPixmap(small);
    lod.markUnscaled();
    ZLodManager::noteReleased(qint64(shown.width()) * shown.height() * 4);
}

QPixmap ZGraphicsItem::getResizeSourcePixmap() const
{
    if (inlineHost.flat && !inlineHost.flatPixmap.isNull())
        return inlineHost.flatPixmap;
    return item ? QPixmap::fromImage(item->effectiveImage()) : QPixmap();
}

void ZGraphicsItem::refreshHalo()
{
    prepareGeometryChange();
    update();
}

void ZGraphicsItem::updateSizeChange()
{
    repositionSizeCursors();
}

void ZGraphicsItem::setInlineFlatMode(bool flat, std::function<void()> done)
{
    inlineHost.setFlatMode(flat, std::move(done));
}

QStringList ZGraphicsItem::pathVarFields() const
{
    return item ? item->pathVarFields() : QStringList();
}

bool ZGraphicsItem::applyVariableRenames(const QList<std::pair<QString, QString>>& renames)
{
    if (!item)
        return false;
    const QString inputKey = QStringLiteral("inputParameters");
    const QString oldTarget = item->target;
    const bool hasInput = item->settings.contains(inputKey);
    const QVariant oldInput = item->settings.value(inputKey);
    bool changed = false;
    for (const auto& [oldName, newName] : renames) {
        const QString from = QStringLiteral("${%1}").arg(oldName);
        const QString to = QStringLiteral("${%1}").arg(newName);
        if (item->target.contains(from, Qt::CaseSensitive)) {
            item->target.replace(from, to, Qt::CaseSensitive);
            changed = true;
        }
        if (item->settings.contains(inputKey)) {
            QString text = item->settings.value(inputKey).toString();
            if (text.contains(from, Qt::CaseSensitive)) {
                text.replace(from, to, Qt::CaseSensitive);
                item->settings.insert(inputKey, text);
                changed = true;
            }
        }
    }
    if (!changed)
        return false;
    if (item->saveToFile())
        return true;
    // The record must keep saying what its file says, or a later save of any
    // kind would write a rename the user was never told had failed.
    qCWarning(lcEnv).noquote() << "applyVariableRenames: could not save item" << item->filename;
    item->target = oldTarget;
    if (hasInput)
        item->settings.insert(inputKey, oldInput);
    return false;
}

void ZGraphicsItem::zoomTo()
{
    ZBoardAnimation* animation = view ? view->navAnimation() : nullptr;
    if (!animation || !(scale() > 0))
        return;
    // Whatever moved the view ends where it is; a flight cut short must not
    // turn this zoom into the rest of the flight.
    animation->stopAnimation();
    animation->setFlying(false);
    view->stop();
    animation->setFocusItem(this);
    animation->setZoomCentre(sceneBoundingRect().center());
    setSelected(true);
    view->smoothZoom(1.0 / scale());
}
