// A test no index narrows down, run over one field's values on several
// connections at once.
#include "ZSearchFieldScan.h"

#include "ZItemRepository.h"

#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Below about two million value rows (some 200,000 items of ten values)
// one connection walks a field in about the time the parts take on a busy
// machine, and leaves the other cores alone.
std::atomic<qint64> scanFromRows{2097152};

// At most this many connections share a field: each walks a part of its
// values in the index's order.
constexpr int MostParts = 8;
// Samples of the field's values taken for each part, to cut them into parts
// of about the same size.
constexpr int SamplesPerPart = 8;
// Value rows read after each sample's rowid for one of the field; a field
// that few items have gets no sample there and is not cut.
constexpr int RowsPerSample = 64;

// The threads the parts run on. They never expire, so that each keeps its
// read connection (ZItemRepository::readerOnThisThread) between searches.
QThreadPool& scanPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(MostParts);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

// Values of the field at about even steps through the table, in the
// index's order (SQLite's, which sorts them): where to cut its values into
// `parts` parts of about the same size.
QVariantList cutsOf(ZItemRepository& repository, const QString& fieldUuid, qint64 lastRow, int parts)
{
    const int samples = parts * SamplesPerPart;
    std::shared_ptr<QSqlQuery> sample = repository.preparedQuery(QStringLiteral(
        "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < ?), f(k) AS (SELECT datag_key "
        "FROM datag_fields WHERE uid = ?) SELECT v FROM (SELECT (SELECT value FROM (SELECT value, datag_key FROM "
        "item_datags WHERE rowid >= CAST(? * (s.n + 0.5) / ? AS INTEGER) ORDER BY rowid LIMIT ?) WHERE datag_key = "
        "(SELECT k FROM f) AND value IS NOT NULL LIMIT 1) AS v FROM s) WHERE v IS NOT NULL ORDER BY v"));
    sample->bindValue(0, samples);
    sample->bindValue(1, fieldUuid);
    sample->bindValue(2, lastRow);
    sample->bindValue(3, samples);
    sample->bindValue(4, RowsPerSample);
    QVariantList values;
    if (sample->exec()) {
        while (sample->next())
            values.append(sample->value(0));
    }
    sample->finish();
    if (values.size() < samples / 2)
        return {};
    QVariantList cuts;
    for (int p = 1; p < parts; ++p) {
        const QVariant& cut = values.at(p * values.size() / parts);
        if (cuts.isEmpty() || cuts.last() != cut)
            cuts.append(cut);
    }
    return cuts;
}

} // namespace

void ZSearchFieldScan::closeReaders()
{
    scanPool().waitForDone();
}

qint64 ZSearchFieldScan::setScanFromRows(qint64 rows)
{
    return scanFromRows.exchange(rows);
}

std::optional<ZSearchFieldScan::Walked> ZSearchFieldScan::itemsLacking(
    ZItemRepository& repository, const QString& fieldUuid, const QString& pattern)
{
    const QString path = repository.databasePath();
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return std::nullopt;
    qint64 lastRow = 0;
    {
        std::shared_ptr<QSqlQuery> last
            = repository.preparedQuery(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM item_datags"));
        if (last->exec() && last->next())
            lastRow = last->value(0).toLongLong();
        last->finish();
    }
    const int parts = std::clamp(QThread::idealThreadCount() / 2, 2, MostParts);
    // What the connection holds uncommitted is committed for the parts'
    // connections to read; a transaction it cannot end (a pass's) keeps
    // the test on this connection.
    if (lastRow < scanFromRows.load() || !repository.commitForReaders())
        return std::nullopt;
    // The parts read one after another, each the index as last committed
    // when it begins: a commit of another connection meanwhile (a window's
    // pass, another program) would be seen by some parts and not others.
    // The connection's count of such commits tells whether one came.
    using Seen = std::pair<qint64, qint64>;
    const auto commitsSeen = [&repository]() -> std::optional<Seen> {
        std::shared_ptr<QSqlQuery> version = repository.preparedQuery(
            QStringLiteral("SELECT data_version, total_changes() FROM pragma_data_version"));
        std::optional<Seen> seen;
        if (version->exec() && version->next())
            seen = Seen{version->value(0).toLongLong(), version->value(1).toLongLong()};
        version->finish();
        return seen;
    };
    const std::optional<Seen> before = commitsSeen();
    const QVariantList cuts = cutsOf(repository, fieldUuid, lastRow, parts);
    if (cuts.isEmpty())
        return std::nullopt;

    // Part p holds the values from cut p - 1 (the first: from the least)
    // below cut p (the last: to the greatest): every value once, NULL in
    // none, which no NOT LIKE passes anyway.
    struct Part
    {
        std::promise<bool> done;
        std::vector<qint64> keys;
    };
    std::vector<std::unique_ptr<Part>> work;
    std::vector<std::future<bool>> finished;
    for (qsizetype p = 0; p <= cuts.size(); ++p) {
        auto part = std::make_unique<Part>();
        finished.push_back(part->done.get_future());
        const QVariant from = p > 0 ? cuts.at(p - 1) : QVariant();
        const QVariant below = p < cuts.size() ? cuts.at(p) : QVariant();
        Part* into = part.get();
        work.push_back(std::move(part));
        scanPool().start([into, path, fieldUuid, pattern, from, below] {
            bool ran = false;
            if (ZItemRepository* reader = ZItemRepository::readerOnThisThread(path)) {
                const QString text = QStringLiteral("SELECT item_key FROM item_datags WHERE datag_key = (SELECT "
                                                    "datag_key FROM datag_fields WHERE uid = ?)")
                    + (from.isValid() ? QStringLiteral(" AND value >= ?") : QString())
                    + (below.isValid() ? QStringLiteral(" AND value < ?") : QString())
                    + QStringLiteral(" AND value NOT LIKE (? || '') ESCAPE '\\'");
                std::shared_ptr<QSqlQuery> query = reader->preparedQuery(text);
                int at = 0;
                query->bindValue(at++, fieldUuid);
                if (from.isValid())
                    query->bindValue(at++, from);
                if (below.isValid())
                    query->bindValue(at++, below);
                query->bindValue(at, pattern);
                ran = query->exec();
                while (ran && query->next()) {
                    if (!query->value(0).isNull())
                        into->keys.push_back(query->value(0).toLongLong());
                }
                query->finish();
            }
            into->done.set_value(ran);
        });
    }
    bool ran = true;
    for (std::future<bool>& part : finished)
        ran = part.get() && ran;
    if (!ran || !before || commitsSeen() != before)
        return std::nullopt;
    std::vector<qint64> keys;
    for (const auto& part : work)
        keys.insert(keys.end(), part->keys.cbegin(), part->keys.cend());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QString list;
    list.reserve(qsizetype(keys.size()) * 8 + 2);
    list += QLatin1Char('[');
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k > 0)
            list += QLatin1Char(',');
        list += QString::number(keys[k]);
    }
    list += QLatin1Char(']');
    return Walked{list, before->first, before->second};
}
