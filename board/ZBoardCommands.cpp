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

QList<QRectF> sceneRects(const QList<ZGraphicsItem*>& graphics)
{
    QList<QRectF> rects;
    rects.reserve(graphics.size());
    for (const ZGraphicsItem* graphic : graphics)
        rects.append(graphic->sceneBoundingRect());
    return rects;
}

void repaintUnion(ZEnvironmentView* board, const QList<ZGraphicsItem*>& graphics, const QList<QRectF>& before)
{
    for (qsizetype i = 0; i < graphics.size(); ++i)
        board->scene()->update(before.at(i).united(graphics.at(i)->sceneBoundingRect()));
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

// The board's steps waiting to be applied, first the one under way; a child
// of the board, so what waits goes with it.
class StepQueue : public QObject
{
public:
    explicit StepQueue(ZEnvironmentView* board)
        : QObject(board)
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
    }

    QList<std::shared_ptr<ZBoardSteps::Work>> m_work;
    bool m_running = false;
    bool m_queued = false;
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

// One slice of a step, quiet; at the end of a step that changed the
// selection, whoever follows it is told once.
template<typename Slice>
bool quietSlice(ZEnvironmentView* board, const bool& selectionMoved, Slice&& slice)
{
    if (!board)
        return true;
    bool done = false;
    {
        const QuietSlice quiet(board);
        done = slice();
    }
    if (done && selectionMoved && board->scene())
        emit board->scene()->selectionChanged();
    return done;
}

// Whether the slice has used its time.
bool outOfTime(const QElapsedTimer& slice, qint64 budgetMs)
{
    return slice.elapsed() >= budgetMs;
}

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

// A step that is applied whole, at once: it still waits for the steps asked
// before it, which are applied first.
void afterWaitingSteps(ZEnvironmentView* board)
{
    ZBoardSteps::finish(board);
}

// The board's own follow-up once a step over many graphics has been
// applied to its end: the stack told its change before that.
void stepApplied(ZEnvironmentView* board)
{
    board->placedGraphics()->layoutChanged();
    board->fitViewToGraphics(true);
    board->refreshMiniMap();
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
    m_work = std::make_shared<ZBoardSteps::Work>();
    m_work->step = [this, started = false](const QElapsedTimer& slice, qint64 budgetMs) mutable {
        if (!std::exchange(started, true)) {
            m_next = 0;
            m_selectionMoved = false;
            if (board) {
                board->closeInlinePlayer();
                recordStacking();
                m_keptIn = board->scene();
            }
        }
        return quietSlice(board, m_selectionMoved, [&] { return applyRedo(slice, budgetMs); });
    };
    ZBoardSteps::start(board, m_work);
}

bool ZDeleteCommand::applyRedo(const QElapsedTimer& slice, qint64 budgetMs)
{
    if (!board)
        return true;
    const ZEnvironmentView::SelectionStep step(board);
    const IndexRowsOnce rows(board);
    // The board's graphics stay in its scene, hidden and off the board, so
    // that an undo costs what it restores, not what the board holds.
    while (m_next < items.size()) {
        ZGraphicsItem* graphic = items.at(m_next++);
        m_selectionMoved |= graphic->isSelected();
        if (graphic->scene() == m_keptIn && !graphic->parentItem() && !graphic->isOffBoard()) {
            graphic->leaveBoard();
            m_kept.insert(graphic);
            board->removeItemDbEnv(fileNameOf(graphic));
        } else {
            removeFromBoard(board, graphic);
            m_takenOut.insert(graphic);
        }
        if (m_next < items.size() && outOfTime(slice, budgetMs))
            return false;
    }
    stepApplied(board);
    return true;
}

void ZDeleteCommand::recordStacking()
{
    m_stacking = board->placedGraphics()->nearestAboveEach(items);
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
    m_selectionMoved |= graphic->isSelected();
}

void ZDeleteCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo delete" << items.size() << "item(s)";
    if (!board)
        return;
    m_work = std::make_shared<ZBoardSteps::Work>();
    m_work->step = [this, started = false](const QElapsedTimer& slice, qint64 budgetMs) mutable {
        if (!std::exchange(started, true)) {
            m_next = 0;
            m_selectionMoved = false;
            m_recorded.clear();
            m_recorded.reserve(m_stacking.size());
            for (const auto& entry : std::as_const(m_stacking))
                m_recorded.insert(entry.first);
        }
        return quietSlice(board, m_selectionMoved, [&] { return applyUndo(slice, budgetMs); });
    };
    ZBoardSteps::start(board, m_work);
}

bool ZDeleteCommand::applyUndo(const QElapsedTimer& slice, qint64 budgetMs)
{
    if (!board)
        return true;
    const IndexRowsOnce rows(board);
    // Each graphic keeps the selected state it had when it was removed. They
    // come back bottom-most first, so those with no graphic left above them
    // stand on top in their old order; the others then go each directly
    // below the graphic that stood above it, bottom-most first.
    const qsizetype total = m_stacking.size() + items.size();
    while (m_next < total) {
        const qsizetype at = m_next++;
        if (at < m_stacking.size()) {
            restore(m_stacking.at(at).first);
        } else if (ZGraphicsItem* graphic = items.at(at - m_stacking.size()); !m_recorded.contains(graphic)) {
            restore(graphic);
        }
        if (m_next < total && outOfTime(slice, budgetMs))
            return false;
    }
    QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> restacked;
    restacked.reserve(m_stacking.size());
    for (const auto& [graphic, above] : std::as_const(m_stacking)) {
        if (above && board->holdsGraphic(graphic) && board->holdsGraphic(above))
            restacked.append(std::pair(graphic, above));
    }
    board->placedGraphics()->stackBeneath(restacked);
    stepApplied(board);
    return true;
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

ZMoveCommand::~ZMoveCommand() = default;

void ZMoveCommand::place(const QList<QPointF>& positions)
{
    if (!board)
        return;
    afterWaitingSteps(board);
    // The moved graphics end as the selection. Those already selected stay
    // so: their handles move with them, while deselecting and selecting
    // again would take the handles and the picture out of the scene and put
    // them back, an index update that grows with the board.
    const qsizetype n = std::min(items.size(), positions.size());
    for (qsizetype i = 0; i < n; ++i)
        items.at(i)->setPos(positions.at(i));
    board->changeSelection(items.mid(0, n), ZEnvironmentView::SelectionChange::Replace);
    board->refreshMiniMap();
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
    m_work = std::make_shared<ZBoardSteps::Work>();
    m_work->step = [this, started = false](const QElapsedTimer& slice, qint64 budgetMs) mutable {
        if (!std::exchange(started, true)) {
            m_next = 0;
            m_selectionMoved = false;
            // The pasted graphics end as exactly the selection.
            if (board) {
                const QuietSlice quiet(board);
                const QSet<const QGraphicsItem*> pasted(items.cbegin(), items.cend());
                const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
                for (QGraphicsItem* item : selected) {
                    if (!pasted.contains(item)) {
                        item->setSelected(false);
                        m_selectionMoved = true;
                    }
                }
            }
        }
        return quietSlice(board, m_selectionMoved, [&] { return applyRedo(slice, budgetMs); });
    };
    ZBoardSteps::start(board, m_work);
}

bool ZPasteCommand::applyRedo(const QElapsedTimer& slice, qint64 budgetMs)
{
    if (!board)
        return true;
    const IndexRowsOnce rows(board);
    while (m_next < items.size()) {
        ZGraphicsItem* graphic = items.at(m_next++);
        if (m_hidden.remove(graphic)) {
            graphic->returnToBoard();
            board->insertItemDbEnv(fileNameOf(graphic));
        } else {
            m_takenOut.remove(graphic);
            addToBoard(board, graphic);
        }
        graphic->setSelected(true);
        m_selectionMoved = true;
        if (m_next < items.size() && outOfTime(slice, budgetMs))
            return false;
    }
    stepApplied(board);
    return true;
}

void ZPasteCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo paste" << items.size() << "item(s)";
    if (!board)
        return;
    m_work = std::make_shared<ZBoardSteps::Work>();
    m_work->step = [this, started = false](const QElapsedTimer& slice, qint64 budgetMs) mutable {
        if (!std::exchange(started, true)) {
            m_next = 0;
            m_selectionMoved = false;
        }
        return quietSlice(board, m_selectionMoved, [&] { return applyUndo(slice, budgetMs); });
    };
    ZBoardSteps::start(board, m_work);
}

bool ZPasteCommand::applyUndo(const QElapsedTimer& slice, qint64 budgetMs)
{
    if (!board)
        return true;
    const IndexRowsOnce rows(board);
    // Kept hidden in the scene, as a delete keeps its graphics: taking each
    // out of a scene of many costs Qt a pass over all its top-level items.
    while (m_next < items.size()) {
        ZGraphicsItem* graphic = items.at(m_next++);
        if (m_scene && graphic->scene() == m_scene) {
            if (!graphic->parentItem() && !graphic->isOffBoard()) {
                m_selectionMoved |= graphic->isSelected();
                graphic->leaveBoard();
                m_hidden.insert(graphic);
                board->removeItemDbEnv(fileNameOf(graphic));
            }
        } else if (graphic->scene()) {
            removeFromBoard(board, graphic);
            m_takenOut.insert(graphic);
        }
        if (m_next < items.size() && outOfTime(slice, budgetMs))
            return false;
    }
    stepApplied(board);
    return true;
}

// ---------------------------------------------------------------- reset to default size

ZResetDefaultSizeCommand::ZResetDefaultSizeCommand(
    ZEnvironmentView* boardView, const QList<ZGraphicsItem*>& graphics, const QList<QSize>& sizes, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Reset to Default Size"), parent)
    , board(boardView)
    , items(graphics)
    , oldSizes(sizes)
{ }

ZResetDefaultSizeCommand::~ZResetDefaultSizeCommand() = default;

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
    afterWaitingSteps(board);
    const ZEnvironmentView::SelectionStep step(board);
    const QList<QRectF> before = sceneRects(items);
    board->scene()->clearSelection();
    const qsizetype n = std::min(items.size(), sizes.size());
    for (qsizetype i = 0; i < n; ++i) {
        ZGraphicsItem* graphic = items.at(i);
        QSize size = sizes.at(i);
        const QPixmap source = graphic->getResizeSourcePixmap();
        if (size.width() < 1 || size.height() < 1)
            size = source.isNull() ? QSize() : defaultSizeFor(source.size(), defaultItemLongEdge());
        if (!source.isNull() && size.width() > 0 && size.height() > 0)
            graphic->applyResizePixmap(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    board->changeSelection(items.mid(0, n), ZEnvironmentView::SelectionChange::Replace);
    repaintUnion(board, items, before);
    const QList<ZGraphicsItem*> graphics = items;
    const QPointer<ZEnvironmentView> view = board;
    QTimer::singleShot(0, board, [view, graphics] {
        if (!view)
            return;
        const ZEnvironmentView::SelectionStep step(view);
        for (ZGraphicsItem* graphic : graphics) {
            if (view->holdsGraphic(graphic) && graphic->isSelected())
                reselect(graphic);
        }
    });
    board->refreshMiniMap();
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

ZResetZoomCommand::~ZResetZoomCommand() = default;

void ZResetZoomCommand::place(const QList<double>& scales, const QList<QPointF>& positions)
{
    if (!board)
        return;
    afterWaitingSteps(board);
    const ZEnvironmentView::SelectionStep step(board);
    const QList<QRectF> before = sceneRects(items);
    board->scene()->clearSelection();
    const qsizetype n = std::min({items.size(), scales.size(), positions.size()});
    for (qsizetype i = 0; i < n; ++i) {
        items.at(i)->setScale(scales.at(i));
        items.at(i)->setPos(positions.at(i));
    }
    board->changeSelection(items.mid(0, n), ZEnvironmentView::SelectionChange::Replace);
    repaintUnion(board, items, before);
    board->refreshMiniMap();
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

ZResizeCommand::~ZResizeCommand() = default;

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
    afterWaitingSteps(board);
    {
        // Deselected first even when it was the selection: selecting it
        // again builds its handles anew.
        const ZEnvironmentView::SelectionStep step(board);
        board->scene()->clearSelection();
        item->setSelected(true);
    }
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
        if (!view->holdsGraphic(graphic))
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
    board->refreshMiniMap();
}

// ---------------------------------------------------------------- z-order

ZZOrderCommand::ZZOrderCommand(
    ZEnvironmentView* boardView, QList<QGraphicsItem*> before, QList<QGraphicsItem*> after, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Change Z-Order"), parent)
    , board(boardView)
    , orderBefore(std::move(before))
    , orderAfter(std::move(after))
{ }

ZZOrderCommand::~ZZOrderCommand() = default;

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
    afterWaitingSteps(board);
    // The board stands in the other order of this command, so only the span
    // where the two orders differ needs restacking; the items above and
    // below it keep their places.
    const QList<QGraphicsItem*>& other = &order == &orderAfter ? orderBefore : orderAfter;
    qsizetype first = 0;
    qsizetype last = order.size() - 1;
    if (other.size() == order.size()) {
        while (first < order.size() && order.at(first) == other.at(first))
            ++first;
        while (last > first && order.at(last) == other.at(last))
            --last;
    } else {
        first = 0;
    }
    for (qsizetype k = std::max<qsizetype>(first - 1, 0); k < last; ++k) {
        // Through the graphic, so the board's stacking list follows.
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(order.at(k + 1)))
            graphic->stackBefore(order.at(k));
        else
            order.at(k + 1)->stackBefore(order.at(k));
    }
    board->scene()->update();
}
