#include "ZLodManager.h"

#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPictureCache.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic_int& startedCounter()
{
    static std::atomic_int count{0};
    return count;
}

std::atomic_int& appliedCounter()
{
    static std::atomic_int count{0};
    return count;
}

// A continuation attached to a job that has already finished runs at once,
// inside the update that started it; completions always come from the event
// loop instead, and are dropped with their board.
template <typename F> void afterThisTurn(ZEnvironmentView* board, F step)
{
    QMetaObject::invokeMethod(board, std::move(step), Qt::QueuedConnection);
}

// Picture jobs started and not yet handed over, at most this many at once:
// a board brought into view whole (a large board opened at overview) asks
// for a picture for every graphic in one pass, and each finished picture
// waits for the event loop; the rest wait their turn without one.
constexpr int MaxJobsInFlight = 256;
int jobsInFlight = 0; // GUI thread only

using StartJob = std::function<void()>;
std::deque<std::pair<std::shared_ptr<std::atomic_bool>, StartJob>>& waitingJobs()
{
    static std::deque<std::pair<std::shared_ptr<std::atomic_bool>, StartJob>> jobs;
    return jobs;
}

// Starts waiting jobs while there is room; those whose manager started over
// or went away meanwhile are dropped.
void startWaitingJobs()
{
    auto& waiting = waitingJobs();
    while (jobsInFlight < MaxJobsInFlight && !waiting.empty()) {
        auto [cancelled, start] = std::move(waiting.front());
        waiting.pop_front();
        if (!cancelled->load())
            start();
    }
}

// A job's place among those in flight, given back when its picture is
// handed over or its board goes away with the hand-over.
struct JobSlot
{
    JobSlot() { ++jobsInFlight; }
    ~JobSlot()
    {
        --jobsInFlight;
        // Handed over, the next waiting job starts at once; a board gone
        // with the hand-over lets the others start from the event loop.
        if (!handedOver && !waitingJobs().empty() && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), startWaitingJobs, Qt::QueuedConnection);
    }
    JobSlot(const JobSlot&) = delete;
    JobSlot& operator=(const JobSlot&) = delete;
    bool handedOver = false;
};

// Runs `work` on the shared pool and hands its picture to `done` on the
// board's thread, once there is room among the jobs in flight and unless
// `cancelled` is set by then. The watcher belongs to the board, so a board
// closed while the worker runs takes the hand-over with it; a continuation
// bound to the board instead would read the dead board from the worker
// thread.
template <typename Work, typename Done>
void runPictureJob(ZEnvironmentView* board, std::shared_ptr<std::atomic_bool> cancelled, Work work, Done done)
{
    StartJob start = [board, work = std::move(work), done = std::move(done)]() mutable {
        ++startedCounter();
        auto slot = std::make_shared<JobSlot>();
        auto* watcher = new QFutureWatcher<QImage>(board);
        QObject::connect(
            watcher, &QFutureWatcherBase::finished, board, [watcher, slot, done = std::move(done)]() mutable {
                const QImage result = watcher->result();
                watcher->deleteLater();
                slot->handedOver = true;
                slot.reset();
                startWaitingJobs();
                done(result);
            });
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
    };
    if (jobsInFlight < MaxJobsInFlight && waitingJobs().empty())
        start();
    else
        waitingJobs().emplace_back(std::move(cancelled), std::move(start));
}

// Pictures given up since memory was last handed back.
qint64 releasedBytes = 0;
// Once this much has been given up, memory goes back to the system when the
// level of detail has been quiet for a moment.
constexpr qint64 ReleaseThresholdBytes = qint64(8) * 1024 * 1024;
constexpr int QuietMs = 200;
// After a move of the board, how long it must then be still.
constexpr int StillMs = 1000;
constexpr qint64 BusyReleaseThresholdBytes = qint64(64) * 1024 * 1024;

// Memory handed back to the system since the process started.
std::atomic_int handBackCounter{0};

// The clock stillness is measured by; tests may put their own in its place.
std::function<qint64()>& handBackClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowMs()
{
    if (const auto& clock = handBackClock())
        return clock();
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return elapsed.elapsed();
}

// The timer of the hand-back that waits for quiet; null before the first.
QPointer<QTimer> quietTimer;
// When that hand-back is due, -1 while none waits; and when the board last
// moved, -1 before it first did.
qint64 handBackDueMs = -1;
qint64 lastMotionMs = -1;

// `atRest`: the board has been quiet a while. The picture cache then holds
// display pictures decoded only to scale the pictures the graphics now
// show; kept, they would be the largest part of what a board of many
// items holds at rest (up to the cache's whole budget), so they go back
// with the rest and the next zoom decodes what it needs again. In the
// middle of a large open the cache still serves the jobs to come.
void handBackMemory(bool atRest)
{
    if (atRest)
        ZPictureCache::instance().clear();
    releasedBytes = 0;
    handBackDueMs = -1;
    if (quietTimer)
        quietTimer->stop();
    ++handBackCounter;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void handBackWhenDue()
{
    if (handBackDueMs < 0)
        return;
    const qint64 now = nowMs();
    if (now < handBackDueMs)
        quietTimer->start(int(handBackDueMs - now));
    else
        handBackMemory(true);
}

// The hand-back comes no sooner than `dueMs`, nor sooner than a still time
// after the board last moved: a picture given up in the middle of a pan
// must not bring it in between two slow frames.
void handBackAt(qint64 dueMs)
{
    if (!QCoreApplication::instance())
        return;
    if (!quietTimer) {
        quietTimer = new QTimer(QCoreApplication::instance());
        quietTimer->setSingleShot(true);
        QObject::connect(quietTimer, &QTimer::timeout, [] { handBackWhenDue(); });
    }
    if (lastMotionMs >= 0)
        dueMs = std::max(dueMs, lastMotionMs + StillMs);
    handBackDueMs = std::max(handBackDueMs, dueMs);
    quietTimer->start(int(std::max<qint64>(handBackDueMs - nowMs(), 0)));
}

// The allocator keeps freed picture buffers for reuse, so a board that
// replaced thousands of pictures (a large board opened, then zoomed out)
// would go on holding all they took at the peak; once the jobs quiet down,
// the free pages go back to the system.
void handBackMemoryWhenQuiet()
{
    // The decoded pictures the cache holds go back at rest as well, so they
    // count with what was given up: a board whose jobs filled the cache
    // hands them back once it is quiet, however little the jobs replaced.
    if (releasedBytes + ZPictureCache::instance().bytesHeld() < ReleaseThresholdBytes)
        return;
    handBackAt(nowMs() + QuietMs);
}

} // namespace

void ZTestHooks::setLodHandBackClock(std::function<qint64()> nowMs)
{
    handBackClock() = std::move(nowMs);
    lastMotionMs = -1;
    handBackDueMs = -1;
}

void ZLodManager::noteReleased(qint64 bytes)
{
    releasedBytes += std::max<qint64>(bytes, 0);
    // A board that brings thousands of graphics to their detail in one go
    // (a large board opened at overview) is not quiet until it is done, and
    // the allocator would keep all the replaced pictures and the decodes of
    // the jobs until then: past a larger amount it hands them back at once.
    if (releasedBytes >= BusyReleaseThresholdBytes) {
        handBackMemory(false);
        return;
    }
    handBackMemoryWhenQuiet();
}

void ZLodManager::noteMotion()
{
    // Handing back walks the whole heap, which takes a large board a good
    // part of a second: in the middle of a pan it would stop the picture.
    // The board waits for a pause longer than a slow frame of a large board.
    lastMotionMs = nowMs();
    if (handBackDueMs >= 0)
        handBackAt(lastMotionMs + StillMs);
}

qint64 ZLodManager::handBackDueInMs()
{
    return handBackDueMs < 0 ? -1 : std::max<qint64>(handBackDueMs - nowMs(), 0);
}

int ZLodManager::memoryHandBacks()
{
    return handBackCounter.load();
}

ZLodManager::ZLodManager(ZGraphicsItem* item)
    : m_item(item)
    , m_token(std::make_shared<std::atomic_bool>(false))
{ }

int ZLodManager::jobsStarted()
{
    return startedCounter().load();
}

int ZLodManager::completionsApplied()
{
    return appliedCounter().load();
}

void ZLodManager::renewToken()
{
    m_token->store(true);
    m_token = std::make_shared<std::atomic_bool>(false);
}

void ZLodManager::cancel()
{
    m_token->store(true);
}

void ZLodManager::flush()
{
    if (!m_busy)
        return;
    renewToken();
    m_busy = false;
}

QImage ZLodManager::source() const
{
    if (!m_source.isNull() || m_sourceSize.isEmpty() || !m_item || !m_item->item())
        return m_source;
    return m_item->item()->effectiveImage();
}

void ZLodManager::reset(const QImage& image, int width)
{
    // The item's own picture is read back through the cache when needed. A
    // board shown inline shows its linked board's background, which only
    // this holds: read back, the item's own picture would take its place.
    const bool held = ZPictureCache::loadAllImagesInMemory() || !m_item || !m_item->item() || m_item->isInlineEnv();
    m_source = held ? image : QImage();
    m_sourceSize = image.size();
    renewToken();
    m_busy = false;
    m_tier = 1;
    m_baseWidth = image.width();
    m_appliedWidth = width;
}

void ZLodManager::resetUnscaled(const QSize& pictureSize)
{
    m_source = QImage();
    m_sourceSize = pictureSize;
    renewToken();
    m_busy = false;
    m_tier = 1;
    m_baseWidth = pictureSize.width();
    m_appliedWidth = 0;
}

void ZLodManager::setSource(const QImage& source)
{
    m_source = source;
    m_sourceSize = source.size();
    // A job in flight scales the old picture: the next flush replaces it.
    m_pendingTier = -1;
    m_pendingWidth = -1;
}

int ZLodManager::targetWidth(double zoom) const
{
    const ZGraphicsItem* g = m_item;
    const ZEnvironmentView* board = g->board();
    const double dpr = board ? board->viewport()->devicePixelRatioF() : 1.0;
    const double bias = board ? board->lodQualityBias() : 1.0;
    return int(std::lround(zoom * g->scale() * g->displaySize().width() * dpr * bias));
}

int ZLodManager::wantedTier(int target) const
{
    const int base = m_baseWidth >= 1 ? m_baseWidth : m_sourceSize.width();
    if (m_item->isInlineEnv())
        return 1;
    if (3 * base < target)
        return 3;
    return base < target ? 2 : 1;
}

bool ZLodManager::servesZoom(double zoom) const
{
    const ZGraphicsItem* g = m_item;
    if (!m_busy || !g || g->inlineEnv().flat || !g->pictureItem() || m_sourceSize.isEmpty())
        return false;
    const QSize display = g->displaySize();
    if (display.width() < 1 || display.height() < 1)
        return false;
    const int target = targetWidth(zoom);
    const int wanted = wantedTier(target);
    if (wanted == 1 && m_tier > 1)
        return false;
    if (wanted > m_tier)
        return m_pendingTier == wanted;
    const int width = std::max(std::min(m_sourceSize.width(), target), minimumWidth(display, g->scale()));
    return m_pendingTier == 0 && m_pendingWidth == width;
}

QSize ZLodManager::scalableDisplay() const
{
    const ZGraphicsItem* g = m_item;
    if (!g || g->inlineEnv().flat || !g->pictureItem() || m_sourceSize.isEmpty() || m_busy)
        return {};
    const QSize display = g->displaySize();
    return display.width() < 1 || display.height() < 1 ? QSize() : display;
}

void ZLodManager::update(double zoom)
{
    ZGraphicsItem* g = m_item;
    const QSize display = scalableDisplay();
    if (display.isEmpty())
        return;
    const int target = targetWidth(zoom);
    const int wanted = wantedTier(target);
    if (wanted == 1 && m_tier > 1 && g->item()) {
        // Zoomed back out: the larger tier is given up before scaling. The
        // graphic goes on showing what it shows while the scale job reads
        // the display picture on the pool: the cache may have handed it
        // back at rest, and decoded here it would hold the window.
        noteReleased(m_source.sizeInBytes());
        const bool keepAll = ZPictureCache::loadAllImagesInMemory();
        if (keepAll || m_displaySourceSize.isEmpty()) {
            // With every picture in memory the record holds it already.
            const QImage display = g->item()->effectiveImage();
            m_source = keepAll ? display : QImage();
            m_sourceSize = display.size();
        } else {
            m_source = QImage();
            m_sourceSize = m_displaySourceSize;
        }
        m_tier = 1;
        m_appliedWidth = 0;
    }
    if (wanted > m_tier) {
        startTierJob(wanted);
        return;
    }

    const int minimum = minimumWidth(display, g->scale());
    const int width = std::max(std::min(m_sourceSize.width(), target), minimum);
    if (width == m_appliedWidth)
        return;
    m_busy = true;
    const int height = int(std::lround(double(width) * display.height() / display.width()));
    if (width < 1 || height < 1) {
        qCWarning(lcEnv).noquote() << "[LOD] invalid targetSize" << QSize(width, height) << "for item"
                                   << (g->item() ? g->item()->filename : QStringLiteral("?"))
                                   << "displaySize=" << display << "— skipping";
        m_busy = false;
        return;
    }
    startScaleJob(width, height);
}

void ZLodManager::updateNarrowest()
{
    ZGraphicsItem* g = m_item;
    const QSize display = scalableDisplay();
    if (display.isEmpty())
        return;
    // A picture smaller than that is held at its own size, not scaled up.
    const int width = std::min(minimumWidth(display, g->scale()), m_sourceSize.width());
    const int height = std::max(1, int(std::lround(double(width) * display.height() / display.width())));
    if (width < 1)
        return;
    m_busy = true;
    startScaleJob(width, height);
}

void ZLodManager::startTierJob(int wanted)
{
    ZGraphicsItem* g = m_item;
    if (!g->item() || !g->board())
        return;
    m_busy = true;
    m_pendingTier = wanted;
    m_pendingWidth = 0;
    // The worker reads the file through a reader of its own: the shared
    // record may be reloaded or renamed on the GUI thread meanwhile.
    auto reader = std::make_shared<ZItem>();
    reader->filename = g->item()->filename;
    const Token token = m_token;
    runPictureJob(
        g->board(), token, [reader, wanted] { return reader->cachedTier(wanted); },
        [this, board = g->board(), token, wanted](const QImage& loaded) {
            afterThisTurn(board, [this, token, wanted, loaded] {
                // A reset, flush or the graphic's end came first: nothing here is ours any more.
                if (token->load())
                    return;
                tierLoaded(loaded, wanted);
            });
        });
}

void ZLodManager::tierLoaded(const QImage& loaded, int wanted)
{
    ++appliedCounter();
    m_busy = false;
    if (loaded.isNull() || loaded.width() < 1 || loaded.height() < 1)
        return;
    if (m_tier == 1)
        m_displaySourceSize = m_sourceSize;
    if (loaded.width() > m_sourceSize.width()) {
        m_source = loaded;
        m_sourceSize = loaded.size();
        m_tier = wanted;
        m_appliedWidth = 0;
        if (m_item->scene())
            m_item->update();
        if (m_item->board())
            m_item->board()->queueLodRefresh(m_item);
    } else {
        m_tier = wanted;
    }
}

void ZLodManager::startScaleJob(int width, int height)
{
    ZGraphicsItem* g = m_item;
    if (!g->board()) {
        m_busy = false;
        return;
    }
    m_pendingTier = 0;
    m_pendingWidth = width;
    const QImage held = m_source;
    // Without a held picture the worker reads the display picture through
    // the cache from a copy of the record, made here on the GUI thread.
    std::shared_ptr<const ZItem> reader;
    if (held.isNull() && g->item())
        reader = std::make_shared<const ZItem>(*g->item());
    const QString filename = g->item() ? g->item()->filename : QString();
    const Token token = m_token;
    runPictureJob(
        g->board(), token,
        [held, reader, width, height] {
            const QImage source = held.isNull() && reader ? reader->effectiveImage() : held;
            if (source.isNull())
                return QImage();
            return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        },
        [this, board = g->board(), token, filename](const QImage& result) {
            afterThisTurn(board, [this, token, filename, result] {
                if (token->load())
                    return;
                scaled(result, filename);
            });
        });
}

void ZLodManager::scaled(const QImage& result, const QString& filename)
{
    ++appliedCounter();
    m_busy = false;
    ZGraphicsItem* g = m_item;
    if (result.isNull() || !g->pictureItem())
        return;
    if (result.width() < 1 || result.height() < 1) {
        qCWarning(lcEnv).noquote() << "[LOD] bad image size" << result.size() << "for" << filename << "— discarding";
        return;
    }
    m_appliedWidth = result.width();
    const QPixmap replaced = g->pictureItem()->pixmap();
    noteReleased(qint64(replaced.width()) * replaced.height() * 4);
    g->showDetail(QPixmap::fromImage(result));
    if (g->board()) {
        g->board()->refreshMiniMap();
        g->board()->queueLodRefresh(g);
    }
}
