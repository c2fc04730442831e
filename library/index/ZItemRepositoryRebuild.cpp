// Rebuilding the index from the library's files, and the incremental pass
// that brings it back in step with changes made outside the program.
//
// Each pass is a queue of small tasks (see ZIndexPass). The synchronous
// operations run the queue straight through; startFullRebuild and
// startReconcile run it in slices of at most a few tens of milliseconds from
// the event loop. The rows are committed in windows of a couple of seconds,
// so that no commit is long; each step leaves the index so that a pass
// stopped between two windows is completed by the next reconcile. Everything
// stays on the GUI thread, which owns the connection and the DataTag caches that reading
// definitions touches; the slices are what keep the window painted on a
// library of thousands of items. Reading item files and encoding their
// pictures, most of the cost, runs ahead on worker threads
// (ZIndexItemPrefetch); the rows are written here in file order.
#include "ZItemRepository.h"

#include "ZDataRoot.h"
#include "ZIndexCheckpointer.h"
#include "ZIndexFileTimes.h"
#include "ZIndexItemRows.h"
#include "ZIndexPass.h"
#include "ZIndexTextFill.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZStandardFields.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <future>

namespace {

using Task = ZIndexPass::Task;
using Tasks = std::vector<Task>;

int& sliceBudget()
{
    static int ms = ZItemRepository::DefaultSliceBudgetMs;
    return ms;
}

int& asideIndexItems()
{
    static int items = ZItemRepository::DefaultAsideIndexItems;
    return items;
}

int& sortedIndexItems()
{
    static int items = ZItemRepository::DefaultSortedIndexItems;
    return items;
}

int& fillWindowMs()
{
    static int ms = ZItemRepository::DefaultFillWindowMs;
    return ms;
}

// The transaction the background fill's slices write in, one for each
// connection, with how long it has been open.
struct FillWindow
{
    std::shared_ptr<WriteBatch> batch;
    QElapsedTimer age;
};

QHash<QString, FillWindow>& fillWindows()
{
    static QHash<QString, FillWindow> windows;
    return windows;
}

// The connection's fill window, opened now unless one is.
FillWindow& openFillWindow(const QString& connectionName, const QSqlDatabase& db)
{
    FillWindow& window = fillWindows()[connectionName];
    if (!window.batch) {
        window.batch = std::make_shared<WriteBatch>(db);
        window.age.start();
    }
    return window;
}

// The fill's thread of each connection, with the repository it reports to.
struct FillThread
{
    std::shared_ptr<ZIndexTextFill> fill;
    QPointer<ZItemRepository> owner;
    quint64 id = 0;
};

QHash<QString, FillThread>& fillThreads()
{
    static QHash<QString, FillThread> threads;
    return threads;
}

// The longest a transaction of the fill's thread stays open: a write of
// another program waits for it at most this, and the window's own writes
// far less (the fill commits at its next step for them).
constexpr int FillTransactionMs = 250;

QStringList listFiles(const QDir& folder, const QString& pattern)
{
    // Item names are case-sensitive on this file system: "A.ITM" is not the
    // file of item "A", so only the exact suffix counts.
    const QDir::Filters filters = pattern == QLatin1String("*.itm") ? QDir::Files | QDir::CaseSensitive : QDir::Files;
    return folder.entryList({pattern}, filters, QDir::NoSort);
}

// Whether the standard definition lies in the library while the index knows
// none of its fields: the file came after the items were indexed (a library
// copied without its DataTag folder, say), so every item's values were
// stored against fields the index did not have and only a rebuild finds them.
bool standardFieldsArrived(const QSqlDatabase& db)
{
    if (!QFileInfo::exists(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("standard.dtg"))))
        return false;
    const QStringList uuids{QLatin1String(ZStandardFields::Title), QLatin1String(ZStandardFields::Description),
        QLatin1String(ZStandardFields::Keywords), QLatin1String(ZStandardFields::Notes),
        QLatin1String(ZStandardFields::Date), QLatin1String(ZStandardFields::Link),
        QLatin1String(ZStandardFields::Role), QLatin1String(ZStandardFields::Flagged)};
    QSqlQuery known(db);
    known.prepare(QStringLiteral("SELECT COUNT(*) FROM datag_fields WHERE uid IN (%1)")
                      .arg(QStringList(uuids.size(), QStringLiteral("?")).join(u',')));
    for (const QString& uuid : uuids)
        known.addBindValue(uuid);
    return known.exec() && known.next() && known.value(0).toInt() == 0;
}

} // namespace

// --- Running passes ---

void ZItemRepository::setSliceBudgetMs(int ms)
{
    sliceBudget() = qMax(0, ms);
}

int ZItemRepository::sliceBudgetMs()
{
    return sliceBudget();
}

void ZItemRepository::setAsideIndexItems(int items)
{
    asideIndexItems() = qMax(0, items);
}

void ZItemRepository::setSortedIndexItems(int items)
{
    sortedIndexItems() = qMax(0, items);
}

void ZItemRepository::setFillWindowMs(int ms)
{
    fillWindowMs() = qMax(0, ms);
}

qint64& ZItemRepository::logLimitBytes()
{
    static qint64 bytes = DefaultLogLimitBytes;
    return bytes;
}

void ZItemRepository::setLogLimitBytes(qint64 bytes)
{
    logLimitBytes() = qMax<qint64>(0, bytes);
}

void ZItemRepository::runSynchronously(const std::function<void(ZIndexPass&)>& queue)
{
    // A pass's transaction is its own, to commit or give up whole; the
    // fill's thread never writes beside it.
    stopValueTextFillThread();
    commitValueTextFill();
    m_stopItems = false;
    m_itemsDone = 0;
    m_itemsMeant = 0;
    ZIndexPass pass;
    queue(pass);
    while (pass.runNext()) { }
    flushHeldValues();
    // Whoever waits for the pass waits for the text indexes too, and for
    // the lists of values lacking common texts.
    finishValueTextFill();
    finishValueLackLists();
}

void ZItemRepository::finishValueTextFill()
{
    constexpr int RowsPerStep = 16384;
    stopValueTextFillThread();
    while (fillValueTextIndex(RowsPerStep) > 0) { }
}

int ZItemRepository::fillStepRows(double rowsPerMs, int budgetMs)
{
    // The first step is small, to measure by; a step is never so small
    // that its statements cost more than its rows, nor so large that one
    // slow moment of the disk makes it long.
    constexpr int FirstStepRows = 256;
    constexpr int FewestRows = 64;
    constexpr int MostRows = 16384;
    if (!(rowsPerMs > 0))
        return FirstStepRows;
    const double rows = rowsPerMs * qMax(1, budgetMs);
    return rows >= MostRows ? MostRows : qMax(FewestRows, int(rows));
}

double ZItemRepository::fillRowsPerMs(double before, int rows, qint64 ms)
{
    const double now = double(rows) / double(qMax<qint64>(1, ms));
    // A slower step is believed at once, so the next one keeps to the
    // budget; a faster one only halfway, so one quick step does not make
    // the next long.
    if (!(before > 0) || now < before)
        return now;
    return (before + now) / 2;
}

ZItemRepository::FillSteps ZItemRepository::fillValueTextSteps(double& rowsPerMs, int stepMs, int budgetMs,
    const std::function<int(int rows)>& step, const std::function<bool()>& stop)
{
    // A step's own time is what sizes the next; a commit after them is not
    // theirs, so it is left out of the rate.
    FillSteps steps;
    QElapsedTimer clock;
    clock.start();
    do {
        const int left = qMax(1, budgetMs - int(clock.elapsed()));
        const int rows = fillStepRows(rowsPerMs, qMin(qMax(1, stepMs), left));
        QElapsedTimer took;
        took.start();
        const int entered = step(rows);
        if (entered <= 0) {
            steps.done = true;
            break;
        }
        rowsPerMs = fillRowsPerMs(rowsPerMs, entered, took.elapsed());
        steps.entered += entered;
    } while (clock.elapsed() < budgetMs && !(stop && stop()));
    return steps;
}

void ZItemRepository::commitValueTextFill()
{
    // A reader opens no window, and runs on a thread of its own: the
    // writer's windows are not its to touch.
    if (m_readOnly)
        return;
    // The batch commits as it goes.
    fillWindows().remove(m_connectionName);
}

bool ZItemRepository::commitForReaders()
{
    commitValueTextFill();
    const QSqlDatabase db = database();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* own = *static_cast<sqlite3* const*>(handle.constData());
    return own && sqlite3_get_autocommit(own) != 0;
}

void ZItemRepository::scheduleValueTextFill()
{
    if (m_fillScheduled || !m_valueTextIndex)
        return;
    m_fillScheduled = true;
    QTimer::singleShot(0, this, &ZItemRepository::runValueTextFillSlice);
}

void ZItemRepository::runValueTextFillSlice()
{
    m_fillScheduled = false;
    // A pass holds the connection's transaction; when it finishes it
    // starts the fill again.
    if (connectionHasPass() || valueTextFillThreadRuns())
        return;
    if (!valueTextFillPending())
        return;
    if (startValueTextFillThread())
        return;
    if (waitingForLog(&ZItemRepository::runValueTextFillSlice)) {
        m_fillScheduled = true;
        return;
    }
    if (m_fillTotal == 0) {
        QSqlQuery count(database());
        if (count.exec(QStringLiteral("SELECT (SELECT count(*) FROM item_datags WHERE rowid <= (SELECT upto FROM "
                                      "value_text_fill)), (SELECT count(*) FROM item_datags)"))
            && count.next()) {
            m_fillDone = count.value(0).toInt();
            m_fillTotal = count.value(1).toInt();
        }
    }
    // Steps sized to the slice's budget from the rows a millisecond the
    // steps so far entered. The slices of a couple of seconds share one
    // transaction, as a pass's slices do: a commit writes each page the
    // window changed to the log once, however often the steps changed it
    // (the text indexes' own bookkeeping, every step), and what a window
    // entered stays when the program quits. The commit's time is not the
    // steps' own, so it is left out of the rate.
    const FillWindow& window = openFillWindow(m_connectionName, database());
    const FillSteps steps = fillValueTextSteps(
        m_fillRowsPerMs, sliceBudget(), sliceBudget(), [this](int rows) { return fillValueTextIndex(rows); });
    m_fillDone += steps.entered;
    if (steps.done || window.age.elapsed() >= fillWindowMs()) {
        commitValueTextFill();
        if (!steps.done)
            awaitLogCopied();
    }
    if (!steps.done) {
        // Scheduled first, as at a pass's end: a listener's own event loop
        // runs the next slice.
        scheduleValueTextFill();
        emit valueTextFillProgress(qMin(m_fillDone, m_fillTotal), qMax(m_fillDone, m_fillTotal));
        return;
    }
    m_fillDone = 0;
    m_fillTotal = 0;
    if (!valueTextFillPending())
        announceValueTextFillDone();
}

void ZItemRepository::announceValueTextFillDone()
{
    qCInfo(lcDb) << "The text indexes hold every value";
    QSqlQuery count(database());
    const int rows
        = count.exec(QStringLiteral("SELECT count(*) FROM item_datags")) && count.next() ? count.value(0).toInt() : 0;
    emit valueTextFillProgress(rows, rows);
}

QHash<QString, std::shared_ptr<ZIndexWriteTurns>>& ZItemRepository::writeTurns()
{
    static QHash<QString, std::shared_ptr<ZIndexWriteTurns>> turns;
    return turns;
}

bool ZItemRepository::valueTextFillThreadRuns() const
{
    return fillThreads().contains(m_connectionName);
}

bool ZItemRepository::startValueTextFillThread()
{
    if (m_readOnly || !m_valueTextIndex)
        return false;
    if (valueTextFillThreadRuns())
        return true;
    std::shared_ptr<ZIndexCheckpointer> checkpointer;
    std::shared_ptr<ZIndexWriteTurns> turns;
    {
        const std::lock_guard lock(connectionTablesLock());
        checkpointer = checkpointers().value(m_connectionName);
        turns = writeTurns().value(m_connectionName);
    }
    // Without the log another connection's writes would shut this one's
    // reads out: the slices run here.
    if (!checkpointer || !turns)
        return false;
    // The thread takes the file for each transaction: what this connection
    // holds goes in first.
    commitValueTextFill();
    static quint64 fills = 0;
    const quint64 id = ++fills;
    ZIndexTextFill::Settings settings;
    settings.path = database().databaseName();
    settings.stepMs = qMax(1, sliceBudget());
    settings.transactionMs = qMin(fillWindowMs(), FillTransactionMs);
    settings.logLimitBytes = logLimitBytes();
    settings.checkpointer = std::move(checkpointer);
    settings.turns = std::move(turns);
    // Reports go to this thread; the repository stops the fill before it
    // goes, so it is there for every report sent.
    auto report = [this, id](int done, int total, ZIndexTextFill::State state) {
        QMetaObject::invokeMethod(
            this, [this, id, done, total, state] { valueTextFillThreadReported(id, done, total, int(state)); },
            Qt::QueuedConnection);
    };
    FillThread& thread = fillThreads()[m_connectionName];
    thread.owner = this;
    thread.id = id;
    thread.fill = std::make_shared<ZIndexTextFill>(std::move(settings), std::move(report));
    return true;
}

void ZItemRepository::stopValueTextFillThread(const ZItemRepository* owner)
{
    const auto it = fillThreads().constFind(m_connectionName);
    if (it == fillThreads().cend() || (owner && !it->owner.isNull() && it->owner != owner))
        return;
    // Out of the table first: what it still reports is for no fill known.
    FillThread ended = fillThreads().take(m_connectionName);
    ended.fill.reset();
}

void ZItemRepository::valueTextFillThreadReported(quint64 fill, int done, int total, int state)
{
    const auto it = fillThreads().find(m_connectionName);
    if (it == fillThreads().end() || it->id != fill)
        return;
    if (ZIndexTextFill::State(state) == ZIndexTextFill::State::Running) {
        emit valueTextFillProgress(qMin(done, total), qMax(done, total));
        return;
    }
    // Its last report: the thread is at its end.
    stopValueTextFillThread();
    if (ZIndexTextFill::State(state) == ZIndexTextFill::State::Done)
        announceValueTextFillDone();
    // What waited for the fill's end.
    scheduleValueLackWork(false);
}

void ZItemRepository::awaitLogCopied()
{
    // A write transaction starts the log over from its beginning only when
    // the checkpoints have copied all of it into the file; a window opened
    // the moment the last one committed never finds that, so without a
    // pause the log kept every window of the fill, gigabytes of it on a
    // busy machine. Below its limit the log is let grow: a pause for each
    // window would only slow the fill.
    if (m_logWait.isValid() || !logPausesHelp())
        return;
    const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
    if (!checkpointer)
        return;
    if (logBytes() <= logLimitBytes())
        return;
    m_logWaitRounds = checkpointer->roundNow();
    m_logWait.start();
}

qint64 ZItemRepository::logBytes() const
{
    return QFileInfo(database().databaseName() + QStringLiteral("-wal")).size();
}

bool ZItemRepository::logPausesHelp() const
{
    // A reader that kept the log from being copied the last time may hold
    // on a while yet: the windows meanwhile go on unpaused.
    constexpr qint64 AfterGivingUpMs = 10000;
    return !m_logGaveUp.isValid() || m_logGaveUp.elapsed() >= AfterGivingUpMs;
}

bool ZItemRepository::waitingForLog(void (ZItemRepository::*slice)())
{
    if (!m_logWait.isValid())
        return false;
    // A reader on an old snapshot may keep the log from being copied for a
    // while; the fill goes on after this at the latest, the log growing
    // until the reader lets go.
    constexpr qint64 LongestWaitMs = 2000;
    const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
    const bool copied = !checkpointer || checkpointer->copiedAllSince(m_logWaitRounds);
    if (!copied && m_logWait.elapsed() < LongestWaitMs) {
        wakeWhenLogCopied(m_logWaitRounds, LongestWaitMs - m_logWait.elapsed(), [this, slice] { (this->*slice)(); });
        return true;
    }
    m_logWait.invalidate();
    if (copied)
        m_logGaveUp.invalidate();
    else
        m_logGaveUp.start();
    return false;
}

void ZItemRepository::runValueLackSlice()
{
    m_lackScheduled = false;
    // A pass holds the connection's transaction; when it finishes it asks
    // for the work again.
    if (connectionHasPass())
        return;
    // Nor beside the fill's thread, which would wait for these slices'
    // transaction: its end asks for the work again.
    if (valueTextFillThreadRuns())
        return;
    if (waitingForLog(&ZItemRepository::runValueLackSlice)) {
        m_lackScheduled = true;
        return;
    }
    // In the fill's window of a couple of seconds, as the text indexes'
    // slices write, rather than a commit for each slice.
    const FillWindow& window = openFillWindow(m_connectionName, database());
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    do {
        more = stepValueLackLists();
    } while (more && clock.elapsed() < sliceBudget());
    if (!more || window.age.elapsed() >= fillWindowMs()) {
        commitValueTextFill();
        if (more)
            awaitLogCopied();
    }
    if (more) {
        scheduleValueLackWork(false);
        return;
    }
}

QList<QPointer<ZItemRepository>>& ZItemRepository::passQueue(const QString& connectionName)
{
    static QHash<QString, QList<QPointer<ZItemRepository>>> queues;
    return queues[connectionName];
}

bool ZItemRepository::startPass(const std::function<void(ZIndexPass&)>& queue)
{
    if (m_pass)
        return false;
    stopValueTextFillThread();
    commitValueTextFill();
    m_stopItems = false;
    m_itemsDone = 0;
    m_itemsMeant = 0;
    m_pass = std::make_unique<ZIndexPass>();
    queue(*m_pass);
    auto& waiting = passQueue(m_connectionName);
    waiting.append(QPointer<ZItemRepository>(this));
    // Passes on one connection would share its one transaction; the next
    // begins when the one before has finished.
    if (waiting.first() == this)
        beginSlices();
    return true;
}

bool ZItemRepository::isPassActive() const
{
    return m_pass != nullptr;
}

bool ZItemRepository::connectionHasPass() const
{
    for (const QPointer<ZItemRepository>& repository : passQueue(m_connectionName)) {
        if (repository)
            return true;
    }
    return false;
}

void ZItemRepository::stopPassItems()
{
    if (m_pass)
        m_stopItems = true;
}

void ZItemRepository::beginSlices()
{
    if (m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    QTimer::singleShot(0, this, &ZItemRepository::runSlice);
}

void ZItemRepository::runSlice()
{
    m_sliceScheduled = false;
    if (!m_pass)
        return;
    QElapsedTimer clock;
    clock.start();
    m_inSlice = true;
    m_sliceWaits = false;
    m_sliceParked = false;
    do {
        m_pass->runNext();
    } while (!m_pass->isDone() && !m_sliceWaits && clock.elapsed() < sliceBudget());
    m_inSlice = false;
    // Whatever runs before the next slice (a search, an edit) reads the
    // values written so far.
    flushHeldValues();
    if (!m_pass->isDone()) {
        // A pass parked on another thread's work is woken by it.
        if (!m_sliceParked)
            beginSlices();
        return;
    }
    m_pass.reset();
    endPass();
    // The pass may have started the fill over or added rows for it: the
    // fill counts where it stands afresh, and sizes its steps afresh from a
    // first small one.
    m_fillDone = 0;
    m_fillTotal = 0;
    m_fillRowsPerMs = 0;
    // Before whoever waits for the pass hears of its end: what they show
    // then ("Refresh Complete") runs an event loop of its own until it is
    // closed, and the fill runs in that loop too.
    if (valueTextFillPending())
        scheduleValueTextFill();
    scheduleValueLackWork(true);
    emit passFinished();
}

void ZItemRepository::parkSlices()
{
    m_sliceWaits = true;
    m_sliceParked = true;
}

void ZItemRepository::wakeSlices()
{
    if (!m_sliceParked)
        return;
    m_sliceParked = false;
    beginSlices();
}

void ZItemRepository::endPass()
{
    auto& waiting = passQueue(m_connectionName);
    const bool wasRunning = !waiting.isEmpty() && waiting.first() == this;
    waiting.removeIf([this](const QPointer<ZItemRepository>& p) { return p.isNull() || p == this; });
    if (wasRunning && !waiting.isEmpty())
        waiting.first()->beginSlices();
}

bool ZItemRepository::startFullRebuild()
{
    return startPass([this](ZIndexPass& pass) {
        Tasks tasks;
        queueFullRebuild(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

bool ZItemRepository::startReconcile()
{
    return startPass([this](ZIndexPass& pass) {
        Tasks tasks;
        queueReconcile(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

void ZItemRepository::rebuildDataTags()
{
    runSynchronously([this](ZIndexPass& pass) {
        Tasks tasks;
        queueRebuildDataTags(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

void ZItemRepository::rebuildItems()
{
    runSynchronously([this](ZIndexPass& pass) {
        Tasks tasks;
        queueRebuildItems(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

void ZItemRepository::rebuildEnvironments()
{
    runSynchronously([this](ZIndexPass& pass) {
        Tasks tasks;
        queueRebuildEnvironments(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

void ZItemRepository::fullRebuild()
{
    runSynchronously([this](ZIndexPass& pass) {
        Tasks tasks;
        queueFullRebuild(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

void ZItemRepository::reconcile()
{
    runSynchronously([this](ZIndexPass& pass) {
        Tasks tasks;
        queueReconcile(pass, tasks);
        pass.prepend(std::move(tasks));
    });
}

// --- The steps ---

void ZItemRepository::indexPrefetched(ZIndexItemPrefetch& prefetch, int i)
{
    ZIndexItemPrefetch::Prepared prepared = prefetch.take(i);
    if (prepared.failed) {
        // Read again here, where the user can be told the file did not open.
        ZItem item(prepared.row.filename);
        upsertItem(&item);
        return;
    }
    writeItemRow(prepared.row, true);
}

std::function<void()> ZItemRepository::prefetchedTask(
    ZIndexPass& pass, std::shared_ptr<ZIndexItemPrefetch> prefetch, int i, int n, const QString& label)
{
    return [this, &pass, prefetch = std::move(prefetch), i, n, label] {
        if (m_stopItems)
            return;
        // A row still being read is waited for a moment at most: a slice
        // from the event loop then ends, whatever its budget, and its next
        // turn takes the row up again; a pass run straight through waits
        // on a moment at a time.
        constexpr int WaitMs = 10;
        if (!prefetch->isReady(i, WaitMs)) {
            pass.prepend({prefetchedTask(pass, prefetch, i, n, label)});
            if (m_inSlice)
                m_sliceWaits = true;
            return;
        }
        emit progressUpdated(i, n, label);
        // The progress dialog's Cancel is seen while it shows this.
        if (m_stopItems)
            return;
        indexPrefetched(*prefetch, i);
        ++m_itemsDone;
        if (pass.itemWritten()) {
            // The item's held values go into its window with its row.
            flushHeldValues();
            pass.commitWindow();
        }
        // Every few items: a look at the log is a file's size.
        constexpr int LogLookItems = 8;
        if (m_itemsDone % LogLookItems == 0)
            boundPassLog(pass);
    };
}

void ZItemRepository::boundPassLog(ZIndexPass& pass)
{
    // A write transaction starts the log over from its beginning only once
    // the checkpoints have copied all of it, which they never catch up with
    // while the pass writes: the log then held the whole index, two hundred
    // megabytes of a library of ten thousand items. At half its limit the
    // checkpoints are asked to copy it ahead; at the limit the pass commits
    // and waits, writing nothing, for the little left to be copied.
    const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
    if (!checkpointer)
        return;
    // A reader that kept the log from being copied the last time may hold
    // on a while yet: the pass meanwhile goes on unpaused.
    constexpr qint64 AfterGivingUpMs = 10000;
    if (m_passLogGaveUp.isValid() && m_passLogGaveUp.elapsed() < AfterGivingUpMs)
        return;
    const qint64 log = logBytes();
    if (log <= logLimitBytes() / 2) {
        m_passLogAsked = false;
        return;
    }
    // The log's first commit once it has started over cuts the file back
    // to the limit (journal_size_limit), so past it the file's size is the
    // log's.
    if (log <= logLimitBytes()) {
        if (!m_passLogAsked)
            checkpointer->roundNow();
        m_passLogAsked = true;
        return;
    }
    flushHeldValues();
    if (!pass.pauseWindow())
        return;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    pass.prepend({passLogWait(pass, checkpointer->roundNow(), std::move(since))});
}

std::function<void()> ZItemRepository::passLogWait(ZIndexPass& pass, int rounds, std::shared_ptr<QElapsedTimer> since)
{
    return [this, &pass, rounds, since = std::move(since)] {
        // A reader on an old snapshot, or a disk slow to take the copy, may
        // keep the log from being copied a while: the pass goes on after
        // this at the latest, the log growing meanwhile, so that the bound
        // never costs the pass more than a moment.
        constexpr qint64 LongestWaitMs = 250;
        const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
        const bool copied = !checkpointer || checkpointer->copiedAllSince(rounds);
        if (!copied && since->elapsed() < LongestWaitMs) {
            pass.prepend({passLogWait(pass, rounds, since)});
            const qint64 left = LongestWaitMs - since->elapsed();
            if (m_inSlice) {
                // The event loop runs meanwhile; the round's end wakes the
                // pass.
                parkSlices();
                wakeWhenLogCopied(rounds, left, [this] { wakeSlices(); });
            } else {
                // Run straight through: the thread waits, woken by the
                // round's end, never longer than the bound.
                checkpointer->waitCopiedAllSince(rounds, int(left));
            }
            return;
        }
        m_passLogAsked = false;
        if (copied)
            m_passLogGaveUp.invalidate();
        else
            m_passLogGaveUp.start();
        pass.resumeWindow();
    };
}

namespace {

int logWaitWakes = 0;
int logWaits = 0;

} // namespace

int ZItemRepository::logWaitWakeUps()
{
    return logWaitWakes;
}

int ZItemRepository::logWaitsBegun()
{
    return logWaits;
}

void ZItemRepository::wakeWhenLogCopied(int rounds, qint64 timeoutMs, std::function<void()> then)
{
    const std::shared_ptr<ZIndexCheckpointer> checkpointer = connectionCheckpointer();
    if (!checkpointer) {
        then();
        return;
    }
    ++logWaits;
    if (m_logWakeFrom != checkpointer) {
        // Another connection's: the waits under way keep their bounds.
        if (m_logWakeFrom && m_logListener)
            m_logWakeFrom->stopListening(m_logListener);
        m_logWakeFrom = checkpointer;
        // The checkpointer's thread only posts the news: this repository
        // stops listening before it goes, so it is there for every post.
        m_logListener = checkpointer->listenToRounds([this] {
            QMetaObject::invokeMethod(
                this, [this] { logRoundEnded(0, false); }, Qt::QueuedConnection);
        });
    }
    const quint64 id = ++m_lastLogWake;
    m_logWakes.push_back(LogWake{id, rounds, std::move(then)});
    QTimer::singleShot(std::chrono::milliseconds(qMax<qint64>(0, timeoutMs)), Qt::PreciseTimer, this,
        [this, id] { logRoundEnded(id, true); });
}

void ZItemRepository::logRoundEnded(quint64 id, bool timedOut)
{
    if (m_logWakes.empty())
        return;
    ++logWaitWakes;
    std::vector<std::function<void()>> ended;
    for (auto it = m_logWakes.begin(); it != m_logWakes.end();) {
        const bool due = timedOut ? it->id == id : m_logWakeFrom && m_logWakeFrom->copiedAllSince(it->rounds);
        if (due) {
            ended.push_back(std::move(it->then));
            it = m_logWakes.erase(it);
        } else {
            ++it;
        }
    }
    // Nothing left to wait for: the window's thread hears of no more
    // rounds until the next wait.
    if (m_logWakes.empty())
        stopLogWakes();
    for (const auto& then : ended)
        then();
}

void ZItemRepository::stopLogWakes()
{
    if (m_logWakeFrom && m_logListener)
        m_logWakeFrom->stopListening(m_logListener);
    m_logListener = 0;
    m_logWakeFrom.reset();
    m_logWakes.clear();
}

std::function<void()> ZItemRepository::listedTask(
    ZIndexPass& pass, std::shared_future<ZIndexFileListing> listing, std::function<void(const ZIndexFileListing&)> then)
{
    return [this, &pass, listing = std::move(listing), then = std::move(then)]() mutable {
        constexpr int WaitMs = 10;
        if (listing.wait_for(std::chrono::milliseconds(WaitMs)) != std::future_status::ready) {
            pass.prepend({listedTask(pass, std::move(listing), std::move(then))});
            if (m_inSlice)
                m_sliceWaits = true;
            return;
        }
        then(listing.get());
    };
}

void ZItemRepository::queueRebuildItems(ZIndexPass& pass, Tasks& out)
{
    out.push_back([this, &pass] {
        auto batch = pass.openBatch(database());
        // The text indexes are filled once the rows are written, from the
        // rows as they then are: the pass writes only what a search needs
        // to be right, and the searches scan the rows not yet in them.
        restartValueTextFill();
        auto listing
            = ZIndexFileListing::start(libraryFolder(QStringLiteral("itm")).path(), QStringLiteral("*.itm"), false);
        pass.prepend({listedTask(pass, std::move(listing), [this, &pass, batch](const ZIndexFileListing& files) {
            const int n = int(files.names.size());
            qCInfo(lcDb) << "rebuildItems: found" << n << "item files";
            // The index of values by field is made again aside only for
            // a large library, or one that was: its sort and its own
            // connection's start cost a small library's step more than
            // keeping it row by row, a tenth of a second of a thousand
            // items' step. A library of some hundreds of items has it
            // sorted here at the step's end instead, a few tens of
            // milliseconds, and before any window the pass commits
            // meanwhile, so that no other connection finds it missing; a
            // handful of items keep it row by row, where a sort saves
            // nothing. Dropped before the old rows go: they leave it
            // nothing to do either.
            const int size = qMax(n, indexedItems());
            const bool remakeByField = size >= asideIndexItems() && dropValuesByFieldIndex();
            const bool sortByField = !remakeByField && size < asideIndexItems() && size >= sortedIndexItems()
                && pass.windowOpen()
                && QSqlQuery(database()).exec(QStringLiteral("DROP INDEX IF EXISTS item_datags_by_field"));
            if (sortByField)
                pass.setBeforeCommit([this] { sortValuesByFieldIndex(); });
            recreateTables({QStringLiteral("items"), QStringLiteral("item_datags")}, true);
            auto prefetch = std::make_shared<ZIndexItemPrefetch>(files.names);
            Tasks tasks;
            tasks.reserve(files.names.size() + 1);
            m_itemsMeant += n;
            for (int i = 0; i < n; ++i) {
                tasks.push_back(prefetchedTask(pass, prefetch, i, n, tr("Rebuilding items...") + m_progressSuffix));
            }
            // Also after a Cancel: searches read the index at once.
            if (remakeByField)
                tasks.push_back(valuesByFieldIndexTask(pass));
            if (sortByField)
                tasks.push_back([&pass] { pass.runBeforeCommit(); });
            tasks.push_back([this, n, batch, prefetch]() mutable {
                flushHeldValues();
                emit progressUpdated(n, n, tr("Done"));
                prefetch.reset();
                batch.reset();
            });
            pass.prepend(std::move(tasks));
        })});
    });
}

int ZItemRepository::indexedItems() const
{
    QSqlQuery count(database());
    return count.exec(QStringLiteral("SELECT count(*) FROM items")) && count.next() ? count.value(0).toInt() : 0;
}

bool ZItemRepository::dropValuesByFieldIndex()
{
    // The index's file on a connection of its own, beside readers: only
    // with the log. Without it the other connection's write would shut the
    // window's reads out; there the index is kept row by row as before.
    QSqlDatabase db = database();
    QSqlQuery mode(db);
    const bool logged = mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next()
        && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    mode.finish();
    if (!logged || !QFileInfo(db.databaseName()).isFile())
        return false;
    // Searches made meanwhile read the value rows without it: slower, the
    // same rows. An index file left without it (the program stopped before
    // the step's end) gets it back when it is next opened (createSchema).
    return QSqlQuery(db).exec(QStringLiteral("DROP INDEX IF EXISTS item_datags_by_field"));
}

void ZItemRepository::sortValuesByFieldIndex()
{
    // The held values first, so that the sort takes them too.
    flushHeldValues();
    QSqlQuery make(database());
    // Searches read the value rows without it, slower and the same rows;
    // the next open makes it (createSchema).
    if (!make.exec(valuesByFieldIndexText()))
        qCWarning(lcDb).noquote() << "The index of values by field was not made again:" << make.lastError().text();
}

namespace {

// Makes the index on a connection of this thread's own; the error, or
// nothing when it is made.
QString makeIndexAside(const QByteArray& path, const QByteArray& statement)
{
    sqlite3* db = nullptr;
    QString error;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        // A writer of the window (an edit) holds the file for a moment.
        sqlite3_busy_timeout(db, 10000);
        // The sort in memory, and a commit synced at checkpoints only, as
        // the window's own commits are.
        sqlite3_exec(db, "PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY; PRAGMA synchronous = NORMAL", nullptr,
            nullptr, nullptr);
        if (sqlite3_exec(db, statement.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            error = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    }
    sqlite3_close(db);
    return error;
}

// A reader of the log as it stands, for as long as the index is made aside.
// Meanwhile no connection of the window reads the log, and the checkpointer
// may copy all of it into the file: the window's next commit would then
// start the log over, which syncs it on the window's thread. The hold keeps
// the log's last frames from being copied until the window reads again.
std::shared_ptr<sqlite3> holdLogInUse(const QByteArray& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "BEGIN; SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Closing rolls the read back.
    return std::shared_ptr<sqlite3>(db, [](sqlite3* held) { sqlite3_close(held); });
}

} // namespace

std::function<void()> ZItemRepository::valuesByFieldIndexTask(ZIndexPass& pass)
{
    return [this, &pass] {
        flushHeldValues();
        // Sorting every value row is one statement of a few hundred
        // milliseconds on a large library: on a thread of its own, with the
        // rows so far committed and this connection out of any transaction
        // until it is done, so the window keeps turning.
        if (!pass.pauseWindow()) {
            QSqlQuery(database()).exec(valuesByFieldIndexText());
            return;
        }
        const QByteArray path = QFile::encodeName(database().databaseName());
        std::shared_ptr<sqlite3> held = holdLogInUse(path);
        // The pass's next slice is scheduled when the index is made, not
        // looked for each turn. The pass, which holds the future, waits for
        // the thread when it goes, so the repository is there to be told.
        // Told before the thread has handed its answer over: `made` says
        // the answer is on its way, a moment's wait at most.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::shared_future<QString> made
            = std::async(std::launch::async, [this, done, path, statement = valuesByFieldIndexText().toUtf8()] {
                  QString error = makeIndexAside(path, statement);
                  done->store(true);
                  QMetaObject::invokeMethod(this, &ZItemRepository::wakeSlices, Qt::QueuedConnection);
                  return error;
              }).share();
        pass.prepend({valuesByFieldIndexWait(pass, std::move(made), std::move(done), std::move(held))});
    };
}

std::function<void()> ZItemRepository::valuesByFieldIndexWait(ZIndexPass& pass, std::shared_future<QString> made,
    std::shared_ptr<std::atomic<bool>> done, std::shared_ptr<sqlite3> held)
{
    return [this, &pass, made = std::move(made), done = std::move(done), held = std::move(held)]() mutable {
        if (m_inSlice && !done->load()) {
            pass.prepend({valuesByFieldIndexWait(pass, made, done, held)});
            parkSlices();
            return;
        }
        made.wait();
        pass.resumeWindow();
        // The window reads before the hold goes, so that it goes on in the
        // log as it stands.
        QSqlQuery(database()).exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
        held.reset();
        const QString error = made.get();
        if (!error.isEmpty()) {
            qCWarning(lcDb).noquote() << "The index of values by field was not made aside, so it is made here:"
                                      << error;
            QSqlQuery(database()).exec(valuesByFieldIndexText());
        }
    };
}

void ZItemRepository::queueRebuildEnvironments(ZIndexPass& pass, Tasks& out)
{
    out.push_back([this, &pass] {
        auto batch = pass.openBatch(database());
        recreateTables({QStringLiteral("environment_names"), QStringLiteral("environment_items")});
        const QDir folder = libraryFolder(QStringLiteral("env"));
        const QStringList files = listFiles(folder, QStringLiteral("*.env"));
        const int n = int(files.size());
        qCInfo(lcDb) << "rebuildEnvironments: found" << n << "environment files";
        Tasks tasks;
        tasks.reserve(files.size() + 1);
        const QString label = tr("Rebuilding environments...") + m_progressSuffix;
        for (int i = 0; i < n; ++i)
            tasks.push_back(environmentTask(pass, folder.filePath(files.at(i)), i, n, label));
        tasks.push_back([this, n, batch]() mutable {
            emit progressUpdated(n, n, tr("Done"));
            batch.reset();
        });
        pass.prepend(std::move(tasks));
    });
}

void ZItemRepository::queueFullRebuild(ZIndexPass& pass, Tasks& out)
{
    auto batch = std::make_shared<std::shared_ptr<WriteBatch>>();
    out.push_back([this, &pass, batch] {
        *batch = pass.openBatch(database());
        m_progressSuffix = QStringLiteral(" (1/3)");
    });
    queueRebuildDataTags(pass, out);
    out.push_back([this] {
        m_progressSuffix = QStringLiteral(" (2/3)");
        // The items are written afresh under new keys, window by window: the
        // boards' rows, which name the old keys, go now rather than at the
        // third step, so that no committed window pairs a board with an item
        // it does not place, and a reconcile after a pass stopped before the
        // third step registers every board again.
        recreateTables({QStringLiteral("environment_names"), QStringLiteral("environment_items")});
    });
    queueRebuildItems(pass, out);
    out.push_back([this] { m_progressSuffix = QStringLiteral(" (3/3)"); });
    queueRebuildEnvironments(pass, out);
    out.push_back([this, batch] {
        m_progressSuffix.clear();
        batch->reset();
    });
}

void ZItemRepository::queueReconcile(ZIndexPass& pass, Tasks& out)
{
    out.push_back([this, &pass] {
        auto batch = pass.openBatch(database());
        qCInfo(lcDb) << "reconcile: starting incremental sync";
        QSqlDatabase db = database();
        bool haveFields = false;
        {
            QSqlQuery count(db);
            if (count.exec(QStringLiteral("SELECT COUNT(*) FROM datag_fields")) && count.next())
                haveFields = count.value(0).toInt() > 0;
        }
        if (!haveFields || standardFieldsArrived(db) || !knownTables().contains(QStringLiteral("items"))) {
            Tasks tasks;
            queueFullRebuild(pass, tasks);
            tasks.push_back([batch]() mutable { batch.reset(); });
            pass.prepend(std::move(tasks));
            return;
        }

        // The folder is listed and its files' times read on the listing's
        // thread while the rows are read here.
        auto listing
            = ZIndexFileListing::start(libraryFolder(QStringLiteral("itm")).path(), QStringLiteral("*.itm"), true);
        auto recorded = std::make_shared<QHash<QString, qint64>>();
        {
            QSqlQuery rows(db);
            rows.setForwardOnly(true);
            // An item whose row came without its glance (indexed before the
            // index kept one, or by another program) is read again.
            if (rows.exec(QStringLiteral("SELECT i.filename, CASE WHEN g.item_key IS NULL THEN -1 ELSE "
                                         "i.last_modified END FROM items i LEFT JOIN item_glance g USING(item_key)"))) {
                while (rows.next())
                    recorded->insert(rows.value(0).toString(), rows.value(1).toLongLong());
            }
        }
        pass.prepend(
            {listedTask(pass, std::move(listing), [this, &pass, batch, recorded](const ZIndexFileListing& files) {
                reconcileListed(pass, batch, *recorded, files);
            })});
    });
}

void ZItemRepository::reconcileListed(ZIndexPass& pass, std::shared_ptr<WriteBatch> batch,
    const QHash<QString, qint64>& recorded, const ZIndexFileListing& files)
{
    {
        QSet<QString> onDisk;
        onDisk.reserve(files.names.size());
        QStringList updates;
        bool newItemAppeared = false;
        const QDir folder = libraryFolder(QStringLiteral("itm"));
        for (qsizetype i = 0; i < files.names.size(); ++i) {
            const QString& name = files.names.at(i);
            // Listed, then gone before its time was read: gone.
            if (files.times.at(i) == 0 && !QFileInfo::exists(folder.filePath(name + QStringLiteral(".itm"))))
                continue;
            onDisk.insert(name);
            const auto it = recorded.constFind(name);
            if (it == recorded.cend()) {
                updates.append(name);
                newItemAppeared = true;
            } else if (it.value() != files.times.at(i)) {
                updates.append(name);
            }
        }
        QStringList removed;
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
            if (!onDisk.contains(it.key()))
                removed.append(it.key());
        }
        if (!removed.isEmpty()) {
            removeItemRows(removed);
            // In the same window as the rows: a pass stopped before its end
            // leaves no board naming an item that is gone.
            QSqlQuery(database())
                .exec(
                    QStringLiteral("DELETE FROM environment_items WHERE item_key NOT IN (SELECT item_key FROM items)"));
        }
        // A new item may be one a board places that the index did not know:
        // every board is registered again at the end. Until then the boards'
        // times are forgotten, so that a pass stopped before that step leaves
        // the next reconcile to do it.
        if (newItemAppeared)
            QSqlQuery(database()).exec(QStringLiteral("UPDATE environment_names SET last_modified = -1"));

        const int n = int(updates.size());
        // Many items written (a folder of new items copied in, a library
        // edited by another program) enter the text indexes after the pass,
        // in the background, as after a rebuild: the searches meanwhile scan
        // the rows not yet in them. A few are entered as they are written.
        constexpr int BackgroundFillItems = 32;
        if (n >= BackgroundFillItems)
            deferValueTextFill();
        Tasks tasks;
        tasks.reserve(updates.size() + 2);
        auto prefetch = std::make_shared<ZIndexItemPrefetch>(updates);
        m_itemsMeant += n;
        for (int i = 0; i < n; ++i) {
            tasks.push_back(prefetchedTask(pass, prefetch, i, n, tr("Updating index...")));
        }
        const int removedCount = int(removed.size());
        tasks.push_back([this, &pass, n, removedCount, newItemAppeared, batch, prefetch]() mutable {
            flushHeldValues();
            prefetch.reset();
            if (n > 0)
                emit progressUpdated(n, n, tr("Done"));
            Tasks next;
            queueReconcileEnvironments(pass, next, newItemAppeared, n, removedCount);
            next.push_back([batch]() mutable { batch.reset(); });
            pass.prepend(std::move(next));
        });
        pass.prepend(std::move(tasks));
    }
}

void ZItemRepository::queueReconcileEnvironments(
    ZIndexPass& pass, Tasks& out, bool newItemAppeared, int itemsUpdated, int itemsRemoved)
{
    out.push_back([this, &pass, newItemAppeared, itemsUpdated, itemsRemoved] {
        QSqlDatabase db = database();
        QHash<QString, qint64> recorded;
        {
            QSqlQuery rows(db);
            if (rows.exec(QStringLiteral("SELECT env_name, last_modified FROM environment_names"))) {
                while (rows.next())
                    recorded.insert(rows.value(0).toString(), rows.value(1).toLongLong());
            }
        }
        const QDir folder = libraryFolder(QStringLiteral("env"));
        QSet<QString> onDisk;
        QStringList updates;
        for (const QString& file : listFiles(folder, QStringLiteral("*.env"))) {
            const QFileInfo info(folder.filePath(file));
            const QString name = info.completeBaseName();
            onDisk.insert(name);
            const auto it = recorded.constFind(name);
            const bool unchanged = it != recorded.cend() && it.value() == ZIndexFileTimes::seconds(info);
            if (newItemAppeared || !unchanged)
                updates.append(info.absoluteFilePath());
        }
        const int n = int(updates.size());
        Tasks tasks;
        tasks.reserve(updates.size() + 1);
        for (int i = 0; i < n; ++i)
            tasks.push_back(environmentTask(pass, updates.at(i), i, n, tr("Updating environments...")));
        QStringList removed;
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
            if (!onDisk.contains(it.key()))
                removed.append(it.key());
        }
        tasks.push_back([this, n, removed, itemsUpdated, itemsRemoved] {
            if (n > 0)
                emit progressUpdated(n, n, tr("Done"));
            QSqlDatabase db = database();
            QSqlQuery items(db);
            items.prepare(QStringLiteral("DELETE FROM environment_items WHERE env_key=(SELECT env_key FROM "
                                         "environment_names WHERE env_name=?)"));
            QSqlQuery names(db);
            names.prepare(QStringLiteral("DELETE FROM environment_names WHERE env_name=?"));
            for (const QString& name : removed) {
                items.bindValue(0, name);
                items.exec();
                names.bindValue(0, name);
                names.exec();
            }
            qCInfo(lcDb).noquote() << "reconcile: updated" << itemsUpdated << "items, removed" << itemsRemoved
                                   << "items;" << n << "envs re-registered," << removed.size() << "envs removed";
        });
        pass.prepend(std::move(tasks));
    });
}
