#pragma once

#include <QPointF>

class QObject;
class QPdfDocument;
class QPdfView;

// Brings `location` (points from the page's top-left corner) of a page to
// the viewport's top edge, scrolling sideways only when it lies outside the
// view; switches to custom zoom first when zoom > 0.
// The page navigator records the jump; the scroll bars are set from the
// page layout on the next event-loop turn (on `context`, else the view), as
// the navigator only scrolls to a page's top. GUI thread only.
void zmPdfJumpTo(QPdfView* view, QPdfDocument* document, int page, QPointF location, double zoom, QObject* context);
