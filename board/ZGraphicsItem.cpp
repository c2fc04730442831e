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
#include "ZResizeHandles.h"
#include "ZTestHooks.h"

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

// What a graphic shows until its first picture comes from the pool: one
// pixel, stretched over the display size. GUI thread only.
const QPixmap& placeholderPicture()
{
    static const QPixmap placeholder = [] {
        QPixmap pixel(1, 1);
        pixel.fill(QColor(128, 128, 128, 96));
        return pixel;
    }();
    return placeholder;
}

} // namespace

ZGraphicsItem::ZGraphicsItem(
    std::shared_ptr<ZItem> sharedItem, double zoom, ZEnvironmentView* board, QGraphicsItemGroup* parent)
    : QGraphicsItemGroup(parent)
    , m_inlineHost(this)
    , m_item(std::move(sharedItem))
    , m_view(board)
    , m_lod(this)
{
    // The board keeps each graphic's footprint; it hears of moves through
    // this notice, which reaches it for its own moves and its parent's.
    // Graphics inside another graphic go without: the scene would look
    // through all its notified items on each move of the parent.
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges, parent == nullptr);
    if (m_item && m_item->targetType != invalidTargetType()) {
        updateFromItem();
        setScale(zoom > 0 ? 1.0 / zoom : 1.0);
    }
    refreshOwnContents();
    refreshChildContainment();
    // Made inside a graphic of the board's scene: the scene's notice came
    // while this graphic was being built and could not take it.
    if (m_view && scene() && scene() == m_view->scene() && !isOffBoard()) {
        std::shared_ptr<ZPlacedGraphics> record = m_view->placedGraphics();
        record->add(this, m_item ? m_item->filename : QString());
        m_placedRecord = record;
    }
}

ZGraphicsItem::~ZGraphicsItem()
{
    forgetPlacement();
    m_lod.cancel();
    m_inlineHost.clear();
    delete m_sizeHandles;
    // Out of the item tree, the picture is not among the children deleted with the graphic.
    if (m_pictureItem && m_pictureItem->parentItem() != this)
        delete m_pictureItem;
}

void ZGraphicsItem::updateFromItem()
{
    if (!m_item)
        return;
    prepareGeometryChange();
    m_targetUrl = m_view ? m_view->setTargetUrl(m_item.get()) : QUrl();
    setData(0, !isOffBoard());

    if (!m_inlineHost.isInlineEnv()) {
        if (m_item->hasImage) {
            if (!m_pictureItem) {
                m_pictureItem = new ZPictureItem(this);
                // Beneath the group's own painting, so the warning badge and a
                // label background laid over the picture are seen.
                m_pictureItem->setFlag(QGraphicsItem::ItemStacksBehindParent);
                m_pictureItem->setTransform(QTransform());
                m_pictureItem->setPos(0, 0);
            }
            // Made while the board opens a file: a graphic out of view gets
            // by on a stand-in until the level of detail finds it in view,
            // and its display picture is not even decoded.
            const bool firstBuild = m_displaySize.width() < 1 || m_displaySize.height() < 1;
            const ZEnvironmentView::OpeningPicture opening = firstBuild && !parentItem() && m_view
                ? m_view->openingPicture(*m_item)
                : ZEnvironmentView::OpeningPicture();
            const QSize stored = opening.stored;
            updateBadge();
            if (!stored.isEmpty()) {
                showStandIn(stored, defaultDisplaySize(stored, opening.longEdge));
            } else {
                // A picture at hand (held, cached, none) is shown at once;
                // any other comes from the pool, the graphic showing what it
                // shows until then. Nothing is decoded here for a graphic
                // the level of detail serves.
                const std::optional<QImage> atHand = pictureAtHand();
                const QSize picture = atHand ? atHand->size() : m_item->effectivePictureSize();
                QSize shown = m_displaySize;
                const bool shownValid = shown.width() > 0 && shown.height() > 0;
                if (shownValid || picture.isEmpty()) {
                    const QSize held = m_lod.sourceSize();
                    if (!picture.isEmpty() && !held.isEmpty() && shownValid) {
                        const double heldAspect = double(held.width()) / held.height();
                        const double imageAspect = double(picture.width()) / picture.height();
                        if (std::abs(heldAspect - imageAspect) > AspectTolerance)
                            shown = fitLongEdge(
                                picture.width(), picture.height(), std::max(shown.width(), shown.height()));
                    }
                } else {
                    shown = fitLongEdge(picture.width(), picture.height(), defaultItemLongEdge());
                }
                if (!atHand && !picture.isEmpty()) {
                    showPictureFromPool(shown, picture);
                } else {
                    const QImage image = atHand ? *atHand : QImage();
                    QPixmap pixmap;
                    if (shown.width() > 0 && shown.height() > 0)
                        pixmap = scaledPicture(image, shown);
                    if (pixmap.isNull())
                        pixmap = QPixmap::fromImage(image);
                    m_pictureItem->setTransform(QTransform());
                    m_pictureItem->setPixmap(pixmap);
                    m_displaySize = pixmap.size();
                    m_lod.reset(image, pixmap.width());
                    m_standInShown = false;
                }
            }
        } else {
            removeSizeCursors();
            delete m_pictureItem;
            m_pictureItem = nullptr;
            m_pictureDrawing = {};
            delete m_badgeItem;
            m_badgeItem = nullptr;
        }
    }

    if (m_item->hasLabel) {
        // A label made while the board opens a file goes without a document
        // of its own: the item's graphics of one size share one layout of
        // it, which draws for each of them (see layOutLabel).
        const bool deferred = m_view && !parentItem() && !isInlineEnv() && m_view->sharesOpeningLabels()
            && (!m_labelItem || m_labelItem->pending());
        if (!m_labelItem) {
            m_labelItem = new ZLabelItem(this);
            m_labelItem->setPos(0, 0);
        }
        // No colour stored (an invalid one reads as opaque black) is no box.
        m_labelBackground = m_item->labelBackground.isValid() ? m_item->labelBackground : QColor(Qt::transparent);
        if (m_labelBackground.alphaF() == 0) {
            m_haloEnabled = true;
            m_haloColor = luminance(m_item->labelForeground) <= 0.5 ? QColor(255, 255, 255, HaloAlpha)
                                                                    : QColor(0, 0, 0, HaloAlpha);
        } else {
            m_haloEnabled = false;
        }
        m_labelItem->setGraphicsEffect(nullptr);
        const ZLabelContent content = ZLabelContent::of(*m_item);
        if (deferred) {
            m_labelItem->defer(content);
        } else {
            // At the width the layout below gives the label where it can
            // tell it now, so the text is laid out once.
            const bool sized = m_displaySize.width() > 0 && m_displaySize.height() > 0;
            const bool beside = m_item->labelPosition == 2 || m_item->labelPosition == 3;
            m_labelItem->apply(
                content, (m_pictureItem || (sized && isInlineEnv())) && !beside ? double(m_displaySize.width()) : -1.0);
        }
    } else {
        delete m_labelItem;
        m_labelItem = nullptr;
    }

    layoutLabelAndBadge();
    refreshOwnContents();
    if (!isInlineEnv())
        m_inlineHost.clear();
    // The item may have become an inline environment or stopped being one.
    if (auto record = m_placedRecord.lock())
        record->inlineChanged(this);
}

QSize ZGraphicsItem::defaultDisplaySize(const QSize& stored, int longEdge)
{
    return fitLongEdge(stored.width(), stored.height(), longEdge);
}

void ZGraphicsItem::updateBadge()
{
    const bool web = m_item->targetType == QLatin1String("website/webvideo");
    const QImage customIcon = web ? m_item->settings.value(QStringLiteral("customIcon")).value<QImage>() : QImage();
    m_badgePixmap = ZIconUtils::targetTypeIcon(m_item->targetType, QFileInfo(m_targetUrl.toLocalFile()),
        m_item->settings.value(QStringLiteral("openWithZelmor")).toBool(), customIcon);
    if (!m_badgePixmap.isNull()) {
        if (!m_badgeItem) {
            m_badgeItem = new QGraphicsPixmapItem(this);
            m_badgeItem->setPos(0, 0);
            m_badgeItem->setTransformationMode(Qt::SmoothTransformation);
            m_badgeItem->setZValue(1);
        }
        m_badgeItem->setPixmap(m_badgePixmap);
    } else {
        delete m_badgeItem;
        m_badgeItem = nullptr;
    }
}

void ZGraphicsItem::showStandIn(const QSize& stored, const QSize& display)
{
    if (!m_pictureItem || !m_view || stored.isEmpty() || display.width() < 1 || display.height() < 1)
        return;
    prepareGeometryChange();
    m_displaySize = display;
    const QPixmap small = m_view->openingStandIn(*m_item, display);
    m_pictureItem->setTransform(small.isNull() ? QTransform()
                                               : QTransform::fromScale(double(display.width()) / small.width(),
                                                   double(display.height()) / small.height()));
    m_pictureItem->setPixmap(small);
    m_lod.resetUnscaled(stored);
    m_standInShown = true;
    layoutLabelAndBadge();
}

bool ZGraphicsItem::takesPictureFromPool() const
{
    return m_pictureItem && m_item && m_view && !m_view->isOffscreen() && !isInlineEnv() && !m_inlineHost.flat;
}

std::optional<QImage> ZGraphicsItem::pictureAtHand() const
{
    if (!m_item)
        return QImage();
    if (!takesPictureFromPool())
        return m_item->effectiveImage();
    return m_item->effectiveImageAtHand();
}

void ZGraphicsItem::showPictureFromPool(const QSize& display, const QSize& picture)
{
    if (!m_pictureItem || display.width() < 1 || display.height() < 1)
        return;
    if (auto record = m_placedRecord.lock())
        record->layoutChanged();
    const QPixmap shown = m_pictureItem->pixmap().isNull() ? placeholderPicture() : m_pictureItem->pixmap();
    prepareGeometryChange();
    m_displaySize = display;
    m_pictureItem->setTransform(
        QTransform::fromScale(double(display.width()) / shown.width(), double(display.height()) / shown.height()));
    m_pictureItem->setPixmap(shown);
    m_lod.resetUnscaled(picture);
    m_standInShown = false;
    // The new picture at its narrowest, in view or not; once it is shown the
    // level of detail brings a graphic in view to the width it covers.
    m_lod.updateNarrowest();
}

void ZGraphicsItem::takePlacementSize(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return;
    if (m_pictureItem && size != m_displaySize) {
        if (m_standInShown) {
            showStandIn(m_lod.sourceSize(), size);
        } else if (const std::optional<QImage> image = pictureAtHand(); !image) {
            showPictureFromPool(size, m_item->effectivePictureSize());
            layoutLabelAndBadge();
        } else {
            applyResizePixmap(QPixmap::fromImage(image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        }
    }
    // An inline environment shows its linked background at the placement's size.
    if (isInlineEnv())
        m_displaySize = size;
}

void ZGraphicsItem::showDisplayPicture()
{
    if (!m_standInShown || !m_item)
        return;
    applyResizePixmap(QPixmap::fromImage(
        m_item->effectiveImage().scaled(m_displaySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void ZGraphicsItem::showDetail(const QPixmap& picture)
{
    if (!m_pictureItem || picture.isNull())
        return;
    m_pictureItem->setTransform(QTransform::fromScale(
        double(m_displaySize.width()) / picture.width(), double(m_displaySize.height()) / picture.height()));
    m_pictureItem->setPixmap(picture);
    repositionSizeCursors();
    update();
}

void ZGraphicsItem::reloadItem()
{
    if (!m_item)
        return;
    m_item->reload();
    updateFromItem();
}

void ZGraphicsItem::redrawOtherCopies()
{
    if (!scene() || !m_item || isOffBoard())
        return;
    QList<ZGraphicsItem*> copies;
    if (const std::shared_ptr<ZPlacedGraphics> record = m_placedRecord.lock()) {
        copies = record->showing(m_item->filename);
    } else {
        // A scene without board keeps no lists.
        const QList<QGraphicsItem*> all = scene()->items();
        for (QGraphicsItem* candidate : all) {
            if (auto* graphic = candidate->data(0).toBool() ? dynamic_cast<ZGraphicsItem*>(candidate) : nullptr)
                copies.append(graphic);
        }
    }
    for (ZGraphicsItem* other : copies) {
        if (other != this && other->m_item == m_item)
            other->updateFromItem();
    }
}

void ZGraphicsItem::layoutLabelAndBadge()
{
    prepareGeometryChange();
    if (m_badgeItem && !m_badgeItem->pixmap().isNull()) {
        m_badgeItem->setPos(0, 0);
        const QPixmap badge = m_badgeItem->pixmap();
        m_badgeItem->setScale(BadgeWidth / (badge.width() / badge.devicePixelRatio()));
    }
    if (m_labelItem) {
        const bool sized = m_displaySize.width() > 0 && m_displaySize.height() > 0;
        if (m_pictureItem || (sized && isInlineEnv())) {
            setTextPos();
        } else {
            layOutLabel(-1);
            m_labelItem->setPos(0, 0);
        }
    }
    invalidateLabelCache();
    noteGeometryChanged();
    refreshChildContainment();
}

void ZGraphicsItem::noteGeometryChanged()
{
    if (auto record = m_placedRecord.lock()) {
        record->geometryChanged(this);
        if (m_view)
            m_view->coverInIndex(sceneBoundingRect());
    }
}

void ZGraphicsItem::setScale(qreal factor)
{
    QGraphicsItemGroup::setScale(factor);
    noteGeometryChanged();
}

void ZGraphicsItem::layOutLabel(int width)
{
    const int position = m_item ? m_item->labelPosition : 0;
    if (m_labelItem->pending() && m_view) {
        if (std::shared_ptr<ZLabelItem> laidOut = m_view->openingLabelLayout(m_labelItem->content(), width, position)) {
            m_labelItem->share(std::move(laidOut));
            return;
        }
    }
    // A label that shares a layout keeps it while it fits.
    const ZLabelItem* shared = m_labelItem->sharedLayout();
    if (shared && shared->laidOutFor(width, position))
        return;
    m_labelItem->layOut(width, position);
}

void ZGraphicsItem::setTextPos()
{
    if (!m_labelItem || !m_item)
        return;
    const int w0 = m_displaySize.width();
    const int h0 = m_displaySize.height();
    const int position = m_item->labelPosition;
    layOutLabel(w0);
    const QRectF r = m_labelItem->boundingRect();
    const double w = r.width();
    const double h = r.height();
    const int alignment = int(m_item->labelAlignment);
    const auto besideY = [&]() -> double {
        if (alignment & Qt::AlignBottom)
            return h0 - h;
        if (alignment & Qt::AlignVCenter)
            return h0 / 2.0 - h / 2.0;
        return 0;
    };
    switch (position) {
    case 0:
        m_labelItem->setPos(0, -LabelGap - h);
        break;
    case 1:
        m_labelItem->setPos(0, h0 + LabelGap);
        break;
    case 2:
        m_labelItem->setPos(-LabelGap - w, besideY());
        break;
    case 3:
        m_labelItem->setPos(w0 + LabelGap, besideY());
        break;
    default:
        m_labelItem->setPos(0, 0);
        break;
    }
}

void ZGraphicsItem::applyPlacement(QPointF pos, QSize size)
{
    if (auto record = m_placedRecord.lock())
        record->layoutChanged();
    setPos(pos);
    if (size.width() < 0 || size.height() < 0 || size == m_displaySize)
        return;
    if (size.width() > 0 && size.height() > 0 && !pictureAtHand()) {
        if (const QSize picture = m_item->effectivePictureSize(); !picture.isEmpty()) {
            showPictureFromPool(size, picture);
            layoutLabelAndBadge();
            repositionSizeCursors();
            return;
        }
    }
    const QImage image = m_item ? m_item->effectiveImage() : QImage();
    if (image.isNull()) {
        prepareGeometryChange();
        m_displaySize = size;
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
    if (auto record = m_placedRecord.lock())
        record->layoutChanged();
    if (!m_pictureItem) {
        if (!pixmap.isNull()) {
            prepareGeometryChange();
            m_displaySize = pixmap.size();
        }
        layoutLabelAndBadge();
        return;
    }
    prepareGeometryChange();
    m_pictureItem->setTransform(QTransform());
    m_displaySize = pixmap.size();
    if (takesPictureFromPool() && !pictureAtHand()) {
        // Shown as given (the same picture at its new size) until the level
        // of detail scales the item's picture to it on the pool.
        m_lod.resetUnscaled(m_item->effectivePictureSize());
        m_view->queueLodRefresh(this);
    } else {
        // A flat inline environment shows its picture as drawn once and never
        // asks for detail: the item's own picture is not decoded for it.
        m_lod.reset(m_item && !m_inlineHost.flat ? m_item->effectiveImage() : QImage(), pixmap.width());
    }
    m_standInShown = false;
    m_pictureItem->setPixmap(pixmap);
    layoutLabelAndBadge();
    if (m_inlineHost.flat)
        m_inlineHost.flatPixmap = pixmap;
}

void ZGraphicsItem::showLowestDetail()
{
    if (!m_pictureItem || m_inlineHost.flat || isInlineEnv() || m_displaySize.width() < 1 || m_displaySize.height() < 1)
        return;
    const QPixmap shown = m_pictureItem->pixmap();
    // A picture smaller than that is held at its own size, not scaled up.
    const QSize source = m_lod.sourceSize();
    const int narrowest = ZLodManager::minimumWidth(m_displaySize, scale());
    const int width = source.width() > 0 ? std::min(narrowest, source.width()) : narrowest;
    if (shown.isNull() || shown.width() <= width)
        return;
    const int height = std::max(1, int(std::lround(double(width) * m_displaySize.height() / m_displaySize.width())));
    // A stand-in: the level of detail scales the picture properly once the
    // graphic comes into view, so the quick scaling never shows for long.
    const QPixmap small = shown.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_pictureItem->setTransform(
        QTransform::fromScale(double(m_displaySize.width()) / width, double(m_displaySize.height()) / height));
    m_pictureItem->setPixmap(small);
    m_lod.markUnscaled();
    ZLodManager::noteReleased(qint64(shown.width()) * shown.height() * 4);
}

QPixmap ZGraphicsItem::getResizeSourcePixmap() const
{
    if (m_inlineHost.flat && !m_inlineHost.flatPixmap.isNull())
        return m_inlineHost.flatPixmap;
    if (!m_item)
        return QPixmap();
    if (takesPictureFromPool()) {
        // At the size of the item's picture, whose size and shape the
        // resizes go by; drawn from what the graphic shows when the picture
        // itself would have to be decoded (the pool brings it once resized).
        if (const std::optional<QImage> atHand = m_item->effectiveImageAtHand())
            return QPixmap::fromImage(*atHand);
        const QSize picture = m_item->effectivePictureSize();
        const QPixmap& shown = m_pictureItem->pixmap();
        if (!picture.isEmpty() && !shown.isNull())
            return shown.size() == picture ? shown
                                           : shown.scaled(picture, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return QPixmap::fromImage(m_item->effectiveImage());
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
    m_inlineHost.setFlatMode(flat, std::move(done));
}

void ZGraphicsItem::reloadInlineEnv()
{
    m_inlineHost.load(nullptr);
}

void ZGraphicsItem::clearInlineEnv()
{
    m_inlineHost.clear();
}

QStringList ZGraphicsItem::pathVarFields() const
{
    return m_item ? m_item->pathVarFields() : QStringList();
}

bool ZGraphicsItem::applyVariableRenames(const QList<std::pair<QString, QString>>& renames)
{
    if (!m_item)
        return false;
    const QString inputKey = QStringLiteral("inputParameters");
    const QString oldTarget = m_item->target;
    const bool hasInput = m_item->settings.contains(inputKey);
    const QVariant oldInput = m_item->settings.value(inputKey);
    bool changed = false;
    for (const auto& [oldName, newName] : renames) {
        const QString from = QStringLiteral("${%1}").arg(oldName);
        const QString to = QStringLiteral("${%1}").arg(newName);
        if (m_item->target.contains(from, Qt::CaseSensitive)) {
            m_item->target.replace(from, to, Qt::CaseSensitive);
            changed = true;
        }
        if (m_item->settings.contains(inputKey)) {
            QString text = m_item->settings.value(inputKey).toString();
            if (text.contains(from, Qt::CaseSensitive)) {
                text.replace(from, to, Qt::CaseSensitive);
                m_item->settings.insert(inputKey, text);
                changed = true;
            }
        }
    }
    if (!changed)
        return false;
    if (m_item->saveToFile())
        return true;
    // The record must keep saying what its file says, or a later save of any
    // kind would write a rename the user was never told had failed.
    qCWarning(lcEnv).noquote() << "applyVariableRenames: could not save item" << m_item->filename;
    m_item->target = oldTarget;
    if (hasInput)
        m_item->settings.insert(inputKey, oldInput);
    return false;
}

void ZGraphicsItem::zoomTo()
{
    ZBoardAnimation* animation = m_view ? m_view->navAnimation() : nullptr;
    if (!animation || !(scale() > 0))
        return;
    // Whatever moved the view ends where it is; a flight cut short must not
    // turn this zoom into the rest of the flight.
    animation->stopAnimation();
    animation->setFlying(false);
    m_view->stop();
    animation->setFocusItem(this);
    animation->setZoomCentre(sceneBoundingRect().center());
    setSelected(true);
    m_view->smoothZoom(1.0 / scale());
}

ZLodManager& ZTestHooks::levelOfDetail(ZGraphicsItem& graphic)
{
    return graphic.m_lod;
}

ZPictureItem* ZTestHooks::pictureOf(ZGraphicsItem& graphic)
{
    return graphic.m_pictureItem;
}
