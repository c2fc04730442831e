/*
 * Turns a batch command's filter into the list of item names it selects. A filter is an object of
 * optional conditions that must all hold, and the board it names is first resolved to a set of
 * placed names. listBatchItems answers from the thread's memo if one is active, then from the
 * index when its rows can decide the filter, and otherwise by reading item files. The walks that
 * hand each item to a callback always read the files. The index path is shared between threads
 * under a mutex, while the memo belongs to one thread.
 */
#include "ZAgentBatchFilter.h"

#include "ZAgentCommand.h"
#include "ZAgentDispatcher.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZIndexFileTimes.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZPathUtils.h"
#include "ZStandardFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace {

const QString KeywordsUuid = QLatin1String(ZStandardFields::Keywords);
const QString RoleUuid = QLatin1String(ZStandardFields::Role);

QString fieldText(const QJsonObject& item, const QString& uuid)
{
    return item.value(QLatin1String("datatagValues")).toObject().value(uuid).toString();
}

// A missing key reads as false on the item's side, so a filter with hasImage false also selects
// items that have no hasImage key.
bool boolKeyEquals(const QJsonObject& item, const QJsonObject& filter, QLatin1String key)
{
    return item.value(key).toBool(false) == filter.value(key).toBool(false);
}

// A missing key reads as empty text, so a filter with an empty templateRef selects the items
// without a template. Case counts here, unlike for keywords and role.
bool stringKeyEquals(const QJsonObject& item, const QJsonObject& filter, QLatin1String key)
{
    return item.value(key).toString() == filter.value(key).toString();
}

} // namespace

bool itemMatchesBatchFilter(const QJsonObject& item, const QJsonObject& filter)
{
    // Keywords match as a substring: "art" also finds "Party", and an empty string matches every
    // item.
    if (filter.contains(QLatin1String("keywords"))
        && !fieldText(item, KeywordsUuid)
                .contains(filter.value(QLatin1String("keywords")).toString(), Qt::CaseInsensitive))
        return false;
    // The role is compared whole: "boss" matches "Boss" but not "Boss fight".
    if (filter.contains(QLatin1String("role"))
        && fieldText(item, RoleUuid).compare(filter.value(QLatin1String("role")).toString(), Qt::CaseInsensitive) != 0)
        return false;
    for (const char* key : {"hasImage", "hasLabel"}) {
        if (filter.contains(QLatin1String(key)) && !boolKeyEquals(item, filter, QLatin1String(key)))
            return false;
    }
    for (const char* key : {"templateRef", "targetType", "filename"}) {
        if (filter.contains(QLatin1String(key)) && !stringKeyEquals(item, filter, QLatin1String(key)))
            return false;
    }
    // An empty activeItems list sets no condition, whereas an empty filename above is still
    // compared.
    if (filter.contains(QLatin1String("activeItems"))) {
        QSet<QString> names;
        for (const QJsonValue& value : filter.value(QLatin1String("activeItems")).toArray())
            names.insert(value.toString());
        if (!names.isEmpty() && !names.contains(item.value(QLatin1String("filename")).toString()))
            return false;
    }
    return true;
}

// An empty set means that the filter names no board, and the walks then leave the items
// unrestricted. A named board therefore has to return at least one entry.
QSet<QString> envPlacedItemNames(const QJsonObject& filter)
{
    QSet<QString> names;
    const QString env = filter.value(QLatin1String("envFilename")).toString();
    if (env.isEmpty())
        return names;
    // The name comes from a plan, so it only reads a file when it is a plain
    // file name; anything else matches nothing.
    const QJsonArray placements = ZPathUtils::isSafeFileName(env)
        ? ZEnvJsonApi::loadEnv(env).value(QLatin1String("items")).toArray()
        : QJsonArray();
    for (const QJsonValue& placement : placements)
        names.insert(placement.toObject().value(QLatin1String("filename")).toString());
    // A board that is empty, unreadable or badly named gets one empty name. Without it the set
    // would read as no restriction and the batch would spread to the whole library; the walks skip
    // empty names, so nothing is selected.
    if (names.isEmpty())
        names.insert(QString());
    return names;
}

// The default type is filled in only when the key is absent, so a targetType given by the command
// is kept, even an empty one.
QJsonObject faviconBatchFilter(const QJsonObject& command)
{
    QJsonObject filter = command.value(QLatin1String("filter")).toObject();
    if (!filter.contains(QLatin1String("targetType")))
        filter.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
    return filter;
}

// Conditions such as targetType, role or keywords do not count as scope: a filter holding only
// those returns false unless isGlobal is true.
bool batchFilterHasScope(const QJsonObject& filter)
{
    if (!filter.value(QLatin1String("activeItems")).toArray().isEmpty())
        return true;
    if (!filter.value(QLatin1String("filename")).toString().isEmpty())
        return true;
    if (!filter.value(QLatin1String("envFilename")).toString().isEmpty())
        return true;
    return filter.value(QLatin1String("isGlobal")).toBool(false);
}

namespace {

// The walk, telling each visit also whether the item has an icon of its own,
// learnt from the same read when `icons` is set.
void walkItems(const QJsonObject& filter, const QSet<QString>& envNames, const std::function<bool()>& stopRequested,
    bool icons, const std::function<bool(const QString& name, const QJsonObject& item, bool customIcon)>& visit)
{
    // The names the filter holds its items to, tested before a file is read.
    QSet<QString> named;
    for (const QJsonValue& value : filter.value(QLatin1String("activeItems")).toArray())
        named.insert(value.toString());
    const QString one = filter.value(QLatin1String("filename")).toString();
    // Names only: the listing's summaries would read every file once more.
    for (const QString& name : ZItemJsonApi::listItemNames()) {
        // Asked before each item is read, so a stop takes effect between items and never halfway
        // through a visit.
        if (stopRequested && stopRequested())
            return;
        if (name.isEmpty())
            continue;
        if (!envNames.isEmpty() && !envNames.contains(name))
            continue;
        // The presence of filename decides, not its value: an empty filename matches no name and
        // selects nothing. With activeItems also given, an item must satisfy both.
        if ((!named.isEmpty() && !named.contains(name)) || (filter.contains(QLatin1String("filename")) && name != one))
            continue;
        bool customIcon = false;
        const QJsonObject item = ZItemJsonApi::loadItem(name, false, icons ? &customIcon : nullptr);
        if (item.isEmpty() || !itemMatchesBatchFilter(item, filter))
            continue;
        // A visit that returns false ends the whole walk; to skip one item it has to return true.
        if (!visit(name, item, customIcon))
            return;
    }
}

} // namespace

void walkBatchItems(const QJsonObject& filter, const QSet<QString>& envNames,
    const std::function<bool()>& stopRequested,
    const std::function<bool(const QString& name, const QJsonObject& item)>& visit)
{
    walkItems(filter, envNames, stopRequested, false,
        [&](const QString& name, const QJsonObject& item, bool) { return visit(name, item); });
}

// Returns true only when a stop request ended the walk. A visit that ends it by returning false
// leaves the result false, so the caller must track that case itself.
bool walkBatchItemsOfRun(const QJsonObject& filter, ZAgentRunProgress* progress,
    const std::function<bool(const QString& name, const QJsonObject& item)>& visit)
{
    bool stopped = false;
    walkBatchItems(
        filter, envPlacedItemNames(filter),
        [&] {
            stopped = agentStopRequested(progress);
            return stopped;
        },
        visit);
    return stopped;
}

namespace {

struct SelectionIndex
{
    QMutex mutex;
    QString path;
};

SelectionIndex& selectionIndex()
{
    static SelectionIndex index;
    return index;
}

QString selectionIndexPath()
{
    // The path is returned as a copy, so the lock is released before any database work and a path
    // set meanwhile affects only later selections.
    SelectionIndex& index = selectionIndex();
    QMutexLocker lock(&index.mutex);
    return index.path;
}

// The filters whose every condition the index rows answer as the item file
// would: the item's name, kind and template, and for a favicon batch its own
// icon. A filter on values, picture or label reads the files.
bool indexAnswers(const QJsonObject& filter)
{
    // A key counts by being present: hasImage set to false still sends the selection to the files.
    for (const char* key : {"keywords", "role", "hasImage", "hasLabel"}) {
        if (filter.contains(QLatin1String(key)))
            return false;
    }
    return true;
}

// The selection as the walk below makes it, each item's facts taken from
// its index row while the row is as new as the item file, the file read
// otherwise (an item changed, added since or never indexed, or one whose
// file did not read when indexed). Null when the index cannot be read.
std::optional<QStringList> selectFromIndex(const QJsonObject& filter, const QSet<QString>& envNames, bool favicon)
{
    const QString path = selectionIndexPath();
    // The selection is read once, on a connection that closes with it.
    const ZItemRepository::ReaderScope reading;
    ZItemRepository* index = path.isEmpty() ? nullptr : ZItemRepository::readerOnThisThread(path);
    if (!index)
        return std::nullopt;
    const QHash<QString, ZItemRepository::ItemFacts> facts = index->itemFacts();
    // An index without rows is left to the file walk, the same as one that cannot be opened.
    if (facts.isEmpty())
        return std::nullopt;
    QSet<QString> named;
    for (const QJsonValue& value : filter.value(QLatin1String("activeItems")).toArray())
        named.insert(value.toString());
    const bool oneName = filter.contains(QLatin1String("filename"));
    const QString one = filter.value(QLatin1String("filename")).toString();
    const bool byType = filter.contains(QLatin1String("targetType"));
    const QString type = filter.value(QLatin1String("targetType")).toString();
    const bool byTemplate = filter.contains(QLatin1String("templateRef"));
    const QString templateRef = filter.value(QLatin1String("templateRef")).toString();

    // Listed as ZItemJsonApi::listItemNames lists them, each file's time
    // read as the index recorded it.
    const QDir folder(libraryFolder(QStringLiteral("itm")).absolutePath());
    const QString prefix = folder.path() + QLatin1Char('/');
    const QStringList files = folder.entryList(
        {QStringLiteral("*.itm")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList names;
    QSet<QString> seen;
    for (const QString& file : files) {
        // The name filter leaves every file with its four-character suffix.
        const QString name = file.chopped(4);
        // Name filters ignore case by default, so on a case-sensitive disk "A.itm" and "A.ITM"
        // both give "A". Only selected names enter the set, so a second file is still tested when
        // the first was rejected.
        if (name.isEmpty() || seen.contains(name))
            continue;
        if (!envNames.isEmpty() && !envNames.contains(name))
            continue;
        if ((!named.isEmpty() && !named.contains(name)) || (oneName && name != one))
            continue;
        const auto row = facts.constFind(name);
        // The times must be equal, not merely no older, so a file put back with an earlier date is
        // read again too. The test for a found row comes first because the others dereference it.
        const bool current = row != facts.cend() && row->fileTime != 0
            && row->fileTime == ZIndexFileTimes::seconds(prefix + file) && row->targetType != QLatin1String("-1");
        bool selected = false;
        if (current) {
            // Names and board were tested above, so only type, template and icon remain to be
            // decided by the row.
            selected = (!byType || row->targetType == type) && (!byTemplate || row->templateRef == templateRef)
                && !(favicon && row->customIcon);
        } else {
            bool customIcon = false;
            const QJsonObject item = ZItemJsonApi::loadItem(name, false, favicon ? &customIcon : nullptr);
            selected = !item.isEmpty() && itemMatchesBatchFilter(item, filter) && !(favicon && customIcon);
        }
        if (selected) {
            seen.insert(name);
            names.append(name);
        }
    }
    // An empty list is a full answer here, unlike the null result, and the caller does not walk
    // the files after it.
    return names;
}

// One pointer per thread: a memo set up on one thread is not seen by selections running on
// another.
thread_local ZAgentSelectionMemo* selectionMemo = nullptr;

} // namespace

void setBatchSelectionIndex(const QString& databasePath)
{
    SelectionIndex& index = selectionIndex();
    QMutexLocker lock(&index.mutex);
    index.path = databasePath;
}

// Memos nest: the new one becomes current and remembers the one before it. They must be destroyed
// in reverse order on the same thread, since the destructor puts the remembered pointer back.
ZAgentSelectionMemo::ZAgentSelectionMemo()
    : m_outer(selectionMemo)
{
    selectionMemo = this;
}

ZAgentSelectionMemo::~ZAgentSelectionMemo()
{
    selectionMemo = m_outer;
}

ZAgentSelectionMemo* ZAgentSelectionMemo::current()
{
    return selectionMemo;
}

QStringList ZAgentDispatcher::listBatchItems(const QJsonObject& command)
{
    const bool favicon = command.value(QLatin1String("verb")).toString() == QLatin1String("batchFetchFavicon");
    const QJsonObject filter
        = favicon ? faviconBatchFilter(command) : command.value(QLatin1String("filter")).toObject();
    ZAgentSelectionMemo* memo = ZAgentSelectionMemo::current();
    // Object keys are written in sorted order, so equal filters give equal text. The favicon mark
    // is needed because the same filter can select fewer items for that verb, which drops those
    // with their own icon; compact JSON has no raw line break, so the mark cannot be confused with
    // filter text.
    const QString key = memo ? QString::fromUtf8(QJsonDocument(filter).toJson(QJsonDocument::Compact))
            + (favicon ? QStringLiteral("\nfavicon") : QString())
                             : QString();
    // A hit returns the stored list without looking at the files, so item changes made during the
    // memo's life do not alter a selection it already holds.
    if (memo) {
        const auto known = memo->selections.constFind(key);
        if (known != memo->selections.cend())
            return *known;
    }
    const QSet<QString> envNames = envPlacedItemNames(filter);
    if (indexAnswers(filter)) {
        if (std::optional<QStringList> names = selectFromIndex(filter, envNames, favicon)) {
            if (memo)
                memo->selections.insert(key, *names);
            return *names;
        }
    }
    QStringList names;
    QSet<QString> seen;
    // No stop check is passed, so this walk runs through the whole listing. Items with their own
    // icon return true to move on to the next.
    walkItems(filter, envNames, nullptr, favicon, [&](const QString& name, const QJsonObject&, bool customIcon) {
        if (favicon && customIcon)
            return true;
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
        return true;
    });
    if (memo)
        memo->selections.insert(key, names);
    return names;
}
