#pragma once

#include <QString>

class QDockWidget;
class QMainWindow;
class QPushButton;
class QTreeView;
class QWidget;

// Controls the document viewer windows build alike. GUI thread only.

// A flat, square button with a white icon, for the viewers' dark bars:
// `side` pixels square with an icon of `iconSide`. The parent, when given,
// owns it.
QPushButton* viewerIconButton(
    const QString& icon, const QString& tip, QWidget* parent = nullptr, int side = 32, int iconSide = 22);

// The style of the viewers' own close buttons: flat, a blue hover, a deeper
// blue while pressed.
QString viewerCloseButtonStyleSheet();

// The window's own close button for the viewers' dark bars: the close icon
// in that style. The parent, when given, owns it.
QPushButton* viewerCloseButton(const QString& tip, QWidget* parent = nullptr);

// A hidden, closable, movable and floatable dock on the window's left that
// shows `tree` (no header, animated, indented 16 pixels): a document's
// bookmarks or contents. The window owns the dock, the dock the tree.
QDockWidget* addViewerContentsDock(QMainWindow* window, const QString& title, QTreeView* tree);
