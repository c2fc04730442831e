// Which items each board places, written to the index a short step at a
// time. A board of twenty thousand placements was read and written in one
// go, a second of the window's thread: its file is read on a worker now,
// and its rows are compared and written a few hundred at a time, between
// which the event loop turns.
#include "ZItemRepository.h"

#include "ZEnvironmentSerializer.h"
#include "ZIndexFileTimes.h"
#include "ZIndexPass.h"
#include "ZLogging.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlQuery>
#include <QTimer>

#include <chrono>

namespace {

// Rows a step takes at most, and the longest it goes on: an item the index
// does not know yet is read from its file, which costs far more than a row.
constexpr int StepRows = 512;
constexpr qint64 StepMs = 4;

} // namespace

struct ZItemRepository::EnvironmentRows
{
    QString path;
    qint64 key = -1;
    bool ofPass = false;
    std::shared_future<PlacedNames> read;
    bool taken = false;
    bool done = false;
    // The names the file (or the save) places.
    QSet<QString> names;
    // Names the window placed or removed since: what it did stands.
    QSet<QString> edited;
    // The rows held now, read in runs of item keys after `heldAfter`.
    bool heldRead = false;
    qint64 heldAfter = -1;
    QSet<QString> held;
    // Rows whose item the board no longer places (no name: its item is gone).
    QList<QPair<int, QString>> stale;
    qsizetype staleAt = 0;
    QStringList missing;
    qsizetype missingAt = 0;
};

ZItemRepository::PlacedNames ZItemRepository::readPlacedNames(const QString& envPath)
{
    QFile file(envPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDb).noquote() << "registerEnvironmentFromFile: cannot open" << envPath << file.errorString();
        return std::nullopt;
    }
    QDataStream stream(&file);
    ZEnvironmentSerializer::ReadResult header = ZEnvironmentSerializer::readHeader(stream);
    if (!header) {
        // Not an environment file: its membership rows stay as they were.
        qCWarning(lcDb).noquote() << "registerEnvironmentFromFile: cannot open" << envPath << "not an environment file";
        return std::nullopt;
    }
    // The items the board places, each once however often it is placed;
    // only the rows that differ from these are written, so a board read
    // again unchanged (every board is, when new items appear) writes none.
    QSet<QString> names;
    while (!stream.atEnd() && stream.status() == QDataStream::Ok) {
        const ZItemPlacement placement = ZEnvironmentSerializer::readItem(stream);
        if (!placement.filename.isEmpty()) // empty: a record cut short, or a name that is no file name
            names.insert(placement.filename);
    }
    return names;
}

std::shared_future<ZItemRepository::PlacedNames> ZItemRepository::readPlacedNamesAside(const QString& envPath)
{
    // Whoever holds the future waits for the thread before the repository
    // goes (the rows are finished or dropped in its destructor, the pass's
    // tasks go with the pass), so it is there to be told.
    return std::async(std::launch::async, [this, envPath] {
        PlacedNames names = readPlacedNames(envPath);
        QMetaObject::invokeMethod(this, &ZItemRepository::environmentNamesRead, Qt::QueuedConnection);
        return names;
    }).share();
}

std::shared_ptr<ZItemRepository::EnvironmentRows> ZItemRepository::beginEnvironmentRows(
    const QString& envPath, std::shared_future<PlacedNames> names, bool ofPass)
{
    // The board's row is there even while its file does not read.
    const QString key = namedEnvironmentKey(envPath, "registerEnvironmentFromFile");
    if (key.isEmpty())
        return nullptr;
    auto rows = std::make_shared<EnvironmentRows>();
    rows->path = envPath;
    rows->key = key.toLongLong();
    rows->ofPass = ofPass;
    rows->read = std::move(names);
    // The newer names stand: the rows still waiting for the same board are
    // given up, without the touch that would mark them complete.
    for (const std::shared_ptr<EnvironmentRows>& waiting : m_envRows) {
        if (waiting->key == rows->key)
            waiting->done = true;
    }
    dropFinishedEnvironmentRows();
    m_envRows.push_back(rows);
    return rows;
}

void ZItemRepository::dropFinishedEnvironmentRows()
{
    std::erase_if(m_envRows, [](const std::shared_ptr<EnvironmentRows>& rows) { return rows->done; });
}

void ZItemRepository::noteEnvironmentEdit(qint64 envKey, const QString& itemFilename)
{
    for (const std::shared_ptr<EnvironmentRows>& rows : m_envRows) {
        if (rows->key == envKey && !rows->done)
            rows->edited.insert(itemFilename);
    }
}

bool ZItemRepository::stepEnvironmentRows(EnvironmentRows& rows)
{
    if (rows.done)
        return true;
    QSqlDatabase db = database();
    if (!rows.taken) {
        rows.taken = true;
        PlacedNames names = rows.read.get();
        rows.read = {};
        if (!names) {
            rows.done = true;
            return true;
        }
        rows.names = std::move(*names);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!rows.heldRead) {
        // The rows held now, a run of keys a step; one whose item row is
        // gone has no name and goes.
        const std::shared_ptr<QSqlQuery> query = preparedQuery(
            QStringLiteral("SELECT environment_items.item_key, items.filename FROM environment_items LEFT JOIN items "
                           "ON items.item_key = environment_items.item_key WHERE env_key=? AND "
                           "environment_items.item_key > ? ORDER BY environment_items.item_key LIMIT ?"));
        query->bindValue(0, rows.key);
        query->bindValue(1, rows.heldAfter);
        query->bindValue(2, StepRows);
        int seen = 0;
        if (query->exec()) {
            while (query->next()) {
                ++seen;
                const int item = query->value(0).toInt();
                const QString filename = query->value(1).toString();
                rows.heldAfter = item;
                if (filename.isEmpty() || !rows.names.contains(filename))
                    rows.stale.append({item, filename});
                else
                    rows.held.insert(filename);
            }
        }
        query->finish();
        if (seen < StepRows) {
            rows.heldRead = true;
            for (const QString& name : std::as_const(rows.names)) {
                if (!name.isEmpty() && !rows.held.contains(name))
                    rows.missing.append(name);
            }
            rows.held.clear();
        }
        return false;
    }
    int written = 0;
    const auto stepFull = [&] { return ++written >= StepRows || clock.elapsed() >= StepMs; };
    if (rows.staleAt < rows.stale.size()) {
        const std::shared_ptr<QSqlQuery> remove
            = preparedQuery(QStringLiteral("DELETE FROM environment_items WHERE env_key=? AND item_key=?"));
        while (rows.staleAt < rows.stale.size()) {
            const auto& [item, filename] = rows.stale.at(rows.staleAt++);
            // The window placed it again meanwhile.
            if (!filename.isEmpty() && rows.edited.contains(filename))
                continue;
            remove->bindValue(0, rows.key);
            remove->bindValue(1, item);
            remove->exec();
            if (stepFull())
                return false;
        }
        return false;
    }
    if (rows.missingAt < rows.missing.size()) {
        const std::shared_ptr<QSqlQuery> insert
            = preparedQuery(QStringLiteral("INSERT OR IGNORE INTO environment_items(env_key, item_key) VALUES(?, ?)"));
        while (rows.missingAt < rows.missing.size()) {
            const QString& filename = rows.missing.at(rows.missingAt++);
            // The window removed it meanwhile, or placed it itself.
            if (rows.edited.contains(filename))
                continue;
            const int item = resolveItemKey(filename);
            if (item >= 0) {
                insert->bindValue(0, rows.key);
                insert->bindValue(1, item);
                insert->exec();
            }
            if (stepFull())
                return false;
        }
        return false;
    }
    // Last, so that a pass given up before leaves the board to be read
    // again next time.
    QSqlQuery touch(db);
    touch.prepare(QStringLiteral("UPDATE environment_names SET last_modified=? WHERE env_key=?"));
    touch.addBindValue(ZIndexFileTimes::seconds(QFileInfo(rows.path)));
    touch.addBindValue(rows.key);
    touch.exec();
    rows.done = true;
    return true;
}

void ZItemRepository::runEnvironmentRows(EnvironmentRows& rows)
{
    WriteBatch batch(database());
    if (!rows.taken && rows.read.valid())
        rows.read.wait();
    while (!stepEnvironmentRows(rows)) { }
}

void ZItemRepository::finishEnvironmentRows()
{
    // A step may begin no rows, but whatever runs them goes through the
    // list afresh.
    while (!m_envRows.empty()) {
        const std::shared_ptr<EnvironmentRows> rows = m_envRows.front();
        runEnvironmentRows(*rows);
        dropFinishedEnvironmentRows();
    }
}

void ZItemRepository::closeEnvironmentRows()
{
    std::erase_if(m_envRows, [](const std::shared_ptr<EnvironmentRows>& rows) { return rows->ofPass; });
    if (!m_readOnly && m_holdsConnection)
        finishEnvironmentRows();
    m_envRows.clear();
}

int ZItemRepository::pendingEnvironmentRows() const
{
    int pending = 0;
    for (const std::shared_ptr<EnvironmentRows>& rows : m_envRows)
        pending += rows->done ? 0 : 1;
    return pending;
}

void ZItemRepository::registerEnvironmentFromFile(const QString& envPath)
{
    WriteBatch batch(database());
    std::promise<PlacedNames> read;
    // Only a board with a row is read.
    const std::shared_ptr<EnvironmentRows> rows = beginEnvironmentRows(envPath, read.get_future().share(), false);
    if (!rows)
        return;
    read.set_value(readPlacedNames(envPath));
    runEnvironmentRows(*rows);
    dropFinishedEnvironmentRows();
}

void ZItemRepository::recordEnvironmentItems(const QString& envPath, const QSet<QString>& itemFilenames)
{
    WriteBatch batch(database());
    std::promise<PlacedNames> read;
    read.set_value(itemFilenames);
    if (const std::shared_ptr<EnvironmentRows> rows = beginEnvironmentRows(envPath, read.get_future().share(), false))
        runEnvironmentRows(*rows);
    dropFinishedEnvironmentRows();
}

void ZItemRepository::registerEnvironmentLater(const QString& envPath)
{
    if (beginEnvironmentRows(envPath, readPlacedNamesAside(envPath), false))
        scheduleEnvironmentRows();
}

void ZItemRepository::recordEnvironmentItemsLater(const QString& envPath, const QSet<QString>& itemFilenames)
{
    std::promise<PlacedNames> read;
    read.set_value(itemFilenames);
    if (beginEnvironmentRows(envPath, read.get_future().share(), false))
        scheduleEnvironmentRows();
}

void ZItemRepository::environmentNamesRead()
{
    scheduleEnvironmentRows();
    wakeSlices();
}

void ZItemRepository::scheduleEnvironmentRows()
{
    if (m_envRowsScheduled)
        return;
    m_envRowsScheduled = true;
    QTimer::singleShot(0, this, &ZItemRepository::runEnvironmentRowsSlice);
}

void ZItemRepository::runEnvironmentRowsSlice()
{
    m_envRowsScheduled = false;
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    {
        // One transaction a slice; within a pass its own.
        WriteBatch batch(database());
        for (std::size_t i = 0; i < m_envRows.size(); ++i) {
            const std::shared_ptr<EnvironmentRows> rows = m_envRows.at(i);
            // A pass runs its own; a file still being read wakes the slices.
            if (rows->ofPass || rows->done)
                continue;
            if (!rows->taken && rows->read.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                continue;
            while (!stepEnvironmentRows(*rows) && clock.elapsed() < sliceBudgetMs()) { }
            if (!rows->done) {
                more = true;
                break;
            }
        }
    }
    dropFinishedEnvironmentRows();
    if (more)
        scheduleEnvironmentRows();
}

std::function<void()> ZItemRepository::environmentTask(
    ZIndexPass& pass, const QString& path, int i, int n, const QString& label)
{
    return [this, &pass, path, i, n, label] {
        emit progressUpdated(i, n, label);
        if (std::shared_ptr<EnvironmentRows> rows = beginEnvironmentRows(path, readPlacedNamesAside(path), true))
            pass.prepend({environmentRowsTask(pass, std::move(rows))});
    };
}

std::function<void()> ZItemRepository::environmentRowsTask(ZIndexPass& pass, std::shared_ptr<EnvironmentRows> rows)
{
    return [this, &pass, rows = std::move(rows)] {
        if (!rows->taken && rows->read.valid()) {
            // A slice waits for the file no more than a moment; the worker
            // wakes the next one.
            constexpr int WaitMs = 10;
            if (rows->read.wait_for(std::chrono::milliseconds(m_inSlice ? WaitMs : 0)) != std::future_status::ready) {
                pass.prepend({environmentRowsTask(pass, rows)});
                if (m_inSlice)
                    parkSlices();
                else
                    rows->read.wait();
                return;
            }
        }
        if (!stepEnvironmentRows(*rows))
            pass.prepend({environmentRowsTask(pass, rows)});
        else
            dropFinishedEnvironmentRows();
    };
}
