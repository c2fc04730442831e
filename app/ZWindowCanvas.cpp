// The window's JSON Canvas commands: a board out as a canvas, a canvas in as
// a new board.

#include "ZWindow.h"

#include "ZAgentPanel.h"
#include "ZCanvasExport.h"
#include "ZCanvasImport.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZExportOptions.h"
#include "ZLogging.h"
#include "ZProgressDialog.h"
#include "ZPrompt.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Remembering the folder writes the settings file through to the disk, which
// on a busy disk takes longer than many an import: it is written on the pool
// while the canvas is read and built; the caller waits for it once done.
QFuture<void> rememberCanvasDir(const QString& path)
{
    // The path is captured by value, since the task may outlive the caller's string. Dropping the
    // returned future would not wait for the write, so each caller has to do so itself.
    return QtConcurrent::run(QThreadPool::globalInstance(), [path] { ZExportOptions::setLastCanvasDir(path); });
}

} // namespace

void ZWindow::exportJsonCanvas()
{
    const QString title = QStringLiteral("Export JSON Canvas");
    // The options dialog needs the board's file name and the export needs the environment's name,
    // so an untitled board stops here.
    if (m_board->isUntitled()) {
        ZPrompt::information(this, title, QStringLiteral("Save the environment first, then export it."));
        return;
    }
    ZEnvArchive::ExportOptions options;
    if (!ZExportOptions::askExportOptions(this, m_board->fileName(), true, options))
        return;
    const QString name = environmentName();
    // An environment called "Plans" is offered as Plans.canvas in the folder used last.
    const QString path = ZPrompt::saveFileName(this, title,
        QDir(ZExportOptions::lastCanvasDir()).filePath(name + QStringLiteral(".canvas")),
        QStringLiteral("JSON Canvas (*.canvas)"));
    if (path.isEmpty())
        return;
    QFuture<void> remembered = rememberCanvasDir(path);
    // Placements are taken from the board itself and handed over by pointer; this local has to
    // stay alive through the export call.
    const QJsonArray placements = m_board->currentPlacementsJson();
    const ZCanvasExport::Result result = ZCanvasExport::exportTo(name, path, &placements, options);
    remembered.waitForFinished();
    // Logged ahead of the success check, so a failed export leaves its line too.
    qCInfo(lcUI).noquote() << "exportJsonCanvas:" << name << "->" << path << "ok=" + boolText(result.ok)
                           << "nodes=" + QString::number(result.nodes) << "edges=" + QString::number(result.edges)
                           << "unchanged=" + boolText(result.unchanged)
                           << "withheld=" + QString::number(result.withheldTargets)
                           << "clearFilePaths=" + boolText(options.clearFilePaths)
                           << "clearVariableValues=" + boolText(options.clearVariableValues)
                           << "includeDataFiles=" + boolText(options.includeDataFiles);
    if (!result.ok) {
        ZPrompt::critical(this, title, result.error);
        return;
    }
    // Each tr call can fill a single %n, so the sentence is joined from two: 5 nodes and 2 edges
    // give "Exported 5 node(s) and 2 connection(s)." before translation. The notes below are
    // appended to either wording.
    QString text = result.unchanged
        ? QStringLiteral("Exported unchanged — the file is identical to the canvas this environment was imported from.")
        : tr("Exported %n node(s)", nullptr, result.nodes) + tr(" and %n connection(s).", nullptr, result.edges);
    if (result.addedNodes)
        text += QLatin1Char('\n') + tr("%n item(s) added in Zelmor became new nodes.", nullptr, result.addedNodes);
    if (result.removedNodes)
        text
            += QLatin1Char('\n') + tr("%n node(s) removed from the board were left out.", nullptr, result.removedNodes);
    if (result.withheldTargets) {
        text += QLatin1Char('\n')
            + tr("%n item(s) show their picture instead of a path on this computer.", nullptr, result.withheldTargets);
    }
    if (!result.assets.isEmpty()) {
        text += QLatin1Char('\n')
            + tr("%n file(s) written to the assets folder beside the canvas.", nullptr, int(result.assets.size()));
    }
    ZPrompt::information(this, title, text + ZExportOptions::notesSummary(result.warnings));
}

void ZWindow::importJsonCanvas()
{
    const QString path = ZPrompt::openFileName(this, QStringLiteral("Import JSON Canvas"),
        ZExportOptions::lastCanvasDir(), QStringLiteral("JSON Canvas (*.canvas)"));
    if (path.isEmpty())
        return;
    QFuture<void> remembered = rememberCanvasDir(path);
    const QString envPath = importCanvasFile(path);
    // Waited for before the result is looked at, so a failed import also leaves no settings write
    // running.
    remembered.waitForFinished();
    if (envPath.isEmpty())
        return;
    // The new window stays hidden until its environment has opened; if that fails it is discarded
    // without having been shown.
    auto* window = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray(), Start::ExistingEnvironment);
    if (!window->openEnvironment(envPath, true)) {
        window->discardUnopened();
        return;
    }
    window->show();
}

// Reads the canvas on the pool, builds the environment from it on the calling thread, and returns
// the new environment's file path. An empty return means failure, which the user has already been
// told about, so callers need no message of their own.
QString ZWindow::importCanvasFile(const QString& path)
{
    const QString title = QStringLiteral("Import JSON Canvas");
    // Definitions added since the last run count too.
    ZAgentPanel::primeDtgDefaults(QJsonObject());
    // Declared outside the block so that it survives the progress dialog, which is gone before any
    // message box below appears.
    ZCanvasImport::Result result;
    {
        ZProgressDialog progress(QStringLiteral("Importing canvas..."), QStringLiteral("Stop"), 0, 0, this);
        // The nested event loop below keeps handling input, so modality is what keeps the user
        // from working in this window meanwhile.
        progress.setWindowModality(Qt::WindowModal);
        // Shown at once: the nodes' first pictures can take longer to read
        // than any wait before showing would be.
        progress.setMinimumDuration(0);
        // A large file takes seconds to read: it is read on the pool while
        // this window keeps drawing and Stop keeps answering.
        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        // The flag is shared by this slot and the pool task, each holding its own reference, and
        // is atomic because they run on different threads. Setting it only asks the reader to
        // stop.
        connect(&progress, &ZProgressDialog::canceled, this, [cancel] { cancel->store(true); });
        auto* reading = new QFutureWatcher<ZCanvasImport::Canvas>(this);
        QEventLoop waiting;
        // Connected before the future is set, so the end of even a very short read reaches the
        // loop.
        connect(reading, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
        reading->setFuture(QtConcurrent::run(
            QThreadPool::globalInstance(), [path, cancel] { return ZCanvasImport::read(path, cancel.get()); }));
        // Only the end of the read leaves this loop. Stop does not, so the task is never left
        // running behind a function that has returned.
        waiting.exec();
        // Moves the canvas out of the future instead of copying it, which matters for a large
        // file. The future holds no result afterwards.
        ZCanvasImport::Canvas canvas = reading->future().takeResult();
        // The watcher is a child of the window and would otherwise stay until the window is
        // destroyed.
        delete reading;
        // A stopped read has no branch of its own: its canvas goes through here like any other,
        // and result.ok decides what follows.
        result = ZCanvasImport::build(std::move(canvas), path, QString(), ZExportOptions::canvasProgress(&progress));
    }
    // Called after the block, once the local canvas and the dialog have been destroyed.
    ZCanvasImport::releaseFreedMemory();
    qCInfo(lcUI).noquote() << "importJsonCanvas:" << path << "ok=" + boolText(result.ok) << "env=" + result.envName
                           << "items=" + QString::number(result.items.size())
                           << "warnings=" + QString::number(result.warnings.size());
    if (!result.ok) {
        ZPrompt::critical(this, title, result.error);
        return QString();
    }
    // Warnings do not fail the import; the path is still returned after they are shown.
    if (!result.warnings.isEmpty()) {
        ZPrompt::warning(this, title,
            QStringLiteral("Imported as \"%1\", with notes:").arg(result.envName)
                + ZExportOptions::notesSummary(result.warnings));
    }
    // Built from the name the import reports, not from the canvas file's name: an envName of
    // "Trip" gives Trip.env in the env folder.
    return libraryFolder(QStringLiteral("env")).filePath(result.envName + QStringLiteral(".env"));
}
