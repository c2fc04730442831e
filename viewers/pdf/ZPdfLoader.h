#pragma once

#include "ZPdfStructure.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPdfDocument;

// One open of a PDF file, off the GUI thread: our structure check, then Qt
// engine's load and the size of every page, read once each. That engine
// finds a page's place in the tree the first time it is asked about the
// page, and the further the page lies the longer that takes, so a document
// of 100,000 pages takes seconds here instead of in the first layout of the
// view. The loaded document is handed to the thread that made the loader.
// Created, started, cancelled and destroyed on the GUI thread; none of them
// waits for a read: a read given up (replaced, cancelled or left by a
// loader that went away) ends on its own thread and is dropped on the GUI
// thread, and those still running when the application object goes are
// waited for then.
class ZPdfLoader : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        QString path;
        // Fault::None when `document` is ready.
        ZPdfStructure structure;
        // Loaded, on the loader's thread, without a parent: the taker owns it.
        QPdfDocument* document = nullptr;
        // The document's page sizes in points, one per page.
        QList<QSizeF> pageSizes;
    };

    explicit ZPdfLoader(QObject* parent = nullptr);
    ~ZPdfLoader() override;

    // Starts reading `path` at once; a read under way is given up (it ends
    // in the background and its result is dropped).
    void start(const QString& path);
    // Stops the read under way; finished() follows with Fault::Cancelled.
    void cancel();
    bool isRunning() const { return bool(m_job); }
    QString path() const { return m_path; }

    // The result finished() announced; the document passes to the caller.
    Result takeResult();

signals:
    // The share done, 0 to 1000.
    void progress(int permille);
    void finished();

private:
    friend class ZTestHooks;
    struct Job;
    // Every read whose thread may still run or whose result is not yet
    // dropped; GUI thread only.
    static std::vector<std::shared_ptr<Job>>& jobs();
    // On the GUI thread once a read's thread has ended.
    static void settle(const std::weak_ptr<Job>& weak);
    static void waitForEveryRead();
    void giveUp();
    void deliver(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> m_job;
    Result m_result;
    QString m_path;
};
