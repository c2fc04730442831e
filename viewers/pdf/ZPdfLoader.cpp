#include "ZPdfLoader.h"

#include "ZPdfPageTree.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPointer>
#include <QThread>

#include <atomic>

struct ZPdfLoader::Job
{
    QString path;
    std::atomic<bool> cancelled{false};
    std::unique_ptr<QThread> thread;
    Result result;

    ~Job() { delete result.document; }
};

namespace {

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
    if (m_job) {
        m_job->cancelled = true;
        m_job->thread->wait();
    }
}

void ZPdfLoader::start(const QString& path)
{
    cancel();
    // A cancelled read still runs to its next check; it is waited for only
    // here and in the destructor, and its result is never delivered.
    if (m_job)
        m_job->thread->wait();
    m_path = path;
    m_running = true;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->result.path = path;
    m_job = job;
    QThread* const target = thread();
    const QPointer<ZPdfLoader> self(this);
    Job* const raw = job.get();
    job->thread.reset(QThread::create([raw, target, self, weak = std::weak_ptr<Job>(job)] {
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
                self.data(),
                [self, weak, permille] {
                    const std::shared_ptr<Job> job = weak.lock();
                    if (self && job && self->m_job == job)
                        emit self->progress(permille);
                },
                Qt::QueuedConnection);
        };
        readFile(raw->result, raw->cancelled, target, told);
        QMetaObject::invokeMethod(
            self.data(),
            [self, weak] {
                const std::shared_ptr<Job> job = weak.lock();
                if (self && job)
                    self->deliver(job);
            },
            Qt::QueuedConnection);
    }));
    job->thread->start();
}

void ZPdfLoader::cancel()
{
    if (m_job)
        m_job->cancelled = true;
}

void ZPdfLoader::deliver(const std::shared_ptr<Job>& job)
{
    if (job != m_job)
        return;
    job->thread->wait();
    m_result = std::move(job->result);
    job->result.document = nullptr;
    if (job->cancelled) {
        delete m_result.document;
        m_result.document = nullptr;
        m_result.pageSizes.clear();
        m_result.structure.document.reset();
        m_result.structure.fault = ZPdfStructure::Fault::Cancelled;
    }
    m_job.reset();
    m_running = false;
    emit finished();
}

ZPdfLoader::Result ZPdfLoader::takeResult()
{
    Result result = std::move(m_result);
    m_result = Result();
    return result;
}
