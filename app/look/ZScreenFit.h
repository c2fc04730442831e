#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where the program's windows go on the screen: every window it opens lies
// wholly inside the free area of its screen (the area panels and docks leave),
// title bar and frame included. GUI thread only.
namespace ZScreenFit {

// `rect` moved the least so that it lies inside `area`; where it is larger
// than the area its left and top edges win. The size is kept.
QPoint placedInside(const QRect& rect, const QRect& area);
// `rect` shrunk to at most the area's size, then placed inside it.
QRect fittedInto(const QRect& rect, const QRect& area);
// The free area of the screen the window is on, or of the primary screen.
QRect availableArea(const QWidget* window);
// Places the top-level `window`, at its size, centred on `near`'s window
// when that is shown (else on the free area of its screen), wholly inside
// that screen's free area: where a window opens that has no place of its own.
void centreOn(QWidget* window, const QWidget* near);
// Moves the top-level `window`, and shrinks it where it is larger (never below
// its minimum size), so that its frame lies inside the free area of its
// screen. A window the window manager has not framed yet is fitted again,
// once, when its frame is known.
void keepOnScreen(QWidget* window);
// From here on every window and dialog of the application is kept on screen
// so each time it is shown; menus, tool tips, tool windows and splash screens
// place themselves.
void fitEveryWindow();
// A window shown off the screen on purpose (to prepare it unseen) is left
// where it is by fitEveryWindow while `on`.
void setLeftInPlace(QWidget* window, bool on);

} // namespace ZScreenFit
