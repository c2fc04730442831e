// Requests about the agent's own settings and the user's image sources.
#include "ZAgentParserRules.h"
#include "ZAgentSettingsRegistry.h"

#include <QRegularExpression>

namespace ZAgentParserRules {

namespace {

const QRegularExpression::PatternOption Ci = QRegularExpression::CaseInsensitiveOption;

QJsonObject adjustSetting(const QString& key, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("adjustSetting")}, {QStringLiteral("key"), key},
        {QStringLiteral("value"), value}};
}

// Callers pass only captures of \d+, so there is no sign or blank to handle. '5' gives the integer
// 5, while a 20-digit run such as 99999999999999999999 fails toLongLong and is passed on as a
// double.
QJsonValue integerValue(const QString& digits)
{
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    // Digits beyond a 64-bit integer still name a number; the validator
    // refuses it as out of range.
    return ok ? QJsonValue(number) : QJsonValue(digits.toDouble());
}

// The list is fetched from the registry on the first call and kept for the life of the program, so
// the returned reference stays valid.
const QStringList& settingTriggers()
{
    static const QStringList triggers = ZAgentSettingsRegistry::allTriggers();
    return triggers;
}

// Last resort of settingsRequest, driven by the registry instead of fixed patterns. It returns
// true on every path, queuing either an adjustSetting or a question to the user.
bool settingRow(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    static const QStringList offWords{QStringLiteral("turn off"), QStringLiteral("disable"),
        QStringLiteral("switch off"), QStringLiteral("deactivate")};
    const bool off = containsAny(m, offWords);
    const std::optional<ZAgentSettingsRegistry::Entry> row = ZAgentSettingsRegistry::findByPrompt(m);
    // A trigger word has already matched by now, so the request is claimed with a question. No
    // pending verb is attached because the setting itself is unknown.
    if (!row) {
        result.commands.append(makeClarification(QStringLiteral("SCHEMA_UNSATISFIED"),
            QStringLiteral("I recognised a settings request but couldn't determine which setting to change. Try: 'set "
                           "confirm threshold to 5', 'switch to local model', 'set undo depth to 10'."),
            QString(), QJsonObject(), QStringLiteral("prompt")));
        return true;
    }
    // Undefined means that no value was found. It has to differ from false, which is a proper
    // value for a bool row and must not lead to a question.
    QJsonValue value(QJsonValue::Undefined);
    if (row->type == QLatin1String("int")) {
        // Takes the first run of digits anywhere in the prompt, without checking its range.
        static const QRegularExpression digits(QStringLiteral("(\\d+)"));
        const QRegularExpressionMatch found = digits.match(m);
        if (found.hasMatch())
            value = integerValue(found.captured(1));
    } else if (row->type == QLatin1String("bool")) {
        // A bool row gets a value every time, true unless an off word is present, so it never
        // reaches the question below.
        value = !off;
    } else if (!row->options.isEmpty()) {
        // An off word selects the row's default before any option is looked for. Without one, or
        // when the default is null, the options are tried in registry order as whole words, so the
        // order in the registry decides when a prompt names two of them.
        if (off && !row->defaultValue.isNull()) {
            value = row->defaultValue.toString();
        } else {
            for (const QString& option : row->options) {
                if (hasWord(m, option)) {
                    value = option;
                    break;
                }
            }
        }
    } else {
        // Free text runs from the first 'to' to the end of the prompt, so in 'set it to back to
        // basics' the value is 'back to basics'.
        static const QRegularExpression to(QStringLiteral("\\bto\\s+(.+)\\z"), Ci);
        const QRegularExpressionMatch found = to.match(m);
        if (found.hasMatch() && !found.captured(1).trimmed().isEmpty())
            value = found.captured(1).trimmed();
    }
    if (!value.isUndefined()) {
        result.commands.append(adjustSetting(row->key, value));
        result.trace.append(QStringLiteral("registrySetting=") + row->key);
        return true;
    }
    const QString hint = row->type == QLatin1String("int") ? QStringLiteral("a number")
        : !row->options.isEmpty()                          ? row->options.join(QStringLiteral(" / "))
                                                           : QStringLiteral("a value");
    // The question carries adjustSetting and the key as pending data, so only the value remains
    // open. One arg call fills all three places in a single pass, so a percent marker inside a
    // label or description is not expanded again.
    result.commands.append(makeClarification(QStringLiteral("MISSING_REQUIRED_ARG"),
        QStringLiteral("What should %1 be set to? (%2) %3").arg(row->label, hint, row->description),
        QStringLiteral("adjustSetting"), QJsonObject{{QStringLiteral("key"), row->key}}));
    return true;
}

} // namespace

// Maps several spellings to one source key, each key added at most once. The result follows the
// order of the tests and not of the prompt: 'wikipedia and tvdb' gives tmdb, then wikipedia.
QStringList imageSourcesIn(const QString& text)
{
    QStringList sources;
    if (containsAny(text,
            {QStringLiteral("tmdb"), QStringLiteral("movie database"), QStringLiteral("tv database"),
                QStringLiteral("television database"), QStringLiteral("tvdb")}))
        sources.append(QStringLiteral("tmdb"));
    if (containsAny(text, {QStringLiteral("memory alpha"), QStringLiteral("fandom")}))
        sources.append(QStringLiteral("fandom"));
    if (text.contains(QLatin1String("wikipedia"), Qt::CaseInsensitive))
        sources.append(QStringLiteral("wikipedia"));
    if (containsAny(text, {QStringLiteral("openlibrary"), QStringLiteral("open library")}))
        sources.append(QStringLiteral("openlibrary"));
    return sources;
}

// Handles the batch limit ahead of the general settings rule: 'audit batch size to 50' sets
// agent/auditBatchLimit to 50. The word 'audit' is optional.
bool auditBatchSize(const Request& request, AgentParseResult& result)
{
    static const QRegularExpression batch(
        QStringLiteral("(?:audit\\s+)?batch\\s+(?:limit|size)\\s+(?:to\\s+)?(\\d+)"), Ci);
    // When the request sets a field, the phrase must stand before the typed value. 'Set the title
    // to Batch size 20' is about a title, so the rule declines it.
    if (fieldValueStart(request) >= 0
        && !containsAny(wordsBeforeFieldValue(request), {QStringLiteral("batch limit"), QStringLiteral("batch size")}))
        return false;
    const QRegularExpressionMatch found = batch.match(request.match);
    if (!found.hasMatch())
        return false;
    result.category = AgentTaskCategory::Settings;
    result.trace.append(QStringLiteral("intent=adjustSetting auditBatchLimit"));
    result.commands.append(adjustSetting(QStringLiteral("agent/auditBatchLimit"), integerValue(found.captured(1))));
    return true;
}

// Tries fixed patterns from specific to general and stops at the first hit; the registry lookup
// comes last. Once the trigger test passes, the request is claimed whatever follows, since
// settingRow also returns true.
bool settingsRequest(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    // Setting words inside the text a field is set to name no setting.
    if (!containsAny(m, settingTriggers()) || !containsAny(wordsBeforeFieldValue(request), settingTriggers()))
        return false;
    result.category = AgentTaskCategory::Settings;
    result.trace.append(QStringLiteral("intent=adjustSetting"));

    // The \s* lets 'confirmthreshold 5' match as well as 'confirm threshold to 5'; both give 5.
    static const QRegularExpression threshold(QStringLiteral("confirm\\s*threshold\\s+(?:to\\s+)?(\\d+)"), Ci);
    static const QRegularExpression provider(
        QStringLiteral("(?:switch\\s+to|use|set\\s+provider\\s+to)\\s+(local|anthropic|openai|openrouter|rules)"), Ci);
    static const QRegularExpression undoDepth(QStringLiteral("undo\\s*depth\\s+(?:to\\s+)?(\\d+)"), Ci);

    QRegularExpressionMatch found = threshold.match(m);
    if (found.hasMatch()) {
        result.commands.append(
            adjustSetting(QStringLiteral("agent/confirmThreshold"), integerValue(found.captured(1))));
        return true;
    }
    // Asking for a cloud model by name takes two commands, one to choose the provider and one to
    // force cloud use. The provider pattern further down changes the provider alone.
    if (containsAny(m, {QStringLiteral("use claude"), QStringLiteral("talk to claude")})) {
        result.commands.append(adjustSetting(QStringLiteral("agent/provider"), QStringLiteral("anthropic")));
        result.commands.append(adjustSetting(QStringLiteral("agent/forceCloud"), true));
        return true;
    }
    if (containsAny(m, {QStringLiteral("use chatgpt"), QStringLiteral("use gpt-4"), QStringLiteral("use gpt4")})) {
        result.commands.append(adjustSetting(QStringLiteral("agent/provider"), QStringLiteral("openai")));
        result.commands.append(adjustSetting(QStringLiteral("agent/forceCloud"), true));
        return true;
    }
    // The pattern ignores case, so the capture is lowered to give one spelling of each provider:
    // 'switch to Local' stores 'local'.
    found = provider.match(m);
    if (found.hasMatch()) {
        result.commands.append(adjustSetting(QStringLiteral("agent/provider"), found.captured(1).toLower()));
        return true;
    }
    found = undoDepth.match(m);
    if (found.hasMatch()) {
        result.commands.append(adjustSetting(QStringLiteral("agent/undoDepth"), integerValue(found.captured(1))));
        return true;
    }
    // Shared by the switches below. Naming a switch without an off word turns it on, so 'smooth
    // text' by itself sends true.
    const bool on = !containsAny(m,
        {QStringLiteral("turn off"), QStringLiteral("disable"), QStringLiteral("switch off"),
            QStringLiteral("deactivate")});
    if (containsAny(m, {QStringLiteral("load all image"), QStringLiteral("preload all image")})) {
        result.commands.append(adjustSetting(QStringLiteral("performance/loadAllImagesInMemory"), on));
        return true;
    }
    if (containsAny(m, {QStringLiteral("3d preload"), QStringLiteral("preload 3d"), QStringLiteral("preload3d")})) {
        result.commands.append(adjustSetting(QStringLiteral("performance/preload3dViewer"), on));
        return true;
    }
    if (containsAny(m, {QStringLiteral("smooth text"), QStringLiteral("text zoom smoothing")})) {
        result.commands.append(adjustSetting(QStringLiteral("performance/smoothTextZoom"), on));
        return true;
    }
    static const QStringList cloudPhrases{QStringLiteral("always use claude"), QStringLiteral("always use cloud"),
        QStringLiteral("use claude for everything"), QStringLiteral("just use claude"), QStringLiteral("force cloud"),
        QStringLiteral("use cloud for everything"), QStringLiteral("cloud only"), QStringLiteral("bypass rules"),
        QStringLiteral("use normal routing"), QStringLiteral("normal routing")};
    // 'Normal routing' asks for the opposite of forcing the cloud yet holds no off word, so it is
    // tested separately: 'use normal routing' sends false, and 'force cloud' sends true.
    if (containsAny(m, cloudPhrases)) {
        result.commands.append(adjustSetting(QStringLiteral("agent/forceCloud"),
            on && !m.contains(QLatin1String("normal routing"), Qt::CaseInsensitive)));
        return true;
    }
    // Both themes share the one darkMode key, so light wording has to turn the value round:
    // 'switch to light mode' sends false, 'dark mode' sends true.
    if (containsAny(m,
            {QStringLiteral("dark mode"), QStringLiteral("dark theme"), QStringLiteral("light mode"),
                QStringLiteral("light theme")})) {
        result.commands.append(adjustSetting(QStringLiteral("darkMode"),
            on && !containsAny(m, {QStringLiteral("light mode"), QStringLiteral("light theme")})));
        return true;
    }
    return settingRow(request, result);
}

// Records a preference in the result's imageSources and queues no command. It needs a source, an
// image word and a use word: 'use wikipedia for pictures' gives wikipedia.
bool imageSourcePreference(const Request& request, AgentParseResult& result)
{
    // Only the words before a field's typed value count: 'set the title to
    // Pictures from Wikipedia' chooses no image source.
    const QString m = wordsBeforeFieldValue(request);
    // Keep these names in step with imageSourcesIn. A name listed only here would let a request be
    // claimed with an empty source list.
    static const QStringList sourceNames{QStringLiteral("tmdb"), QStringLiteral("movie database"),
        QStringLiteral("tv database"), QStringLiteral("television database"), QStringLiteral("tvdb"),
        QStringLiteral("memory alpha"), QStringLiteral("fandom"), QStringLiteral("wikipedia"),
        QStringLiteral("openlibrary"), QStringLiteral("open library")};
    static const QStringList imageWords{QStringLiteral("image"), QStringLiteral("photo"), QStringLiteral("picture")};
    // A fetch word means the user wants pictures now, not a lasting preference, so 'find pictures
    // from wikipedia' is left to later rules.
    static const QStringList fetchWords{QStringLiteral("find"), QStringLiteral("search"), QStringLiteral("fetch"),
        QStringLiteral("get"), QStringLiteral("populate"), QStringLiteral("fill")};
    static const QStringList useWords{QStringLiteral("use"), QStringLiteral("from"), QStringLiteral("source")};
    if (!containsAny(m, sourceNames) || !containsAny(m, imageWords) || containsAny(m, fetchWords)
        || !containsAny(m, useWords))
        return false;
    result.imageSources = imageSourcesIn(m);
    result.trace.append(QStringLiteral("intent=imageSourcePreference sources=") + result.imageSources.join(','));
    return true;
}

} // namespace ZAgentParserRules
