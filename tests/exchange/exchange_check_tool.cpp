// The helper the exchange check starts once per data root, since a process
// keeps the data root it started with:
//   exchange_check_tool export <out folder>
//       every board of the data root to <out>/<board>.enz and <out>/<board>.canvas
//   exchange_check_tool import <archive or canvas> <error file> [<canvas out>]
//       the file into the data root, the error text to <error file>; an
//       imported canvas board is exported again, unchanged, to <canvas out>
#include "ZCanvasExport.h"
#include "ZCanvasImport.h"
#include "ZDataRoot.h"
#include "ZEnvArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("export")) {
        const QDir out(args[2]);
        QDir().mkpath(out.path());
        const QDir envFolder = libraryFolder(QStringLiteral("env"));
        int failures = 0;
        for (const QString& name : envFolder.entryList({QStringLiteral("*.env")}, QDir::Files, QDir::Name)) {
            const ZEnvArchive::ExportResult result = ZEnvArchive::exportEnvironment(
                envFolder.filePath(name), out.filePath(QFileInfo(name).completeBaseName() + ".enz"), {});
            if (!result.ok) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(result.error));
                ++failures;
            }
            const QString board = QFileInfo(name).completeBaseName();
            const ZCanvasExport::Result canvas
                = ZCanvasExport::exportTo(board, out.filePath(board + QStringLiteral(".canvas")), nullptr, {});
            if (!canvas.ok) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(canvas.error));
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
    if (args.size() == 5 && args[1] == QLatin1String("import")) {
        const ZCanvasImport::Result result = ZCanvasImport::run(args[2], QString(), {});
        if (!writeText(args[3], result.error))
            return 1;
        return !result.ok || ZCanvasExport::exportTo(result.envName, args[4], nullptr, {}).ok ? 0 : 1;
    }
    if (args.size() == 4 && args[1] == QLatin1String("import")) {
        const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(args[2]);
        const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, {}, {});
        return writeText(args[3], result.error) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: exchange_check_tool export <out> | import <file> <error file> [<canvas out>]\n");
    return 2;
}
