#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Which library items a batch command's "filter" selects. Pure reads of item
// and environment files; any thread.

// Every match key present in the filter holds for the item JSON. Scope keys
// ("envFilename", "isGlobal") place no condition here.
bool itemMatchesBatchFilter(const QJsonObject& item, const QJsonObject& filter);

// The names placed on the filter's "envFilename"; empty when the filter names
// no environment. An environment that places nothing (or cannot be read)
// gives the one-element set holding the empty string, so the walk matches
// nothing instead of the whole library.
QSet<QString> envPlacedItemNames(const QJsonObject& filter);

// The command's filter, with "targetType" "website/webvideo" when it names
// none: favicons are only fetched for web items unless told otherwise.
QJsonObject faviconBatchFilter(const QJsonObject& command);

// True when the filter says which items it means: named items, one file name,
// an environment, or "isGlobal". Match keys alone never give a scope, so a
// batch never writes to the whole library unless told to.
bool batchFilterHasScope(const QJsonObject& filter);

// The library walk every batch user shares: items in listing order, each file
// read once without picture bytes, the environment set tested before the
// file is read. `stopRequested` is asked before each entry (it may be null);
// `visit` gets each item that passes the filter and returns false to end
// the walk.
void walkBatchItems(const QJsonObject& filter, const QSet<QString>& envNames,
    const std::function<bool()>& stopRequested,
    const std::function<bool(const QString& name, const QJsonObject& item)>& visit);
// The walk of a batch verb over its filter's items on its board, ended by
// the run's stop; true when the stop ended it.
struct ZAgentRunProgress;
bool walkBatchItemsOfRun(const QJsonObject& filter, ZAgentRunProgress* progress,
    const std::function<bool(const QString& name, const QJsonObject& item)>& visit);

// The item index file whose rows a batch selection reads instead of each
// item's file (empty: none, every file is read). A row is taken only while
// its item file still has the time the row was made from; any other item is
// read from its file. Set by the window once its index is open; any thread.
void setBatchSelectionIndex(const QString& databasePath);

// While one lives on a thread, ZAgentDispatcher::listBatchItems answers each
// command's selection from its first walk of the library: checking a plan
// asks for the same selection for its preview, its restorability and its
// icon snapshot, and nothing writes items while a plan is checked.
class ZAgentSelectionMemo
{
public:
    ZAgentSelectionMemo();
    ~ZAgentSelectionMemo();
    ZAgentSelectionMemo(const ZAgentSelectionMemo&) = delete;
    ZAgentSelectionMemo& operator=(const ZAgentSelectionMemo&) = delete;

    // The memo in force on this thread, or null.
    static ZAgentSelectionMemo* current();
    QHash<QString, QStringList> selections;

private:
    ZAgentSelectionMemo* m_outer = nullptr;
};
