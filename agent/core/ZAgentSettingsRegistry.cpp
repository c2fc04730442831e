/*
 * Holds one table of the settings the agent may talk about and answers questions from it: which
 * setting a key or a prompt means, whether a value is acceptable, what a model is told and what a
 * change would cost the user. The table is built once, on the first call to all(), and the
 * lookups, the validation and the prompt text read from it, so a new row reaches them without
 * further code. Safeguard keys form a separate list, and changeLoss() picks its warnings by key,
 * so a new row may need an addition in either place. Stored settings are read in changeLoss() and
 * written nowhere here.
 */
#include "ZAgentSettingsRegistry.h"

#include <QSet>
#include <QSettings>

namespace {

using Entry = ZAgentSettingsRegistry::Entry;

Entry row(const char* key, const char* label, const char* description, const char* type, QVariant defaultValue,
    QStringList options, QStringList triggers, qint32 minimum = 0, qint32 maximum = 0)
{
    return Entry{QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(description),
        QString::fromUtf8(type), std::move(defaultValue), std::move(options), std::move(triggers), minimum, maximum};
}

// Row order matters: findByPrompt() settles a tie in favour of the earlier row, and allTriggers()
// and the prompt text follow the same order. Triggers must be lower case, as they are searched for
// in a lowercased prompt, and options must be too, as isValidValue() lowercases the value before
// comparing.
QList<Entry> buildTable()
{
    // A null default means there is none to show: toPromptSection() leaves out the "default:"
    // part, and changeLoss() compares an unset key as empty text.
    const QVariant none;
    QList<Entry> t;
    t << row("agent/provider", "LLM Provider",
        "Which AI backend the agent uses. 'local' uses a llama.cpp model on this machine. 'anthropic', "
        "'openai', and 'openrouter' call cloud APIs.",
        "string", QStringLiteral("rules"), {"rules", "local", "anthropic", "openai", "openrouter"},
        {"switch to local", "switch to anthropic", "switch to openai", "switch to rules", "switch to openrouter",
            "use local model", "use anthropic", "use openai", "change provider", "set provider"});
    t << row("agent/model", "Anthropic Model", "Model name used when provider is 'anthropic'.", "string",
        QStringLiteral("claude-opus-4-7"), {}, {"anthropic model", "claude model", "switch model", "change model"});
    t << row("agent/openai/model", "OpenAI Model", "Model name used when provider is 'openai'.", "string",
        QStringLiteral("gpt-4o"), {}, {"openai model", "gpt model"});
    t << row("agent/openrouter/model", "OpenRouter Model", "Model name used when provider is 'openrouter'.", "string",
        QStringLiteral("openai/gpt-4o"), {}, {"openrouter model"});
    t << row("agent/localModelId", "Local Model",
        "Identifier for the local llama.cpp model. Used when provider is 'local'.", "string", none, {},
        {"local model id", "local model identifier"});
    // The range and the default repeat those in ZAgentSession::undoDepth(), which reads anything
    // outside 1 to 100 as 20. Widening the range here alone would let a value such as 150 pass
    // validation and then act as 20.
    t << row("agent/undoDepth", "Undo History Depth", "How many agent runs are kept in the undo history (1\u2013100).",
        "int", 20, {}, {"undo depth", "undo history depth", "undo history size"}, 1, 100);
    t << row("agent/auditBatchLimit", "Audit Batch Limit",
        "Maximum number of items processed in a single audit or enrichment run. Increase for large "
        "environments; run audit again to process the next batch. Default: 15. Clamped to 1\u2013500.",
        "int", 15, {}, {"audit batch limit", "audit batch size", "audit limit", "batch limit", "batch size"}, 1, 500);
    // Without bounds isValidValue() takes any integer, which leaves room for both the 0 and the
    // large number that the description mentions.
    t << row("agent/confirmThreshold", "Confirm Threshold",
        "Number of items that triggers a confirmation dialog before the agent executes changes. Set to 0 to "
        "always confirm; set to a large number to skip confirmation.",
        "int", 3, {}, {"confirm threshold", "confirmthreshold", "confirmation threshold"});
    t << row("agent/imageSourceOrder", "Image Source Order",
        "Preferred order for automatic image searches. Comma-separated source names: wikipedia, tmdb, fandom.",
        "string", none, {}, {"image source order", "image source preference"});
    t << row("agent/allowFolderScan", "Allow Folder Scan",
        "When enabled, the agent can scan a folder and import its files as items.", "bool", true, {},
        {"folder scan", "allow folder scan", "enable folder scan", "disable folder scan"});
    // No trigger phrases: a prompt about folder scanning keeps meaning the
    // switch above.
    t << row("agent/folderScanRoot", "Folder Scan Root",
        "The folder whose files the agent may import as items; folders outside it are refused. Default: the "
        "user's documents folder.",
        "string", none, {}, {});
    // A trigger may contain another one, and both then count: "load all images at startup" also
    // contains "load all image", so that prompt scores 2 for this row.
    t << row("performance/loadAllImagesInMemory", "Load All Images at Startup",
        "Pre-loads every item image into RAM when you open an environment. Makes panning smoother on large "
        "boards but uses significantly more memory.",
        "bool", false, {},
        {"load all image", "preload all image", "load all images at startup", "load images in memory",
            "preload images"});
    t << row("performance/preload3dViewer", "Preload 3D Viewer",
        "Initialises the 3D renderer at startup so the first 3D item opens without a flash.", "bool", false, {},
        {"3d preload", "preload 3d", "preload3d", "preload 3d viewer", "3d viewer preload"});
    t << row("performance/smoothTextZoom", "Smooth Text Zoom",
        "Draws item labels from a prerendered cache while zooming, so environments with a lot of text zoom "
        "smoothly. Text can look slightly soft during the gesture and sharpens the moment motion stops.",
        "bool", false, {},
        {"smooth text zoom", "text zoom smoothing", "smooth text", "label cache", "text zoom cache"});
    t << row("display/defaultItemLongEdge", "Default Item Size",
        "Default long-edge size in pixels for new items placed on the canvas.", "int", 480, {},
        {"default item size", "item size", "default size", "default item long edge"});
    // Triggers identify the setting, not the wanted value: "light mode" and "dark mode" both lead
    // to this row, and whoever calls findByPrompt() still has to work out true or false.
    t << row("darkMode", "Dark Mode",
        "Switches the application between dark and light themes. Environment backgrounds are independent of "
        "the theme.",
        "bool", false, {}, {"dark mode", "light mode", "dark theme", "light theme"});
    t << row("logLevel", "Log Level",
        "Controls log verbosity. 'normal' for regular use; 'debug' for detailed diagnostics; 'zorder' and "
        "'crashdebug' are targeted diagnostic modes that silence everything except the environment category.",
        "string", QStringLiteral("normal"), {"normal", "debug", "zorder", "crashdebug"},
        {"log level", "debug mode", "debug logging", "logging level"});
    t << row("agent/forceCloud", "Always Use Cloud AI",
        "When enabled, every prompt goes directly to the configured cloud AI (Claude/GPT-4), bypassing Tier 1 "
        "rule-matching entirely. Use this when you want the model to handle everything without keyword "
        "gatekeeping. Tier 1 Q&A answers are still used \u2014 they are fast and reliable. Disable with 'use "
        "normal routing'.",
        "bool", false, {},
        {"always use claude", "always use cloud", "use claude for everything", "just use claude", "force cloud",
            "use cloud for everything", "cloud only", "bypass rules", "use normal routing", "normal routing",
            "use claude", "talk to claude", "use chatgpt", "use gpt-4", "use gpt4"});
    return t;
}

QString defaultText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

// The table is a function-local static, so its construction is thread-safe and references or
// pointers to its entries stay valid after the call. findByPrompt() relies on this when it keeps a
// pointer to the best row.
const QList<Entry>& ZAgentSettingsRegistry::all()
{
    static const QList<Entry> table = buildTable();
    return table;
}

// Compares the key exactly, including case and surrounding spaces; a caller with a key from
// outside trims it first, as changeLoss() does. The result is a copy of the row.
std::optional<Entry> ZAgentSettingsRegistry::findByKey(const QString& key)
{
    for (const Entry& e : all())
        if (e.key == key)
            return e;
    return std::nullopt;
}

bool ZAgentSettingsRegistry::isValidKey(const QString& key)
{
    return findByKey(key).has_value();
}

bool ZAgentSettingsRegistry::isValidValue(const QString& key, const QVariant& value, QString* error)
{
    // Writes the message only when the caller passed a place for it; on success *error is left
    // untouched.
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const std::optional<Entry> e = findByKey(key);
    if (!e)
        return fail(QStringLiteral("Unknown setting key: ") + key);
    if (e->type == QLatin1String("bool")) {
        // The variant must already hold a bool: the text "true" or the number 1 is refused, not
        // converted.
        if (value.typeId() != QMetaType::Bool)
            return fail(e->label + QStringLiteral(" requires true or false"));
        return true;
    }
    if (e->type == QLatin1String("int")) {
        bool ok = false;
        // Unlike the bool case this converts, so the text "20" counts as the integer 20 while
        // "abc" is refused.
        const int number = value.toInt(&ok);
        if (!ok)
            return fail(e->label + QStringLiteral(" requires an integer"));
        // For agent/undoDepth the bounds are 1 and 100, so 101 is refused with "Undo History Depth
        // must be between 1 and 100". For rows without a range the test 0 < 0 fails and the number
        // passes.
        if (e->minimum < e->maximum && (number < e->minimum || number > e->maximum))
            return fail(QStringLiteral("%1 must be between %2 and %3").arg(e->label).arg(e->minimum).arg(e->maximum));
        return true;
    }
    if (e->type == QLatin1String("string")) {
        if (e->options.isEmpty())
            return true;
        // Case is ignored for the check only: "OpenAI" passes, but the value is not rewritten, so
        // code that reads it must cope with the caller's spelling.
        if (e->options.contains(value.toString().toLower()))
            return true;
        return fail(e->label + QStringLiteral(" must be one of: ") + e->options.join(QStringLiteral(", ")));
    }
    return true;
}

QStringList ZAgentSettingsRegistry::allTriggers()
{
    QStringList result;
    // The set only answers whether a phrase was seen; the list keeps table order, which a QSet
    // would not.
    QSet<QString> seen;
    for (const Entry& e : all())
        for (const QString& t : e.triggers)
            if (!seen.contains(t)) {
                seen.insert(t);
                result.append(t);
            }
    return result;
}

// Scores each row by how many of its triggers occur anywhere in the prompt, and returns nothing
// when no row scores. "always use claude for everything" contains three triggers of
// agent/forceCloud and none of another row, so that row wins with 3.
std::optional<Entry> ZAgentSettingsRegistry::findByPrompt(const QString& prompt)
{
    const QString lower = prompt.toLower();
    const Entry* best = nullptr;
    int bestCount = 0;
    for (const Entry& e : all()) {
        int count = 0;
        for (const QString& t : e.triggers)
            if (lower.contains(t))
                ++count;
        // The strict comparison keeps the earlier row on a tie: "use openai model" scores 1 for
        // agent/provider and 1 for agent/openai/model, and agent/provider is returned. It also
        // keeps rows scoring 0 from ever becoming the best.
        if (count > bestCount) {
            bestCount = count;
            best = &e;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

QString ZAgentSettingsRegistry::toPromptSection()
{
    const auto block = [](const Entry& e, const QString& description) {
        QString out = QStringLiteral("**") + e.label + QStringLiteral("**  key: `") + e.key
            + QStringLiteral("`  type: ") + e.type;
        if (!e.defaultValue.isNull())
            out += QStringLiteral("  default: ") + defaultText(e.defaultValue);
        if (!e.options.isEmpty())
            out += QStringLiteral("  options: ") + e.options.join(QLatin1Char('|'));
        return out + QLatin1Char('\n') + description + QStringLiteral("\n\n");
    };
    QString out
        = QStringLiteral("## Agent-Accessible Settings\n\nUse the adjustSetting verb to change any of these.\n\n");
    // Safeguard rows are scattered through the table, so their blocks are gathered here and
    // appended after the read-only heading.
    QString guarded;
    for (const Entry& e : all()) {
        if (!isSafeguardKey(e.key)) {
            out += block(e, e.description);
            continue;
        }
        // A model reads what a safeguard does, never how to change it: the
        // first sentence only, without the hints meant for the user.
        const qsizetype end = e.description.indexOf(QLatin1String(". "));
        // Keeps the full stop and drops the rest, so agent/confirmThreshold ends at "executes
        // changes." without the advice on skipping confirmation. A description with no ". " is
        // used whole, so a safeguard's first sentence must not say how to change it.
        guarded += block(e, end < 0 ? e.description : e.description.left(end + 1));
    }
    QStringList keys;
    for (const QString& key : safeguardKeys())
        keys.append(QLatin1Char('`') + key + QLatin1Char('`'));
    out += QStringLiteral("## Safeguard Settings (read only)\n\nThese settings guard the agent itself: ")
        + keys.join(QStringLiteral(", "))
        + QStringLiteral(". Only the user changes them, in Preferences or by typing the request in Zelmor. Never "
                         "emit adjustSetting for them: an answer that does is refused whole.\n\n")
        + guarded;
    return out;
}

const QStringList& ZAgentSettingsRegistry::safeguardKeys()
{
    static const QStringList keys{QStringLiteral("agent/provider"), QStringLiteral("agent/forceCloud"),
        QStringLiteral("agent/confirmThreshold"), QStringLiteral("agent/allowFolderScan"),
        QStringLiteral("agent/folderScanRoot")};
    return keys;
}

bool ZAgentSettingsRegistry::isSafeguardKey(const QString& key)
{
    // Trimmed so that a key padded with spaces is still recognised as a safeguard.
    return safeguardKeys().contains(key.trimmed());
}

// Returns the warning for a change, or an empty string when the key is unknown, the value stays
// the same or nothing is lost. It does not validate: that is the job of isValidValue().
QString ZAgentSettingsRegistry::changeLoss(const QString& key, const QJsonValue& value)
{
    const QString name = key.trimmed();
    const QSettings settings;
    const std::optional<Entry> entry = findByKey(name);
    if (!entry)
        return QString();
    const auto current = [&settings, &name](const QVariant& fallback) {
        return settings.value(name, fallback).toString();
    };
    const QString wanted = value.isString() ? value.toString() : value.toVariant().toString();
    // Setting what is already there loses nothing.
    if (current(entry->defaultValue).compare(wanted, Qt::CaseInsensitive) == 0)
        return QString();
    if (name == QLatin1String("agent/undoDepth")) {
        bool ok = false;
        const int depth = value.toVariant().toInt(&ok);
        bool currentOk = false;
        // Reads the depth in force by the same rule as ZAgentSession::undoDepth(). With 500
        // stored, the depth in force is 20, so asking for 30 gives no warning while asking for 10
        // does.
        int now = settings.value(name, 20).toInt(&currentOk);
        if (!currentOk || now < 1 || now > 100)
            now = 20;
        if (!ok || depth >= now)
            return QString();
        // The promise that undoing at once keeps everything rests on
        // ZAgentSession::addUndoEntry(), which skips trimming for a run that itself sets
        // agent/undoDepth.
        return QStringLiteral(
            "The undo history then keeps only the newest %1 run(s): the next run deletes every older entry of "
            "each board's history for good. Undo this change before any other run to keep them.")
            .arg(depth);
    }
    if (name == QLatin1String("agent/localModelId")) {
        const QString now = current(QVariant());
        return QStringLiteral("The local AI stops using the model %1 and uses '%2'; where that model is not "
                              "installed, the local AI is unavailable until this is changed back.")
            .arg(now.isEmpty() ? QStringLiteral("in use") : QStringLiteral("'%1'").arg(now), wanted);
    }
    // Covers agent/model as well as agent/openai/model and agent/openrouter/model, since the one
    // slash in agent/model satisfies both tests.
    if (name.startsWith(QLatin1String("agent/")) && name.endsWith(QLatin1String("/model"))) {
        return QStringLiteral("The agent stops using the model '%1' and calls '%2' instead; a name the provider "
                              "does not know makes every request fail until this is changed back.")
            .arg(current(entry->defaultValue), wanted);
    }
    if (name == QLatin1String("logLevel")) {
        // Lowercased because isValidValue() accepts a level in any case.
        const QString level = wanted.toLower();
        if (level == QLatin1String("zorder") || level == QLatin1String("crashdebug"))
            return QStringLiteral("The log then records only the environment's messages: every other problem goes "
                                  "unrecorded until the level is set back to 'normal'.");
        if (level == QLatin1String("debug"))
            return QStringLiteral("The log then records every detail, so its earlier lines are pushed out much "
                                  "sooner.");
        return QStringLiteral("The log level changes from '%1' to '%2'.").arg(current(QStringLiteral("normal")), wanted);
    }
    // Settings without a branch above, such as darkMode, end here with no warning.
    return QString();
}
