#include "ZAgentJournal.h"

#include "ZAgentDispatcher.h"
#include "ZAgentSessionKey.h"
#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <atomic>

namespace {

const QString VersionKey = QStringLiteral("version");
const QString RunIdKey = QStringLiteral("runId");
const QString PidKey = QStringLiteral("pid");
const QString InstanceKey = QStringLiteral("instance");
const QString TimestampKey = QStringLiteral("timestamp");
const QString ActiveEnvKey = QStringLiteral("activeEnv");
const QString SummaryKey = QStringLiteral("promptSummary");
const QString CommandsKey = QStringLiteral("executedCommands");
const QString BeforeKey = QStringLiteral("beforeState");
const QString IconsKey = QStringLiteral("iconRestoreCmds");
const QString SourceKey = QStringLiteral("source");

QDir journalFolder()
{
    return libraryFolder(QStringLiteral("agent_journal"));
}

// A journal this very process wrote: its pid and, when the file names one,
// its instance. A file without an instance keeps the plain pid rule.
bool isOurs(const QJsonObject& journal)
{
    if (journal.value(PidKey).toInteger() != QCoreApplication::applicationPid())
        return false;
    const QJsonValue instance = journal.value(InstanceKey);
    return instance.isUndefined() || instance.toString() == ZAgentJournal::instanceId();
}

ZAgentSession loadSession(const QString& envName)
{
    const QSettings settings;
    const QString text = settings.value(sessionSettingsKey(envName)).toString();
    return ZAgentSession::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
}

bool hasEntry(const ZAgentSession& session, const QString& id)
{
    const QList<AgentUndoEntry> history = session.undoHistory();
    return std::any_of(history.begin(), history.end(), [&id](const AgentUndoEntry& e) { return e.id == id; });
}

void removeTornWrites()
{
    const QStringList suffixes{QStringLiteral("itm"), QStringLiteral("env")};
    for (const char* folder : {"itm", "itm/templates", "env"}) {
        const int removed = removeLeftoverSaveFiles(libraryFolder(QLatin1String(folder)).path(), suffixes);
        if (removed > 0)
            qCInfo(lcFileIO) << "agent crash recovery removed" << removed << "torn save file(s) in" << folder;
    }
}

} // namespace

QString ZAgentJournal::journalPath(const QString& runId)
{
    return journalFolder().filePath(runId + QStringLiteral(".json"));
}

QString ZAgentJournal::instanceId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

QJsonObject ZAgentJournal::makeJournal(const QString& runId, const QString& activeEnv, const QString& promptSummary,
    const QJsonArray& executedCommands, const QJsonObject& beforeState, const QJsonArray& iconRestoreCmds,
    const QString& source)
{
    QJsonObject journal{{VersionKey, 1}, {RunIdKey, runId}, {PidKey, QCoreApplication::applicationPid()},
        {InstanceKey, instanceId()}, {TimestampKey, QDateTime::currentDateTime().toString(Qt::ISODate)},
        {ActiveEnvKey, activeEnv}, {SummaryKey, promptSummary}, {CommandsKey, executedCommands},
        {BeforeKey, beforeState}, {IconsKey, iconRestoreCmds}};
    if (!source.isEmpty())
        journal.insert(SourceKey, source);
    return journal;
}

bool ZAgentJournal::writeJournal(const QJsonObject& journal)
{
    const QString runId = journal.value(RunIdKey).toString();
    // The id becomes a file name: nothing but a plain name may reach a path.
    if (runId.isEmpty() || !ZPathUtils::isSafeFileName(runId))
        return false;
    const QByteArray bytes = QJsonDocument(journal).toJson(QJsonDocument::Compact);
    return writeFileAtomically(
        journalPath(runId), [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); });
}

bool ZAgentJournal::removeJournal(const QString& runId)
{
    if (runId.isEmpty() || !ZPathUtils::isSafeFileName(runId))
        return true;
    const QString path = journalPath(runId);
    return !QFile::exists(path) || QFile::remove(path);
}

bool ZAgentJournal::storeSession(const QString& envName, const ZAgentSession& session)
{
    QSettings settings;
    const QString key = sessionSettingsKey(envName);
    const QString text = QString::fromUtf8(session.toJsonText());
    // The panel has usually stored this very session a moment before; the
    // sync still writes whatever an earlier failed store left pending.
    const QVariant stored = settings.value(key);
    if (stored.typeId() != QMetaType::QString || stored.toString() != text)
        settings.setValue(key, text);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ZAgentJournal::finishJournal(const QString& runId, const QString& envName, const ZAgentSession& session)
{
    if (!storeSession(envName, session)) {
        qCWarning(lcFileIO) << "agent session could not be stored; keeping the run journal" << runId;
        return false;
    }
    return removeJournal(runId);
}

int ZAgentJournal::recoverInterruptedRuns()
{
    const QDir folder = journalFolder();
    // Each board's saved session is read once and stored once for all its
    // journals: the files stay until that store has reached the settings
    // file, so a failed store leaves every one of them for the next start.
    struct Board
    {
        ZAgentSession session;
        QStringList added; // run ids of new entries, in order
        QStringList files; // journals to remove once stored
    };
    QHash<QString, Board> boards;
    QStringList order;
    bool interrupted = false;
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject journal = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        if (isOurs(journal))
            continue;
        interrupted = true;
        const QString runId = journal.value(RunIdKey).toString();
        const QString activeEnv = journal.value(ActiveEnvKey).toString();
        if (runId.isEmpty()) {
            QFile::remove(path);
            continue;
        }
        const QJsonArray deltas = ZAgentDispatcher::computeDeltas(journal.value(BeforeKey).toObject());
        const QJsonArray icons = journal.value(IconsKey).toArray();
        if (deltas.isEmpty() && icons.isEmpty()) {
            QFile::remove(path);
            continue;
        }
        auto board = boards.find(activeEnv);
        if (board == boards.end()) {
            board = boards.insert(activeEnv, Board{loadSession(activeEnv), {}, {}});
            order.append(activeEnv);
        }
        if (!hasEntry(board->session, runId)) {
            AgentUndoEntry entry;
            entry.id = runId;
            entry.timestamp = QDateTime::fromString(journal.value(TimestampKey).toString(), Qt::ISODate);
            entry.promptSummary = journal.value(SummaryKey).toString() + QStringLiteral(" (recovered)");
            entry.deltas = deltas;
            entry.iconRestoreCmds = icons;
            entry.canRestore = true;
            entry.source = journal.value(SourceKey).toString();
            board->session.setActiveEnv(activeEnv);
            board->session.addUndoEntry(entry);
            board->added.append(runId);
        }
        board->files.append(path);
    }
    // A run killed in the middle of a write leaves its save file beside the
    // item or board it was writing; nothing else writes at this point of
    // start-up, so every such file is a torn write of an ended process.
    if (interrupted)
        removeTornWrites();
    if (boards.isEmpty())
        return 0;

    // One sync for all boards; a journal whose entry was already there is
    // removed only after the sync too, as that entry may so far live only
    // in this process's settings cache (an earlier store that failed).
    QSettings settings;
    for (const QString& env : std::as_const(order)) {
        const Board& board = boards[env];
        if (!board.added.isEmpty())
            settings.setValue(sessionSettingsKey(env), QString::fromUtf8(board.session.toJsonText()));
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcFileIO) << "agent crash recovery could not store the recovered sessions; keeping" << order.size()
                            << "board(s) of journals for the next start";
        return 0;
    }
    int count = 0;
    for (const QString& env : std::as_const(order)) {
        const Board& board = boards[env];
        for (const QString& runId : board.added) {
            qCInfo(lcFileIO) << "recovered undo entry for crashed run" << runId << "in env" << env;
            ++count;
        }
        for (const QString& path : board.files)
            QFile::remove(path);
    }
    return count;
}

int ZAgentJournal::recoverInterruptedRunsOnce()
{
    static std::atomic_bool done{false};
    if (done.exchange(true))
        return 0;
    const int count = recoverInterruptedRuns();
    if (count > 0)
        qCInfo(lcFileIO).noquote() << "agent crash recovery:" << count << "interrupted run(s) restored to undo history";
    return count;
}
