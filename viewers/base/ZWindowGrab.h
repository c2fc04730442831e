#pragma once

#include <QPixmap>

class QWidget;

// The window's area as it is on its screen (what the user sees, web content
// included); when there is no screen or the grab comes back empty, the
// fallback widget's own rendering. GUI thread only.
QPixmap grabWindowFrame(QWidget* window, QWidget* fallback);
