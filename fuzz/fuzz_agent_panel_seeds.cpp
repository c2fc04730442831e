// Writes the seed corpus of fuzz_agent_panel_results: result arrays of real
// runs on a small scratch library (patches that work and fail, settings, a
// chat and notice, an audit, a picture verb without a picture, and the shape
// of successful web verbs), each written as the runner returns it. Run by
// the fuzz build:
// zm_agent_panel_fuzz_seeds <output folder>.
#include "ZAgentDispatcher.h"
#include "ZItem.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QJsonArray commands(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zm_agent_panel_fuzz_seeds <folder>\n");
        return 2;
    }
    QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    // Item files carry a label font, which needs the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelmor"));
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;

    for (const char* name : {"dune", "solaris"}) {
        ZItem item;
        item.filename = QLatin1String(name);
        item.label = QStringLiteral("Label <") + QLatin1String(name) + QStringLiteral("> & co");
        item.hasLabel = true;
        item.saveToFile();
    }

    const char* const batches[] = {
        R"([{"verb":"patchItem","target":"dune","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Dune & <Sand>","9a2490d8-09ad-4708-8a88-5e878dc02ef8":"line one\nline two"}}}])",
        R"([{"verb":"patchItem","target":"missing","patch":{"label":"x"}},{"verb":"patchItem","target":"solaris","patch":{"label":"Solaris"}}])",
        R"([{"verb":"adjustSetting","key":"agent/auditBatchLimit","value":30},{"verb":"adjustSetting","key":"agent/confirmThreshold","value":1}])",
        R"([{"verb":"chat","message":"Hello <b>there</b>"},{"verb":"notice","message":"Note & more"}])",
        R"([{"verb":"batchPatch","filter":{"filename":"dune"},"patch":{"label":"Batch"}}])",
        R"([{"verb":"setItemImage","target":"dune","path":"/nonexistent/none.png"}])",
        R"([{"verb":"auditEnv","target":"nowhere"}])",
    };
    int index = 0;
    for (const char* batch : batches) {
        const QJsonArray results = ZAgentDispatcher::execute(commands(batch), QJsonObject(), nullptr);
        QFile file(out.filePath(QStringLiteral("run_%1.json").arg(index++)));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(results).toJson(QJsonDocument::Compact)) <= 0)
            return 1;
    }
    // The follow-up chips look at successful metadata and picture verbs,
    // which need the web to run for real; their results are written as the
    // verbs report them.
    const QJsonArray chips = commands(R"([{"verb":"fetchMeta","status":"ok","target":"dune"},
        {"verb":"searchImage","status":"ok","target":"solaris"},{"verb":"optimizeNotes","status":"error","reason":"no model"}])");
    QFile file(out.filePath(QStringLiteral("chips.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(chips).toJson(QJsonDocument::Compact)) <= 0)
        return 1;
    return 0;
}
