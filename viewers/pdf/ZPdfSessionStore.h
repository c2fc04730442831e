#pragma once

#include <QString>

class QObject;
class QPdfDocument;
class QPdfView;
class QWidget;
struct ZViewerOpenContext;

// Where a PDF was being read. Empty: page 0, fracY 0, zoom 0, not valid.
struct ZPdfPosition
{
    // 0-based page at the viewport's top edge.
    int page = 0;
    // How much of that page's height lies above the top edge, 0 … 1.
    double fracY = 0.0;
    // The zoom the page was shown at (the fit result in the fit modes); 0 for none.
    double zoom = 0.0;
    bool valid = false;
};

// Reading positions per PDF file, keyed by the file's content fingerprint so
// that moved, renamed and identical copies share one position, and the PDF
// window's state, all in the settings file "zpdf". Static functions only;
// each call opens and closes its own settings object. GUI thread only.
class ZPdfSessionStore
{
public:
    // Empty when the file cannot be read.
    static QString fingerprint(const QString& path);
    static ZPdfPosition loadPosition(const QString& path);
    // Where `path` opens when the open's context says so: its stored place,
    // or the thumbnail's; empty for any other source (an item's own page
    // is set once the document is ready).
    static ZPdfPosition openingPosition(const QString& path, const ZViewerOpenContext& context);
    // Writes nothing for an invalid position or an unreadable file.
    static void savePosition(const QString& path, const ZPdfPosition& position);

    // The position the view shows now; empty without a ready document.
    static ZPdfPosition capture(QPdfView* view, QPdfDocument* document);
    // Brings the view to the position (page and fraction limited to the
    // document); with applyZoom and a stored zoom, switches to custom zoom at
    // it. The scroll is applied from the event loop, on `context` (else the
    // view), and skipped when that object or the view is gone by then.
    static void restore(
        QPdfView* view, QPdfDocument* document, const ZPdfPosition& position, bool applyZoom, QObject* context);

    // Sets the custom zoom a position brings, if any, on a view that has
    // no document yet: the view lays its pages out on every change of zoom,
    // which for a long document is the cost of reading every page's size.
    static void presetZoom(QPdfView* view, const ZPdfPosition& position);

    static bool restoreGeometry(QWidget* window);

    static QString settingsName();
};
