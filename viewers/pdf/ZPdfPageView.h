#pragma once

#include <QList>
#include <QMutex>
#include <QPdfView>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>

class QPdfDocument;
class ZPdfPageCache;
class ZPdfPageLayout;

// A continuous page view that renders its pages itself, at the size they
// are shown, into the shared page cache; the stock view keeps twenty whole
// pages of its own whatever their size, which a long document at a large
// zoom turns into hundreds of megabytes. Pages are laid out exactly as the
// stock view lays them out, so the selection, links and positions that read
// its geometry stay right.
//
// Pages are rendered on a thread of the view's own, one at a time (the PDF
// library serves one caller at a time anyway): a page not rendered yet is
// shown as blank paper until it arrives, and pages that leave the view
// before their turn are not rendered at all. GUI thread only.
class ZPdfPageView : public QPdfView
{
    Q_OBJECT

public:
    explicit ZPdfPageView(QWidget* parent = nullptr);
    ~ZPdfPageView() override;

    // The shared cache unless set (tests give a view one of its own, which
    // must outlive the view).
    void setPageCache(ZPdfPageCache* cache);

    // The viewers' dark surround around the pages, on the view and its
    // viewport.
    void setDarkSurround();

    // Pages asked for and not back from the render thread yet.
    int pendingRenders() const { return int(m_asked.size()); }

signals:
    // A page came back from the render thread (and is in the cache unless
    // its render failed).
    void pageRendered(int page);
    // The last page asked for came back; nothing is pending.
    void rendersSettled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Job
    {
        int page;
        QSize pixels;
        // The screen's pixel ratio when asked for; not part of what is asked.
        qreal ratio = 1;
        bool operator==(const Job& other) const { return page == other.page && pixels == other.pixels; }
    };
    friend size_t qHash(const Job& job, size_t seed)
    {
        return qHashMulti(seed, job.page, job.pixels.width(), job.pixels.height());
    }

    void watchDocument(QPdfDocument* document);
    // Forgets every render of `document` (all of them when null): queued
    // ones are dropped, one under way is waited for and its picture thrown
    // away, so nothing touches the document after this returns.
    void cancelRenders(const QPdfDocument* document);
    void request(QPdfDocument* document, const Job& job);
    void dropRendersOutside(const ZPdfPageLayout& layout, qreal ratio);
    void renderQueued();
    void arrived(quint64 generation, const Job& job, const QImage& image);

    ZPdfPageCache* m_cache;
    // The document whose pages the cache holds for this view. GUI thread.
    QPointer<QPdfDocument> m_watched;

    // Shared with the render thread, under m_mutex.
    QMutex m_mutex;
    QWaitCondition m_idle;
    QList<Job> m_queue;
    QPdfDocument* m_rendering = nullptr; // the document the thread renders from
    quint64 m_generation = 0; // bumped whenever renders are cancelled
    bool m_running = false; // a task is started on the pool
    bool m_busy = false; // a render call is under way

    // GUI thread only.
    QSet<Job> m_asked; // queued, under way or on their way back
    QSet<Job> m_failed; // renders that gave nothing, not asked for again
    QThreadPool m_pool;
};
