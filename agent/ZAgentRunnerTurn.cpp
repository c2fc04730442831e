/*
 * Carries one user prompt from its parsed form to a result, choosing between rules planned from
 * the user's words, guide passages and a language model. processParsedPrompt gathers the inputs in
 * a ZAgentTurn that the helpers share, so they all use the same client, scope and snapshot. A
 * model's batch is checked for size and safeguard settings, then normalised, before it joins or
 * replaces the rules. The shared filters then bind and clean the commands, and
 * processCommandsAtTier judges them with an origin telling whether the user's words or a model
 * produced them. If typed rules fail, a cloud model may be asked for a second plan.
 */
#include "ZAgentRunner.h"

#include "ZAgentContext.h"
#include "ZAgentJson.h"
#include "ZAgentKnowledge.h"
#include "ZAgentSession.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAgentVerbs.h"
#include "ZDatagValues.h"
#include "ZItemJsonApi.h"
#include "ZLlmClient.h"
#include "ZMetaFetcher.h"
#include "ZPathUtils.h"
#include "ZStandardFields.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

namespace {

// Shown while a model request runs. Each helper that sets it emits an empty status afterwards,
// which ends the display.
const QString AskingAi = QStringLiteral("Asking AI\u2026");
const QString TitleUuid = QLatin1String(ZStandardFields::Title);
const QString KeywordsUuid = QLatin1String(ZStandardFields::Keywords);
const QString LinkUuid = QLatin1String(ZStandardFields::Link);

// The ending for a counted noun: 1 gives nothing, while 0 and 2 give "s".
QString plural(qint64 count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

// A value that is no object, or has no verb, gives an empty string, which matches none of the
// verbs tested here.
QString verbOf(const QJsonValue& command)
{
    return command.toObject().value(QLatin1String("verb")).toString();
}

// A message in command form, so filters can report what they dropped inside the batch itself.
QJsonObject notice(const QString& message)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("notice")}, {QStringLiteral("message"), message}};
}

// The seven standard fields a model may name by word inside a patch.
const QHash<QString, QString>& modelFieldKeys()
{
    // Keys are lower case because normalizeModelCommands lowers a field name before looking it up,
    // so "Title" and "title" both reach the UUID.
    static const QHash<QString, QString> keys{{QStringLiteral("title"), TitleUuid},
        {QStringLiteral("description"), QLatin1String(ZStandardFields::Description)},
        {QStringLiteral("keywords"), KeywordsUuid}, {QStringLiteral("date"), QLatin1String(ZStandardFields::Date)},
        {QStringLiteral("link"), LinkUuid}, {QStringLiteral("role"), QLatin1String(ZStandardFields::Role)},
        {QStringLiteral("flagged"), QLatin1String(ZStandardFields::Flagged)}};
    return keys;
}

// Field UUIDs that a metadata look-up knows by name.
QString lookUpName(const QString& uuid)
{
    // Role and flagged have no entry and give an empty string, so they do not end up in the field
    // list of a look-up.
    static const QHash<QString, QString> names{{TitleUuid, QStringLiteral("title")},
        {QLatin1String(ZStandardFields::Description), QStringLiteral("description")},
        {KeywordsUuid, QStringLiteral("keywords")}, {QLatin1String(ZStandardFields::Date), QStringLiteral("date")},
        {LinkUuid, QStringLiteral("link")}};
    return names.value(uuid);
}

// These verbs pick their items by a filter. applySharedFilters ends the turn if that filter
// declares no scope.
bool isBatchScopeVerb(const QString& verb)
{
    return verb == QLatin1String("batchPatch") || verb == QLatin1String("batchSearchImage")
        || verb == QLatin1String("batchFetchFavicon");
}

// The trimmed title wins, and the label stands in when the title is empty. The result can still be
// empty, so callers test it.
QString itemNameOf(const QJsonObject& item)
{
    const QString title = item.value(QLatin1String("datatagValues")).toObject().value(TitleUuid).toString().trimmed();
    return title.isEmpty() ? item.value(QLatin1String("label")).toString().trimmed() : title;
}

} // namespace

// One turn's inputs and the client it holds for its whole length.
struct ZAgentTurn
{
    // Not owned; the turn lives on the stack of processParsedPrompt and uses the runner only to
    // emit status signals.
    ZAgentRunner* runner = nullptr;
    // May be null when no client is set. Helpers that call the model rely on their caller having
    // tested available() first.
    std::shared_ptr<ZLlmClient> client;
    int tier = 1;
    QString prompt;
    AgentParseResult parse;
    QJsonObject context;
    QJsonArray history;
    QString systemPrompt;
    QJsonObject snapshot;
    ZAgentScope scope;

    bool available() const { return client && client->isAvailable(); }
    // Tier 3 and above counts as cloud. This does not say that the client can be reached, so
    // callers that send a request test available() as well.
    bool cloud() const { return client && tier >= 3; }
    void status(const QString& text) const { emit runner->statusChanged(text); }

    // Ends the turn with words only: no commands and no error are set.
    ZAgentRunner::RunResult ended(const QString& message) const
    {
        ZAgentRunner::RunResult result;
        result.message = message;
        return result;
    }
    // The origin defaults to Model, so a caller must state it explicitly to have commands treated
    // as typed by the user.
    ZAgentRunner::RunResult process(
        const QJsonArray& commands, ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model) const
    {
        return ZAgentRunner::processCommandsAtTier(commands, context, snapshot, tier, origin);
    }
};

namespace {

QString tooLarge(qsizetype count)
{
    return QStringLiteral("Command array too large: %1 commands (maximum %2). Break the request into smaller steps.")
        .arg(count)
        .arg(ZAgentRunner::MaxCommands);
}

// The safeguard key a model's command would write: the key of an
// adjustSetting, or the one a question about such a command asks a value
// for; empty when it writes none.
QString safeguardWrittenBy(const QJsonObject& command)
{
    const QString verb = verbOf(command);
    QString key;
    if (verb == QLatin1String("adjustSetting"))
        key = command.value(QLatin1String("key")).toString();
    else if (verb == QLatin1String("needsClarification")
        && command.value(QLatin1String("pendingVerb")).toString() == QLatin1String("adjustSetting"))
        key = command.value(QLatin1String("pendingFields")).toObject().value(QLatin1String("key")).toString();
    // Trimming keeps a padded key from slipping past the test. An empty key comes back empty
    // whatever the test says, which callers read as "writes none".
    key = key.trimmed();
    return ZAgentSettingsRegistry::isSafeguardKey(key) ? key : QString();
}

// The model's answer is outside input: a command writing a setting that
// guards the agent refuses the whole answer, whatever else it holds.
QString refusedAnswer(const QJsonArray& commands)
{
    // Stops at the first safeguard key found. One such command among twenty harmless ones is
    // enough to refuse all twenty-one, and an empty return means the answer may go on.
    for (const QJsonValue& value : commands) {
        const QString key = safeguardWrittenBy(value.toObject());
        if (key.isEmpty())
            continue;
        // The message shows the setting's label where the registry has one and falls back to the
        // raw key.
        const std::optional<ZAgentSettingsRegistry::Entry> row = ZAgentSettingsRegistry::findByKey(key);
        return QStringLiteral("The AI model proposed changing \u201c%1\u201d, which only you can change (in "
                              "Preferences, or by typing the request yourself). Nothing was changed.")
            .arg(row ? row->label : key);
    }
    return QString();
}

// Text placed before the prompt so that the model knows which item "this" is. It is empty when
// there is no active item, its name is not a plain file name, or it cannot be loaded; the prompt
// then goes out without it.
QString activeItemHint(const QJsonObject& context)
{
    const QString name = context.value(QLatin1String("activeItem")).toString();
    // Tested before loadItem, because the name comes from the context and is used to find a stored
    // item.
    if (name.isEmpty() || !ZPathUtils::isSafeFileName(name))
        return QString();
    const QJsonObject item = ZItemJsonApi::loadItem(name, false);
    if (item.isEmpty())
        return QString();
    QString hint = QStringLiteral("patchItem target: ") + name;
    const QString title = itemNameOf(item);
    if (!title.isEmpty())
        hint = QStringLiteral("Title: ") + title + QLatin1Char('\n') + hint;
    // An item's own "target" is its link, while a command's "target" is an item name. The label on
    // this line keeps the model from mixing the two.
    const QString target = item.value(QLatin1String("target")).toString();
    if (target.startsWith(QLatin1String("http")))
        hint += QStringLiteral("\nContent URL (informational, NOT patchItem target): ") + target;
    return hint;
}

// Asks the model for commands with the chat history and the caller's system prompt. The text is
// built from the inside out, so the model reads the question preamble first, then the item hint,
// then the prompt. The client must not be null here.
QJsonArray generalRequest(const ZAgentTurn& turn, bool questionPreamble)
{
    QString userText = turn.prompt;
    const QString hint = activeItemHint(turn.context);
    if (!hint.isEmpty())
        userText = hint + QLatin1Char('\n') + userText;
    // The second-opinion call passes false here, so it goes out without the preamble even for a
    // question.
    if (questionPreamble && turn.parse.isQuestion) {
        userText = QStringLiteral("The user is asking a question, not asking for a change. Reply with a single chat "
                                  "command that answers it. Change nothing.\n")
            + userText;
    }
    turn.status(AskingAi);
    // The "[" is the start of a command array. callClient sends it as the beginning of the answer
    // only to a client that takes no schema but accepts such a prefill.
    const QJsonArray commands
        = ZAgentRunner::callClient(*turn.client, userText, turn.history, turn.systemPrompt, QStringLiteral("["));
    turn.status(QString());
    return commands;
}

// Works in two passes. The first repairs each command's target and field names; the second cuts
// the batch down to the fields the user named. The order matters: requestedFields holds UUIDs, so
// a patch keyed "title" would match none of them before renaming.
QJsonArray normalizeModelCommands(const QJsonArray& input, const AgentParseResult& parse)
{
    QJsonArray commands;
    for (const QJsonValue& value : input) {
        QJsonObject command = value.toObject();
        // A value that is no object is passed on as it is, not dropped silently, so later steps
        // still see it.
        if (!value.isObject()) {
            commands.append(value);
            continue;
        }
        if (command.contains(QLatin1String("target"))) {
            const QString target = command.value(QLatin1String("target")).toString();
            // Models sometimes return names in URL form: "My%20Item" becomes "My Item". A name
            // without escapes decodes to itself and is left alone.
            const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
            if (decoded != target)
                command.insert(QStringLiteral("target"), decoded);
        }
        QJsonObject patch = command.value(QLatin1String("patch")).toObject();
        const QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();
        if (!values.isEmpty()) {
            QJsonObject renamed;
            bool changed = false;
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                // Empty for a name outside the table, such as a field that is already a UUID; the
                // key is then kept as the model wrote it.
                const QString uuid = modelFieldKeys().value(it.key().toLower());
                QString key = it.key();
                if (!uuid.isEmpty()) {
                    key = uuid;
                    changed = true;
                }
                QJsonValue fieldValue = it.value();
                if ((key == KeywordsUuid || it.key().toLower() == QLatin1String("keywords")) && fieldValue.isString()) {
                    const QString text = fieldValue.toString();
                    // Keywords are separated by semicolons: "sci-fi,drama" becomes "sci-fi;drama".
                    // Text that already holds a semicolon is left alone, since its commas may
                    // belong to a keyword: "a,b;c" stays the two entries "a,b" and "c".
                    if (text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char(';'))) {
                        fieldValue = QString(text).replace(QLatin1Char(','), QLatin1Char(';'));
                        changed = true;
                    }
                }
                renamed.insert(key, fieldValue);
            }
            if (changed) {
                // toObject() returned copies, so the new values have to be put back into the patch
                // and the patch into the command, or the change would be lost.
                patch.insert(QStringLiteral("datatagValues"), renamed);
                command.insert(QStringLiteral("patch"), patch);
            }
        }
        commands.append(command);
    }
    // An enrichment turn, or one where the user named no field, keeps the whole batch; there is
    // nothing to narrow it to.
    if (parse.wantsEnrichment || parse.requestedFields.isEmpty())
        return commands;

    const QSet<QString> requested(parse.requestedFields.cbegin(), parse.requestedFields.cend());
    QJsonArray lookUpNames;
    for (const QString& uuid : parse.requestedFields) {
        // Only fields that a look-up knows are listed. If the user asked for role alone the list
        // stays empty, and fetchMeta commands are then left unchanged below.
        if (!lookUpName(uuid).isEmpty())
            lookUpNames.append(lookUpName(uuid));
    }
    int removed = 0;
    // Runs from the end, because removeAt shifts the later elements; going forward would skip the
    // command after each removed one.
    for (qsizetype i = commands.size() - 1; i >= 0; --i) {
        QJsonObject command = commands.at(i).toObject();
        const QString verb = verbOf(command);
        if (verb == QLatin1String("patchItem")) {
            QJsonObject patch = command.value(QLatin1String("patch")).toObject();
            const QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();
            // A patch without field values changes something else, so the field restriction does
            // not apply to it.
            if (values.isEmpty())
                continue;
            QJsonObject kept;
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                if (requested.contains(it.key()))
                    kept.insert(it.key(), it.value());
            }
            // None of the values was asked for, so the whole command goes and is counted for the
            // notice. If at least one value matches, only the others are cut and nothing is
            // counted.
            if (kept.isEmpty()) {
                commands.removeAt(i);
                ++removed;
                continue;
            }
            patch.insert(QStringLiteral("datatagValues"), kept);
            command.insert(QStringLiteral("patch"), patch);
            commands[i] = command;
        } else if (verb == QLatin1String("fetchMeta") && !lookUpNames.isEmpty()) {
            // Limits the look-up itself to the requested fields, replacing any list the model
            // gave.
            command.insert(QStringLiteral("fields"), lookUpNames);
            commands[i] = command;
        }
    }
    if (removed > 0) {
        commands.append(notice(QStringLiteral("Skipped %1 suggested change%2 outside the field(s) you asked about.")
                                   .arg(removed)
                                   .arg(plural(removed))));
    }
    return commands;
}

// The filters every batch passes before validation. Returns false with the
// turn's end in *ended when no scope is declared for a batch verb.
bool applySharedFilters(const ZAgentTurn& turn, QJsonArray& commands, ZAgentRunner::RunResult* ended)
{
    // A question must not change anything, so only read-only verbs stay, whether the commands came
    // from rules or a model. The notice tells the user how many were dropped and how to ask for
    // the change.
    if (turn.parse.isQuestion) {
        const QStringList readOnly = readOnlyVerbs();
        QJsonArray kept;
        int dropped = 0;
        for (const QJsonValue& value : std::as_const(commands)) {
            if (readOnly.contains(verbOf(value)))
                kept.append(value);
            else
                ++dropped;
        }
        if (dropped > 0) {
            kept.append(notice(QStringLiteral("That reads as a question, so nothing was changed (%1 suggested "
                                              "change%2 not made). Say it as an instruction if you want it done.")
                                   .arg(dropped)
                                   .arg(plural(dropped))));
        }
        commands = kept;
    }
    // Binding ties the commands to the turn's scope and counts those it could not place.
    // Enrichment skips it; its commands are built from the turn's own items and snapshot.
    if (!turn.parse.wantsEnrichment) {
        qint32 outside = 0;
        commands = turn.scope.bindAll(commands, &outside);
        if (outside > 0) {
            commands.append(notice(QStringLiteral("Couldn't place %1 suggested change%2 \u2014 the AI named items "
                                                  "outside your selection. Select the items you mean, or name them "
                                                  "in the prompt.")
                                       .arg(outside)
                                       .arg(plural(outside))));
        }
    }
    // Checked after binding, on the filters as they now stand. A batch verb without a scope has no
    // defined set of items, so the turn ends here and none of its other commands run either.
    for (const QJsonValue& value : std::as_const(commands)) {
        if (isBatchScopeVerb(verbOf(value))
            && !ZAgentScope::declaresScope(value.toObject().value(QLatin1String("filter")).toObject())) {
            *ended = ZAgentRunner::RunResult();
            ended->message = QStringLiteral("I don't have anything to work on \u2014 no items are selected and no "
                                            "environment is open. Open an environment or select some items, then "
                                            "ask again.");
            ended->snapshot = turn.snapshot;
            return false;
        }
    }
    // Must come before the placeholder test, which reads the values under "datatagValues", and
    // before the queries are filled.
    commands = ZAgentRunner::translateFieldNames(commands);

    // Sample texts that a model may copy instead of real data. All are lower case because the
    // values are lowered before the comparison.
    static const QSet<QString> placeholderTargets{QStringLiteral("item_id")};
    static const QSet<QString> placeholderQueries{QStringLiteral("title year"), QStringLiteral("fill query"),
        QStringLiteral("query here"), QStringLiteral("search query")};
    static const QSet<QString> placeholderValues{QStringLiteral("fill_title"), QStringLiteral("fill title"),
        QStringLiteral("text"), QStringLiteral("a;b;c"), QStringLiteral("a; b; c")};
    QJsonArray kept;
    int dropped = 0;
    for (const QJsonValue& value : std::as_const(commands)) {
        QJsonObject command = value.toObject();
        // Without a real target the command cannot be repaired, so it is dropped and counted.
        if (placeholderTargets.contains(command.value(QLatin1String("target")).toString().toLower())) {
            ++dropped;
            continue;
        }
        const QString verb = verbOf(command);
        if (verb == QLatin1String("fetchMeta")
            && placeholderQueries.contains(command.value(QLatin1String("query")).toString().trimmed().toLower())) {
            // Emptied instead of dropped: fillFetchMetaQueries below replaces an empty query with
            // the item's title or label, so the look-up can still work.
            command.insert(QStringLiteral("query"), QString());
        } else if (verb == QLatin1String("patchItem")) {
            QJsonObject patch = command.value(QLatin1String("patch")).toObject();
            QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();
            bool removedAny = false;
            // keys() returns a separate list, which is why values can be removed while the loop
            // runs.
            for (const QString& key : values.keys()) {
                if (placeholderValues.contains(values.value(key).toString().trimmed().toLower())) {
                    values.remove(key);
                    removedAny = true;
                }
            }
            if (removedAny) {
                // The values were all placeholders and the patch held nothing else, so no work is
                // left. A patch with another key stays and loses only its values.
                if (values.isEmpty() && patch.size() == 1) {
                    ++dropped;
                    continue;
                }
                // An empty values object is refused by the validator, which
                // would sink the whole batch: the key goes instead.
                if (values.isEmpty())
                    patch.remove(QStringLiteral("datatagValues"));
                else
                    patch.insert(QStringLiteral("datatagValues"), values);
                command.insert(QStringLiteral("patch"), patch);
            }
        }
        kept.append(command);
    }
    if (dropped > 0) {
        kept.append(notice(QStringLiteral("Discarded %1 suggestion%2 the model copied from schema examples instead of "
                                          "using real item data.")
                               .arg(dropped)
                               .arg(plural(dropped))));
    }
    // Runs last so that it also fills the queries cleared above. From here each fetchMeta also has
    // a source, "auto" where none was given.
    commands = ZAgentRunner::fillFetchMetaQueries(kept);
    return true;
}

} // namespace

namespace {

// Asks about the guide passages only, so the chat history and the turn's system prompt are not
// sent. Returns the raw reply, limited to 400 tokens; callers pass it through
// ZAgentKnowledge::modelAnswer, which may leave nothing of it.
QString modelAnswerFromPassages(const ZAgentTurn& turn)
{
    const QPair<QString, QString> pair = ZAgentKnowledge::buildAnswerPrompt(turn.prompt, turn.parse.passages);
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), pair.second}}};
    turn.status(AskingAi);
    const QString reply = turn.client->complete(pair.first, messages, 400);
    turn.status(QString());
    return reply;
}

QString fetchTitle(const QString& url)
{
    return ZMetaFetcher::fetchPageTitle(url);
}

// The first passage is treated as the closest one, and its source is the section named to the
// user.
QString firstPassageSource(const QJsonArray& passages)
{
    return passages.isEmpty() ? QString() : passages.at(0).toObject().value(QLatin1String("source")).toString();
}

// Starts from the parser's own answer and lets an available model improve on it. A blank reply, as
// after a failed request, keeps the parser's answer. A reply in which modelAnswer finds no answer
// replaces it with a message that names the closest section.
ZAgentRunner::RunResult guideAnswer(const ZAgentTurn& turn)
{
    ZAgentRunner::RunResult result;
    result.message = turn.parse.answer;
    result.answerSource = turn.parse.answerSource;
    result.imageSources = turn.parse.imageSources;
    if (!turn.parse.passages.isEmpty() && turn.available()) {
        const QString reply = modelAnswerFromPassages(turn);
        if (!reply.trimmed().isEmpty()) {
            const QString answer = ZAgentKnowledge::modelAnswer(reply);
            result.message = !answer.isEmpty()
                ? answer
                : QStringLiteral("I couldn't find that in the Zelmor guide or your Preferences. The closest section "
                                 "is \u201c%1\u201d.")
                      .arg(turn.parse.answerSource);
        }
    }
    return result;
}

// Picks the most useful reason first: a configured provider that cannot be reached, then a guide
// section that came close, then the lack of a model.
QString unansweredQuestion(const ZAgentTurn& turn)
{
    if (turn.client && !turn.client->isAvailable()) {
        return QStringLiteral("I couldn't find that in the Zelmor guide or your Preferences, and your AI provider "
                              "(%1) isn't available right now to look at your items.")
            .arg(turn.client->tierLabel());
    }
    if (!turn.parse.passages.isEmpty()) {
        return QStringLiteral("I couldn't find a clear answer in the Zelmor guide or your Preferences. The closest "
                              "section is \u201c%1\u201d.")
            .arg(firstPassageSource(turn.parse.passages));
    }
    return QStringLiteral("I couldn't find that in the Zelmor guide or your Preferences. Questions about your own "
                          "items need an AI model \u2014 choose one in Preferences \u203a AI.");
}

// Link check: fetches every stored page title, asks which pages do not match
// their items and returns look-ups for those. Ends the turn (true) when all
// match.
bool verifyLinks(const ZAgentTurn& turn, QJsonArray& ruleCommands, ZAgentRunner::RunResult* ended)
{
    // Returning false lets the turn go on with the rules as they are. The same happens below when
    // there is no link to check or no prompt to send.
    if (!turn.available())
        return false;
    turn.status(QStringLiteral("Fetching link pages\u2026"));
    QJsonArray list;
    // Only items inside the turn's scope are checked, so a selection also limits how many pages
    // are fetched.
    const QJsonArray items = turn.scope.filterSnapshotItems(turn.snapshot.value(QLatin1String("items")).toArray());
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QJsonValue linkValue = item.value(QLatin1String("datatagValues")).toObject().value(LinkUuid);
        const QString url = webValueUrl(jsonValueToVariant(linkValue)).trimmed();
        if (url.isEmpty())
            continue;
        const QString query = itemNameOf(item);
        // Without a name there is nothing to compare the page title with, so the item is left out.
        if (query.isEmpty())
            continue;
        // Only web pages are fetched: a file: or other link reads nothing.
        const QUrl parsed(url);
        const bool web = parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https");
        // The item stays in the list even when no title could be read; its pageTitle is then
        // empty.
        list.append(QJsonObject{{QStringLiteral("id"), item.value(QLatin1String("filename")).toString()},
            {QStringLiteral("query"), query}, {QStringLiteral("link"), url},
            {QStringLiteral("pageTitle"), web ? fetchTitle(url) : QString()}});
    }
    if (list.isEmpty()) {
        turn.status(QString());
        return false;
    }
    turn.status(AskingAi);
    const QPair<QString, QString> pair = ZAgentSession::buildVerifyLinksPrompt(list);
    if (pair.first.isEmpty()) {
        turn.status(QString());
        return false;
    }
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), pair.second}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), "1|"}}};
    // The messages end in an assistant turn of "1|", so the same text is put in front of the reply
    // before parsing; otherwise the first line would lack its number.
    const QString reply = turn.client->complete(pair.first, messages, 2048);
    const QJsonArray corrections = ZAgentSession::parseVerifyLinksLines(QStringLiteral("1|") + reply, list);
    turn.status(QString());
    if (!corrections.isEmpty()) {
        // The corrections replace the planned rules and do not join them. The caller notices the
        // difference and treats the batch as a model's.
        ruleCommands = corrections;
        return false;
    }
    *ended = ZAgentRunner::RunResult();
    ended->message = QStringLiteral("Checked %1 link%2 \u2014 all match their items. No changes were made.")
                         .arg(list.size())
                         .arg(plural(list.size()));
    ended->snapshot = turn.snapshot;
    return true;
}

// Used when an audit was planned but no model can be asked. It adds a fetchMeta for each item with
// gaps that a look-up can fill. The list must not be empty, since its first command supplies the
// environment and the items.
void addLookUpsWithoutModel(QJsonArray& ruleCommands)
{
    const QJsonObject audit = ruleCommands.at(0).toObject();
    QStringList items;
    for (const QJsonValue& value : audit.value(QLatin1String("activeItems")).toArray())
        items.append(value.toString());
    const QString active = audit.value(QLatin1String("activeItem")).toString();
    if (!active.isEmpty())
        items.append(active);
    const QStringList gaps
        = ZAgentContext::itemsWithFetchableGaps(audit.value(QLatin1String("target")).toString(), items);
    for (const QString& name : gaps) {
        // The query is left empty on purpose: fillFetchMetaQueries, called at the end of
        // applySharedFilters, takes it from the item's title or label.
        ruleCommands.append(
            QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")}, {QStringLiteral("target"), name},
                {QStringLiteral("query"), QString()}, {QStringLiteral("source"), QStringLiteral("auto")}});
    }
    if (!gaps.isEmpty()) {
        ruleCommands.append(notice(QStringLiteral("Looking up details for %1 item%2. Role has to be chosen by hand or "
                                                  "by an AI model \u2014 it is not something I can look up.")
                                       .arg(gaps.size())
                                       .arg(plural(gaps.size()))));
    }
}

// A single active item wins over the selection. With neither, the list is empty.
QStringList turnItems(const QJsonObject& context)
{
    const QString active = context.value(QLatin1String("activeItem")).toString();
    if (!active.isEmpty())
        return {active};
    QStringList items;
    for (const QJsonValue& value : context.value(QLatin1String("activeItems")).toArray()) {
        if (value.isString())
            items.append(value.toString());
    }
    return items;
}

// The enrichment request; *requestMade tells whether the model was asked.
QJsonArray enrichmentRequest(const ZAgentTurn& turn, bool* requestMade)
{
    const QStringList items = turnItems(turn.context);
    const bool schema = turn.client->supportsResponseSchema();
    const bool cloud = turn.cloud();
    // A cloud model answers in JSON even without schema support; other models without a schema
    // answer in lines of fields split by "|", which the shared parser reads directly.
    const bool jsonForm = schema || cloud;
    const QPair<QString, QString> pair = ZAgentSession::buildAuditPrompt(turn.snapshot, items, jsonForm, cloud);
    *requestMade = false;
    // An empty system part means no model is needed: the second part then already holds the
    // commands as a JSON array. requestMade stays false, which lets the caller word its message
    // differently.
    if (pair.first.isEmpty()) {
        const QJsonDocument ready = QJsonDocument::fromJson(pair.second.toUtf8());
        return ready.isArray() ? ready.array() : QJsonArray();
    }
    *requestMade = true;
    QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), pair.second}}};
    QString answer;
    QString raw;
    if (!jsonForm) {
        // The leading "1|" is added to the reply only if it was sent as a prefill. A client
        // without prefill writes the number itself, and adding it again would spoil the first
        // line.
        const bool prefill = turn.client->supportsAssistantPrefill();
        if (prefill) {
            messages.append(
                QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), "1|"}});
        }
        const QString reply = turn.client->complete(pair.first, messages, 2048);
        answer = prefill ? QStringLiteral("1|") + reply : reply;
    } else {
        if (schema)
            turn.client->setResponseSchema(ZAgentSession::auditResponseSchema(cloud));
        raw = turn.client->complete(pair.first, messages, 2048);
        // The schema is state on the client, which outlives this call. Left in place it would also
        // shape the next request, such as a plain guide answer.
        if (schema)
            turn.client->setResponseSchema(QJsonObject());
        // Brings the JSON into the line form, so parseAuditLines serves both kinds of model. If
        // nothing could be converted, the raw text is tried as lines.
        answer = ZAgentSession::auditJsonToPipeLines(raw);
        if (answer.isEmpty())
            answer = raw;
    }
    QJsonArray commands;
    // A prefilled answer holds at least the two characters "1|", so a length of 2 or less means
    // that the model added nothing.
    if (answer.size() > 2) {
        commands = ZAgentSession::parseAuditLines(answer, turn.snapshot, items, turn.parse.requestedFields);
        if (cloud && !raw.isEmpty()) {
            // A cloud model may suggest a better search text per item. It overrides the query of
            // that item's fetchMeta; items without a suggestion keep theirs.
            const QHash<QString, QString> searches = ZAgentSession::auditSearchQueries(raw, turn.snapshot, items);
            for (qsizetype i = 0; i < commands.size(); ++i) {
                QJsonObject command = commands.at(i).toObject();
                const QString search = searches.value(command.value(QLatin1String("target")).toString());
                if (verbOf(command) == QLatin1String("fetchMeta") && !search.isEmpty()) {
                    command.insert(QStringLiteral("query"), search);
                    commands[i] = command;
                }
            }
        }
        // The link is filled from data already stored, without relying on the model, and only when
        // the user named no fields or named the link among them.
        if (!commands.isEmpty()
            && (turn.parse.requestedFields.isEmpty() || turn.parse.requestedFields.contains(LinkUuid))) {
            QHash<QString, QJsonArray> webValues;
            for (const QJsonValue& value : turn.snapshot.value(QLatin1String("items")).toArray()) {
                const QJsonObject item = value.toObject();
                const QString url = item.value(QLatin1String("target")).toString();
                if (url.startsWith(QLatin1String("http"))) {
                    const QString label = item.value(QLatin1String("label")).toString().trimmed();
                    const QString trimmedUrl = url.trimmed();
                    // A link value is a pair of text and URL. An item labelled "Dune" gives
                    // ["Dune", its URL]; without a label the URL serves as both.
                    webValues.insert(item.value(QLatin1String("filename")).toString(),
                        QJsonArray{label.isEmpty() ? trimmedUrl : label, trimmedUrl.isEmpty() ? label : trimmedUrl});
                }
            }
            for (qsizetype i = 0; i < commands.size(); ++i) {
                QJsonObject command = commands.at(i).toObject();
                const QString target = command.value(QLatin1String("target")).toString();
                // Only items the model already patches get their link. No new command is made for
                // the others.
                if (verbOf(command) != QLatin1String("patchItem") || !webValues.contains(target))
                    continue;
                QJsonObject patch = command.value(QLatin1String("patch")).toObject();
                QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();
                // Replaces any link the model wrote, because the item's own target is the known
                // address.
                values.insert(LinkUuid, webValues.value(target));
                patch.insert(QStringLiteral("datatagValues"), values);
                command.insert(QStringLiteral("patch"), patch);
                commands[i] = command;
            }
        }
        // There was an answer but no usable change. The second column of each line is read as an
        // item name: "1|Dune|" reports that Dune needed nothing. If no line has that form, the
        // reply itself is shown.
        if (commands.isEmpty()) {
            QStringList names;
            for (const QString& line : answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList parts = line.trimmed().split(QLatin1Char('|'));
                if (parts.size() >= 2 && !parts.at(1).trimmed().isEmpty())
                    names.append(parts.at(1).trimmed());
            }
            const QString message = !names.isEmpty()
                ? QStringLiteral("No changes were needed for: ") + names.join(QLatin1String(", "))
                : QStringLiteral("No changes were made. The model replied:\n\n") + answer.trimmed();
            commands.append(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("chat")}, {QStringLiteral("message"), message}});
        }
    }
    // `first` counts the items that need metadata and `second` those handled in this request. With
    // 30 and 10 the user is told that 10 of 30 are being worked on; equal counts add no notice.
    const QPair<int, int> counts = ZAgentSession::auditWorkCounts(turn.snapshot, items, -1);
    if (counts.second < counts.first) {
        commands.append(notice(QStringLiteral("Working on %1 of %2 items that need metadata \u2014 ask again to "
                                              "continue with the rest.")
                                   .arg(counts.second)
                                   .arg(counts.first)));
    }
    return commands;
}

} // namespace

// Parses the prompt and hands over the result. A caller that has already parsed it can use
// processParsedPrompt directly.
ZAgentRunner::RunResult ZAgentRunner::processPrompt(const QString& prompt, const QJsonObject& context,
    const QJsonArray& history, const QString& systemPrompt, const QJsonObject& snapshot)
{
    return processParsedPrompt(prompt, ZAgentParser::parse(prompt, context), context, history, systemPrompt, snapshot);
}

// Stages run from cheapest to most costly, and many end the turn early. The order carries meaning:
// the rules settle first, then it is decided whether a model is used, and the filters see the
// final batch only.
ZAgentRunner::RunResult ZAgentRunner::processParsedPrompt(const QString& prompt, const AgentParseResult& parse,
    const QJsonObject& context, const QJsonArray& history, const QString& systemPrompt, const QJsonObject& snapshot)
{
    ZAgentTurn turn;
    turn.runner = this;
    // The client is held for the whole turn; a new one set meanwhile serves
    // the next turn.
    turn.client = llmClient();
    // Without a client the turn runs at tier 1, the level of plain rules.
    turn.tier = turn.client ? turn.client->tier() : 1;
    turn.prompt = prompt;
    turn.parse = parse;
    turn.context = context;
    turn.history = history;
    turn.systemPrompt = systemPrompt;
    turn.snapshot = snapshot;
    turn.scope = ZAgentScope::resolve(prompt, context);

    // An answer found in the guide ends the turn before any rule is looked at, so such a turn
    // changes nothing.
    if (!parse.answer.isEmpty())
        return guideAnswer(turn);

    QJsonArray rules = parse.commands;
    // The rules planned from the user's own words until a model's answer
    // joins or replaces them.
    bool typedRules = true;
    // When cloud is forced, one rule other than a favicon batch or a setting clears the whole
    // list, so the model plans the request from scratch. A list of just those two verbs stays, as
    // it needs no model.
    if (context.value(QLatin1String("forceCloud")).toBool(false)) {
        for (const QJsonValue& value : std::as_const(rules)) {
            const QString verb = verbOf(value);
            if (verb != QLatin1String("batchFetchFavicon") && verb != QLatin1String("adjustSetting")) {
                rules = QJsonArray();
                break;
            }
        }
    }
    // The user only asked about image sources: the list is the whole result, and there is nothing
    // to run or ask.
    if (!parse.imageSources.isEmpty() && rules.isEmpty() && !parse.verifyLinks && !parse.wantsEnrichment) {
        RunResult result;
        result.imageSources = parse.imageSources;
        return result;
    }
    if (parse.verifyLinks && turn.client) {
        RunResult ended;
        // verifyLinks may replace the rules with look-ups taken from a model's reply. Comparing
        // with this copy shows whether it did, and such rules no longer count as typed by the
        // user.
        const QJsonArray before = rules;
        if (verifyLinks(turn, rules, &ended))
            return ended;
        typedRules = typedRules && rules == before;
    }
    // Fixed at this point and used for the rest of the turn, so it reflects the forced-cloud and
    // link steps above but not what the model adds later.
    const bool noRuleCommands = rules.isEmpty();
    // The model is asked if the rules found nothing, or if enrichment needs more than they can
    // give. It also takes an available client and a system prompt.
    const bool useModel = (noRuleCommands || parse.wantsEnrichment) && turn.available() && !systemPrompt.isEmpty();
    if (parse.wantsNotesEdit && !(turn.available() && turn.cloud())) {
        return turn.ended(QStringLiteral("Notes has rich-text formatting and can only be edited through the agent "
                                         "with Cloud AI. Edit directly in the Item Settings dialog, or enable Cloud "
                                         "AI in the agent settings."));
    }
    // The audit can still run without a model, so the look-ups that need none are added to it.
    if (!useModel && parse.wantsEnrichment && !noRuleCommands)
        addLookUpsWithoutModel(rules);
    // Nothing planned and no model to ask, so the turn ends with the most specific explanation: an
    // unanswered question, a provider that is down, or a tier that is too low.
    if (!useModel && noRuleCommands) {
        if (parse.isQuestion)
            return turn.ended(unansweredQuestion(turn));
        if (turn.client && !turn.client->isAvailable()) {
            const QString reason = turn.client->unavailableReason();
            return turn.ended(QStringLiteral("Your AI provider (%1) isn't available right now%2 Until then I can only "
                                             "run direct commands \u2014 audits, field changes, favicons, and "
                                             "settings.")
                                  .arg(turn.client->tierLabel(),
                                      reason.isEmpty() ? QStringLiteral(".")
                                                       : QStringLiteral(" \u2014 ") + reason + QLatin1Char('.')));
        }
        return turn.ended(QStringLiteral("This request is outside the capability of the currently enabled agent tier. "
                                         "Try enabling a local or cloud AI model in the agent settings."));
    }
    // Applies even when rules were found, because a local model or plain rules are not considered
    // enough for such a request.
    if (parse.cloudOnly && turn.client && turn.tier < 3) {
        return turn.ended(QStringLiteral("This request requires Cloud AI \u2014 creative and aesthetic tasks are "
                                         "outside the capability of local models. Enable Cloud AI in the agent "
                                         "settings to use this feature."));
    }
    // Guide passages are tried before the general request, as they may settle the question without
    // the user's items. An empty answer falls through to the general request below.
    if (useModel && noRuleCommands && parse.isQuestion && !parse.passages.isEmpty()) {
        const QString answer = ZAgentKnowledge::modelAnswer(modelAnswerFromPassages(turn));
        if (!answer.isEmpty()) {
            RunResult result = turn.ended(answer);
            result.answerSource = firstPassageSource(parse.passages);
            return result;
        }
    }

    if (useModel) {
        QJsonArray model;
        bool requestMade = true;
        if (parse.wantsEnrichment) {
            turn.status(AskingAi);
            model = enrichmentRequest(turn, &requestMade);
            turn.status(QString());
        } else {
            model = generalRequest(turn, true);
        }
        // The answer is outside input: checked here, before anything reads a
        // file for it or merges it with the rule commands.
        if (model.size() > MaxCommands) {
            RunResult result;
            result.error = tooLarge(model.size());
            return result;
        }
        // Comes before normalising, so a refused answer is neither repaired nor merged, and the
        // rules found earlier do not run either.
        const QString refusal = refusedAnswer(model);
        if (!refusal.isEmpty()) {
            RunResult result;
            result.error = refusal;
            return result;
        }
        if (!model.isEmpty())
            model = normalizeModelCommands(model, parse);
        // With no rules to fall back on, an empty answer ends the turn. The client's own error is
        // shown first, since it explains the failure better than advice on wording. If rules
        // exist, they go on alone.
        if (model.isEmpty() && noRuleCommands) {
            const QString error = turn.client->lastError();
            if (!error.isEmpty()) {
                RunResult result;
                result.error = error;
                return result;
            }
            // A cloud model is already the strongest tier: the way on is
            // another model of that provider, not a switch to Cloud AI.
            if (turn.cloud())
                return turn.ended(QStringLiteral("%1 answered without commands Zelmor can run. Try being more "
                                                 "specific (e.g. 'update keywords to sci-fi;drama;space'), or choose "
                                                 "another model for this provider in Preferences → Agent.")
                                      .arg(turn.client->tierLabel()));
            return turn.ended(QStringLiteral("This request is outside the capability of the currently enabled AI "
                                             "tier. Try being more specific (e.g. 'update keywords to "
                                             "sci-fi;drama;space'), or say 'use claude' to enable Cloud AI for "
                                             "open-ended requests."));
        }
        if (!model.isEmpty()) {
            if (parse.wantsEnrichment) {
                bool allChat = true;
                for (const QJsonValue& value : std::as_const(model))
                    allChat = allChat && verbOf(value) == QLatin1String("chat");
                // The model only talked and nothing else was planned, so its first message becomes
                // the reply and no commands are processed.
                if (parse.commands.isEmpty() && allChat) {
                    RunResult result = turn.ended(model.at(0).toObject().value(QLatin1String("message")).toString());
                    result.snapshot = snapshot;
                    return result;
                }
                if (!parse.commands.isEmpty()) {
                    QJsonArray merged;
                    for (const QJsonValue& value : parse.commands) {
                        // When the user named fields, the full audit command is left out, since it
                        // would report on more than was asked.
                        if (parse.requestedFields.isEmpty() || verbOf(value) != QLatin1String("auditEnv"))
                            merged.append(value);
                    }
                    QString chat;
                    for (const QJsonValue& value : std::as_const(model)) {
                        const QString verb = verbOf(value);
                        // Chat is taken out of the batch and handled below; if there are several
                        // messages, the last one counts. An auditEnv from the model is skipped,
                        // because the rules supply their own.
                        if (verb == QLatin1String("chat"))
                            chat = value.toObject().value(QLatin1String("message")).toString();
                        else if (verb != QLatin1String("auditEnv"))
                            merged.append(value);
                    }
                    // A general audit runs with the merged commands, and the model's remark is
                    // delivered after it as a follow-up.
                    if (!chat.isEmpty() && parse.requestedFields.isEmpty()) {
                        RunResult result = turn.process(merged);
                        result.imageSources = parse.imageSources;
                        result.snapshot = snapshot;
                        result.followUpMessage = chat;
                        return result;
                    }
                    if (!chat.isEmpty()) {
                        QString message = chat;
                        // With specific fields asked for, a chat means that no values were found,
                        // so nothing runs. If the model was asked, the user gets a way to set
                        // keywords directly. If not, and only keywords were wanted, they are
                        // already complete; in other cases the chat text is shown.
                        if (requestMade) {
                            message = QStringLiteral("Couldn't suggest keywords automatically. Try 'update keywords "
                                                     "to comedy;drama' to set them directly.");
                        } else if (parse.requestedFields == QStringList{KeywordsUuid}) {
                            message = QStringLiteral("Keywords are already set for all items.");
                        }
                        RunResult result = turn.ended(message);
                        result.snapshot = snapshot;
                        return result;
                    }
                    rules = merged;
                } else {
                    rules = model;
                }
            } else {
                rules = model;
            }
            // From here the batch holds a model's commands, so it is validated with the Model
            // origin, even if some typed rules are in it.
            typedRules = false;
        }
    }

    RunResult ended;
    if (!applySharedFilters(turn, rules, &ended))
        return ended;
    // The origin decides how the validator treats the batch, so typedRules must be false as soon
    // as any command came from a model.
    RunResult result
        = turn.process(rules, typedRules ? ZAgentValidator::Origin::UserTyped : ZAgentValidator::Origin::Model);
    result.imageSources = parse.imageSources;
    result.snapshot = snapshot;

    // The user gave an instruction but got only text back. The prefix makes clear that nothing was
    // changed; for a question the text is the answer and stays as it is.
    if (parse.category != AgentTaskCategory::GuideQuestion && !parse.isQuestion && !result.message.isEmpty()
        && rules.size() == 1 && verbOf(rules.at(0)) == QLatin1String("chat")) {
        result.message = QStringLiteral("No changes were made. The model replied:\n\n") + result.message;
    }
    // An unknown verb here comes from the model, so the technical error is replaced with advice
    // the user can act on.
    if (useModel && result.error.contains(QLatin1String("unknown verb"), Qt::CaseInsensitive)) {
        // The cloud hint only where a cloud model is not the one answering.
        result.error = QStringLiteral("The AI model understood your request but produced an unsupported command. Try "
                                      "being more specific (e.g. 'set date to 1992-06-01')")
            + (turn.cloud() ? QStringLiteral(".")
                            : QStringLiteral(", or say 'always use cloud' to send open-ended requests to your cloud "
                                             "AI."));
        return result;
    }
    // The typed rules failed and no model was asked yet. An available cloud model gets one try at
    // the same prompt; its plan is used only if it passes every check, otherwise the first result
    // with its error stands.
    if (!useModel && !result.error.isEmpty() && turn.available() && turn.cloud() && !systemPrompt.isEmpty()) {
        QJsonArray second = generalRequest(turn, false);
        // The second opinion is outside input like any model answer, so it
        // passes the same checks and filters before it may replace the plan.
        if (!second.isEmpty() && second.size() <= MaxCommands && refusedAnswer(second).isEmpty()) {
            second = normalizeModelCommands(second, parse);
            RunResult filteredEnd;
            // A turn end reported by the filters is ignored here, because the original error is
            // what the user should see.
            if (applySharedFilters(turn, second, &filteredEnd)) {
                RunResult replacement = turn.process(second);
                if (replacement.error.isEmpty()) {
                    replacement.imageSources = parse.imageSources;
                    replacement.snapshot = snapshot;
                    return replacement;
                }
            }
        }
    }
    if (parse.wantsEnrichment) {
        // Once true it stays true: a single patchItem is enough to mark the enrichment's patches
        // for review.
        for (const QJsonValue& value : std::as_const(result.commands))
            result.reviewPatches = result.reviewPatches || verbOf(value) == QLatin1String("patchItem");
        result.requestedFields = parse.requestedFields;
    }
    return result;
}
