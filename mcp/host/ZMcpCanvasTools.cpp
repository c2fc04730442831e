#include "ZMcpHost.h"

#include "ZAgentRunProgress.h"
#include "ZCanvasExport.h"
#include "ZCanvasImport.h"
#include "ZCanvasJson.h"
#include "ZMcpProtocol.h"
#include "ZMcpToolNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

QJsonArray texts(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// Counts a node before the import handles it; false once the run is stopped.
bool countAndContinue(ZAgentRunProgress* progress)
{
    if (!progress)
        return true;
    const int done = ++progress->done;
    if (progress->limit >= 0 && done >= progress->limit)
        progress->stop = true;
    return !progress->stop;
}

QJsonObject importResult(const ZCanvasImport::Result& imported)
{
    QJsonObject result{{QStringLiteral("verb"), QStringLiteral("createEnv")},
        {QStringLiteral("target"), imported.envName},
        {QStringLiteral("status"), imported.ok ? QStringLiteral("ok") : QStringLiteral("error")}};
    if (!imported.ok) {
        result.insert(QStringLiteral("reason"), imported.error);
        return result;
    }
    result.insert(QStringLiteral("message"),
        ZMcpHost::tr("Imported as environment \"%1\": %2 text, %3 file, %4 link, %5 group node(s); %6 connection(s) "
                     "kept for export.")
            .arg(imported.envName)
            .arg(imported.textNodes)
            .arg(imported.fileNodes)
            .arg(imported.linkNodes)
            .arg(imported.groupNodes)
            .arg(imported.edges));
    result.insert(QStringLiteral("items"), texts(imported.items + imported.reusedItems));
    if (!imported.warnings.isEmpty())
        result.insert(QStringLiteral("warnings"), texts(imported.warnings));
    return result;
}

} // namespace

void ZMcpHost::toolImportCanvas(const QJsonObject& args, const QString& client, const Reply& done)
{
    const QString rawPath = args.value(QStringLiteral("path")).toString().trimmed();
    const QString path = rawPath.isEmpty() ? QString() : QDir::cleanPath(rawPath);
    const QString name = args.value(QStringLiteral("name")).toString().trimmed();
    if (!name.isEmpty() && !isValidBaseName(name)) {
        done(invalidNameResult(name, QStringLiteral("environment")));
        return;
    }
    const QString problem = outsideFileProblem(rawPath, path, tr("Give an absolute path to the .canvas file."));
    if (!problem.isEmpty()) {
        done(ZMcpProtocol::errorResult(problem));
        return;
    }
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("canvas"), Qt::CaseInsensitive) != 0) {
        done(ZMcpProtocol::errorResult(tr("'%1' is not a .canvas file.").arg(ZMcpProtocol::clipped(info.fileName()))));
        return;
    }

    // Only the counts leave the pool; the parse is dropped there, and read
    // again when the user approves.
    struct Counted
    {
        ZCanvasImport::Canvas::Fault fault = ZCanvasImport::Canvas::None;
        QString error;
        int nodes = 0;
        int edges = 0;
    };
    auto* watcher = new QFutureWatcher<Counted>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done, path, name, info, client] {
        const Counted counted = watcher->result();
        watcher->deleteLater();
        switch (counted.fault) {
        case ZCanvasImport::Canvas::None:
            break;
        case ZCanvasImport::Canvas::CannotOpen:
            done(ZMcpProtocol::errorResult(
                tr("Could not read '%1'.").arg(ZMcpProtocol::clipped(QDir::toNativeSeparators(path)))));
            return;
        case ZCanvasImport::Canvas::NotJson:
        case ZCanvasImport::Canvas::NotCanvas:
            done(ZMcpProtocol::errorResult(
                tr("'%1' is not a valid JSON Canvas file: %2")
                    .arg(ZMcpProtocol::clipped(info.fileName()),
                        counted.error.isEmpty() ? tr("the top level is not an object") : counted.error)));
            return;
        default:
            done(ZMcpProtocol::errorResult(counted.error));
            return;
        }
        const QString envName = name.isEmpty() ? info.completeBaseName() : name;
        const QString preview
            = tr("Create a new environment \"%1\" from the JSON Canvas %2 — %n node(s)", nullptr, counted.nodes)
                  .arg(envName, QDir::toNativeSeparators(path))
            + tr(", %n connection(s) (kept for export, not drawn).", nullptr, counted.edges) + QStringLiteral("\n\n")
            + tr("Cannot be undone — delete the environment to remove it.");
        const QJsonArray commands{QJsonObject{{QStringLiteral("verb"), QStringLiteral("createEnv")},
            {QStringLiteral("filename"), envName}, {QStringLiteral("label"), envName}}};
        // The body works on its own copies: the call's data may be gone when it runs.
        auto work = [path, name](ZAgentRunProgress* progress) {
            const ZCanvasImport::Result imported
                = ZCanvasImport::run(path, name, [progress] { return countAndContinue(progress); });
            return QJsonArray{importResult(imported)};
        };
        done(submit(panelFor(QString()), client, tr("import the JSON Canvas %1").arg(info.fileName()), commands,
            QJsonObject(), true, preview, false, work));
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path] {
        Counted counted;
        {
            const ZCanvasImport::Canvas canvas = ZCanvasImport::read(path);
            counted.fault = canvas.fault;
            counted.error
                = canvas.fault == ZCanvasImport::Canvas::NotJson ? canvas.detail : ZCanvasImport::readError(canvas);
            if (canvas.fault == ZCanvasImport::Canvas::NotCanvas)
                counted.error.clear();
            counted.nodes = canvas.nodes;
            counted.edges = canvas.edges;
        }
        ZCanvasImport::releaseFreedMemory();
        return counted;
    }));
}

QJsonObject ZMcpHost::toolExportCanvas(const QJsonObject& args)
{
    const QString env = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    if (!isValidBaseName(env))
        return invalidNameResult(env, QStringLiteral("environment"));
    if (!environmentExists(env))
        return ZMcpProtocol::errorResult(tr("No environment named '%1'.").arg(ZMcpProtocol::clipped(env)));
    const QDir folder = dataSubdir(QStringLiteral("mcp_exports"));
    const QString file = folder.filePath(env + QStringLiteral(".canvas"));
    if (QFileInfo(file).absolutePath() != folder.absolutePath())
        return ZMcpProtocol::errorResult(tr("Refusing to write outside the export folder."));

    QJsonArray placements;
    bool live = false;
    if (ZMcpWindow* window = windowForEnv(env)) {
        const QJsonObject board = window->liveEnvData();
        if (!board.isEmpty()) {
            placements = board.value(QStringLiteral("items")).toArray();
            live = true;
        }
    }
    ZEnvArchive::ExportOptions options;
    options.clearFilePaths = args.value(QStringLiteral("clearFilePaths")).toBool(true);
    options.clearVariableValues = args.value(QStringLiteral("clearVariablePaths")).toBool(true);
    options.includeDataFiles = args.value(QStringLiteral("includeDataFiles")).toBool(true);
    const ZCanvasExport::Result result = ZCanvasExport::exportTo(env, file, live ? &placements : nullptr, options);
    if (!result.ok)
        return ZMcpProtocol::errorResult(result.error);

    QJsonObject answer{{QStringLiteral("addedNodes"), result.addedNodes}, {QStringLiteral("edges"), result.edges},
        {QStringLiteral("nodes"), result.nodes}, {QStringLiteral("path"), QDir::toNativeSeparators(file)},
        {QStringLiteral("removedNodes"), result.removedNodes}, {QStringLiteral("unchanged"), result.unchanged},
        {QStringLiteral("withheldTargets"), result.withheldTargets}};
    if (!result.assets.isEmpty()) {
        QJsonArray assets;
        for (const QString& asset : result.assets)
            assets.append(QDir::toNativeSeparators(asset));
        answer.insert(QStringLiteral("assets"), assets);
    }
    if (result.data.size() <= 40000)
        answer.insert(QStringLiteral("canvas"), QString::fromUtf8(result.data));
    if (!result.warnings.isEmpty())
        answer.insert(QStringLiteral("warnings"), texts(result.warnings));
    return ZMcpProtocol::structuredResult(answer);
}
