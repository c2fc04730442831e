#include "ZIndexTextFill.h"

#include "ZIndexCheckpointer.h"
#include "ZItemRepository.h"
#include "ZLogging.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// How often a waiting write looks again when no commit woke it (another
// writer than the fill holds the file).
constexpr auto BusyLookMs = std::chrono::milliseconds(2);
// The moment the fill leaves the file to a writer that asked for it.
constexpr auto YieldMs = std::chrono::milliseconds(20);
// The fill's own wait for the file: short, so that it sees a stop soon;
// it tries again while nothing stops it.
constexpr int FillBusyMs = 100;
// A reader on an old snapshot may keep the log from being copied for a
// while; the fill goes on after this at the latest, the log growing until
// the reader lets go, and does not wait again for a while after.
constexpr int LongestLogWaitMs = 2000;
constexpr auto AfterGivingUp = std::chrono::seconds(10);

} // namespace

void ZIndexWriteTurns::install(sqlite3* db)
{
    if (db)
        sqlite3_busy_handler(db, &ZIndexWriteTurns::busy, this);
}

void ZIndexWriteTurns::release(sqlite3* db)
{
    if (db)
        sqlite3_busy_timeout(db, WaitMs);
}

int ZIndexWriteTurns::busy(void* turns, int count)
{
    auto* self = static_cast<ZIndexWriteTurns*>(turns);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        self->m_since = now;
    else if (now - self->m_since >= std::chrono::milliseconds(WaitMs))
        return 0;
    self->m_asked.store(true, std::memory_order_release);
    std::unique_lock lock(self->m_mutex);
    self->m_released.wait_for(lock, BusyLookMs);
    return 1;
}

void ZIndexWriteTurns::committed()
{
    if (!m_asked.exchange(false, std::memory_order_acq_rel))
        return;
    {
        const std::lock_guard lock(m_mutex);
    }
    m_released.notify_all();
    std::this_thread::sleep_for(YieldMs);
}

ZIndexTextFill::ZIndexTextFill(Settings settings, Progress progress)
    : m_settings(std::move(settings))
    , m_progress(std::move(progress))
{
    m_thread = std::thread([this] { run(); });
}

ZIndexTextFill::~ZIndexTextFill()
{
    m_stop.store(true, std::memory_order_release);
    m_thread.join();
}

void ZIndexTextFill::awaitLogCopied()
{
    // A write transaction starts the log over from its beginning only when
    // the checkpoints have copied all of it into the file; one begun the
    // moment the last committed never finds that, so without a pause the
    // log kept every transaction of the fill. Below its limit the log is
    // let grow: a pause for each transaction would only slow the fill.
    const auto& checkpointer = m_settings.checkpointer;
    if (!checkpointer || m_settings.logLimitBytes <= 0)
        return;
    if (m_logGaveUp != std::chrono::steady_clock::time_point{}
        && std::chrono::steady_clock::now() - m_logGaveUp < AfterGivingUp)
        return;
    if (QFileInfo(m_settings.path + QStringLiteral("-wal")).size() <= m_settings.logLimitBytes)
        return;
    const int rounds = checkpointer->roundNow();
    // In parts, to see a stop meanwhile.
    constexpr int PartMs = 50;
    for (int waited = 0; waited < LongestLogWaitMs && !stopping(); waited += PartMs) {
        if (checkpointer->waitCopiedAllSince(rounds, PartMs)) {
            m_logGaveUp = {};
            return;
        }
    }
    m_logGaveUp = std::chrono::steady_clock::now();
}

void ZIndexTextFill::run()
{
    static std::atomic<quint64> fills{0};
    const QString name = QStringLiteral("zm_index_fill_%1").arg(fills.fetch_add(1) + 1);
    State state = State::Stopped;
    int done = 0;
    int total = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_settings.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(FillBusyMs));
        // Never made here: a file that is not there is not the fill's.
        if (!QFileInfo(m_settings.path).isFile() || !db.open()) {
            qCWarning(lcDb).noquote() << "The text indexes' fill found no index to fill:" << db.lastError().text();
            state = State::Failed;
        } else {
            // As the window's connection writes: synced at checkpoints only,
            // which are the checkpointer's; the triggers as it keeps them.
            for (const char* pragma :
                {"PRAGMA synchronous = NORMAL", "PRAGMA wal_autocheckpoint = 0", "PRAGMA cache_size = -65536",
                    "PRAGMA temp_store = MEMORY", "PRAGMA mmap_size = 2147418112", "PRAGMA recursive_triggers = ON"})
                QSqlQuery(db).exec(QString::fromLatin1(pragma));
            QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(m_settings.logLimitBytes));
            {
                QSqlQuery count(db);
                if (count.exec(QStringLiteral("SELECT (SELECT count(*) FROM item_datags WHERE rowid <= (SELECT "
                                              "upto FROM value_text_fill)), (SELECT count(*) FROM item_datags)"))
                    && count.next()) {
                    done = count.value(0).toInt();
                    total = count.value(1).toInt();
                }
            }
            double rowsPerMs = 0;
            while (!stopping()) {
                // The file is taken at the transaction's start: a read
                // first could find its snapshot gone at its first write.
                QSqlQuery begin(db);
                if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                    // Held by another writer: tried again; anything else
                    // ends the fill, which the next open takes up.
                    const int code = begin.lastError().nativeErrorCode().toInt();
                    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
                        continue;
                    qCWarning(lcDb).noquote() << "The text indexes' fill could not write:" << begin.lastError().text();
                    state = State::Failed;
                    break;
                }
                begin.finish();
                // Ends early for a stop, or for a writer of the window's
                // that waits for the file.
                const ZItemRepository::FillSteps steps = ZItemRepository::fillValueTextSteps(
                    rowsPerMs, m_settings.stepMs, m_settings.transactionMs,
                    [&db](int rows) { return ZItemRepository::fillValueTextStep(db, rows); },
                    [this] { return stopping() || (m_settings.turns && m_settings.turns->asked()); });
                done += steps.entered;
                if (!db.commit()) {
                    qCWarning(lcDb).noquote() << "The text indexes' fill did not commit:" << db.lastError().text();
                    db.rollback();
                    state = State::Failed;
                    break;
                }
                if (m_settings.turns)
                    m_settings.turns->committed();
                if (steps.done) {
                    // The last step took the mark out; a failed one left it.
                    QSqlQuery pending(db);
                    const bool left = !pending.exec(QStringLiteral("SELECT 1 FROM value_text_fill")) || pending.next();
                    state = left ? State::Failed : State::Done;
                    break;
                }
                m_progress(done, total, State::Running);
                awaitLogCopied();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    m_progress(done, total, state);
}
