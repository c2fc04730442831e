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

// What board navigation needs of the board it moves: the view, the board's
// own values (pointers to members of the board, not owned, which must outlive
// the navigation), the questions it asks and the handling it hands back to
// the view and to the board's other parts. A null value pointer or an empty
// function falls back to the default named beside it. GUI thread only.
struct ZBoardNavContext
{
    QGraphicsView* view = nullptr; // the board; required, not owned

    // Values of the board, read and written in place.
    double* currentScale = nullptr; // the view scale, always that of the transform; 1.0
    int* navigationMode = nullptr; // 0 Zelmor, 1 standard, 2 Zelmor mouse only; 0
    bool* smoothTextZoom = nullptr; // labels cached while zooming; false
    const double* takeOffPct = nullptr; // percent of the background visible at take-off; 100
    const double* landingPct = nullptr; // percent of the background visible at landing; 25
    const bool* editMode = nullptr; // false
    const int* navTab = nullptr; // 1 when the navigation panel shows playlists; 0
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

    // Storage for the values the board leaves null, kept by the navigation.
    struct Defaults
    {
        double currentScale = 1.0;
        int navigationMode = 0;
        bool smoothTextZoom = false;
        double takeOffPct = 100;
        double landingPct = 25;
        bool editMode = false;
        int navTab = 0;
    };

    // Points every null value at its field of `storage` (not owned, must outlive the context).
    void fillDefaults(Defaults& storage);

    QPoint cursor() const;
    Qt::KeyboardModifiers queriedModifiers() const;
    QGraphicsPixmapItem* background() const;
    QWidget* control() const;
    bool isOverInlinePlayer(QPoint globalPos) const;
};
