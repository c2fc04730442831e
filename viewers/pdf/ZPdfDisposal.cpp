#include "ZPdfDisposal.h"

#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPdfDocument>
#include <QThreadPool>

#include <poppler-qt6.h>

namespace {

QMutex& startingMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void()>& starting()
{
    static std::function<void()> hook;
    return hook;
}

QThreadPool* pool()
{
    // One thread: Qt's engine serialises its calls on one lock anyway, and
    // one at a time keeps the order documents were given up in.
    static QThreadPool* const threads = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(2000);
        // Runs in the application object's destructor: nothing is left
        // half freed when the program ends.
        qAddPostRoutine(&ZPdfDisposal::waitForAll);
        return p;
    }();
    return threads;
}

} // namespace

void ZPdfDisposal::dispose(QPdfDocument* document, std::shared_ptr<Poppler::Document> links)
{
    if (!document && !links)
        return;
    if (document) {
        Q_ASSERT(!document->parent());
        document->disconnect();
        // Freed on another thread: no event may reach it meanwhile.
        document->moveToThread(nullptr);
    }
    pool()->start([document, links = std::move(links)]() mutable {
        {
            QMutexLocker lock(&startingMutex());
            if (starting())
                starting()();
        }
        delete document;
        links.reset();
    });
}

void ZPdfDisposal::waitForAll()
{
    pool()->waitForDone();
}

void ZTestHooks::setPdfDisposalStarting(std::function<void()> hook)
{
    QMutexLocker lock(&startingMutex());
    starting() = std::move(hook);
}
