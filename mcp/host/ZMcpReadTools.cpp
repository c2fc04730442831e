/*
 * Answers the MCP tools that look things up, from the app's context and guide to boards, items,
 * templates, search and run history. A handler normalises and checks its arguments, gathers data
 * from an open window or from the files on disk, and hands back a protocol result, with a refusal
 * taking the same route as an error result. Boards have two sources that meet in one page builder:
 * an open window's live data when there is some, otherwise the saved file. Search is split into a
 * check, a choice of executor and an answer step, so that the same answer step can run against a
 * window's executor or on a pool thread with a reader of its own. Code meant for use off the GUI
 * thread reads files or its own database connection and leaves windows and the item store alone.
 */
#include "ZMcpHost.h"

#include "ZAgentInventory.h"
#include "ZAgentSession.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZMcpCatalog.h"
#include "ZMcpProtocol.h"
#include "ZMcpToolNames.h"
#include "ZPictureReader.h"
#include "ZSearchExecutorBase.h"
#include "ZStandardFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <algorithm>

namespace {

// The longest text a search row shows of an item (its title, a matched
// snippet); get_item reads the whole item.
constexpr int kMaxRowTextChars = 300;
// Compared with QString::size() after trimming, so it counts UTF-16 units: a query of 2000 still
// passes and one of 2001 is refused, not cut.
constexpr int kMaxQueryChars = 2000;

// The part of the guide that tells an outside application how the command
// reference applies to the plan and apply tools; fixed text.
const char* const kMcpSection
    = "## Using these commands over MCP\n"
      "\n"
      "- Send commands to the plan tool as a JSON array, with scope as a separate argument (items / environment / "
      "global). Scope is never inferred: do not put envFilename, isGlobal, filename or activeItems in a filter "
      "yourself — scope writes them.\n"
      "- DataTag fields may be named (title, description, keywords, date, link, role, flagged) instead of given by "
      "UUID. Notes (\"notes\") only when the user asks for them: patchItem with \"writeNotes\": true, plain text by "
      "default (a blank line starts a new paragraph). For formatting add \"notesFormat\": \"markdown\" or \"html\" "
      "(also on createItem); HTML sent as plain text shows its tags literally. Zelmor writes over blank notes or notes "
      "an agent wrote, and refuses notes the user wrote: tell the user, never work around it.\n"
      "- Label style: patchItem (and createItem, createTemplate) take get_item's labelFont, labelForeground, "
      "labelBackground, labelAlignment and labelPosition, or \"labelStyleFrom\": \"<item or template>\" to copy all "
      "five from a sibling (keys you give yourself still win). Show the label with \"hasLabel\": true.\n"
      "- Where this guide says to emit needsClarification or chat, ask the user in your own reply instead; notice, "
      "chat and needsClarification are not accepted.\n"
      "- Image review (mode \"review\") is not available: call find_art, let the user choose, then setItemImage with "
      "the chosen URL. Batch image searches need mode \"auto\".\n"
      "- setFieldDecoration and setItemImage take \"path\" (a local image file) or \"url\" (https). A plan of "
      "setItemImage commands with paths sets many pictures in one approval; set_item_image_from_file does one item. "
      "Replacing a picture an item already has needs \"replaceExisting\": true, or the command keeps the old one.\n"
      "- Building a board takes two plans, in this order. (1) Background first: createEnv with backgroundPath (a local "
      "image) or backgroundUrl, scope global. Its pixels are the board's coordinates. (2) Items: createItem commands, "
      "scope environment, each COMPLETE — datatagValues, settings, imagePath (a local picture) and placement {x, y, "
      "width} in background pixels — so every item appears finished, where it belongs, in one approval. Then waypoints "
      "and playlists. Never create bare items and fix them up afterwards.\n"
      "- Check the result before you report it: get_environment must list every item you placed, each at the scale you "
      "meant (width × scale = the width you asked for). If it does not, say so — do not call the board done.\n"
      "- An item created by createItem can be patched only after that plan is applied.\n"
      "- patchItem settings also accept mediaStart / mediaStop (\"HH:MM:SS\") for media and YouTube items, and isLink "
      "/ inputParameters for launcher items.\n"
      "- A new title or label does not rename the item's file. When the user asks for the file name to change, use "
      "renameItem {target, newName}: Zelmor renames the .itm and updates every environment and playlist that uses it, "
      "refuses a name another item has, and undo restores the old name. Later commands name the item by its new name, "
      "in the next plan.\n"
      "- After apply, poll run_status. Its results say what actually happened per command; a declined run wrote "
      "nothing. Undo a run with undo and its undoId.\n";

// Maps the readable field names to the standard field identifiers. It goes out with every item
// get_item returns, so a client can match a name to the identifier without knowing it beforehand.
// The seven names the guide text offers for DataTag fields, and notes, must stay in step with
// these keys.
QJsonObject fieldNames()
{
    return {{QStringLiteral("title"), QLatin1String(ZStandardFields::Title)},
        {QStringLiteral("description"), QLatin1String(ZStandardFields::Description)},
        {QStringLiteral("keywords"), QLatin1String(ZStandardFields::Keywords)},
        {QStringLiteral("date"), QLatin1String(ZStandardFields::Date)},
        {QStringLiteral("link"), QLatin1String(ZStandardFields::Link)},
        {QStringLiteral("role"), QLatin1String(ZStandardFields::Role)},
        {QStringLiteral("flagged"), QLatin1String(ZStandardFields::Flagged)},
        {QStringLiteral("notes"), QLatin1String(ZStandardFields::Notes)}};
}

// With no window source registered the list is empty, so a caller can loop over it without a check
// of its own.
QList<ZMcpWindow*> openWindows()
{
    ZMcpWindowSource* source = ZMcpHost::windowSource();
    return source ? source->windows() : QList<ZMcpWindow*>();
}

// Null has two causes, no window source or no last active window, and callers treat both as no
// window being open.
ZMcpWindow* lastActiveWindow()
{
    ZMcpWindowSource* source = ZMcpHost::windowSource();
    return source ? source->lastActive() : nullptr;
}

// Calls arrive checked against the schema, bounds included; the clamp only
// keeps a direct caller inside them.
int clampedInt(const QJsonObject& args, const char* key, int fallback, int low, int high)
{
    // A missing key or a value that is not a number takes the fallback, which is then clamped like
    // any other value. The clamp works on the double, before the conversion, because converting a
    // number outside int's range is undefined. With bounds 1 and 300, a limit of 1e12 becomes 300,
    // 0 becomes 1, and 2.9 is cut to 2.
    const QJsonValue value = args.value(QLatin1String(key));
    const double number = value.isDouble() ? value.toDouble() : fallback;
    return int(std::clamp<double>(number, low, high));
}

// Keeps refusals short to write here; the result is an ordinary tool result object, not an
// exception, so handlers return it directly.
QJsonObject error(const QString& text)
{
    return ZMcpProtocol::errorResult(text);
}

// What the window says of a board file read only in part, for a board no
// window shows; empty for a file read whole.
QString partialReadNote(const QString& env)
{
    // Reads the board file itself, separately from the load that supplies the placements. A file
    // that gives no value at all also yields an empty note, just as an undamaged one does. The
    // texts are looked up in the ZEnvironmentView translation context, so they must match the
    // strings there word for word to be found translated.
    const std::optional<ZEnvironmentFile> file
        = ZEnvironmentFile::read(dataSubdir(QStringLiteral("env")).filePath(env + QStringLiteral(".env")));
    if (!file || !file->damaged)
        return QString();
    // The total is what was read plus what is known to be lost: 8 placements read and 2 lost give
    // "Only 8 of 10 items". If the file is damaged but no loss was counted, both numbers are equal
    // and a total would mislead, so the texts below give only the number read.
    const qsizetype read = file->placements.size();
    const qsizetype inFile = read + file->lostPlacements;
    if (inFile > read)
        return QCoreApplication::translate("ZEnvironmentView", "Only %1 of %2 items could be read from this file.")
            .arg(read)
            .arg(inFile);
    // One item has its own wording because the general text is a plain %1 substitution without
    // plural handling.
    return read == 1
        ? QCoreApplication::translate("ZEnvironmentView", "Only part of this file could be read (1 item).")
        : QCoreApplication::translate("ZEnvironmentView", "Only part of this file could be read (%1 items).").arg(read);
}

} // namespace

// The text holds characters outside ASCII, such as the dash and the multiplication sign, so it has
// to be decoded as UTF-8.
QString mcpGuideSection()
{
    return QString::fromUtf8(kMcpSection);
}

// Works with no window open too: the approval setting, the version and the window list are filled
// in first, and a note then stands in for the selection and agent state. Those last parts come
// from the active window's panel, so without a panel the answer ends early but is still a normal
// result.
QJsonObject ZMcpHost::toolGetContext()
{
    QJsonObject result;
    result.insert(QStringLiteral("askBeforeApply"), askBeforeApplySetting());
    result.insert(QStringLiteral("zelmorVersion"), QCoreApplication::applicationVersion());
    // Fetched once and compared by pointer in the loop, so at most one distinct window is marked
    // active, and none is when this is null.
    ZMcpWindow* active = lastActiveWindow();
    QJsonArray windows;
    for (ZMcpWindow* window : openWindows()) {
        windows.append(QJsonObject{{QStringLiteral("active"), window == active},
            {QStringLiteral("environment"), window->environmentName()},
            {QStringLiteral("unsavedChanges"), window->hasUnsavedChanges()}});
    }
    result.insert(QStringLiteral("windows"), windows);
    ZExternalRunPanel* panel = active ? active->agentPanel() : nullptr;
    if (!panel) {
        result.insert(QStringLiteral("note"), tr("No Zelmor window is open."));
        return ZMcpProtocol::structuredResult(result);
    }
    // The panel's own JSON is not passed through whole. Its selection holds bare filenames, which
    // are widened here to filename and title pairs, and its busy key is published as agentBusy.
    const QJsonObject context = panel->contextJson();
    QJsonArray selection;
    for (const QJsonValue& name : context.value(QStringLiteral("selection")).toArray()) {
        selection.append(QJsonObject{
            {QStringLiteral("filename"), name.toString()}, {QStringLiteral("title"), itemTitleFor(name.toString())}});
    }
    result.insert(QStringLiteral("activeEnvironment"), active->environmentName());
    result.insert(QStringLiteral("selection"), selection);
    result.insert(QStringLiteral("agentBusy"), context.value(QStringLiteral("busy")).toBool());
    result.insert(QStringLiteral("awaitingApproval"), context.value(QStringLiteral("awaitingApproval")).toBool());
    return fittedResult(QStringLiteral("get_context"), result, QStringLiteral("selection"));
}

QJsonObject ZMcpHost::toolGetGuide()
{
    // The agent's own reference text, then the library's option values and
    // the part about using the commands over MCP.
    QString text = ZAgentSession::referenceGuide();
    // An empty set of options drops the heading as well, so the guide never shows a section with
    // nothing under it.
    const QJsonObject options = dtgOptionValues(QStringLiteral("standard"));
    if (!options.isEmpty()) {
        text += QStringLiteral("## Valid option values\n\n");
        const QStringList keys = options.keys();
        for (const QString& key : keys) {
            QStringList values;
            for (const QJsonValue& value : options.value(key).toArray())
                values.append(value.toString());
            // One line per key, with the choices joined by bars: a key k with the values a and b
            // becomes "k: a | b".
            text += key + QStringLiteral(": ") + values.join(QStringLiteral(" | ")) + QLatin1Char('\n');
        }
        // The blank line ends the list, so that the heading of the section appended next starts a
        // new Markdown block.
        text += QLatin1Char('\n');
    }
    text += mcpGuideSection();
    return ZMcpProtocol::textResult(text);
}

// The count comes from the full array before the result is fitted. No environments is a valid
// answer with count 0, not an error.
QJsonObject ZMcpHost::toolListEnvironments()
{
    const QJsonArray names = ZEnvJsonApi::listEnvironments();
    return fittedResult(QStringLiteral("list_environments"),
        {{QStringLiteral("count"), names.size()}, {QStringLiteral("environments"), names}},
        QStringLiteral("environments"));
}

// Prefers the open window, whose data can include changes not yet saved. An invalid name is never
// looked up among the windows; it falls through to the saved path, which words the refusal. A
// window that returns no live data falls through the same way, so the client then gets the file's
// state with live set to false.
QJsonObject ZMcpHost::toolGetEnvironment(const QJsonObject& args)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    ZMcpWindow* window = isValidBaseName(name) ? windowForEnv(name) : nullptr;
    const QJsonObject live = window ? window->liveEnvData() : QJsonObject();
    if (live.isEmpty())
        return savedEnvironmentPage(args);
    // Waypoints and playlists are passed whether or not they were asked for, since environmentPage
    // drops them unless includeNavigation is set. The braces fill BoardState as live, unsaved and
    // damage note.
    return environmentPage(args, live, envInventory(live), live.value(QStringLiteral("waypoints")),
        live.value(QStringLiteral("playlists")), {true, window->hasUnsavedChanges(), window->partialReadNote()});
}

// Takes the raw arguments and normalises the name again, so it does not depend on
// toolGetEnvironment having run first. The name is checked for validity before any file is looked
// for, and for existence before anything is loaded.
QJsonObject ZMcpHost::savedEnvironmentPage(const QJsonObject& args)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    if (!isValidBaseName(name))
        return invalidNameResult(name, QStringLiteral("environment"));
    if (!environmentExists(name))
        return error(
            tr("No environment named '%1'. list_environments shows them all.").arg(ZMcpProtocol::clipped(name)));
    const QJsonObject env = ZEnvJsonApi::loadEnv(name);
    const bool navigation = args.value(QStringLiteral("includeNavigation")).toBool();
    // Items from their files, not the item store: this runs off the GUI
    // thread for a board no window shows.
    const QJsonArray rows = envInventory(env, [](const QString& item) -> std::shared_ptr<ZItem> {
        // A board can still place an item whose file is gone. The null pointer reports that to
        // envInventory, instead of passing on an item with no file behind it.
        if (!itemExists(item))
            return nullptr;
        return std::make_shared<ZItem>(ZItemJsonApi::loadZItemByName(item));
    });
    // Navigation data is read from disk only on request; otherwise null values go along and
    // environmentPage leaves them out. A saved board is by definition neither live nor unsaved.
    return environmentPage(args, env, rows, navigation ? QJsonValue(ZEnvJsonApi::loadWaypoints(name)) : QJsonValue(),
        navigation ? QJsonValue(ZEnvJsonApi::loadPlaylists(name)) : QJsonValue(),
        {false, false, partialReadNote(name)});
}

// Builds the answer for live and saved boards alike, so both have the same shape. Only the items
// are paged; settings, counts and navigation are repeated on every page.
QJsonObject ZMcpHost::environmentPage(const QJsonObject& args, const QJsonObject& env, const QJsonArray& rows,
    const QJsonValue& waypoints, const QJsonValue& playlists, const BoardState& board)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    const bool navigation = args.value(QStringLiteral("includeNavigation")).toBool();
    // A negative offset counts as 0. One past the end is not an error: the page is empty,
    // itemCount still tells the real size, and no nextOffset is given.
    const qsizetype start = std::max(0, args.value(QStringLiteral("offset")).toInt(0));
    const int pageSize = clampedInt(args, "limit", 100, 1, 300);
    QJsonArray page;
    for (qsizetype i = start; i < rows.size() && page.size() < pageSize; ++i)
        page.append(rows.at(i));
    QJsonObject settings;
    // Copies just these board settings, and only those present, so a missing key means the board
    // does not set it rather than that it is null.
    for (const char* key : {"label", "bgFilename", "zoom", "takeOffPct", "landingPct"}) {
        if (env.contains(QLatin1String(key)))
            settings.insert(QLatin1String(key), env.value(QLatin1String(key)));
    }
    // itemCount is the size of the whole board, not of this page.
    QJsonObject result{{QStringLiteral("environment"), name}, {QStringLiteral("itemCount"), rows.size()},
        {QStringLiteral("items"), page}, {QStringLiteral("live"), board.live}, {QStringLiteral("offset"), start},
        {QStringLiteral("settings"), settings}, {QStringLiteral("unsavedChanges"), board.unsaved}};
    // The presence of nextOffset is the sign to ask again. With 250 items and a limit of 100,
    // offset 100 returns nextOffset 200; offset 200 returns the last 50 and none, as 200 + 50 is
    // no longer below 250.
    if (start + page.size() < rows.size())
        result.insert(QStringLiteral("nextOffset"), start + page.size());
    // The caller must not take the placements for the whole board.
    if (!board.damage.isEmpty())
        result.insert(QStringLiteral("note"), board.damage);
    // A live board may lack either key, which arrives as undefined. Replacing anything but an
    // object with an empty one means a client that asked for navigation can rely on both being
    // objects.
    if (navigation) {
        result.insert(QStringLiteral("waypoints"), waypoints.isObject() ? waypoints : QJsonValue(QJsonObject()));
        result.insert(QStringLiteral("playlists"), playlists.isObject() ? playlists : QJsonValue(QJsonObject()));
    }
    return ZMcpProtocol::structuredResult(result);
}

// Serves items and templates with one answer shape. The template flag decides the folder, the
// loader and the wording of errors; decorations and the custom icon flag are added for items
// alone.
QJsonObject ZMcpHost::toolGetItem(const QJsonObject& args)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("name")).toString(), QStringLiteral(".itm"));
    const bool isTemplate = args.value(QStringLiteral("template")).toBool();
    const bool withImage = args.value(QStringLiteral("includeImage")).toBool();
    if (!isValidBaseName(name))
        return invalidNameResult(name, isTemplate ? QStringLiteral("template") : QStringLiteral("item"));
    QJsonObject json
        = isTemplate ? ZItemJsonApi::loadTemplate(name, withImage) : ZItemJsonApi::loadItem(name, withImage);
    // Empty JSON is the only sign of a failed load, so the file system is asked next to tell a
    // damaged file from a wrong name.
    if (json.isEmpty()) {
        // A file that is there but cannot be read is not a missing name.
        const QString file = (isTemplate ? ZItem::templateDir() : libraryFolder(QStringLiteral("itm")))
                                 .filePath(name + QStringLiteral(".itm"));
        // isFile rather than a plain existence test, so a folder that happens to bear the name is
        // reported as no such item.
        if (QFileInfo(file).isFile()) {
            return error(tr("The %1 file %2 exists but could not be read: it is damaged, from an incompatible "
                            "version, or not readable by this user. Restore it from a backup or replace it; its "
                            "name stays taken until then.")
                             .arg(isTemplate ? QStringLiteral("template") : QStringLiteral("item"),
                                 QDir::toNativeSeparators(file)));
        }
        return error(isTemplate
                ? tr("No template named '%1'. list_templates shows them.").arg(name)
                : tr("No item named '%1'. search_items or get_environment shows item filenames.").arg(name));
    }
    // take, not value: the picture is removed from the JSON, so its base64 text does not go out
    // inside the structured result. A missing picture decodes to an empty array, which skips the
    // image block at the end.
    const QByteArray imageBytes
        = QByteArray::fromBase64(json.take(QStringLiteral("imageBase64")).toString().toLatin1());
    json.insert(QStringLiteral("fieldNames"), fieldNames());
    // The lookups below take a bare item name, so for a template they would describe an item that
    // happens to share its name.
    if (!isTemplate) {
        // From the file, not the item store: this answer is read off the
        // GUI thread.
        const QHash<QString, QVariant> values = ZItemJsonApi::loadZItemByName(name).datatagValues;
        json.insert(
            QStringLiteral("titleDecoration"), decorationSizeOf(values.value(QLatin1String(ZStandardFields::Title))));
        json.insert(QStringLiteral("descriptionDecoration"),
            decorationSizeOf(values.value(QLatin1String(ZStandardFields::Description))));
        json.insert(QStringLiteral("hasCustomIcon"), ZItemJsonApi::hasCustomIcon(name));
    }
    // The structured result has to be built first, because the picture is appended to it as a
    // further content block.
    QJsonObject result = ZMcpProtocol::structuredResult(json);
    if (withImage && !imageBytes.isEmpty())
        result = appendContentBlock(result, imageContentBlock(ZPictureReader::readBytes(imageBytes).image));
    return result;
}

// An empty object means the call is accepted; anything else is the refusal to send. The fields of
// call, which must not be null, are written before the checks, so after a refusal they hold
// unchecked values and should not be searched with.
QJsonObject ZMcpHost::checkSearch(const QJsonObject& args, SearchCall* call)
{
    // Trimming comes before the checks, so a query of blanks alone is refused as empty and
    // surrounding blanks do not count towards the length.
    call->query = args.value(QStringLiteral("query")).toString().trimmed();
    call->env = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    call->limit = clampedInt(args, "limit", 50, 1, 200);
    const QString& query = call->query;
    const QString& env = call->env;
    if (query.isEmpty())
        return error(tr("query is empty"));
    // No item text is searched for by a whole page; a longer query would
    // only hold the window while it matches nothing.
    if (query.size() > kMaxQueryChars)
        return error(tr("query is %1 characters long; search with at most %2 (a few words match best).")
                         .arg(query.size())
                         .arg(kMaxQueryChars));
    // The index would cut the pattern at the NUL and search for its start.
    if (query.contains(QChar(0)))
        return error(tr("query contains a NUL character, which no item text holds; leave it out."));
    // An empty env is allowed and means the search is not limited to one board.
    if (!env.isEmpty()) {
        if (!isValidBaseName(env))
            return invalidNameResult(env, QStringLiteral("environment"));
        if (!environmentExists(env))
            return error(tr("No environment named '%1'.").arg(ZMcpProtocol::clipped(env)));
    }
    return {};
}

// Prefers the window showing the board and falls back to the last active one, so a board that is
// not open can still be searched. The choice of window does not narrow the search; the limit to a
// board travels in SearchCall. Null when there is no window to borrow from.
ZSearchExecutorBase* ZMcpHost::searchExecutorFor(const QString& env)
{
    ZMcpWindow* window = windowForEnv(env);
    if (!window)
        window = lastActiveWindow();
    return window ? window->searchExecutor() : nullptr;
}

// Touches only the executor and the call it is given, no window, which is what lets both the
// window's search and the pool's use it. Failure is told by the problem text, not by an empty
// list: a search without matches is a normal answer with count 0.
QJsonObject ZMcpHost::searchAnswer(const ZSearchExecutorBase& executor, const SearchCall& call)
{
    QString problem;
    const QJsonArray found = executor.findItems(
        textSearchSettings(call.query, !call.env.isEmpty(), QStringLiteral("standard")), call.env, call.limit, &problem);
    if (!problem.isEmpty())
        return error(tr("Search failed: %1").arg(problem));
    // The names are collected first so that the titles can be fetched together instead of row by
    // row.
    QStringList names;
    for (const QJsonValue& value : found)
        names.append(value.toObject().value(QStringLiteral("filename")).toString());
    // The titles as the index holds them, the texts the search matched, in
    // one read: no item file is opened.
    const QHash<QString, QString> titles = executor.fieldTexts(names, QLatin1String(ZStandardFields::Title));
    QJsonArray rows;
    for (const QJsonValue& value : found) {
        // Works on a copy of the found row. An item with no title text in the index shows its
        // label instead, and clipping comes last so that the inserted title is shortened too.
        QJsonObject row = value.toObject();
        const QString title = titles.value(row.value(QStringLiteral("filename")).toString());
        row.insert(QStringLiteral("title"), title.isEmpty() ? row.value(QStringLiteral("label")) : QJsonValue(title));
        // A row names its item; get_item reads all of it.
        rows.append(clippedStrings(row, kMaxRowTextChars));
    }
    // The query is the client's own: quoted back only as far as an error
    // quotes a value.
    return fittedResult(QStringLiteral("search_items"),
        {{QStringLiteral("count"), rows.size()}, {QStringLiteral("environment"), call.env},
            {QStringLiteral("items"), rows}, {QStringLiteral("query"), ZMcpProtocol::clipped(call.query)}},
        QStringLiteral("items"));
}

// Arguments are checked before a window is sought, so a bad query gets its own message even when
// no window is open.
QJsonObject ZMcpHost::toolSearchItems(const QJsonObject& args)
{
    SearchCall call;
    const QJsonObject refused = checkSearch(args, &call);
    if (!refused.isEmpty())
        return refused;
    ZSearchExecutorBase* executor = searchExecutorFor(call.env);
    if (!executor)
        return error(tr("No Zelmor window is open to search from."));
    return searchAnswer(*executor, call);
}

// Prepares a search to be run on another thread. An empty function means it cannot be done there
// and the caller has to answer through the window. Expects a call that checkSearch has accepted,
// and must itself run where windows may be used. The condition's order matters: commitForReaders
// runs only once it is known that no index pass is under way.
std::function<QJsonObject()> ZMcpHost::searchAwayFromTheWindows(const SearchCall& call, const QString& client)
{
    const QJsonObject tool = ZMcpCatalog::tool(QStringLiteral("search_items"));
    const ZSearchExecutorBase* executor = searchExecutorFor(call.env);
    ZItemRepository* index = executor ? executor->repository : nullptr;
    // An index pass keeps its writes in a transaction only the window's
    // connection sees until the pass ends: a search meanwhile is answered
    // here, so that it finds what the window's search would. Else what the
    // window's connection holds uncommitted (the background's open window
    // of writes) is committed for the pool's connection to read.
    if (!index || index->connectionHasPass() || !index->commitForReaders())
        return {};
    // The path is what crosses to the other thread, not the repository, so that thread can open a
    // connection of its own. Without a path there is nothing to open.
    const QString path = index->databasePath();
    if (path.isEmpty())
        return {};
    const int limit = resultLimit(tool);
    qCInfo(lcUI) << "MCP tool search_items from" << clientLabel(client) << "searched on the pool";
    // Captures copies only, and neither this nor the window's index, so the job does not depend on
    // the window still being open when it runs.
    return [call, path, limit] {
        // What the window's connection had committed when the call came is
        // what this thread's own connection reads. It closes with the call:
        // a pool thread outlives the bridge that asked, and a reader left
        // open would keep the index's log beside it when the window closes.
        const ZItemRepository::ReaderScope reading;
        // Must come after the scope object above. Locals are destroyed in reverse order, so the
        // executor goes before the scope ends the reader it uses, and the answer is already built
        // by then.
        ZItemRepository* reader = ZItemRepository::readerOnThisThread(path);
        if (!reader)
            return error(tr("Search failed: %1").arg(QStringLiteral("the item database could not be read")));
        // A temporary executor around this thread's reader, so the search logic is the same as a
        // window's.
        const ZSearchExecutorBase executor(reader);
        return withinLimit(QStringLiteral("search_items"), limit, searchAnswer(executor, call));
    };
}

// Loads each template without its picture, as a list needs just a few members. A template whose
// JSON comes back empty is still listed, by name alone.
QJsonObject ZMcpHost::toolListTemplates()
{
    QJsonArray templates;
    for (const QString& name : ZItemJsonApi::listTemplateNames()) {
        const QJsonObject json = ZItemJsonApi::loadTemplate(name, false);
        QJsonObject entry{{QStringLiteral("name"), name}};
        // Each pair is the key in the answer and the member read from the item JSON; they differ
        // only for parent, which is read from templateRef.
        const QList<QPair<const char*, const char*>> members
            = {{"label", "label"}, {"parent", "templateRef"}, {"targetType", "targetType"}};
        for (const auto& [key, member] : members) {
            // The item JSON writes every text member; an empty one counts as absent.
            const QJsonValue value = json.value(QLatin1String(member));
            // Only undefined values and empty strings are dropped, so a number such as 0 would be
            // kept.
            if (!value.isUndefined() && !(value.isString() && value.toString().isEmpty()))
                entry.insert(QLatin1String(key), value);
        }
        templates.append(entry);
    }
    return fittedResult(QStringLiteral("list_templates"), {{QStringLiteral("templates"), templates}},
        QStringLiteral("templates"));
}

// A named board that is not open is refused rather than answered with another window's history.
// Only when no name is given does the last active window stand in, and the answer names the
// environment it came from.
QJsonObject ZMcpHost::toolGetHistory(const QJsonObject& args)
{
    const QString env = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    ZMcpWindow* window = nullptr;
    if (!env.isEmpty()) {
        if (!isValidBaseName(env))
            return invalidNameResult(env, QStringLiteral("environment"));
        window = windowForEnv(env);
        if (!window)
            return error(tr("Environment '%1' is not open in Zelmor — its history is shown only while it is open.")
                             .arg(ZMcpProtocol::clipped(env)));
    } else {
        window = lastActiveWindow();
    }
    // A panel can only come from a window, so past this check window is known not to be null and
    // its name can be read below.
    ZExternalRunPanel* panel = window ? window->agentPanel() : nullptr;
    if (!panel)
        return error(tr("No Zelmor window is open."));
    const int limit = clampedInt(args, "limit", 20, 1, 50);
    return fittedResult(QStringLiteral("get_history"),
        {{QStringLiteral("entries"), panel->historyJson(limit)},
            {QStringLiteral("environment"), window->environmentName()}},
        QStringLiteral("entries"));
}
