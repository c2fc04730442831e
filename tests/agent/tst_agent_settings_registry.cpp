/*
 * Checks the table of settings that the agent knows: the form of its rows, the value checks and
 * their messages, the search by key and by prompt, and the prompt text made from it. The functions
 * are called on the class itself, so the cases need no set-up and no order. Safeguard keys run
 * through several cases, because they have rows like any other setting but are listed for the
 * model as read only. Exact counts and texts are expected, so a new row or a new wording has to be
 * followed here.
 */
#include "ZAgentSettingsRegistry.h"

#include <QSet>

#include <gtest/gtest.h>

using Registry = ZAgentSettingsRegistry;

// What every row must hold for the checks, the prompt section and
// Preferences to read it: one row per key, a label and a description, a type
// the value checks know, a default of that type, a range only where it fits.
TEST(AgentSettingsRegistry, EveryRowIsWellFormed)
{
    // Both sets grow over the whole loop, so a repeat is found at the second row that uses the key
    // or label, wherever the first one stands.
    QSet<QString> keys;
    QSet<QString> labels;
    for (const Registry::Entry& e : Registry::all()) {
        const std::string key = e.key.toStdString();
        EXPECT_FALSE(keys.contains(e.key)) << "a key has one row: " << key;
        keys.insert(e.key);
        EXPECT_FALSE(labels.contains(e.label)) << "a label names one row: " << key;
        labels.insert(e.label);
        EXPECT_EQ(e.key, e.key.trimmed()) << key;
        EXPECT_FALSE(e.label.isEmpty()) << key;
        EXPECT_FALSE(e.description.isEmpty()) << key;
        EXPECT_TRUE(QStringList({"bool", "int", "string"}).contains(e.type)) << key;
        // Finding the row again by its own key shows that the key works as an identifier and is
        // stored in the form that lookups expect.
        EXPECT_EQ(Registry::findByKey(e.key)->key, e.key) << key;
        // A null default means that the setting has none, as for the local model and the image
        // source order. The prompt section then leaves the default out.
        if (!e.defaultValue.isNull()) {
            EXPECT_TRUE(Registry::isValidValue(e.key, e.defaultValue)) << "the default passes its own check: " << key;
        }
        if (!e.options.isEmpty()) {
            EXPECT_EQ(e.type, QStringLiteral("string")) << key;
        }
        // A row has a range only if its minimum is below its maximum; equal bounds mean no limit.
        // This is why the confirm threshold accepts -5 in the value checks below.
        if (e.minimum < e.maximum) {
            EXPECT_EQ(e.type, QStringLiteral("int")) << key;
        }
    }
    EXPECT_TRUE(Registry::isValidKey("darkMode"));
    EXPECT_FALSE(Registry::isValidKey("darkmode")) << "keys are compared case-sensitively";
    // Every safeguard has its row, so refusals can name it as Preferences does.
    for (const QString& key : Registry::safeguardKeys())
        EXPECT_TRUE(Registry::findByKey(key).has_value()) << key.toStdString();
    EXPECT_EQ(Registry::findByKey("agent/folderScanRoot")->label, QStringLiteral("Folder Scan Root"));
    // value() throws if no row matches, so this line also demands that the prompt finds some
    // setting.
    EXPECT_FALSE(Registry::findByPrompt("set the folder scan root").value().key == "agent/folderScanRoot")
        << "a prompt about folder scanning still means the switch";
    EXPECT_TRUE(Registry::findByKey("agent/localModelId")->defaultValue.isNull());
    EXPECT_TRUE(Registry::findByKey("agent/imageSourceOrder")->defaultValue.isNull());
}

TEST(AgentSettingsRegistry, ValueChecksAndTheirMessages)
{
    // The depth rows stand on both sides of each limit: 0 and 101 fail, 1 and 100 pass. Numbers
    // may come as text, so "42" passes, but a null value is refused and not read as 0. Bools are
    // strict: neither "true" nor 1 will do. Options are matched without regard to case, as
    // "OpenAI" shows, and a plain string setting takes even the number 17.
    const struct
    {
        const char* key;
        QVariant value;
        bool valid;
        const char* message;
    } cases[] = {
        {"agent/undoDepth", 0, false, "Undo History Depth must be between 1 and 100"},
        {"agent/undoDepth", 1, true, ""},
        {"agent/undoDepth", 100, true, ""},
        {"agent/undoDepth", 101, false, "Undo History Depth must be between 1 and 100"},
        {"agent/undoDepth", QStringLiteral("abc"), false, "Undo History Depth requires an integer"},
        {"agent/undoDepth", QStringLiteral("42"), true, ""},
        {"agent/undoDepth", QVariant(), false, "Undo History Depth requires an integer"},
        {"agent/auditBatchLimit", 501, false, "Audit Batch Limit must be between 1 and 500"},
        {"agent/confirmThreshold", -5, true, ""},
        {"display/defaultItemLongEdge", 100000, true, ""},
        {"darkMode", QStringLiteral("true"), false, "Dark Mode requires true or false"},
        {"darkMode", 1, false, "Dark Mode requires true or false"},
        {"darkMode", true, true, ""},
        {"agent/provider", QStringLiteral("OpenAI"), true, ""},
        {"agent/provider", QStringLiteral("gemini"), false,
            "LLM Provider must be one of: rules, local, anthropic, openai, openrouter"},
        {"logLevel", QStringLiteral("verbose"), false, "Log Level must be one of: normal, debug, zorder, crashdebug"},
        {"agent/model", QStringLiteral("anything at all"), true, ""},
        {"agent/model", 17, true, ""},
        {"no/such/key", true, false, "Unknown setting key: no/such/key"},
    };
    for (const auto& c : cases) {
        // The marker text shows that a passing check leaves the caller's string alone. Callers
        // must go by the return value and not by an empty message.
        QString error = QStringLiteral("untouched");
        EXPECT_EQ(Registry::isValidValue(c.key, c.value, &error), c.valid) << c.key << " " << c.message;
        EXPECT_EQ(error, c.valid ? QStringLiteral("untouched") : QString::fromUtf8(c.message)) << c.key;
        EXPECT_EQ(Registry::isValidValue(c.key, c.value), c.valid) << "without an error string: " << c.key;
    }
}

TEST(AgentSettingsRegistry, PromptMatchingCountsPhrasesAndBreaksTiesToTheEarlierRow)
{
    // The prompt in capitals shows that case does not matter when phrases are matched. The last
    // two rows hold no known phrase and must give no setting at all, not a nearest guess.
    const struct
    {
        const char* prompt;
        const char* key; // empty: none
    } cases[] = {
        {"Please JUST USE CLAUDE for this", "agent/forceCloud"},
        {"preload 3d and load all images", "performance/loadAllImagesInMemory"},
        {"turn on dark mode", "darkMode"},
        {"set the undo history depth to 5", "agent/undoDepth"},
        {"rename this item", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto hit = Registry::findByPrompt(c.prompt);
        // The first character is tested because an empty key stands for "no match". In the other
        // branch a missing hit becomes an empty QString, so the check fails with a message and
        // does not read an empty optional.
        if (*c.key == 0)
            EXPECT_FALSE(hit.has_value()) << c.prompt;
        else
            EXPECT_EQ(hit ? hit->key : QString(), QString::fromUtf8(c.key)) << c.prompt;
    }
}

TEST(AgentSettingsRegistry, TriggerListHasEveryPhraseOnceInTableOrder)
{
    const QStringList triggers = Registry::allTriggers();
    // The list and the set made from it have the same size, which proves that no phrase occurs
    // twice. Both numbers change when a phrase is added or removed.
    EXPECT_EQ(triggers.size(), 78);
    EXPECT_EQ(QSet<QString>(triggers.begin(), triggers.end()).size(), 78);
    EXPECT_EQ(triggers.first(), "switch to local");
    EXPECT_EQ(triggers.last(), "use gpt4");
    for (const QString& t : triggers)
        EXPECT_EQ(t, t.toLower()) << t.toStdString();
}

TEST(AgentSettingsRegistry, PromptSectionLayout)
{
    const QString s = Registry::toPromptSection();
    EXPECT_TRUE(s.startsWith("## Agent-Accessible Settings\n\nUse the adjustSetting verb to change any of these.\n\n"));
    EXPECT_TRUE(s.contains("**LLM Provider**  key: `agent/provider`  type: string  default: rules  options: "
                           "rules|local|anthropic|openai|openrouter\nWhich AI backend"));
    EXPECT_TRUE(s.contains("**Undo History Depth**  key: `agent/undoDepth`  type: int  default: 20\nHow many agent "
                           "runs are kept in the undo history (1\u2013100).\n\n"));
    // Without a default the line ends right after the type, and the description starts on the next
    // line.
    EXPECT_TRUE(s.contains("**Local Model**  key: `agent/localModelId`  type: string\nIdentifier"));
    EXPECT_TRUE(s.contains("**Image Source Order**  key: `agent/imageSourceOrder`  type: string\nPreferred"));
    EXPECT_TRUE(s.contains("**Allow Folder Scan**  key: `agent/allowFolderScan`  type: bool  default: true\n"));
    EXPECT_TRUE(s.contains("**Dark Mode**  key: `darkMode`  type: bool  default: false\n"));
    // Only the LLM provider and the log level have a fixed list of values.
    EXPECT_EQ(s.count("  options: "), 2);
    // Each label stands between two marks, so 36 marks mean 18 rows. A description using bold text
    // would upset this count.
    EXPECT_EQ(s.count("**"), 36);
    EXPECT_TRUE(s.contains("**Folder Scan Root**  key: `agent/folderScanRoot`  type: string\nThe folder whose files "
                           "the agent may import as items; folders outside it are refused.\n\n"))
        << "a safeguard is described by its first sentence only";
    EXPECT_TRUE(
        s.contains("Draws item labels from a prerendered cache while zooming, so environments with a lot of text "
                   "zoom smoothly. Text can look slightly soft"));
    // The section ends with agent/forceCloud although safeguardKeys() names it second, so the rows
    // under the heading do not follow the order of that list.
    EXPECT_TRUE(
        s.endsWith("**Always Use Cloud AI**  key: `agent/forceCloud`  type: bool  default: false\nWhen enabled, "
                   "every prompt goes directly to the configured cloud AI (Claude/GPT-4), bypassing Tier 1 "
                   "rule-matching entirely.\n\n"));
}

// A model may read the safeguard rows but is told to change only the
// others: every safeguard row stands under the read-only heading, which
// names all five keys, and no text tells how to change one.
TEST(AgentSettingsRegistry, PromptSectionKeepsTheSafeguardsReadOnly)
{
    const QString s = Registry::toPromptSection();
    const QString heading = "## Safeguard Settings (read only)\n\nThese settings guard the agent itself: "
                            "`agent/provider`, `agent/forceCloud`, `agent/confirmThreshold`, `agent/allowFolderScan`, "
                            "`agent/folderScanRoot`. Only the user changes them, in Preferences or by typing the "
                            "request in Zelmor. Never emit adjustSetting for them: an answer that does is refused "
                            "whole.\n\n";
    // The position must be above 0: -1 would mean the heading is missing, and 0 that no writable
    // setting stands before it. It then cuts the text into the two halves searched below.
    const qsizetype at = s.indexOf(heading);
    ASSERT_GT(at, 0);
    const QString writable = s.left(at);
    const QString readOnly = s.mid(at + heading.size());
    for (const Registry::Entry& e : Registry::all()) {
        const QString line = "**" + e.label + "**  key: `" + e.key + '`';
        // Each row is looked for in its own half and also in the other one, so a setting listed
        // twice fails as well as one listed in the wrong place.
        EXPECT_TRUE((Registry::isSafeguardKey(e.key) ? readOnly : writable).contains(line)) << e.key.toStdString();
        EXPECT_FALSE((Registry::isSafeguardKey(e.key) ? writable : readOnly).contains(line)) << e.key.toStdString();
    }
    EXPECT_TRUE(
        readOnly.contains("**Confirm Threshold**  key: `agent/confirmThreshold`  type: int  default: 3\nNumber "
                          "of items that triggers a confirmation dialog before the agent executes changes.\n\n"));
    // These phrases would tell the model how to change a safeguard. The whole section is searched,
    // not just the read-only half.
    for (const char* hint : {"skip confirmation", "always confirm", "Disable with", "normal routing", "Use this when"})
        EXPECT_FALSE(s.contains(hint)) << hint;
}

TEST(AgentSettingsRegistry, SafeguardsAreNamedInOnePlace)
{
    EXPECT_EQ(Registry::safeguardKeys(),
        (QStringList{"agent/provider", "agent/forceCloud", "agent/confirmThreshold", "agent/allowFolderScan",
            "agent/folderScanRoot"}));
    // Spaces and line ends around a key are ignored, so a padded safeguard key is still
    // recognised. Case does count, as "agent/Provider" below shows.
    for (const char* key : {"agent/provider", " agent/forceCloud ", "agent/confirmThreshold\n", "agent/allowFolderScan",
             "agent/folderScanRoot"})
        EXPECT_TRUE(Registry::isSafeguardKey(key)) << key;
    for (const char* key : {"darkMode", "agent/undoDepth", "agent/Provider", ""})
        EXPECT_FALSE(Registry::isSafeguardKey(key)) << key;
}
