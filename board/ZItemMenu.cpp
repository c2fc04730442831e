// The item graphic's context menu in edit mode, its stacking-order steps,
// the interactive application of a template and, in view mode, the item's
// DataTag values.
#include "ZGraphicsItem.h"

#include "ZApplyTemplateDialog.h"
#include "ZBoardCommands.h"
#include "ZDataRoot.h"
#include "ZDesktop.h"
#include "ZDisplayScale.h"
#include "ZEnvironmentView.h"
#include "ZIconUtils.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPrompt.h"
#include "ZTemplateDialogSeam.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <QUndoStack>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace {

// The median of the selected items' scales (the upper middle for an even count); 0 when none is selected.
double medianSelectedScale(QGraphicsScene* scene)
{
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    if (selected.isEmpty())
        return 0;
    QList<double> scales;
    scales.reserve(selected.size());
    // Every selected scene item counts here, whereas the reset commands below take only board
    // graphics.
    for (const QGraphicsItem* item : selected)
        scales.append(item->scale());
    std::sort(scales.begin(), scales.end());
    // For scales 0.5, 1, 2 and 4 the index is 4 / 2 = 2, which gives 2.
    return scales.at(scales.size() / 2);
}

QList<ZGraphicsItem*> selectedBoardGraphics(QGraphicsScene* scene)
{
    QList<ZGraphicsItem*> result;
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    for (QGraphicsItem* item : selected) {
        // Only items flagged under data key 0 are considered, and the cast then drops flagged
        // items of another class.
        if (!item->data(0).toBool())
            continue;
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
            result.append(graphic);
    }
    return result;
}

// Rescales the selection by one common factor, so that the median item appears at scale 1 on
// screen and the items keep their proportions to each other.
void resetItemZoom(ZEnvironmentView* board)
{
    const double median = medianSelectedScale(board->scene());
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values; both numbers are divisors below.
    if (!(median > 0) || !(board->currentScale() > 0))
        return;
    // At a view scale of 2 and a median of 0.25, k is 1 / 0.5 = 2. The median item goes to 0.5 and
    // shows at 0.5 * 2 = 1, and an item at scale 1 goes to 2.
    const double k = 1.0 / (board->currentScale() * median);
    QList<ZGraphicsItem*> graphics;
    QList<double> oldScales;
    QList<double> newScales;
    QList<QPointF> oldPositions;
    QList<QPointF> newPositions;
    for (ZGraphicsItem* graphic : selectedBoardGraphics(board->scene())) {
        const double s = graphic->scale();
        const double ks = k * s;
        const QSize size = graphic->displaySize();
        graphics.append(graphic);
        oldScales.append(s);
        newScales.append(ks);
        oldPositions.append(graphic->pos());
        // Shifts by half the change in size so the centre stays put. A width of 200 going from
        // scale 0.25 to 0.5 grows from 50 to 100 in the scene, and the shift is 200 * -0.25 / 2 =
        // -25.
        newPositions.append(graphic->pos() + QPointF(size.width() * (s - ks) / 2.0, size.height() * (s - ks) / 2.0));
    }
    if (graphics.isEmpty() || !board->undoStack())
        return;
    // The lists run in parallel, one index for each graphic. Nothing has been changed up to here:
    // push calls the command's redo at once.
    board->undoStack()->push(new ZResetZoomCommand(board, graphics, oldScales, newScales, oldPositions, newPositions));
}

void resetDefaultSize(ZEnvironmentView* board)
{
    QList<ZGraphicsItem*> graphics = selectedBoardGraphics(board->scene());
    QList<QSize> sizes;
    // The sizes are taken before the push, while they are still the current ones, and in the same
    // order as the graphics.
    for (const ZGraphicsItem* graphic : graphics)
        sizes.append(graphic->displaySize());
    if (!graphics.isEmpty() && board->undoStack())
        board->undoStack()->push(new ZResetDefaultSizeCommand(board, graphics, sizes));
}

QStringList templateNames()
{
    QDir dir = ZItem::templateDir();
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.itm")}, QDir::Files, QDir::Name);
    QStringList names;
    // completeBaseName cuts only the last suffix, so "a.b.itm" is listed as "a.b".
    for (const QFileInfo& file : files)
        names.append(file.completeBaseName());
    return names;
}

} // namespace

// Hands out a reference to a function-local static, so assigning through it replaces the runner
// for all later calls. An empty result means the user cancelled.
ZTemplateDialogSeam::Runner& ZTemplateDialogSeam::runner()
{
    // The apply-template dialog, run modally; tests put their own answer here.
    static Runner run = [](ZGraphicsItem* graphic, std::shared_ptr<ZItem> templ, const QString& templateName,
                            QWidget* parent) -> std::optional<Choice> {
        ZApplyTemplateDialog dialog(graphic ? graphic->item() : nullptr, std::move(templ), templateName, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The answers are copied out here because the dialog is destroyed on return.
        return Choice{dialog.defaultValues(), dialog.overrides(), dialog.replaceImage(), dialog.showImage()};
    };
    return run;
}

void ZGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (editing())
        itemMenu(event);
    else
        viewModeMenu(event);
}

void ZGraphicsItem::itemMenu(QGraphicsSceneContextMenuEvent* event)
{
    if (!m_view || !scene())
        return;
    // Several actions below work on the board's selection, so a right click on an unselected item
    // first makes it the whole selection. A click on an item already selected leaves a multiple
    // selection as it is.
    if (!isSelected()) {
        scene()->clearSelection();
        setSelected(true);
    }
    event->accept();
    ZEnvironmentView* board = m_view;
    QMenu menu(board);
    board->addItemsContextMenu(&menu, board->viewport()->mapFromGlobal(event->screenPos()), false);
    menu.addSeparator();
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("undo")), QStringLiteral("Reset Item Zoom")),
        &QAction::triggered, board, [board] { resetItemZoom(board); });
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("aspect_ratio")),
                         QStringLiteral("Reset to Default Size")),
        &QAction::triggered, board, [board] { resetDefaultSize(board); });
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("zoom_in")),
                         QStringLiteral("Zoom to Median of Selected Items")),
        &QAction::triggered, board, [board] {
            const double median = medianSelectedScale(board->scene());
            // A median of 0.5 asks for a zoom factor of 2. Zero means that nothing is selected,
            // and the division is skipped.
            if (median > 0)
                board->smoothZoom(1.0 / median);
        });
    menu.addSeparator();
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("edit")), QStringLiteral("Edit Item")),
        &QAction::triggered, board, &ZEnvironmentView::editSelected);
    // The directory is read each time the menu opens, so added or removed templates show up at the
    // next right click. With none the submenu is left out.
    const QStringList templates = templateNames();
    if (!templates.isEmpty()) {
        QMenu* apply
            = menu.addMenu(ZIconUtils::loadSvgIcon(QStringLiteral("merge_type")), QStringLiteral("Apply Template"));
        for (const QString& name : templates)
            QObject::connect(
                apply->addAction(name), &QAction::triggered, board, [this, name] { applyTemplateInteractive(name); });
    }
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("delete")), QStringLiteral("Delete")),
        &QAction::triggered, board, &ZEnvironmentView::deleteSelected);
    menu.addSeparator();
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("content_cut")), QStringLiteral("Cut")),
        &QAction::triggered, board, &ZEnvironmentView::cutItems);
    QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("content_copy")), QStringLiteral("Copy")),
        &QAction::triggered, board, &ZEnvironmentView::copyItems);
    board->addPasteItemAction(&menu);
    menu.addSeparator();
    QObject::connect(
        menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("flip_to_front")), QStringLiteral("Bring Forward")),
        &QAction::triggered, board, [this] { bringForward(); });
    // Like Bring Forward, this moves the clicked graphic alone.
    QObject::connect(
        menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("flip_to_back")), QStringLiteral("Send Backward")),
        &QAction::triggered, board, [this] { sendBackward(); });
    // Without an item the type is empty and matches none of the cases below, which is why m_item
    // is used unchecked in the webpage case.
    const QString type = m_item ? m_item->targetType : QString();
    if (type == QLatin1String("file") || type == QLatin1String("media (audio/video)")
        || type == QLatin1String("document/e-book")) {
        menu.addSeparator();
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_targetUrl.toLocalFile()).path());
        QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("folder_open")),
                             QStringLiteral("Open Containing Folder")),
            &QAction::triggered, board, [folder] { ZDesktop::openUrl(folder); });
    }
    if (type == QLatin1String("website/webvideo")) {
        const QString name = m_item->filename;
        QObject::connect(menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("folder_open")),
                             QStringLiteral("Load Archived Webpage")),
            &QAction::triggered, board, [board, name] {
                const QString archive
                    = libraryDir(QStringLiteral("itm/data")).absoluteFilePath(name + QStringLiteral(".mhtml"));
                // Looked up on the click rather than when the menu is built, so the entry is
                // offered even if there is no archive.
                if (QFileInfo::exists(archive)) {
                    ZDesktop::openUrl(QUrl::fromLocalFile(archive));
                    return;
                }
                ZPrompt::information(board, QStringLiteral("Archive Not Found!"),
                    QStringLiteral("The specificed webpage archive (") + archive
                        + QStringLiteral(") does not exist or is no longer in the item data path."));
            });
    }
    // Blocks until the menu closes. The chosen action's handler runs before the stack-allocated
    // menu, with its submenu and actions, is destroyed.
    menu.exec(event->screenPos());
}

// ---------------------------------------------------------------- z-order

QList<ZGraphicsItem*> ZGraphicsItem::overlappingItems() const
{
    // The picture counts as a child whether or not it is in the item tree.
    const auto footprint = [](const ZGraphicsItem* graphic) {
        // Bounds are united in the graphic's own coordinates and then mapped, so footprints of
        // graphics with different scales or positions can be compared in the scene.
        return graphic->mapRectToScene(graphic->childrenBoundingRect() | graphic->pictureBounds());
    };
    const QRectF own = footprint(this);
    QList<ZGraphicsItem*> result;
    // Outside a scene, or with an empty footprint, the list is this graphic alone. Index 0 of size
    // 1 makes both z-order steps return without a change.
    if (!scene() || !(own.width() > 0 && own.height() > 0)) {
        result.append(const_cast<ZGraphicsItem*>(this));
        return result;
    }
    // Descending order puts the frontmost item first; bringForward and sendBackward depend on this
    // when they step to a neighbouring index.
    const QList<QGraphicsItem*> candidates = scene()->items(own, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
    for (QGraphicsItem* candidate : candidates) {
        auto* graphic = candidate->data(0).toBool() ? dynamic_cast<ZGraphicsItem*>(candidate) : nullptr;
        if (!graphic)
            continue;
        // The scene query goes by item bounding rectangles, so each hit is checked again by
        // footprint, which also takes in children and picture.
        if (graphic == this || footprint(graphic).intersects(own))
            result.append(graphic);
    }
    // Callers look this graphic up in the list, so it is added at the end if the query did not
    // report it.
    if (!result.contains(this))
        result.append(const_cast<ZGraphicsItem*>(this));
    return result;
}

// Moves one step among overlapping graphics only, so one step can pass others that do not touch
// this graphic and would show no difference.
void ZGraphicsItem::bringForward()
{
    const QList<ZGraphicsItem*> list = overlappingItems();
    const qsizetype i = list.indexOf(this);
    qCDebug(lcEnv).noquote() << "[zorder] bringForward: itemIndex=" << i << "listSize=" << list.size();
    if (i < 1) {
        qCDebug(lcEnv).noquote() << "[zorder] bringForward: already frontmost or not found";
        return;
    }
    ZGraphicsItem* above = list.at(i - 1);
    qCDebug(lcEnv).noquote() << "[zorder] bringForward: calling" << above << "->stackBefore(this)";
    // stackBefore puts its caller beneath its argument among siblings. From the list A, B, this,
    // the index is 2 and B goes beneath this, giving A, this, B.
    above->stackBefore(this);
    if (m_view) {
        m_view->scene()->update();
        // The restacking is not pushed on the undo stack, so the board has to be told of the
        // change separately.
        m_view->markChangedOutsideUndo();
    }
}

void ZGraphicsItem::sendBackward()
{
    const QList<ZGraphicsItem*> list = overlappingItems();
    const qsizetype i = list.indexOf(this);
    qCDebug(lcEnv).noquote() << "[zorder] sendBackward: itemIndex=" << i << "listSize=" << list.size();
    // The last index is the backmost graphic, which has no neighbour at i + 1.
    if (i < 0 || i >= list.size() - 1) {
        qCDebug(lcEnv).noquote() << "[zorder] sendBackward: already backmost or not found";
        return;
    }
    ZGraphicsItem* below = list.at(i + 1);
    qCDebug(lcEnv).noquote() << "[zorder] sendBackward: stackBefore(" << below << ")";
    // The mirror of bringForward: here this graphic is the one that moves, to just beneath its
    // neighbour. From this, A, B the order becomes A, this, B.
    stackBefore(below);
    if (m_view) {
        m_view->scene()->update();
        m_view->markChangedOutsideUndo();
    }
}

// ---------------------------------------------------------------- templates

void ZGraphicsItem::applyTemplateInteractive(const QString& templateName)
{
    if (!m_item || !m_view)
        return;
    std::shared_ptr<ZItem> tmpl = ZItem::getTemplateFromStore(templateName);
    if (!tmpl) {
        ZPrompt::warning(m_view, QObject::tr("Template Not Found"),
            QObject::tr("The template \"%1\" could not be loaded.").arg(templateName));
        return;
    }
    m_view->viewport()->setCursor(Qt::ArrowCursor);
    const std::optional<ZTemplateDialogSeam::Choice> choice
        = ZTemplateDialogSeam::runner()(this, tmpl, templateName, m_view->window());
    // A cancelled dialog leaves the item untouched, as nothing has been written to it yet.
    if (!choice)
        return;
    // With the picture kept there is nothing to load, so the template is applied at once. The
    // empty image passed along is not read in that case.
    if (!choice->replaceImage) {
        finishApplyTemplate(templateName, tmpl, *choice, QImage());
        return;
    }
    // The template's picture may be large: it is read and its tiers encoded
    // on the pool, and the template applied when they come, to this graphic
    // if it is still on the board and still shows the same item.
    const QPointer<ZEnvironmentView> view(m_view);
    // Holding the shared pointer keeps the item alive during the load and gives the handler an
    // identity to compare with.
    const std::shared_ptr<ZItem> item = m_item;
    // As a child of the view, the watcher is destroyed with it, and its handler then no longer
    // runs.
    auto* watcher = new QFutureWatcher<ZItem::EncodedPicture>(m_view);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, view, item, graphic = this, templateName, tmpl, chosen = *choice] {
            const ZItem::EncodedPicture picture = watcher->result();
            watcher->deleteLater();
            // The order of the tests matters. The graphic is a plain pointer that may have been
            // deleted meanwhile, so its address is looked up among the board's items before item()
            // is called on it.
            if (!view || !view->boardItems().contains(graphic) || graphic->item() != item)
                return;
            // The picture comes with its tiers encoded: while the item holds
            // that picture, its save writes them as they are.
            item->setEncodedPicture(picture);
            graphic->finishApplyTemplate(templateName, tmpl, chosen, picture.image);
        });
    const int longEdge = defaultItemLongEdge();
    // The future is set after the connection is made, so that a quick finish is not missed. The
    // worker captures copies and the shared template, and does not touch this graphic or the view.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [templateName, tmpl, longEdge] {
        // The picture from the template chain comes first; the template's effective image is the
        // fallback when that one is null.
        QImage picture = ZItem::templateChainFullImage(templateName);
        if (picture.isNull())
            picture = tmpl->effectiveImage();
        return ZItem::encodePicture(picture, longEdge);
    }));
}

// Writes the choice into the item, saves it, and then refreshes what displays it. It uses m_item
// and m_view unchecked, relying on applyTemplateInteractive having tested them.
void ZGraphicsItem::finishApplyTemplate(const QString& templateName, const std::shared_ptr<ZItem>& tmpl,
    const ZTemplateDialogSeam::Choice& choice, const QImage& picture)
{
    m_item->templateRef = templateName;
    // An item that already has a definition keeps it; the template's fills in only an empty one.
    if (m_item->datatagFilename.isEmpty())
        m_item->datatagFilename = tmpl->datatagFilename;
    m_item->datatagValues = ZTemplateApply::resolveValues(
        m_item->datatagValues, tmpl->effectiveDatatagValues(), choice.definitionDefaults, choice.overrides);
    // Replacing takes precedence over showing. imageChanged is set only when the picture itself is
    // new; showImage merely turns the picture on.
    if (choice.replaceImage) {
        m_item->image = picture;
        m_item->imageChanged = true;
        m_item->hasImage = true;
    } else if (choice.showImage) {
        m_item->hasImage = true;
    }
    // Saving comes before the refreshes, so after a failed write the index, the search window and
    // the graphics are not updated.
    if (!m_item->saveToFile()) {
        ZPrompt::warning(m_view, QObject::tr("Unable to save file: ") + m_item->filename,
            QObject::tr("The item file could not be written."));
        return;
    }
    if (m_view->itemIndex())
        m_view->itemIndex()->upsertItem(m_item.get());
    m_view->updateSearchWindowItem(m_item.get());
    // Redraws this graphic first, then the other copies.
    updateFromItem();
    redrawOtherCopies();
    m_view->refreshMiniMap();
    if (ZBoardNavPanel* panel = m_view->navPanel())
        panel->refreshCurrentItemIfFilename(m_item->filename);
}
