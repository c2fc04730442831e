#include "ZCanvasImport.h"

#include "ZAtomicFile.h"
#include "ZCanvasImages.h"
#include "ZCanvasImportInternal.h"
#include "ZCanvasJson.h"
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZPathUtils.h"
#include "ZPictureReader.h"
#include "ZTestHooks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Set by tests through ZTestHooks: called by read() on its own thread before
// it parses, and whether build() draws its items' pictures on the pool.
std::function<void()>& readStarting()
{
    static std::function<void()> hook;
    return hook;
}

bool& cardsOnPool()
{
    static bool onPool = true;
    return onPool;
}

// Node sizes beyond this are taken as this (canvas units); a stranger's
// file could otherwise ask for pictures of any size.
constexpr int MaxNodeSide = 100000;

struct Geometry
{
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    int boardWidth = 1600;
    int boardHeight = 1000;
};

int nodeSide(const ZCanvasJson& node, const char* key)
{
    const long long value = node.value(QLatin1String(key)).toInteger(1);
    return value < 2 ? 1 : int(std::min<long long>(value, MaxNodeSide));
}

double nodeCoordinate(const ZCanvasJson& node, const char* key)
{
    const ZCanvasJson value = node.value(QLatin1String(key));
    if (value.kind != ZCanvasJson::Number || !std::isfinite(value.numberValue))
        return 0.0;
    return double(value.toInteger(0));
}

Geometry boundingBoxGeometry(const ZCanvasJson& nodes)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    if (nodes.kind == ZCanvasJson::Array) {
        for (const ZCanvasJson& node : nodes.items) {
            const double x = nodeCoordinate(node, "x");
            const double y = nodeCoordinate(node, "y");
            const double r = x + nodeSide(node, "width");
            const double b = y + nodeSide(node, "height");
            if (first) {
                left = x, top = y, right = r, bottom = b;
                first = false;
            } else {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, r), bottom = std::max(bottom, b);
            }
        }
    }
    const double w = right - left;
    const double h = bottom - top;
    Geometry g;
    g.scale = std::min(1.0, 6000.0 / (std::max(w, h) + 400.0));
    g.boardWidth = std::max(int(std::ceil((w + 400.0) * g.scale)), 1600);
    g.boardHeight = std::max(int(std::ceil((h + 400.0) * g.scale)), 1000);
    g.offsetX = std::floor((g.boardWidth - w * g.scale) / 2.0 - left * g.scale);
    g.offsetY = std::floor((g.boardHeight - h * g.scale) / 2.0 - top * g.scale);
    return g;
}

// The scale our export placed a node's item at, over the canvas's own (the
// "zelmor" member's "scale"); 1 for any other node, or a number out of range.
double placementScale(const ZCanvasJson& node)
{
    const ZCanvasJson value = node.value(QStringLiteral("zelmor")).value(QStringLiteral("scale"));
    if (value.kind != ZCanvasJson::Number || !std::isfinite(value.numberValue))
        return 1.0;
    const double scale = value.numberValue;
    return scale >= 1.0 / 64 && scale <= 64 ? scale : 1.0;
}

// 20000 as "20,000".
QString grouped(qsizetype count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(count));
}

QString uniqueEnvName(const QString& base)
{
    const QDir envFolder = libraryFolder(QStringLiteral("env"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(envFolder.filePath(name + QStringLiteral(".env"))); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    return name;
}

// The dotted board background as PNG bytes, drawn and encoded on the thread
// pool while the nodes are made; the calling thread does it itself when no
// pool thread took it by the time it is needed.
class BoardBackground
{
public:
    explicit BoardBackground(const QSize& size)
        : m_task(std::make_shared<Task>())
    {
        m_task->size = size;
        QThreadPool::globalInstance()->start([task = m_task] {
            if (claim(*task))
                run(*task);
        });
    }

    ~BoardBackground()
    {
        QMutexLocker lock(&m_task->mutex);
        if (m_task->state == Queued)
            m_task->state = Dropped;
        while (m_task->state == Running)
            m_task->changed.wait(&m_task->mutex);
    }

    BoardBackground(const BoardBackground&) = delete;
    BoardBackground& operator=(const BoardBackground&) = delete;

    // Waited for in short slices with a call to `keepGoing` between them;
    // nothing when it said stop first.
    std::optional<QByteArray> take(const std::function<bool()>& keepGoing)
    {
        if (claim(*m_task))
            run(*m_task);
        QMutexLocker lock(&m_task->mutex);
        while (m_task->state != Done) {
            if (!keepGoing) {
                m_task->changed.wait(&m_task->mutex);
                continue;
            }
            m_task->changed.wait(&m_task->mutex, QDeadlineTimer(50));
            if (m_task->state == Done)
                break;
            lock.unlock();
            const bool goOn = keepGoing();
            lock.relock();
            if (!goOn && m_task->state != Done)
                return std::nullopt;
        }
        return m_task->bytes;
    }

private:
    enum State { Queued, Running, Done, Dropped };
    struct Task
    {
        QMutex mutex;
        QWaitCondition changed;
        State state = Queued;
        QSize size;
        QByteArray bytes;
    };

    static bool claim(Task& task)
    {
        QMutexLocker lock(&task.mutex);
        if (task.state != Queued)
            return false;
        task.state = Running;
        return true;
    }

    static void run(Task& task)
    {
        // At the level and filter of the item pictures: at Qt's default a
        // board-sized picture cost more than a dozen cards.
        const QByteArray bytes = ZItem::encodePng(ZCanvasImages::background(task.size));
        QMutexLocker lock(&task.mutex);
        task.bytes = bytes;
        task.state = Done;
        task.changed.wakeAll();
    }

    std::shared_ptr<Task> m_task;
};

// Draws and encodes prepared nodes on the thread pool and writes them on
// writer threads of its own (a text node's own file and its item at the
// same time), a bounded number ahead of the node the calling thread
// records; the files are put in place in node order (the commit order).
// Writers wait for earlier renames, so they never run on the shared pool,
// whose threads painting itself uses. Writer jobs start in node order and
// each waits only for its own drawing and earlier renames; a writer or the
// calling thread draws a node itself when no pool thread took it yet, so a
// pool busy with other work never holds the import up.
class NodeWork
{
public:
    NodeWork(int longEdge, bool onPool, ZPictureReader::Budget& pictures)
        : m_longEdge(longEdge)
        , m_pictures(pictures)
        , m_window(onPool ? std::max(2, 4 * QThreadPool::globalInstance()->maxThreadCount()) : 0)
    {
        m_writers.setMaxThreadCount(std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 2, 16));
    }

    ~NodeWork()
    {
        // Left early: what no writer took is dropped (its place in the
        // commit order given up), what one took ends.
        for (const std::shared_ptr<Job>& job : m_jobs) {
            QMutexLocker lock(&job->mutex);
            if (job->text == Queued) {
                job->text = Dropped;
                m_order.giveUp(job->first, 1);
            }
            if (job->item == Queued) {
                job->item = Dropped;
                if (job->drawing == Queued)
                    job->drawing = Dropped;
                m_order.giveUp(job->first + 1, ZCanvasImportDetail::WritesPerNode - 1);
            }
        }
        for (const std::shared_ptr<Job>& job : m_jobs) {
            waitFor(
                *job, [&job] { return job->text != Running && job->item != Running && job->drawing != Running; }, {});
        }
        m_writers.waitForDone();
    }

    NodeWork(const NodeWork&) = delete;
    NodeWork& operator=(const NodeWork&) = delete;

    bool wantsMore() const { return int(m_jobs.size()) <= m_window; }

    // The folders the files written so far went to reach the disk, once each.
    void syncFolders() { m_order.syncFolders(); }

    // Nodes are added in node order; each takes the next numbers of the
    // commit order. False, the node not added, when `keepGoing` said stop
    // while the node waited for its share of the budget.
    bool add(ZCanvasPendingNode pending, const std::function<bool()>& keepGoing)
    {
        auto job = std::make_shared<Job>();
        job->node = std::move(pending);
        // Taken here, in node order, on the calling thread: the nodes that
        // hold the budget are all earlier ones, whose writers give it back
        // without this node or this thread, so a full budget waits and
        // never locks; no pool task ever waits for it. The wait asks
        // `keepGoing` between slices, so the window answers meanwhile.
        if (!ZCanvasImportDetail::reservePicture(job->node, m_longEdge, m_pictures, keepGoing))
            return false;
        job->first = m_added++ * ZCanvasImportDetail::WritesPerNode;
        m_jobs.push_back(job);
        if (m_window == 0 || job->node.kind == ZCanvasPendingNode::Nothing
            || job->node.kind == ZCanvasPendingNode::Reused)
            return true;
        job->onWriters = true;
        if (job->node.draw || !job->node.pictureFile.isEmpty()) {
            QThreadPool::globalInstance()->start([job, longEdge = m_longEdge] {
                if (claim(*job, &Job::drawing))
                    draw(*job, longEdge);
            });
        }
        m_writers.start([job, order = &m_order] {
            if (claim(*job, &Job::text))
                writeText(*job, *order);
        });
        m_writers.start([job, longEdge = m_longEdge, order = &m_order] {
            if (claim(*job, &Job::item))
                writeItem(*job, longEdge, *order);
        });
        return true;
    }

    // The oldest node added, drawn and written. A node its writers took up
    // is waited for in short slices with a call to `keepGoing` between
    // them, so the window goes on drawing while pictures decode; a stop it
    // answers is noted in `stopped` and the node still ends (a stop takes
    // effect at the next node). Any other is written here.
    ZCanvasPendingNode take(const std::function<bool()>& keepGoing, bool* stopped)
    {
        const std::shared_ptr<Job> job = m_jobs.front();
        if (!job->onWriters) {
            if (claim(*job, &Job::text))
                writeText(*job, m_order);
            if (claim(*job, &Job::item))
                writeItem(*job, m_longEdge, m_order);
        }
        waitFor(*job, [&job] { return job->text == Done && job->item == Done; },
            [&keepGoing, stopped] {
                if (keepGoing && !keepGoing())
                    *stopped = true;
            });
        m_jobs.pop_front();
        QMutexLocker lock(&job->mutex);
        return std::move(job->node);
    }

private:
    enum State { Queued, Running, Done, Dropped };
    struct Job
    {
        QMutex mutex;
        QWaitCondition changed;
        State drawing = Queued;
        State text = Queued;
        State item = Queued;
        // Whether its drawing and writers were handed to other threads.
        bool onWriters = false;
        qint64 first = 0;
        ZCanvasPendingNode node;
    };

    // Waits until `ready` holds (read under the job's lock); with
    // `between`, in short slices with a call to it between them, made
    // without the lock.
    template<typename Ready>
    static void waitFor(Job& job, Ready ready, const std::function<void()>& between)
    {
        QMutexLocker lock(&job.mutex);
        while (!ready()) {
            if (!between) {
                job.changed.wait(&job.mutex);
                continue;
            }
            job.changed.wait(&job.mutex, QDeadlineTimer(50));
            if (ready())
                break;
            lock.unlock();
            between();
            lock.relock();
        }
    }

    static bool claim(Job& job, State Job::*phase)
    {
        QMutexLocker lock(&job.mutex);
        if (job.*phase != Queued)
            return false;
        job.*phase = Running;
        return true;
    }

    static void draw(Job& job, int longEdge)
    {
        ZCanvasImportDetail::drawNode(job.node, longEdge);
        QMutexLocker lock(&job.mutex);
        job.drawing = Done;
        job.changed.wakeAll();
    }

    static void writeText(Job& job, ZCommitOrder& order)
    {
        ZCanvasImportDetail::writeText(job.node, order, job.first);
        QMutexLocker lock(&job.mutex);
        job.text = Done;
        job.changed.wakeAll();
    }

    static void writeItem(Job& job, int longEdge, ZCommitOrder& order)
    {
        if (claim(job, &Job::drawing)) {
            draw(job, longEdge);
        } else {
            QMutexLocker lock(&job.mutex);
            while (job.drawing != Done)
                job.changed.wait(&job.mutex);
        }
        ZCanvasImportDetail::writeItem(job.node, order, job.first);
        // Stored: the picture and its share of the budget are let go.
        job.node.picture = ZItem::EncodedPicture();
        job.node.pictureHold.reset();
        QMutexLocker lock(&job.mutex);
        job.item = Done;
        job.changed.wakeAll();
    }

    const int m_longEdge;
    ZPictureReader::Budget& m_pictures;
    const int m_window;
    ZCommitOrder m_order;
    qint64 m_added = 0;
    std::deque<std::shared_ptr<Job>> m_jobs;
    // Last, so that it ends (waiting for its threads) before the order goes.
    QThreadPool m_writers;
};

} // namespace

namespace ZCanvasImportDetail {

QString safeName(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char(' ');
    }
    // Dots stay inside a name ("Kinds v2.0"); a run of them is one dot, and
    // none leads (a hidden file) or ends it (a name some systems cut).
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    out.replace(dots, QStringLiteral("."));
    const auto trimDots = [](QString name) {
        name = name.simplified();
        while (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
            name = (name.startsWith(QLatin1Char('.')) ? name.mid(1) : name.chopped(1)).trimmed();
        return name;
    };
    out = trimDots(out);
    if (out.size() > 60)
        out = trimDots(out.left(60));
    return out;
}

QString resolveVaultPath(const ZCanvasImportContext& context, const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (QDir::isRelativePath(path))
        return QDir::cleanPath(QDir(context.vaultRoot).filePath(path));
    return QDir::cleanPath(path);
}

bool mayRead(ZCanvasImportContext& context, const QString& path, QStringList* warnings)
{
    if (path.isEmpty())
        return false;
    if (ZPathUtils::isInsideFolder(path, context.vaultRoot))
        return true;
    if (!context.outside.contains(path)) {
        context.outside.insert(path);
        if (warnings) {
            warnings->append(QStringLiteral("%1 lies outside the canvas's folder, so it was not read.")
                                 .arg(QDir::toNativeSeparators(path)));
        }
    }
    return false;
}

QString dataSubdir(const QString& name)
{
    return libraryFolder(name).absolutePath();
}

bool isSearchSetting(const QString& key)
{
    return key.startsWith(QLatin1String("search")) || key == QLatin1String("isSearchDisplayTree");
}

} // namespace ZCanvasImportDetail

QString ZCanvasImport::vaultRoot(const QString& canvasPath)
{
    const QString own = QFileInfo(canvasPath).absolutePath();
    QDir folder(own);
    while (true) {
        if (QFileInfo(folder.filePath(QStringLiteral(".obsidian"))).isDir())
            return folder.absolutePath();
        if (!folder.cdUp())
            break;
    }
    return own;
}

ZCanvasImport::Canvas ZCanvasImport::read(const QString& canvasPath, const std::atomic<bool>* cancel)
{
    Canvas canvas;
    canvas.fileName = QFileInfo(canvasPath).fileName();
    canvas.path = QDir::toNativeSeparators(canvasPath);
    QFile file(canvasPath);
    if (!file.open(QIODevice::ReadOnly)) {
        canvas.fault = Canvas::CannotOpen;
        return canvas;
    }
    QByteArray bytes = file.readAll();
    file.close();
    if (const std::function<void()>& starting = readStarting())
        starting();

    ZCanvasJson::Limits limits;
    limits.memberArrays.insert(QStringLiteral("nodes"), MaxNodes);
    limits.memberArrays.insert(QStringLiteral("edges"), MaxEdges);
    limits.maxBytes = 3 * qsizetype(bytes.size()) + TreeAllowance;
    limits.cancel = cancel;
    ZCanvasJson document;
    QString parseError;
    const bool parsed = ZCanvasJson::parse(withoutByteOrderMark(bytes), &document, &parseError, &limits);
    const auto refuse = [&](Canvas::Fault fault, const QString& detail) {
        canvas.fault = fault;
        canvas.detail = detail;
        // What the parse built before it stopped goes now, not with the caller.
        document = ZCanvasJson();
        bytes = QByteArray();
        releaseFreedMemory();
        return canvas;
    };
    switch (limits.stopped) {
    case ZCanvasJson::Limits::Cancelled:
        return refuse(Canvas::Stopped, QString());
    case ZCanvasJson::Limits::TooLarge:
        return refuse(Canvas::TooLarge,
            QStringLiteral("This canvas is too large to import: reading it would take more than %1 MB of memory.")
                .arg(grouped((limits.maxBytes + 512 * 1024) / (1024 * 1024))));
    case ZCanvasJson::Limits::ArrayTooLong: {
        const bool nodes = limits.arrayName == QLatin1String("nodes");
        const QString count = grouped(limits.arrayLength);
        return nodes
            ? refuse(Canvas::TooManyNodes,
                QStringLiteral("This canvas has %1 nodes; at most %2 can be imported.").arg(count, grouped(MaxNodes)))
            : refuse(Canvas::TooManyEdges,
                QStringLiteral("This canvas has %1 connections; at most %2 can be imported.")
                    .arg(count, grouped(MaxEdges)));
    }
    case ZCanvasJson::Limits::None:
        break;
    }
    if (!parsed && limits.numberOutOfRangeAt >= 0) {
        const qsizetype mark = bytes.size() - withoutByteOrderMark(bytes).size();
        return refuse(Canvas::NumberOutOfRange,
            QStringLiteral("%1 holds the number %2 (at byte %3), which is too large or too small to read, so nothing "
                           "was imported. Change that number in the file, then import it again.")
                .arg(canvas.fileName, limits.numberOutOfRange.left(40))
                .arg(limits.numberOutOfRangeAt + mark));
    }
    if (!parsed)
        return refuse(Canvas::NotJson, parseError);
    if (document.kind != ZCanvasJson::Object)
        return refuse(Canvas::NotCanvas, QString());
    const ZCanvasJson nodes = document.value(QStringLiteral("nodes"));
    const ZCanvasJson edges = document.value(QStringLiteral("edges"));
    canvas.nodes = nodes.kind == ZCanvasJson::Array ? int(nodes.items.size()) : 0;
    canvas.edges = edges.kind == ZCanvasJson::Array ? int(edges.items.size()) : 0;
    canvas.bytes = std::move(bytes);
    canvas.document = std::move(document);
    return canvas;
}

QString ZCanvasImport::readError(const Canvas& canvas)
{
    switch (canvas.fault) {
    case Canvas::None:
        return QString();
    case Canvas::CannotOpen:
        return QStringLiteral("Could not open %1.").arg(canvas.path);
    case Canvas::NotJson:
        return QStringLiteral("%1 is not valid JSON: %2.").arg(canvas.fileName, canvas.detail);
    case Canvas::NotCanvas:
        return QStringLiteral("%1 is not a JSON Canvas file.").arg(canvas.fileName);
    case Canvas::Stopped:
        return QStringLiteral("Stopped before the environment was written.");
    case Canvas::TooManyNodes:
    case Canvas::TooManyEdges:
    case Canvas::TooLarge:
    case Canvas::NumberOutOfRange:
        break;
    }
    return canvas.detail;
}

QByteArray ZCanvasImport::withoutByteOrderMark(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return bytes;
    return QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3);
}

void ZTestHooks::setCanvasReadStarting(std::function<void()> starting)
{
    readStarting() = std::move(starting);
}

void ZTestHooks::setCanvasCardsOnPool(bool onPool)
{
    cardsOnPool() = onPool;
}

void ZCanvasImport::releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

ZCanvasImport::Result ZCanvasImport::run(
    const QString& canvasPath, const QString& envName, const std::function<bool()>& keepGoing,
    ZPictureReader::Budget* pictures)
{
    Canvas canvas = read(canvasPath);
    if (!canvas.ok()) {
        Result result;
        result.error = readError(canvas);
        return result;
    }
    Result result = build(std::move(canvas), canvasPath, envName, keepGoing, pictures);
    releaseFreedMemory();
    return result;
}

ZCanvasImport::Result ZCanvasImport::build(Canvas canvas, const QString& canvasPath, const QString& envName,
    const std::function<bool()>& keepGoing, ZPictureReader::Budget* pictures)
{
    using namespace ZCanvasImportDetail;
    Result result;
    if (!canvas.ok()) {
        result.error = readError(canvas);
        return result;
    }
    const QByteArray bytes = std::move(canvas.bytes);
    const ZCanvasJson document = std::move(canvas.document);
    const ZCanvasJson nodes = document.value(QStringLiteral("nodes"));
    const ZCanvasJson edges = document.value(QStringLiteral("edges"));
    result.edges = edges.kind == ZCanvasJson::Array ? int(edges.items.size()) : 0;

    ZCanvasImportContext context;
    context.nameStem = safeName(envName.isEmpty() ? QFileInfo(canvasPath).completeBaseName() : envName);
    context.vaultRoot = vaultRoot(canvasPath);
    context.result = &result;
    const bool hasNodes = nodes.kind == ZCanvasJson::Array && !nodes.items.isEmpty();

    // The background: the first group flagged by our own export whose image
    // reads with a size of at least one pixel each way.
    int backgroundIndex = -1;
    QString backgroundPath;
    QSize backgroundSize;
    for (int i = 0; hasNodes && i < nodes.items.size(); ++i) {
        const ZCanvasJson& node = nodes.items[i];
        const ZCanvasJson flag = node.value(QStringLiteral("zelmor")).value(QStringLiteral("background"));
        const ZCanvasJson type = node.value(QStringLiteral("type"));
        const ZCanvasJson image = node.value(QStringLiteral("background"));
        if (flag.kind != ZCanvasJson::Bool || !flag.boolValue || type.kind != ZCanvasJson::String
            || type.stringValue != QLatin1String("group") || node.value(QStringLiteral("width")).toInteger(0) < 1
            || image.kind != ZCanvasJson::String)
            continue;
        const QString path = resolveVaultPath(context, image.stringValue);
        if (!mayRead(context, path, &result.warnings))
            continue;
        // A pipe or a device is never opened: its reader would wait or never end.
        const QSize size = ZCanvasImages::isRegularFile(path) ? ZPictureReader::declaredSize(path) : QSize();
        if (size.width() < 1 || size.height() < 1)
            continue;
        backgroundIndex = i;
        backgroundPath = path;
        backgroundSize = size;
        break;
    }

    Geometry geometry;
    if (backgroundIndex >= 0) {
        const ZCanvasJson& node = nodes.items[backgroundIndex];
        geometry.scale = double(backgroundSize.width())
            / double(std::min<long long>(node.value(QStringLiteral("width")).toInteger(0), MaxNodeSide));
        geometry.offsetX = -(nodeCoordinate(node, "x") * geometry.scale);
        geometry.offsetY = -(nodeCoordinate(node, "y") * geometry.scale);
        geometry.boardWidth = backgroundSize.width();
        geometry.boardHeight = backgroundSize.height();
    } else {
        geometry = boundingBoxGeometry(nodes);
    }

    const auto memberText = [](const ZCanvasJson& node, const QString& key) {
        const ZCanvasJson value = node.value(key);
        return value.kind == ZCanvasJson::String ? value.stringValue : QString();
    };
    std::optional<BoardBackground> dots;
    if (backgroundIndex < 0)
        dots.emplace(QSize(geometry.boardWidth, geometry.boardHeight));
    // Nodes are prepared (named) in order, each after `keepGoing` agreed,
    // and drawn and written ahead of the one recorded; the files reach their
    // folders in node order. A stop leaves the nodes before it written and
    // recorded, and none after it.
    ZPictureReader::Budget ownBudget;
    NodeWork work(defaultItemLongEdge(), cardsOnPool(), pictures ? *pictures : ownBudget);
    const int count = hasNodes ? int(nodes.items.size()) : 0;
    int prepared = 0;
    bool stopped = false;
    QJsonArray placements;
    ZCanvasJson nodeMap = ZCanvasJson::object();
    for (int i = 0; i < count; ++i) {
        for (; !stopped && prepared < count && (prepared <= i || work.wantsMore()); ++prepared) {
            if (keepGoing && !keepGoing()) {
                stopped = true;
                break;
            }
            if (prepared == backgroundIndex)
                continue;
            const ZCanvasJson& ahead = nodes.items[prepared];
            if (!work.add(prepareNode(context, ahead, memberText(ahead, QStringLiteral("id")),
                              memberText(ahead, QStringLiteral("type")), nodeSide(ahead, "width"),
                              nodeSide(ahead, "height")),
                    keepGoing)) {
                stopped = true;
                break;
            }
        }
        if (i >= prepared)
            break;
        const ZCanvasJson& node = nodes.items[i];
        const QString id = memberText(node, QStringLiteral("id"));
        const QString type = memberText(node, QStringLiteral("type"));
        if (i == backgroundIndex) {
            if (!id.isEmpty()) {
                ZCanvasJson entry = ZCanvasJson::object();
                entry.insert(QStringLiteral("kind"), ZCanvasJson::string(QStringLiteral("background")));
                nodeMap.insert(id, entry);
            }
            continue;
        }
        // An item our export placed at a scale of its own comes back at it:
        // its label is drawn at that scale, the node's size stays the same.
        const double own = placementScale(node);
        const int w = std::max(1, int(std::lround(nodeSide(node, "width") / own)));
        const int h = std::max(1, int(std::lround(nodeSide(node, "height") / own)));
        const ZCanvasPendingNode pending = work.take(keepGoing, &stopped);
        const QString item = recordNode(context, pending);
        if (!item.isEmpty()) {
            placements.append(QJsonObject{{QStringLiteral("filename"), item},
                {QStringLiteral("x"), nodeCoordinate(node, "x") * geometry.scale + geometry.offsetX},
                {QStringLiteral("y"), nodeCoordinate(node, "y") * geometry.scale + geometry.offsetY},
                {QStringLiteral("width"), w}, {QStringLiteral("height"), h},
                {QStringLiteral("scale"), geometry.scale * own}});
        }
        if (!id.isEmpty()) {
            ZCanvasJson entry = ZCanvasJson::object();
            entry.insert(QStringLiteral("kind"), ZCanvasJson::string(type));
            if (!item.isEmpty())
                entry.insert(QStringLiteral("item"), ZCanvasJson::string(item));
            nodeMap.insert(id, entry);
        }
    }

    // The items are on disk before the environment that places them.
    work.syncFolders();
    if (stopped) {
        result.error = QStringLiteral("Stopped before the environment was written.");
        return result;
    }

    const QString name = uniqueEnvName(context.nameStem.isEmpty() ? QStringLiteral("Canvas") : context.nameStem);
    const QDir envFolder = libraryFolder(QStringLiteral("env"));
    const QString extension
        = backgroundIndex >= 0 ? QFileInfo(backgroundPath).suffix().toLower() : QStringLiteral("png");
    QString backgroundName = QStringLiteral("%1_canvas_bg.%2").arg(name, extension);
    for (int n = 2; QFileInfo::exists(envFolder.filePath(backgroundName)); ++n)
        backgroundName = QStringLiteral("%1_canvas_bg_%2.%3").arg(name).arg(n).arg(extension);
    bool backgroundWritten = false;
    if (ZPathUtils::isSafeFileName(backgroundName)) {
        const QString target = envFolder.filePath(backgroundName);
        if (backgroundIndex >= 0) {
            backgroundWritten = QFile::copy(backgroundPath, target);
        } else {
            const std::optional<QByteArray> drawn = dots->take(keepGoing);
            if (!drawn) {
                result.error = QStringLiteral("Stopped before the environment was written.");
                return result;
            }
            const QByteArray png = *drawn;
            backgroundWritten = !png.isEmpty()
                && writeFileAtomically(target, [&png](QIODevice* out) { return out->write(png) == png.size(); });
        }
    }
    if (!backgroundWritten) {
        result.error = QStringLiteral("Could not write the background image.");
        return result;
    }

    const QJsonObject env{{QStringLiteral("filename"), name}, {QStringLiteral("bgFilename"), backgroundName},
        {QStringLiteral("takeOffPct"), 100}, {QStringLiteral("landingPct"), 25}, {QStringLiteral("items"), placements}};
    if (!ZEnvJsonApi::saveEnv(env)) {
        result.error = QStringLiteral("Could not write the environment %1.").arg(name);
        return result;
    }

    ZCanvasJson record = ZCanvasJson::object();
    record.insert(QStringLiteral("version"), ZCanvasJson::number(1));
    record.insert(QStringLiteral("canvasBase64"), ZCanvasJson::string(QString::fromLatin1(bytes.toBase64())));
    record.insert(QStringLiteral("sourcePath"),
        ZCanvasJson::string(QDir::toNativeSeparators(QFileInfo(canvasPath).absoluteFilePath())));
    record.insert(QStringLiteral("vaultRoot"), ZCanvasJson::string(context.vaultRoot));
    record.insert(QStringLiteral("offsetX"), ZCanvasJson::number(geometry.offsetX));
    record.insert(QStringLiteral("offsetY"), ZCanvasJson::number(geometry.offsetY));
    record.insert(QStringLiteral("scale"), ZCanvasJson::number(geometry.scale));
    record.insert(QStringLiteral("nodes"), nodeMap);
    if (!ZEnvJsonApi::saveRoundTrip(name, QStringLiteral("jsoncanvas"), record.write())) {
        result.warnings.append(QStringLiteral(
            "The export metadata could not be saved; exporting this environment will write a fresh canvas."));
    }
    result.ok = true;
    result.envName = name;
    return result;
}
