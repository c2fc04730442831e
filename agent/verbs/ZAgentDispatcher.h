#pragma once

#include "ZAgentCommand.h"
#include "ZAgentContext.h"
#include "ZAgentValidator.h"
#include "ZMetaFetcher.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QList>

#include <functional>

// Runs agent commands against the item library, the environment files and
// the settings, and records what a run changed so it can be undone. Static
// functions only, no per-run state; runs on the caller's thread. Commands
// reaching here are not validated: the runner validates each one first.
class ZAgentDispatcher
{
public:
    ZAgentDispatcher() = delete;

    // Runs the commands in order, keeping a working copy of the context
    // current; stops before the next command once progress->stop is set.
    // One result per command that ran. The caller's context is not changed.
    static QJsonArray execute(const QJsonArray& commands, const QJsonObject& context, ZAgentRunProgress* progress);
    static QJsonObject executeOne(const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress);
    // The same for commands of a known origin. Without one a command counts
    // as a model's, so it never writes the settings that guard the agent.
    static QJsonArray execute(const QJsonArray& commands, const QJsonObject& context, ZAgentRunProgress* progress,
        ZAgentValidator::Origin origin);
    static QJsonObject executeOne(const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress,
        ZAgentValidator::Origin origin);

    // Brings the context up to date after a command's result.
    static void carryForward(QJsonObject& context, const QJsonObject& result);

    // The title to search the web with for an item; may be empty.
    static QString resolveQueryTitle(const QString& itemName);
    // Pictures the web offers for an item, titles fitting the query first
    // (music keeps the services' order). Options: "queryPrefix", "sources"
    // (tried in order until n are found; "auto" when none), "fandomWiki".
    // Blocks for the web requests; any thread; writes nothing.
    static QList<ZMetaFetcher::ArtCandidate> artCandidatesFor(
        const QString& itemName, const QJsonObject& options, int n);

    // The function the icon verbs ask for the icon of a URL scheme. Any
    // thread; the function is called under a lock, so it must not capture a
    // window that may go away, nor wait for a thread that installs one.
    static void setProtocolIconResolver(std::function<QImage(const QString&)> resolver);
    static QImage resolveProtocolIcon(const QString& scheme);

    // What importFolder calls: (folder, topic label, template, created names)
    // → how many items were written. The folder scanner needs widgets, so
    // the program installs it; until then the verb refuses. Any thread.
    using FolderImporter = std::function<int(const QString&, const QString&, const QString&, QList<QString>*)>;
    static void setFolderImporter(FolderImporter importer);

    // Undo capture: the value before the run of everything the batch may
    // change. Reads files and settings; writes nothing.
    static QJsonObject captureBeforeState(const QJsonArray& commands, const QJsonObject& context);
    // True when the command leaves something to undo.
    static bool commandIsRestorable(const QJsonObject& command, const QJsonObject& context);
    // "clearItemIcon" commands for the items a batch may give a first icon.
    static QJsonArray snapshotIconRestore(const QJsonArray& commands);

    // One delta per recorded value that differs now. Reads only.
    static QJsonArray computeDeltas(const QJsonObject& beforeState);
    // Writes every delta's before value (undo) or after value (redo) back;
    // one result per write.
    static QJsonArray applyDeltas(const QJsonArray& deltas, bool redo);

    // The items a batch command over a filter selects, in library order:
    // the same walk as listBatchItems.
    static QStringList batchSelection(const QJsonObject& command);
    // The items a batch command's filter selects, in library order, each
    // once; for "batchFetchFavicon" web items without a custom icon unless
    // the filter names a target type. No scope test. Any thread.
    static QStringList listBatchItems(const QJsonObject& command);

    // How many library items a command would act on, without changing
    // anything: the batch walk for the filtered batch verbs, 1 for a board
    // background, -1 when only a scan can tell, else 0. Names the first five.
    struct BatchPreview
    {
        qint32 count = 0;
        QStringList sampleTitles;
    };
    static BatchPreview previewBatch(const QJsonObject& command);
};

// The readable title of an item: its title, else its label, else the name;
// empty for an empty name or a missing item. Any thread.
QString itemDisplayTitle(const QString& itemName);

// The patch guards shared with other verbs. applyAgentNotes turns the notes
// value into stored HTML and stamps the agent's fingerprint;
// applyLabelStyleFrom copies the label style of the item or template the
// request's "labelStyleFrom" names into the destination.
QJsonObject applyAgentNotes(const QJsonObject& patch, const QString& notesFormat);
void applyLabelStyleFrom(QJsonObject& destination, const QJsonObject& request);
