#pragma once

#include <QPoint>
#include <Qt>

#include <functional>

class QContextMenuEvent;
class QGraphicsItem;
class QGraphicsPixmapItem;
class QGraphicsView;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;
class QWidget;

// The board's values the navigation works with. It reads them through these
// calls and changes only the view scale, the navigation mode and the cached
// labels' switch, each through its setter, so the board keeps them where it
// wants them and nothing writes its state behind its back. GUI thread only.
class ZBoardNavState
{
public:
    // The view scale, always that of the view's transform. The navigation
    // sets it right after it changed the transform, before it tells anyone.
    virtual double viewScale() const = 0;
    virtual void setViewScale(double scale) = 0;
    // 0 Zelmor, 1 standard, 2 Zelmor mouse only. The setter only stores it:
    // the navigation has stopped what ran and tells the change itself.
    virtual int navigationMode() const = 0;
    virtual void setNavigationMode(int mode) = 0;
    // Whether zoom steps draw labels from their cache; stored only, the
    // animation redraws them live when it goes off.
    virtual bool smoothTextZoom() const = 0;
    virtual void setSmoothTextZoom(bool on) = 0;
    // Percent of the background visible at take-off and at landing.
    virtual double takeOffPercent() const = 0;
    virtual double landingPercent() const = 0;
    virtual bool editMode() const = 0;
    // 1 when the navigation panel shows playlists.
    virtual int navTab() const = 0;

protected:
    ~ZBoardNavState() = default;
};

// Plain values behind the calls: what a navigation without board keeps for
// itself, starting at these defaults.
struct ZBoardNavValues final : ZBoardNavState
{
    double scale = 1.0;
    int mode = 0;
    bool smoothText = false;
    double takeOff = 100;
    double landing = 25;
    bool edit = false;
    int tab = 0;

    double viewScale() const override { return scale; }
    void setViewScale(double value) override { scale = value; }
    int navigationMode() const override { return mode; }
    void setNavigationMode(int value) override { mode = value; }
    bool smoothTextZoom() const override { return smoothText; }
    void setSmoothTextZoom(bool on) override { smoothText = on; }
    double takeOffPercent() const override { return takeOff; }
    double landingPercent() const override { return landing; }
    bool editMode() const override { return edit; }
    int navTab() const override { return tab; }
};

// What board navigation needs of the board it moves: the view, the board's
// values (through its calls), the questions it asks and the handling it hands
// back to the view and to the board's other parts. An empty function falls
// back to the default named beside it. GUI thread only.
struct ZBoardNavContext
{
    QGraphicsView* view = nullptr; // the board; required, not owned

    // The board's values; not owned, must outlive the navigation. Null: the
    // navigation keeps its own plain values.
    ZBoardNavState* state = nullptr;
    QTimer* panTimer = nullptr; // drives continuous pan and zoom; the navigation makes its own

    // Questions about the board.
    std::function<QGraphicsPixmapItem*()> backgroundItem; // the background picture; none
    std::function<QWidget*()> panZoomControl; // the reference-point overlay; none
    std::function<bool(QPoint globalPos)> overInlinePlayer; // false
    std::function<bool()> hasPlaylists; // the environment has a playlist; false
    std::function<QPoint()> cursorPos; // global cursor position; QCursor::pos()
    std::function<Qt::KeyboardModifiers()> keyboardModifiers; // QGuiApplication::queryKeyboardModifiers()
    // Whether the scene still holds the item, answered without following the
    // pointer; a walk of the scene's items.
    std::function<bool(const QGraphicsItem*)> holdsItem;

    // QGraphicsView's own handling of an event; nothing when empty.
    std::function<void(QMouseEvent*)> basePress;
    std::function<void(QMouseEvent*)> baseMove;
    std::function<void(QMouseEvent*)> baseRelease;
    std::function<void(QWheelEvent*)> baseWheel;
    std::function<void(QKeyEvent*)> baseKeyPress;
    std::function<void(QKeyEvent*)> baseKeyRelease;

    // Steps of the board's other parts inside a press or release.
    // The edit-mode press step: real left presses in edit mode, before the zoom click.
    std::function<void(QMouseEvent*)> editPress;
    // The edit-mode release step: every left release, before the base release;
    // the step checks its own state (rubber band, recorded move).
    std::function<void(QMouseEvent*)> editRelease;
    // Outside edit mode, a left press: true when the press went to an item
    // that takes its own presses (an inline environment or an inline child).
    std::function<bool(QMouseEvent*)> inlinePress;
    std::function<void(QContextMenuEvent*)> contextMenu; // the board's context menu handling

    QPoint cursor() const;
    Qt::KeyboardModifiers queriedModifiers() const;
    QGraphicsPixmapItem* background() const;
    QWidget* control() const;
    bool isOverInlinePlayer(QPoint globalPos) const;
};
