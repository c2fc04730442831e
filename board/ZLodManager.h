#pragma once

#include <QImage>

#include <algorithm>
#include <atomic>
#include <memory>

class ZGraphicsItem;

// The level of detail of one item graphic: keeps a picture whose pixel width
// matches the width the graphic covers on screen, scaled on the thread pool,
// and loads the larger picture tiers of the item file when the display
// picture is too small. A value member of its graphic; every call and every
// completion runs on the GUI thread; completions of jobs started before a
// reset, flush or cancel leave the manager alone.
//
// Unless "performance/loadAllImagesInMemory" is set, the tier-1 picture is
// not kept here: scale jobs read it from the item through the process-wide
// picture cache on the worker thread.
class ZLodManager
{
public:
    explicit ZLodManager(ZGraphicsItem* item);

    // No result of a job in flight reaches the graphic afterwards (its destructor calls it).
    void cancel();
    // Throws away the result of a job in flight, so a new job may start at once.
    void flush();
    // The graphic shows a new display picture made from `image`, `width` wide; starts over at tier 1.
    void reset(const QImage& image, int width);
    // The graphic shows a stand-in for a display picture of `pictureSize`
    // read from the item's file, not decoded yet; starts over at tier 1.
    void resetUnscaled(const QSize& pictureSize);
    // Replaces only the picture scaled from (an inline environment's background).
    void setSource(const QImage& source);
    // Starts at most one job for the board's zoom factor `zoom`.
    void update(double zoom);
    // Starts a job for the narrowest picture the graphic shows (see
    // minimumWidth), whether or not it is in view: a graphic whose picture
    // changed shows the new one, as one out of view holds it, until a pass
    // brings it to the width it covers.
    void updateNarrowest();
    // The graphic shows a stand-in picture: the next update scales a proper
    // one, whatever width it asks for.
    void markUnscaled() { m_appliedWidth = 0; }

    // The narrowest picture a graphic of `display` size, drawn at `scale`,
    // shows however far the board is zoomed out: a quarter of the width it
    // covers on the board. A graphic placed small on a large board covers
    // only a few screen pixels at overview, and a picture four times wider
    // than that would be most of what each such graphic keeps. A graphic
    // drawn larger than its display size keeps the quarter of that size.
    static int minimumWidth(const QSize& display, double scale)
    {
        const double covered = display.width() * std::clamp(scale, 0.0, 1.0);
        return std::max(int(covered / 4), 32);
    }

    // The picture scaled from: the one held, or without one held the item's
    // display picture through the picture cache.
    QImage source() const;
    // The size of source(), known without decoding.
    QSize sourceSize() const { return m_sourceSize; }
    // The manager keeps a decoded picture of its own.
    bool holdsPicture() const { return !m_source.isNull(); }
    int appliedWidth() const { return m_appliedWidth; }
    bool busy() const { return m_busy; }
    // A job is in flight and it is the one update(zoom) would start now:
    // dropping it to start the same again only costs the work done so far.
    bool servesZoom(double zoom) const;
    int tier() const { return m_tier; }
    int baseWidth() const { return m_baseWidth; }
    ZGraphicsItem* owner() const { return m_item; }

    // `bytes` of picture were given up; after enough of them, the process
    // hands the freed memory back to the system once the jobs quiet down.
    static void noteReleased(qint64 bytes);
    // The board moved: memory waiting to go back waits until the board has
    // also been still for a second.
    static void noteMotion();
    // How many times memory was handed back since the process started.
    static int memoryHandBacks();
    // Milliseconds until memory waiting to go back is due to go, -1 when
    // none waits.
    static qint64 handBackDueInMs();

    // Jobs started by every manager of the process, and completions that
    // reached their manager (neither discarded nor dropped with their board).
    static int jobsStarted();
    static int completionsApplied();

private:
    // The size the graphic shows its picture at, when its picture may be
    // scaled now (a picture of its own, no job under way); empty otherwise.
    QSize scalableDisplay() const;
    using Token = std::shared_ptr<std::atomic_bool>;
    void renewToken();
    int targetWidth(double zoom) const;
    int wantedTier(int target) const;
    void startTierJob(int wanted);
    void startScaleJob(int width, int height);
    void tierLoaded(const QImage& loaded, int wanted);
    void scaled(const QImage& result, const QString& filename);

    // Held only for a larger tier, an inline background, or when every
    // picture stays in memory; the display picture otherwise lives in the
    // picture cache, so a graphic holds no more than the pixmap it shows.
    QImage m_source;
    QSize m_sourceSize;
    // The size of the display picture while a larger tier is held, so that
    // zooming back out needs no decode to tell it.
    QSize m_displaySourceSize;
    int m_appliedWidth = 0;
    bool m_busy = false;
    // What the job in flight makes: a tier (0 for a scaled picture) or a scaled picture this wide.
    int m_pendingTier = 0;
    int m_pendingWidth = 0;
    ZGraphicsItem* m_item; // the owner, not owned
    int m_tier = 1;
    int m_baseWidth = 0;
    Token m_token;
};
