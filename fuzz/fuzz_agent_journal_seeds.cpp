// Writes the seed corpus of fuzz_agent_journal with the journal's own
// writer: journals of other processes for the fuzz library's board, with and
// without a source, for no board, with this process's pid and no instance,
// and one whose run changed nothing.
// Run by the fuzz build: zm_agent_journal_fuzz_seeds <output folder>.
#include "ZAgentDispatcher.h"
#include "ZAgentJournal.h"
#include "ZAgentJournalFuzzLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool write(const QDir& dir, const char* name, const QJsonObject& json)
{
    QFile file(dir.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zm_agent_journal_fuzz_seeds <folder>\n");
        return 2;
    }
    QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    QGuiApplication app(argc, argv);
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    JournalFuzz::writeLibrary();
    const QJsonArray batch = JournalFuzz::batch();
    const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, {});
    const QJsonArray icons = ZAgentDispatcher::snapshotIconRestore(batch);

    auto foreign = [&](const char* id, const QString& env, const QString& source) {
        QJsonObject j = ZAgentJournal::makeJournal(
            QString::fromLatin1(id), env, QStringLiteral("Relabel the lamp"), batch, before, icons, source);
        j.insert(QStringLiteral("pid"), 1);
        j.insert(QStringLiteral("instance"), QStringLiteral("another-process"));
        return j;
    };
    QJsonObject own = ZAgentJournal::makeJournal(
        QStringLiteral("run-own"), QStringLiteral("Board"), QStringLiteral("Own"), batch, before, icons, {});
    own.remove(QStringLiteral("instance"));
    // Written before anything changed: the label the state holds is current.
    QJsonObject unchanged = foreign("run-unchanged", QStringLiteral("Board"), {});
    unchanged.insert(QStringLiteral("iconRestoreCmds"), QJsonArray());

    // The seeds' runs changed the library: what recovery compares against.
    ZItemJsonApi::saveItem({{"filename", "Lamp"}, {"label", "Bright"}});
    bool ok = write(dir, "board.json", foreign("run-board", QStringLiteral("Board"), {}))
        && write(dir, "outside.json", foreign("run-outside", QStringLiteral("Board"), QStringLiteral("Claude Code")))
        && write(dir, "no_board.json", foreign("run-none", QString(), {})) && write(dir, "own_pid.json", own)
        && write(dir, "unchanged.json", unchanged);
    return ok ? 0 : 1;
}
