#pragma once

#include "ZPdfLinkSource.h"

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;
class QPdfDocument;
class QPdfView;

// Makes a QPdfView's links clickable: a pointing hand over a link, a left
// click opens a web or mail address on the desktop or jumps to a place in
// the document. Watches the view's viewport as its event filter, and
// follows the document a QPdfView is given. The view and document are not
// owned and must outlive the handler; the owner loads the same file into
// linkSource(). GUI thread only.
class ZPdfLinkHandler : public QObject
{
public:
    ZPdfLinkHandler(QAbstractScrollArea* view, QPdfDocument* document, QObject* parent);
    ~ZPdfLinkHandler() override;

    // The link under a viewport position; invalid when none.
    ZPdfLink linkAt(QPoint position) const;

    ZPdfLinkSource& linkSource() { return m_links; }

    // Only these schemes reach the desktop; others could start programs.
    static bool isOpenableScheme(const QUrl& url);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHand(bool on);

    QAbstractScrollArea* m_view = nullptr;
    QPdfView* m_pdfView = nullptr;
    QPdfDocument* m_document = nullptr;
    ZPdfLinkSource m_links;
    bool m_handShown = false;
};
