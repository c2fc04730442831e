#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>
#include <utility>

class ZEnvironmentView;
class ZGraphicsItem;

// A command over thousands of graphics (a paste, a delete or a cut, a move,
// a restack, a reset of zoom or of size, and their undo and redo; a resize
// giving up a selection of thousands) works through them a slice of about
// 30 ms at a time, the event loop turning between slices, so the window
// keeps answering; the first slice runs at once, inside the undo stack's
// call. The board's steps are applied in the order asked: a step asked
// while another is still being applied waits for it, and a command that is
// destroyed first finishes what it started. What is still waiting goes
// with the board.
class ZBoardSteps
{
public:
    // Applies every step still waiting on the board now, in order: whoever
    // reads the board whole (a save) sees it as the undo stack stands.
    static void finish(ZEnvironmentView* board);
    // Whether a step is still being applied to the board.
    static bool pending(const ZEnvironmentView* board);
    // Calls `then` once every step asked on the board so far has been
    // applied: at once when none waits, never when the board goes first.
    static void whenApplied(ZEnvironmentView* board, std::function<void()> then);
    // How many slices of board steps have run since the program started.
    static qint64 slicesRun();

    // One step a slice at a time: `step` goes on while the slice's time
    // lasts, always at least one unit of work, and answers true when done.
    struct Work
    {
        std::function<bool(const QElapsedTimer& slice, qint64 budgetMs)> step;
        bool done = false;
    };
    // Queues `work` on the board (applying its first slice at once when
    // nothing waits before it).
    static void start(ZEnvironmentView* board, const std::shared_ptr<Work>& work);
    // Applies the board's steps in order up to and including `work`.
    static void finishThrough(ZEnvironmentView* board, const Work* work);

    // A step over many graphics, one graphic at a time, as many as a slice's
    // time allows. `begin` runs once, before the first slice, and answers
    // how many units of work the step has; `each` does the unit at `at`;
    // `end` runs once after the last, before the board's own follow-up (its
    // arrangement, bounds and minimap). Each slice keeps the scene's signals
    // back and writes the index rows it changes in one transaction; the
    // callbacks set `selectionMoved` when they change the selection, and
    // then whoever follows it is told once, when the step ends.
    struct OverGraphics
    {
        std::function<qsizetype(bool& selectionMoved)> begin;
        std::function<void(qsizetype at, bool& selectionMoved)> each;
        std::function<void()> end;
    };
    // Queues the step on the board, as start() does, and answers it.
    static std::shared_ptr<Work> startOverGraphics(ZEnvironmentView* board, OverGraphics pass);
};

// The undo steps of a board's arrangement. Each command switches the board
// between the state before and after one change and keeps the environment's
// index record and the minimap in step; none writes a file, and no two ever
// merge. Pushing runs redo() at once.
//
// Ownership: a graphic on the board belongs to the scene. A graphic that a
// command has taken off the board (a deleted, cut or pasted one, kept
// hidden in the scene; an added one after undo, out of the scene) belongs
// to that command, which deletes it when it is destroyed (stack
// cleared, redo history dropped), so clearing the stack in any state neither
// leaks nor frees twice; a kept graphic whose scene is destroyed first goes
// with the scene. GUI thread only.

class ZAddItemCommand : public QUndoCommand
{
public:
    ZAddItemCommand(ZEnvironmentView* board, ZGraphicsItem* item, const QString& text, QUndoCommand* parent = nullptr);
    ~ZAddItemCommand() override;
    void undo() override;
    void redo() override;
    // An item the user adds becomes the selection; one an agent run makes
    // leaves the user's selection as it was, so no scope is chosen for them.
    void setSelectsItem(bool selects) { selectsItem = selects; }

private:
    ZGraphicsItem* item;
    QPointer<ZEnvironmentView> board;
    bool selectsItem = true;
    bool m_applied = false;
};

// Text "Delete Item(s)"; a cut sets "Cut Item(s)" before pushing.
class ZDeleteCommand : public QUndoCommand
{
public:
    ZDeleteCommand(ZEnvironmentView* board, const QList<ZGraphicsItem*>& items, QUndoCommand* parent = nullptr);
    ~ZDeleteCommand() override;
    void undo() override;
    void redo() override;

private:
    QList<ZGraphicsItem*> items;
    QPointer<ZEnvironmentView> board;
    // The step being applied.
    std::shared_ptr<ZBoardSteps::Work> m_work;
    QSet<const ZGraphicsItem*> m_recorded;
    // Off the board: kept hidden in its scene when it can be, taken out otherwise.
    void remove(ZGraphicsItem* graphic);
    // Back on the board: shown again when it was kept in the scene, put back into it otherwise.
    void restore(ZGraphicsItem* graphic);
    // The graphics kept hidden in the board's scene, off the board, and that
    // scene, and those taken out of any scene: they are this command's.
    QSet<ZGraphicsItem*> m_kept;
    QPointer<QGraphicsScene> m_keptIn;
    QSet<ZGraphicsItem*> m_takenOut;
    // Where each removed graphic stood: the graphic directly above it that
    // stays on the board (null: none), so an undo restores the stacking the
    // environment file keeps. Ascending stacking order of `items`.
    QList<std::pair<ZGraphicsItem*, ZGraphicsItem*>> m_stacking;
};

// Records a move the user has already made; the first redo sets the same places again.
class ZMoveCommand : public QUndoCommand
{
public:
    ZMoveCommand(ZEnvironmentView* board, const QList<ZGraphicsItem*>& items, const QList<QPointF>& oldPositions,
        const QList<QPointF>& newPositions, QUndoCommand* parent = nullptr);
    ~ZMoveCommand() override;
    void undo() override;
    void redo() override;
    // Where the moved graphics stood before and after, in their order.
    const QList<QPointF>& positionsBefore() const { return oldPositions; }
    const QList<QPointF>& positionsAfter() const { return newPositions; }

private:
    QList<ZGraphicsItem*> items;
    QPointer<ZEnvironmentView> board;
    QList<QPointF> oldPositions;
    QList<QPointF> newPositions;
    std::shared_ptr<ZBoardSteps::Work> m_work;
    void place(const QList<QPointF>& positions);
};

// Pushed once the paste has placed its graphics. Redo puts them on the
// board and makes them the selection; undo keeps them hidden in the
// board's scene, off the board, as a delete does, so that neither costs
// what the board holds. Also pushed with no graphic.
class ZPasteCommand : public QUndoCommand
{
public:
    ZPasteCommand(ZEnvironmentView* board, const QList<ZGraphicsItem*>& items, QUndoCommand* parent = nullptr);
    ~ZPasteCommand() override;
    void undo() override;
    void redo() override;

private:
    QList<ZGraphicsItem*> items;
    QPointer<ZEnvironmentView> board;
    // The scene the graphics were pasted into: those this command keeps
    // hidden there are its own while it is undone.
    QPointer<QGraphicsScene> m_scene;
    // The pasted graphics this command keeps hidden there, and those it took out of any scene.
    QSet<ZGraphicsItem*> m_hidden;
    QSet<ZGraphicsItem*> m_takenOut;
    std::shared_ptr<ZBoardSteps::Work> m_work;
};

class ZResetDefaultSizeCommand : public QUndoCommand
{
public:
    ZResetDefaultSizeCommand(ZEnvironmentView* board, const QList<ZGraphicsItem*>& items, const QList<QSize>& oldSizes,
        QUndoCommand* parent = nullptr);
    ~ZResetDefaultSizeCommand() override;
    void undo() override;
    void redo() override;

    // Sets item i to sizes[i]; a size with a side below 1 means the default
    // size of the item's picture (long edge defaultItemLongEdge()).
    void apply(const QList<QSize>& sizes);
    // The default size of a picture of `picture` pixels for the long edge `longEdge`.
    static QSize defaultSizeFor(QSize picture, int longEdge);

private:
    QPointer<ZEnvironmentView> board;
    QList<ZGraphicsItem*> items;
    QList<QSize> oldSizes;
    std::shared_ptr<ZBoardSteps::Work> m_work;
};

class ZResetZoomCommand : public QUndoCommand
{
public:
    ZResetZoomCommand(ZEnvironmentView* board, const QList<ZGraphicsItem*>& items, const QList<double>& oldScales,
        const QList<double>& newScales, const QList<QPointF>& oldPositions, const QList<QPointF>& newPositions,
        QUndoCommand* parent = nullptr);
    ~ZResetZoomCommand() override;
    void undo() override;
    void redo() override;

private:
    QList<ZGraphicsItem*> items;
    QPointer<ZEnvironmentView> board;
    QList<double> oldScales;
    QList<double> newScales;
    QList<QPointF> oldPositions;
    QList<QPointF> newPositions;
    std::shared_ptr<ZBoardSteps::Work> m_work;
    void place(const QList<double>& scales, const QList<QPointF>& positions);
};

// Records a resize the user has already made by a handle.
class ZResizeCommand : public QUndoCommand
{
public:
    ZResizeCommand(ZEnvironmentView* board, ZGraphicsItem* item, QSize oldSize, QPointF oldPos, QSize newSize,
        QPointF newPos, QUndoCommand* parent = nullptr);
    ~ZResizeCommand() override;
    void undo() override;
    void redo() override;

    void resize(QSize size, QPointF pos);

private:
    ZGraphicsItem* item;
    QPointer<ZEnvironmentView> board;
    QSize oldSize;
    QSize newSize;
    QPointF oldPos;
    QPointF newPos;
    // The graphics the resize takes out of the selection.
    QList<QGraphicsItem*> m_deselecting;
    std::shared_ptr<ZBoardSteps::Work> m_work;
};

// Records a restack the caller has already made: the first redo does
// nothing. The orders list every board graphic of the scene, topmost first.
class ZZOrderCommand : public QUndoCommand
{
public:
    ZZOrderCommand(ZEnvironmentView* board, QList<QGraphicsItem*> orderBefore, QList<QGraphicsItem*> orderAfter,
        QUndoCommand* parent = nullptr);
    ~ZZOrderCommand() override;
    void undo() override;
    void redo() override;

    // Restacks so that order[0] is on top and each next one directly below
    // its predecessor; only the span where `order` differs from the present
    // stacking is touched.
    void applyOrder(const QList<QGraphicsItem*>& order);

private:
    QPointer<ZEnvironmentView> board;
    QList<QGraphicsItem*> orderBefore;
    QList<QGraphicsItem*> orderAfter;
    bool firstRedoPending = true;
    std::shared_ptr<ZBoardSteps::Work> m_work;
};

// An item saved from the item editor: undo gives the item file back as it
// was before the save, under its old name everywhere when the save renamed
// it, and redo the saved one; the item and every graphic showing it follow.
// Unlike the arrangement steps this one writes the item file (atomically)
// and, for a rename, the environments naming the item. The editor has
// already saved, so the first redo does nothing.
class ZEditItemCommand : public QUndoCommand
{
public:
    ZEditItemCommand(ZEnvironmentView* board, QString oldName, QByteArray oldBytes, QString newName,
        QByteArray newBytes, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    // The file named `from` becomes `to` holding `bytes`.
    void apply(const QString& from, const QString& to, const QByteArray& bytes);
    QPointer<ZEnvironmentView> board;
    QString oldName;
    QByteArray oldBytes;
    QString newName;
    QByteArray newBytes;
    bool firstRedo = true;
};
