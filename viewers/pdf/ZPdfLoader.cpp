#include "ZPdfLoader.h"

#include "ZPdfDisposal.h"
#include "ZPdfPageTree.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPdfDocument>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <utility>

struct ZPdfLoader::Job
{
    QString path;
    std::atomic<bool> cancelled{false};
    // The loader the result goes to; null once it gave the read up. GUI
    // thread only.
    ZPdfLoader* owner = nullptr;
    std::unique_ptr<QThread> thread;
    Result result;

    // A result nobody took is let go of off the GUI thread, as large as it
    // may be.
    ~Job() { ZPdfDisposal::dispose(result.document, std::move(result.structure.document)); }
};

namespace {

QMutex& readStartingMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void(const QString&)>& readStarting()
{
    static std::function<void(const QString&)> starting;
    return starting;
}

// Of the share told, the structure check is the first fifth; the sizes,
// slower page by page, the rest.
constexpr int kStructureShare = 200;

void readFile(
    ZPdfLoader::Result& result, std::atomic<bool>& cancelled, QThread* target, const std::function<void(int)>& told)
{
    const auto going = [&](int permille) {
        told(permille);
        return !cancelled.load(std::memory_order_relaxed);
    };
    result.structure = QFileInfo(result.path).isDir()
        ? ZPdfStructure()
        : ZPdfStructure::read(result.path, [&](int permille) { return going(permille * kStructureShare / 1000); });
    if (!result.structure.isSafe())
        return;
    // Given up while poppler read: Qt's engine, which cannot be stopped, is
    // not started.
    if (cancelled.load()) {
        result.structure.fault = ZPdfStructure::Fault::Cancelled;
        result.structure.document.reset();
        return;
    }
    auto document = std::make_unique<QPdfDocument>();
    if (document->load(result.path) != QPdfDocument::Error::None || document->status() != QPdfDocument::Status::Ready
        || document->pageCount() < 1) {
        result.structure.fault = ZPdfStructure::Fault::Unreadable;
        result.structure.document.reset();
        return;
    }
    const int pages = document->pageCount();
    result.pageSizes.reserve(pages);
    for (int i = 0; i < pages; ++i) {
        if (i % 64 == 0 && !going(kStructureShare + int(qint64(i) * (1000 - kStructureShare) / pages))) {
            result.structure.fault = ZPdfStructure::Fault::Cancelled;
            result.structure.document.reset();
            result.pageSizes.clear();
            return;
        }
        result.pageSizes.append(document->pagePointSize(i));
    }
    document->moveToThread(target);
    result.document = document.release();
}

} // namespace

ZPdfLoader::ZPdfLoader(QObject* parent)
    : QObject(parent)
{ }

ZPdfLoader::~ZPdfLoader()
{
    giveUp();
}

std::vector<std::shared_ptr<ZPdfLoader::Job>>& ZPdfLoader::jobs()
{
    static std::vector<std::shared_ptr<Job>> jobs;
    return jobs;
}

void ZPdfLoader::giveUp()
{
    if (!m_job)
        return;
    // Qt's engine cannot be stopped inside its load, which takes seconds for
    // a large file: the read runs on to its next check on its own thread,
    // kept by the list of reads, and is dropped when it ends.
    m_job->cancelled = true;
    m_job->owner = nullptr;
    m_job.reset();
}

void ZPdfLoader::start(const QString& path)
{
    giveUp();
    m_path = path;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->result.path = path;
    job->owner = this;
    m_job = job;
    // Whatever still runs when the application object goes is waited for
    // then, before the libraries it uses are torn down.
    static const bool waitAtExit = [] {
        qAddPostRoutine(&ZPdfLoader::waitForEveryRead);
        return true;
    }();
    (void)waitAtExit;
    jobs().push_back(job);
    QThread* const target = thread();
    // The list of reads keeps the job until its thread has ended, so the
    // thread may hold it by its address.
    Job* const raw = job.get();
    job->thread.reset(QThread::create([raw, target, weak = std::weak_ptr<Job>(job)] {
        std::function<void(const QString&)> starting;
        {
            QMutexLocker lock(&readStartingMutex());
            starting = readStarting();
        }
        if (starting)
            starting(raw->path);
        QElapsedTimer since;
        since.start();
        int last = -1;
        const auto told = [&](int permille) {
            // A few times a second is enough to follow.
            if (permille == last || since.elapsed() < 100)
                return;
            since.restart();
            last = permille;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, permille] {
                    const std::shared_ptr<Job> job = weak.lock();
                    if (job && job->owner && !job->cancelled)
                        emit job->owner->progress(permille);
                },
                Qt::QueuedConnection);
        };
        readFile(raw->result, raw->cancelled, target, told);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [weak] { settle(weak); }, Qt::QueuedConnection);
    }));
    job->thread->start();
}

void ZPdfLoader::settle(const std::weak_ptr<Job>& weak)
{
    const std::shared_ptr<Job> job = weak.lock();
    if (!job)
        return;
    // Its thread has told its last; it ends now.
    job->thread->wait();
    std::vector<std::shared_ptr<Job>>& all = jobs();
    all.erase(std::remove(all.begin(), all.end(), job), all.end());
    if (job->owner)
        job->owner->deliver(job);
}

void ZPdfLoader::waitForEveryRead()
{
    std::vector<std::shared_ptr<Job>> all = std::move(jobs());
    jobs().clear();
    for (const std::shared_ptr<Job>& job : all)
        job->cancelled = true;
    for (const std::shared_ptr<Job>& job : all)
        job->thread->wait();
    all.clear();
    ZPdfDisposal::waitForAll();
}

void ZPdfLoader::cancel()
{
    if (m_job)
        m_job->cancelled = true;
}

void ZPdfLoader::deliver(const std::shared_ptr<Job>& job)
{
    m_result = std::move(job->result);
    job->result.document = nullptr;
    if (job->cancelled) {
        ZPdfDisposal::dispose(std::exchange(m_result.document, nullptr), std::move(m_result.structure.document));
        m_result.structure.document = nullptr;
        m_result.pageSizes.clear();
        m_result.structure.fault = ZPdfStructure::Fault::Cancelled;
    }
    m_job.reset();
    emit finished();
}

void ZTestHooks::setPdfReadStarting(std::function<void(const QString&)> starting)
{
    QMutexLocker lock(&readStartingMutex());
    readStarting() = std::move(starting);
}

int ZTestHooks::pdfReadsAlive()
{
    return int(ZPdfLoader::jobs().size());
}

ZPdfLoader::Result ZPdfLoader::takeResult()
{
    Result result = std::move(m_result);
    m_result = Result();
    return result;
}
