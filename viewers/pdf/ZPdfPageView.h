#pragma once

#include <QPdfView>

class QPdfDocument;
class ZPdfPageCache;

// A continuous page view that renders its pages itself, at the size they
// are shown, into the shared page cache; the stock view keeps twenty whole
// pages of its own whatever their size, which a long document at a large
// zoom turns into hundreds of megabytes. Pages are laid out exactly as the
// stock view lays them out, so the selection, links and positions that read
// its geometry stay right. GUI thread only.
class ZPdfPageView : public QPdfView
{
    Q_OBJECT

public:
    explicit ZPdfPageView(QWidget* parent = nullptr);
    ~ZPdfPageView() override;

    // The shared cache unless set (tests give a view one of its own, which
    // must outlive the view).
    void setPageCache(ZPdfPageCache* cache);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void watchDocument(QPdfDocument* document);

    ZPdfPageCache* m_cache;
};
