#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfSearchModel;
class QPdfView;
class ZPdfLinkHandler;

// Paints the selection over a QPdfView: a child of the viewport covering
// it, transparent for the mouse. GUI thread only.
class ZPdfSelectionOverlay : public QWidget
{
public:
    ZPdfSelectionOverlay(QPdfView* view, QPdfDocument* document);

    void setDocument(QPdfDocument* document);
    void setPolygons(int page, const QList<QPolygonF>& polygons);
    // Search results to paint under the selection, `current` marked; the
    // model is not owned (null for none).
    void setSearch(QPdfSearchModel* model, int current);
    int page() const { return m_page; }
    const QList<QPolygonF>& polygons() const { return m_polygons; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_page = -1;
    // In page coordinates (points).
    QList<QPolygonF> m_polygons;
    QPdfView* m_view;
    QPdfDocument* m_document;
    QPdfSearchModel* m_search = nullptr;
    int m_currentResult = -1;
};

// Text selection for a QPdfView: a left drag selects on the page where it
// started, the I-beam shows over text, Copy (key or context menu) puts the
// text on the clipboard. A press on one of the link handler's links is left
// to it. Follows the document the view is given. The view, document and
// link handler are not owned and must outlive this object. GUI thread only.
class ZPdfTextSelection : public QObject
{
    Q_OBJECT

public:
    ZPdfTextSelection(QPdfView* view, QPdfDocument* document, ZPdfLinkHandler* links, QObject* parent);

    void copy();
    void clear();
    void setSelection(int page, const QList<QPolygonF>& bounds, const QString& text);
    // Selects from the drag's start to a viewport position, kept on the start page.
    void extendTo(QPointF position);
    // Where text lies on a page, in points, each box grown by 1 point; cached.
    QList<QRectF> textRectsFor(int page);
    void updateCursor(QPointF position);
    void showContextMenu(QPoint globalPosition);

    QString selectedText() const { return m_selectedText; }
    ZPdfSelectionOverlay* overlay() const { return m_overlay; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After every setSelection.
    void selectionChanged();

private:
    void watch(QPdfDocument* document);

    QPdfView* m_view;
    QPdfDocument* m_document;
    ZPdfLinkHandler* m_links;
    ZPdfSelectionOverlay* m_overlay;
    int m_anchorPage = -1;
    QPointF m_anchorPoint;
    bool m_selecting = false;
    bool m_moved = false;
    QString m_selectedText;
    QHash<int, QList<QRectF>> m_textRects;
    bool m_iBeamShown = false;
};
