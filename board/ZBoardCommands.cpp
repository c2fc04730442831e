#include "ZBoardCommands.h"

#include "ZDisplayScale.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPlacedGraphics.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

QString fileNameOf(const ZGraphicsItem* graphic)
{
    return graphic && graphic->item() ? graphic->item()->filename : QString();
}

// While it lives, the index rows a command over many graphics writes (which
// items the board places) go into one transaction: the command commits
// once, not once for each graphic it adds or removes.
class IndexRowsOnce
{
public:
    explicit IndexRowsOnce(const ZEnvironmentView* board)
    {
        if (board && board->itemIndex())
            m_batch.emplace(board->itemIndex()->database());
    }

private:
    std::optional<WriteBatch> m_batch;
};

// Deletes the graphics that are out of the scene; the caller owns them.
void deleteOffScene(const QList<ZGraphicsItem*>& graphics)
{
    for (ZGraphicsItem* graphic : graphics) {
        if (graphic && !graphic->scene())
            delete graphic;
    }
}

void addToBoard(ZEnvironmentView* board, ZGraphicsItem* graphic)
{
    if (!graphic->scene())
        board->scene()->addItem(graphic);
    board->insertItemDbEnv(fileNameOf(graphic));
}

void removeFromBoard(ZEnvironmentView* board, ZGraphicsItem* graphic)
{
    if (graphic->scene())
        graphic->scene()->removeItem(graphic);
    board->removeItemDbEnv(fileNameOf(graphic));
}

// Deselects and reselects, so the resize handles are rebuilt at the new size.
void reselect(ZGraphicsItem* graphic)
{
    graphic->setSelected(false);
    graphic->setSelected(true);
}

// The longest a board step takes graphics on or off the board before the
// event loop turns.
constexpr int StepSliceMs = 30;

qint64 slicesSoFar = 0;

// While a step goes on over many slices, the board is painted at most this
// often: a board of thousands of graphics takes longer to paint than a
// slice lasts, and painting after every slice made the step many times
// longer.
constexpr int PaintEveryMs = 500;

// The board's steps waiting to be applied, first the one under way; a child
// of the board, so what waits goes with it.
class StepQueue : public QObject
{
public:
    explicit StepQueue(ZEnvironmentView* board)
        : QObject(board)
        , m_board(board)
    { }

    static StepQueue* of(const ZEnvironmentView* board)
    {
        if (!board)
            return nullptr;
        for (QObject* child : board->children()) {
            if (auto* queue = dynamic_cast<StepQueue*>(child))
                return queue;
        }
        return nullptr;
    }

    static StepQueue* made(ZEnvironmentView* board)
    {
        StepQueue* queue = of(board);
        return queue ? queue : new StepQueue(board);
    }

    bool idle() const { return m_work.isEmpty(); }

    void append(const std::shared_ptr<ZBoardSteps::Work>& work)
    {
        m_work.append(work);
        if (m_work.size() == 1 && !m_running)
            runSlice();
        else
            schedule();
    }

    // Applies the steps in order, without a break, up to `last` (all of them when null).
    void finishThrough(const ZBoardSteps::Work* last)
    {
        // A step is never entered again from within itself: what asks from
        // there finds the board as the step has left it so far.
        if (m_running)
            return;
        m_running = true;
        QElapsedTimer clock;
        clock.start();
        while (!m_work.isEmpty()) {
            const std::shared_ptr<ZBoardSteps::Work> work = m_work.first();
            while (!work->step(clock, std::numeric_limits<qint64>::max())) { }
            work->done = true;
            m_work.removeFirst();
            if (work.get() == last)
                break;
        }
        m_running = false;
        if (!m_work.isEmpty())
            schedule();
        pacePainting();
    }

private:
    void schedule()
    {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            runSlice();
        });
    }

    void runSlice()
    {
        if (m_running || m_work.isEmpty())
            return;
        m_running = true;
        ++slicesSoFar;
        const qint64 budget = ZEnvironmentView::boardSliceMs(StepSliceMs);
        QElapsedTimer slice;
        slice.start();
        // Each slice goes at least one unit of work further.
        for (bool first = true; !m_work.isEmpty() && (first || slice.elapsed() < budget); first = false) {
            const std::shared_ptr<ZBoardSteps::Work> work = m_work.first();
            if (!work->step(slice, budget))
                break;
            work->done = true;
            m_work.removeFirst();
        }
        m_running = false;
        if (!m_work.isEmpty())
            schedule();
        pacePainting();
    }

    // Between slices the view's painting is held back but for one turn in
    // each PaintEveryMs; once nothing waits it paints as ever (letting it
    // paint again repaints the whole view, so no change is left unpainted).
    void pacePainting()
    {
        if (m_work.isEmpty()) {
            holdPainting(false);
            m_sincePaint.invalidate();
            return;
        }
        if (!m_sincePaint.isValid())
            m_sincePaint.start();
        const bool due = m_sincePaint.elapsed() >= PaintEveryMs;
        if (due)
            m_sincePaint.restart();
        holdPainting(!due);
    }

    QWidget* viewport() const { return m_board ? m_board->viewport() : nullptr; }

    void holdPainting(bool hold)
    {
        if (hold == m_paintingHeld)
            return;
        // A view whose painting someone else holds is left to them.
        QWidget* widget = viewport();
        if (widget && (!hold || widget->updatesEnabled())) {
            widget->setUpdatesEnabled(!hold);
            m_paintingHeld = hold;
        }
    }

    QList<std::shared_ptr<ZBoardSteps::Work>> m_work;
    QPointer<ZEnvironmentView> m_board;
    bool m_running = false;
    bool m_queued = false;
    bool m_paintingHeld = false;
    QElapsedTimer m_sincePaint;
};

// The selection over a step's slices: whoever follows it is told once,
// when the step ends, not after each slice (each time reading all of it:
// over the slices of thousands of graphics, the square of their number).
// The scene's other signals wait with it for the slice, as in a
// SelectionStep.
class QuietSlice
{
public:
    explicit QuietSlice(ZEnvironmentView* board)
        : m_scene(board->scene())
        , m_wasBlocked(m_scene && m_scene->blockSignals(true))
    { }
    ~QuietSlice()
    {
        if (m_scene)
            m_scene->blockSignals(m_wasBlocked);
    }
    QuietSlice(const QuietSlice&) = delete;
    QuietSlice& operator=(const QuietSlice&) = delete;

private:
    QPointer<QGraphicsScene> m_scene;
    bool m_wasBlocked;
};

} // namespace

// ---------------------------------------------------------------- the board's steps

void ZBoardSteps::finish(ZEnvironmentView* board)
{
    if (StepQueue* queue = StepQueue::of(board))
        queue->finishThrough(nullptr);
}

void ZBoardSteps::finishThrough(ZEnvironmentView* board, const Work* work)
{
    if (!work || work->done)
        return;
    if (StepQueue* queue = StepQueue::of(board))
        queue->finishThrough(work);
}

bool ZBoardSteps::pending(const ZEnvironmentView* board)
{
    const StepQueue* queue = StepQueue::of(board);
    return queue && !queue->idle();
}

void ZBoardSteps::whenApplied(ZEnvironmentView* board, std::function<void()> then)
{
    if (!board)
        return;
    if (!pending(board)) {
        then();
        return;
    }
    auto work = std::make_shared<Work>();
    work->step = [then = std::move(then)](const QElapsedTimer&, qint64) {
        then();
        return true;
    };
    StepQueue::made(board)->append(work);
}

qint64 ZBoardSteps::slicesRun()
{
    return slicesSoFar;
}

void ZBoardSteps::start(ZEnvironmentView* board, const std::shared_ptr<Work>& work)
{
    if (board)
        StepQueue::made(board)->append(work);
}

namespace {

// The board's own follow-up once a step over many graphics has been
// applied to its end: the stack told its change before that.
void stepApplied(ZEnvironmentView* board)
{
    board->placedGraphics()->layoutChanged();
    board->fitViewToGraphics(true);
    board->refreshMiniMap();
}

// Takes out of the selection every graphic but `kept`, quietly; answers
// whether it took any.
bool keepOnlySelected(ZEnvironmentView* board, const QList<ZGraphicsItem*>& kept)
{
    const QuietSlice quiet(board);
    const QSet<const QGraphicsItem*> wanted(kept.cbegin(), kept.cend());
    const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
    bool took = false;
    for (QGraphicsItem* item : selected) {
        if (!wanted.contains(item)) {
            item->setSelected(false);
            took = true;
        }
    }
    return took;
}

// Selects `graphic`, noting a change.
void select(ZGraphicsItem* graphic, bool& selectionMoved)
{
    if (!graphic->isSelected()) {
        graphic->setSelected(true);
        selectionMoved = true;
    }
}

// Deselects `graphic`, noting a change.
void deselect(QGraphicsItem* graphic, bool& selectionMoved)
{
    if (graphic->isSelected()) {
        graphic->setSelected(false);
        selectionMoved = true;
    }
}

} // namespace

std::shared_ptr<ZBoardSteps::Work> ZBoardSteps::startOverGraphics(ZEnvironmentView* board, OverGraphics pass)
{
    auto work = std::make_shared<Work>();
    work->step = [view = QPointer<ZEnvironmentView>(board), pass = std::move(pass), started = false, next = qsizetype(0),
                     total = qsizetype(0), selectionMoved = false](const QElapsedTimer& slice, qint64 budgetMs) mutable {
        if (!view)
            return true;
        if (!std::exchange(started, true))
            total = pass.begin ? pass.begin(selectionMoved) : 0;
        bool done = false;
        {
            const QuietSlice quiet(view);
            const ZEnvironmentView::SelectionStep step(view);
            const IndexRowsOnce rows(view);
            while (next < total) {
                pass.each(next++, selectionMoved);
                if (next < total && slice.elapsed() >= budgetMs)
                    break;
            }
            done = next >= total;
            if (done) {
                if (pass.end)
                    pass.end();
                stepApplied(view);
            }
        }
        if (done && selectionMoved && view->scene())
            emit view->scene()->selectionChanged();
        return done;
    };
    start(board, work);
    return work;
}

namespace {

// A step that is applied whole, at once: it still waits for the steps asked
// before it, which are applied first.
void afterWaitingSteps(ZEnvironmentView* board)
{
    ZBoardSteps::finish(board);
}

} // namespace

// ---------------------------------------------------------------- add

ZAddItemCommand::ZAddItemCommand(
    ZEnvironmentView* boardView, ZGraphicsItem* graphic, const QString& text, QUndoCommand* parent)
    : QUndoCommand(text, parent)
    , item(graphic)
    , board(boardView)
{ }

ZAddItemCommand::~ZAddItemCommand()
{
    if (!m_applied)
        deleteOffScene({item});
}

void ZAddItemCommand::redo()
{
    m_applied = true;
    qCInfo(lcEnv).noquote() << "Add item:" << fileNameOf(item);
    if (!board)
        return;
    afterWaitingSteps(board);
    addToBoard(board, item);
    if (selectsItem)
        board->changeSelection({item}, ZEnvironmentView::SelectionChange::Replace);
    board->refreshMiniMap();
}

void ZAddItemCommand::undo()
{
    m_applied = false;
    qCInfo(lcEnv).noquote() << "Undo add item:" << fileNameOf(item);
    if (!board)
        return;
    afterWaitingSteps(board);
    removeFromBoard(board, item);
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- delete

ZDeleteCommand::ZDeleteCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Delete Item(s)"), parent)
    , items(graphics)
    , board(boardView)
{ }

ZDeleteCommand::~ZDeleteCommand()
{
    // What this command started is applied to its end first, so that the
    // graphics are its own or the board's, never half of each.
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
    for (ZGraphicsItem* graphic : std::as_const(m_takenOut))
        delete graphic;
    // A graphic kept hidden in a scene that is gone went with that scene;
    // its pointer is never followed.
    if (m_keptIn) {
        for (ZGraphicsItem* graphic : std::as_const(m_kept))
            delete graphic;
    }
}

void ZDeleteCommand::redo()
{
    qCInfo(lcEnv).noquote() << "Delete" << items.size() << "item(s)";
    if (!board)
        return;
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this](bool&) {
        board->closeInlinePlayer();
        m_stacking = board->placedGraphics()->nearestAboveEach(items);
        m_keptIn = board->scene();
        return items.size();
    };
    pass.each = [this](qsizetype at, bool& selectionMoved) {
        ZGraphicsItem* graphic = items.at(at);
        selectionMoved |= graphic->isSelected();
        remove(graphic);
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

void ZDeleteCommand::remove(ZGraphicsItem* graphic)
{
    // The board's graphics stay in its scene, hidden and off the board, so
    // that an undo costs what it restores, not what the board holds.
    if (graphic->scene() == m_keptIn && !graphic->parentItem() && !graphic->isOffBoard()) {
        graphic->leaveBoard();
        m_kept.insert(graphic);
        board->removeItemDbEnv(fileNameOf(graphic));
    } else {
        removeFromBoard(board, graphic);
        m_takenOut.insert(graphic);
    }
}

void ZDeleteCommand::restore(ZGraphicsItem* graphic)
{
    if (m_kept.remove(graphic)) {
        graphic->returnToBoard();
        board->insertItemDbEnv(fileNameOf(graphic));
    } else {
        m_takenOut.remove(graphic);
        addToBoard(board, graphic);
    }
}

void ZDeleteCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo delete" << items.size() << "item(s)";
    if (!board)
        return;
    // Each graphic keeps the selected state it had when it was removed. They
    // come back bottom-most first, so those with no graphic left above them
    // stand on top in their old order; the others then go each directly
    // below the graphic that stood above it, bottom-most first.
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this](bool&) {
        m_recorded.clear();
        m_recorded.reserve(m_stacking.size());
        for (const auto& entry : std::as_const(m_stacking))
            m_recorded.insert(entry.first);
        return m_stacking.size() + items.size();
    };
    pass.each = [this](qsizetype at, bool& selectionMoved) {
        ZGraphicsItem* graphic = at < m_stacking.size() ? m_stacking.at(at).first : items.at(at - m_stacking.size());
        if (at >= m_stacking.size() && m_recorded.contains(graphic))
            return;
        restore(graphic);
        selectionMoved |= graphic->isSelected();
    };
    pass.end = [this] {
        QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> restacked;
        restacked.reserve(m_stacking.size());
        for (const auto& [graphic, above] : std::as_const(m_stacking)) {
            if (above && board->holdsGraphic(graphic) && board->holdsGraphic(above))
                restacked.append(std::pair(graphic, above));
        }
        board->placedGraphics()->stackBeneath(restacked);
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

// ---------------------------------------------------------------- move

ZMoveCommand::ZMoveCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics,
    const QList<QPointF>& oldPos, const QList<QPointF>& newPos, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Move Item(s)"), parent)
    , items(graphics)
    , board(boardView)
    , oldPositions(oldPos)
    , newPositions(newPos)
{ }

ZMoveCommand::~ZMoveCommand()
{
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
}

void ZMoveCommand::place(const QList<QPointF>& positions)
{
    if (!board)
        return;
    // The moved graphics end as the selection. Those already selected stay
    // so: their handles move with them, while deselecting and selecting
    // again would take the handles and the picture out of the scene and put
    // them back, an index update that grows with the board.
    const QList<ZGraphicsItem*> moved = items.mid(0, std::min(items.size(), positions.size()));
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this, moved](bool& selectionMoved) {
        selectionMoved = keepOnlySelected(board, moved);
        return moved.size();
    };
    pass.each = [moved, positions](qsizetype at, bool& selectionMoved) {
        moved.at(at)->setPos(positions.at(at));
        select(moved.at(at), selectionMoved);
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

void ZMoveCommand::redo()
{
    qCDebug(lcEnv).noquote() << "Move" << items.size() << "item(s)";
    place(newPositions);
}

void ZMoveCommand::undo()
{
    qCDebug(lcEnv).noquote() << "Undo move" << items.size() << "item(s)";
    place(oldPositions);
}

// ---------------------------------------------------------------- paste

ZPasteCommand::ZPasteCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Paste Item(s)"), parent)
    , items(graphics)
    , board(boardView)
    , m_scene(boardView ? boardView->scene() : nullptr)
{
    // Pushed before the paste placed them, they are this command's until its redo.
    for (ZGraphicsItem* graphic : graphics) {
        if (graphic && !graphic->scene())
            m_takenOut.insert(graphic);
    }
}

ZPasteCommand::~ZPasteCommand()
{
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
    for (ZGraphicsItem* graphic : std::as_const(m_takenOut))
        delete graphic;
    // Those hidden in a scene that is gone went with it; never followed.
    if (m_scene) {
        for (ZGraphicsItem* graphic : std::as_const(m_hidden))
            delete graphic;
    }
}

void ZPasteCommand::redo()
{
    qCInfo(lcEnv).noquote() << "Paste" << items.size() << "item(s)";
    if (!board)
        return;
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this](bool& selectionMoved) {
        // The pasted graphics end as exactly the selection.
        selectionMoved = keepOnlySelected(board, items);
        return items.size();
    };
    pass.each = [this](qsizetype at, bool& selectionMoved) {
        ZGraphicsItem* graphic = items.at(at);
        if (m_hidden.remove(graphic)) {
            graphic->returnToBoard();
            board->insertItemDbEnv(fileNameOf(graphic));
        } else {
            m_takenOut.remove(graphic);
            addToBoard(board, graphic);
        }
        graphic->setSelected(true);
        selectionMoved = true;
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

void ZPasteCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo paste" << items.size() << "item(s)";
    if (!board)
        return;
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this](bool&) { return items.size(); };
    // Kept hidden in the scene, as a delete keeps its graphics: taking each
    // out of a scene of many costs Qt a pass over all its top-level items.
    pass.each = [this](qsizetype at, bool& selectionMoved) {
        ZGraphicsItem* graphic = items.at(at);
        if (m_scene && graphic->scene() == m_scene) {
            if (!graphic->parentItem() && !graphic->isOffBoard()) {
                selectionMoved |= graphic->isSelected();
                graphic->leaveBoard();
                m_hidden.insert(graphic);
                board->removeItemDbEnv(fileNameOf(graphic));
            }
        } else if (graphic->scene()) {
            removeFromBoard(board, graphic);
            m_takenOut.insert(graphic);
        }
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

// ---------------------------------------------------------------- reset to default size

ZResetDefaultSizeCommand::ZResetDefaultSizeCommand(
    ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, const QList<QSize>& sizes, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Reset to Default Size"), parent)
    , board(boardView)
    , items(graphics)
    , oldSizes(sizes)
{ }

ZResetDefaultSizeCommand::~ZResetDefaultSizeCommand()
{
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
}

QSize ZResetDefaultSizeCommand::defaultSizeFor(QSize picture, int longEdge)
{
    const int l = std::max(1, longEdge);
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return QSize(l, l);
    if (w < h)
        return QSize(std::max(1, int(qint64(l) * w / h)), l);
    return QSize(l, std::max(1, int(qint64(l) * h / w)));
}

void ZResetDefaultSizeCommand::redo()
{
    qCInfo(lcEnv).noquote() << "Reset default size for" << items.size() << "item(s)";
    apply(QList<QSize>(items.size(), QSize(-1, -1)));
}

void ZResetDefaultSizeCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo reset default size for" << items.size() << "item(s)";
    apply(oldSizes);
}

void ZResetDefaultSizeCommand::apply(const QList<QSize>& sizes)
{
    if (!board)
        return;
    // Each graphic is deselected before its new picture and selected again
    // after, so its handles are built at the new size.
    const QList<ZGraphicsItem*> resized = items.mid(0, std::min(items.size(), sizes.size()));
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this, resized](bool& selectionMoved) {
        selectionMoved = keepOnlySelected(board, resized);
        return resized.size();
    };
    pass.each = [this, resized, sizes](qsizetype at, bool& selectionMoved) {
        ZGraphicsItem* graphic = resized.at(at);
        const QRectF before = graphic->sceneBoundingRect();
        deselect(graphic, selectionMoved);
        QSize size = sizes.at(at);
        const QPixmap source = graphic->getResizeSourcePixmap();
        if (size.width() < 1 || size.height() < 1)
            size = source.isNull() ? QSize() : defaultSizeFor(source.size(), defaultItemLongEdge());
        if (!source.isNull() && size.width() > 0 && size.height() > 0)
            graphic->applyResizePixmap(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        select(graphic, selectionMoved);
        board->scene()->update(before.united(graphic->sceneBoundingRect()));
    };
    // Once the event loop has turned, the handles are built again at the
    // pictures' new sizes, a slice at a time as well.
    pass.end = [this, resized] {
        const QPointer<ZEnvironmentView> view = board;
        QTimer::singleShot(0, board, [view, resized] {
            if (!view)
                return;
            ZBoardSteps::OverGraphics again;
            again.begin = [resized](bool&) { return resized.size(); };
            again.each = [view, resized](qsizetype at, bool&) {
                ZGraphicsItem* graphic = resized.at(at);
                if (view->holdsGraphic(graphic) && graphic->isSelected())
                    reselect(graphic);
            };
            ZBoardSteps::startOverGraphics(view, std::move(again));
        });
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

// ---------------------------------------------------------------- reset zoom

ZResetZoomCommand::ZResetZoomCommand(ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics,
    const QList<double>& oldS, const QList<double>& newS, const QList<QPointF>& oldP, const QList<QPointF>& newP,
    QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Reset Item(s) Zoom"), parent)
    , items(graphics)
    , board(boardView)
    , oldScales(oldS)
    , newScales(newS)
    , oldPositions(oldP)
    , newPositions(newP)
{ }

ZResetZoomCommand::~ZResetZoomCommand()
{
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
}

void ZResetZoomCommand::place(const QList<double>& scales, const QList<QPointF>& positions)
{
    if (!board)
        return;
    // Deselected and selected again around the change, so the handles are
    // built at the new scale.
    const QList<ZGraphicsItem*> zoomed = items.mid(0, std::min({items.size(), scales.size(), positions.size()}));
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this, zoomed](bool& selectionMoved) {
        selectionMoved = keepOnlySelected(board, zoomed);
        return zoomed.size();
    };
    pass.each = [this, zoomed, scales, positions](qsizetype at, bool& selectionMoved) {
        ZGraphicsItem* graphic = zoomed.at(at);
        const QRectF before = graphic->sceneBoundingRect();
        deselect(graphic, selectionMoved);
        graphic->setScale(scales.at(at));
        graphic->setPos(positions.at(at));
        select(graphic, selectionMoved);
        board->scene()->update(before.united(graphic->sceneBoundingRect()));
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

void ZResetZoomCommand::redo()
{
    qCDebug(lcEnv).noquote() << "Reset zoom for" << items.size() << "item(s)";
    place(newScales, newPositions);
}

void ZResetZoomCommand::undo()
{
    qCDebug(lcEnv).noquote() << "Undo reset zoom for" << items.size() << "item(s)";
    place(oldScales, oldPositions);
}

// ---------------------------------------------------------------- resize

ZResizeCommand::ZResizeCommand(ZEnvironmentView* boardView, ZGraphicsItem* graphic, QSize oldS, QPointF oldP,
    QSize newS, QPointF newP, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Resize Item"), parent)
    , item(graphic)
    , board(boardView)
    , oldSize(oldS)
    , newSize(newS)
    , oldPos(oldP)
    , newPos(newP)
{ }

ZResizeCommand::~ZResizeCommand()
{
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
}

void ZResizeCommand::redo()
{
    qCInfo(lcEnv).noquote() << "Resize item:" << fileNameOf(item) << oldSize << "->" << newSize;
    resize(newSize, newPos);
}

void ZResizeCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo resize item:" << fileNameOf(item) << newSize << "->" << oldSize;
    resize(oldSize, oldPos);
}

void ZResizeCommand::resize(QSize size, QPointF pos)
{
    if (!board)
        return;
    // The resized graphic ends as the only selection, deselected first even
    // when it was the selection: selecting it again builds its handles
    // anew. The others give theirs up a slice at a time.
    ZBoardSteps::OverGraphics pass;
    pass.begin = [this](bool&) {
        m_deselecting = board->scene()->selectedItems();
        m_deselecting.removeAll(item);
        return m_deselecting.size();
    };
    pass.each = [this](qsizetype at, bool& selectionMoved) { deselect(m_deselecting.at(at), selectionMoved); };
    pass.end = [this, size, pos] {
        m_deselecting.clear();
        item->setSelected(false);
        item->setSelected(true);
        const QPixmap source = item->getResizeSourcePixmap();
        if (!source.isNull() && size.width() > 0 && size.height() > 0)
            item->applyResizePixmap(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        item->setPos(pos);
        item->refreshHalo();
        // The graphic may be gone by the time this runs (another environment
        // opened); the board knows whether it still holds it.
        ZGraphicsItem* graphic = item;
        const QPointer<ZEnvironmentView> view = board;
        QTimer::singleShot(0, board, [view, graphic] {
            if (!view || !view->holdsGraphic(graphic))
                return;
            if (graphic->isSelected()) {
                graphic->updateSizeChange();
                reselect(graphic);
            } else {
                auto* line = new QGraphicsLineItem;
                graphic->addToGroup(line);
                graphic->removeFromGroup(line);
                delete line;
            }
        });
    };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}

// ---------------------------------------------------------------- z-order

ZZOrderCommand::ZZOrderCommand(
    ZEnvironmentView* boardView, QList<QGraphicsItem*> before, QList<QGraphicsItem*> after, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Change Z-Order"), parent)
    , board(boardView)
    , orderBefore(std::move(before))
    , orderAfter(std::move(after))
{ }

ZZOrderCommand::~ZZOrderCommand()
{
    if (board)
        ZBoardSteps::finishThrough(board, m_work.get());
}

void ZZOrderCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    qCDebug(lcEnv).noquote() << "Z-order change:" << orderAfter.size() << "items";
    applyOrder(orderAfter);
}

void ZZOrderCommand::undo()
{
    qCDebug(lcEnv).noquote() << "Undo z-order change:" << orderBefore.size() << "items";
    applyOrder(orderBefore);
}

void ZZOrderCommand::applyOrder(const QList<QGraphicsItem*>& order)
{
    if (!board)
        return;
    // The board stands in the other order of this command, so only the span
    // where the two orders differ needs restacking; the items above and
    // below it keep their places.
    const QList<QGraphicsItem*> other = &order == &orderAfter ? orderBefore : orderAfter;
    // Where the restacking starts in `order`.
    const auto from = std::make_shared<qsizetype>(0);
    ZBoardSteps::OverGraphics pass;
    pass.begin = [order, other, from](bool&) {
        qsizetype first = 0;
        qsizetype last = order.size() - 1;
        if (other.size() == order.size()) {
            while (first < order.size() && order.at(first) == other.at(first))
                ++first;
            while (last > first && order.at(last) == other.at(last))
                --last;
        }
        *from = std::max<qsizetype>(first - 1, 0);
        return std::max<qsizetype>(0, last - *from);
    };
    pass.each = [order, from](qsizetype at, bool&) {
        const qsizetype k = *from + at;
        // Through the graphic, so the board's stacking list follows.
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(order.at(k + 1)))
            graphic->stackBefore(order.at(k));
        else
            order.at(k + 1)->stackBefore(order.at(k));
    };
    pass.end = [this] { board->scene()->update(); };
    m_work = ZBoardSteps::startOverGraphics(board, std::move(pass));
}
