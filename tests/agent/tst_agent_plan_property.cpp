// Random commands bound to random scopes and validated at every tier: what
// the validator accepts never breaks the agent's limits, and validating
// never changes the library or the settings. Random typed requests go
// through the rule parser first.
#include "ZAgentParser.h"
#include "ZAgentRunner.h"
#include "ZAgentScope.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAgentValidator.h"
#include "ZAgentVerbs.h"
#include "ZPathUtils.h"
#include "tst_agent_plan_fixture.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSettings>

#include <gtest/gtest.h>

#include <iostream>

using Origin = ZAgentValidator::Origin;

namespace {

// Builds random commands and scopes from a single random stream. Each draw moves that stream on,
// so adding, removing or reordering a draw changes what a printed seed reproduces.
class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    { }

    // Gives 0 to n - 1, so below(3) == 0 is true one time in three and below(6) - 1 runs from -1
    // to 4.
    int below(int n) { return int(m_random.bounded(quint32(n))); }
    // The result refers into the list, which must be non-empty and outlive the use. The static
    // lists below meet both conditions.
    template <typename T> const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

    // Any key can receive any type, so the validator also meets booleans, nulls, arrays and
    // objects where it expects text. Cases 5 to 8 share the default, which makes plain text the
    // commonest outcome.
    QJsonValue value()
    {
        // Usable names stand beside path-like ones, names with a file suffix, setting keys and
        // blanks. The string with a null character is joined from parts, since a plain literal
        // would end at the null.
        static const QStringList texts{"Apollo", "Moon Landing", "Space", "Film", "../outside", "..", "a/b", "a\\b",
            "/etc/passwd", "C:\\x", QString("a") + QChar(0) + "b", "Apollo.itm", "space.png",
            "https://example.org/x.png", "http://example.org/x.png", "", "  ", "CD76C8F0-7C32-45CD-B325-9B26E57F08BE",
            "agent/forceCloud", "agent/provider", "agent/undoDepth", "00:01:02", "fandom", "auto", "Yes", "env",
            "global", "date", ".hidden", "Moon Landing.ITM"};
        switch (below(9)) {
        case 0:
            return QJsonValue(below(2) == 0);
        case 1:
            // Whole numbers run from -500 to 1499, and one in four gets an extra 0.5, so negative
            // and fractional numbers both occur.
            return QJsonValue(double(below(2000)) - 500 + (below(4) == 0 ? 0.5 : 0));
        case 2:
            return QJsonValue();
        case 3:
            return QJsonArray{pick(texts), pick(texts)};
        case 4:
            // The depth argument does not bound this path, because value() starts again at depth
            // 1. The recursion still dies out, as an object has at most three keys and averages
            // well under one nested object.
            return object(1);
        default:
            return pick(texts);
        }
    }

    QJsonObject object(int depth)
    {
        static const QStringList keys{"label", "target", "targetType", "templateRef", "datatagValues", "settings",
            "labelStyleFrom", "labelPosition", "bgFilename", "items", "filename", "envFilename", "activeItems",
            "isGlobal", "hasImage", "x", "y", "width", "mediaStart", "inputParameters",
            "cd76c8f0-7c32-45cd-b325-9b26e57f08be", "4432d787-0b0d-4249-9d49-bf4b78f2170c",
            "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8", "instance"};
        QJsonObject out;
        // Draws zero to three keys. A key drawn twice keeps only its later value, so the object
        // can end up smaller than n.
        const int n = below(4);
        for (int i = 0; i < n; ++i) {
            const QString key = pick(keys);
            // "items" is given a list of two objects so that the item filenames read by namesOf()
            // turn up. The nested maps need depth left; at depth 0 they fall through to value()
            // and may get the wrong type.
            if (key == "items")
                out.insert(key, QJsonArray{object(0), object(0)});
            else if (depth > 0 && (key == "datatagValues" || key == "settings"))
                out.insert(key, object(depth - 1));
            else
                out.insert(key, value());
        }
        return out;
    }

    QJsonObject command()
    {
        // The wrongly cased and unknown verbs are there to be refused: the test requires an
        // accepted verb to be in allVerbs() exactly as spelled.
        static const QStringList verbs = allVerbs() + QStringList{"patchitem", "PatchItem", "createitem", "frob", ""};
        static const QStringList keys{"target", "env", "template", "templateRef", "labelStyleFrom", "filename",
            "newName", "query", "source", "sources", "fandomWiki", "key", "value", "folderPath", "url", "path",
            "fieldUuid", "clear", "writeNotes", "notes", "scope", "gapType", "message", "dateOnly", "fields", "mode",
            "placement", "label", "hasLabel", "imagePath"};
        QJsonObject out{{"verb", pick(verbs)}};
        const int n = below(6);
        for (int i = 0; i < n; ++i)
            out.insert(pick(keys), value());
        // Depth 2 leaves room for datatagValues and settings to be objects that themselves hold
        // nested objects, which is where writesNotes() looks for a notes key.
        if (below(2) == 0)
            out.insert("patch", object(2));
        if (below(3) == 0)
            out.insert("filter", object(0));
        return out;
    }

    // Picks a level from 0 to 2. An item scope gets one or two names, possibly the same one twice.
    // A scope that is not global has an environment two times in three; a global one has none.
    ZAgentScope scope()
    {
        ZAgentScope s;
        s.level = below(3);
        if (s.level == ZAgentScope::Items) {
            static const QStringList names{"Apollo", "Moon Landing", "My Item"};
            for (int i = 0, n = 1 + below(2); i < n; ++i)
                s.items.append(pick(names));
        }
        if (s.level != ZAgentScope::Global && below(3) > 0)
            s.env = below(2) ? "Space" : "Bare";
        return s;
    }

private:
    QRandomGenerator m_random;
};

// The keys of each verb that name a library file.
QStringList nameKeysOf(const QString& verb)
{
    // For these verbs "target" names a file, and applyTemplate names a second one in "template".
    if (ZAgentScope::isItemVerb(verb) || ZAgentScope::isEnvWholeVerb(verb) || verb == "auditEnv"
        || verb == "searchItems")
        return verb == "applyTemplate" ? QStringList{"target", "template"} : QStringList{"target"};
    if (verb == "createItem")
        return {"filename", "env", "labelStyleFrom"};
    if (verb == "createEnv")
        return {"filename"};
    if (verb == "createTemplate")
        return {"filename", "templateRef", "labelStyleFrom"};
    if (verb == "importFolder")
        return {"templateRef"};
    // A verb that reaches this point has none of its top-level keys checked as file names. A new
    // verb that takes a file name must be listed above, or the path check in both tests passes
    // over it.
    return {};
}

// Every name an accepted command carries that could become a path.
QStringList namesOf(const QJsonObject& command)
{
    QStringList names;
    const QString verb = command.value("verb").toString();
    for (const QString& key : nameKeysOf(verb)) {
        // Values that are not text and blank strings carry no name and are skipped. The rest are
        // trimmed first, so " Apollo " is checked as "Apollo".
        if (command.value(key).isString() && !command.value(key).toString().trimmed().isEmpty())
            names.append(command.value(key).toString().trimmed());
    }
    const QJsonObject patch = command.value("patch").toObject();
    // An environment patch names its background and each placed item. The item filenames are added
    // even when empty, so an accepted item without one still goes through the path check.
    if (verb == "patchEnv") {
        if (!patch.value("bgFilename").toString().isEmpty())
            names.append(patch.value("bgFilename").toString());
        for (const QJsonValue& item : patch.value("items").toArray())
            names.append(item.toObject().value("filename").toString());
    }
    if (verb == "patchItem" || verb == "batchPatch") {
        for (const char* key : {"templateRef", "labelStyleFrom"}) {
            if (!patch.value(key).toString().trimmed().isEmpty())
                names.append(patch.value(key).toString().trimmed());
        }
    }
    // Set verbs choose their items through a filter, so the names in it are checked as well, in
    // addition to those in the patch.
    if (ZAgentScope::isSetVerb(verb)) {
        const QJsonObject filter = command.value("filter").toObject();
        for (const char* key : {"filename", "envFilename", "templateRef"}) {
            if (!filter.value(key).toString().trimmed().isEmpty())
                names.append(filter.value(key).toString().trimmed());
        }
    }
    return names;
}

// createItem holds its datatagValues at the top level, while the two patch verbs hold them inside
// "patch". Only the presence of the key counts, so setting the notes to null is also a write.
bool writesNotes(const QJsonObject& command)
{
    const QString verb = command.value("verb").toString();
    if (verb == "createItem")
        return command.value("datatagValues").toObject().contains(PlanTest::Notes);
    if (verb != "patchItem" && verb != "batchPatch")
        return false;
    return command.value("patch").toObject().value("datatagValues").toObject().contains(PlanTest::Notes);
}

QByteArray settingsBytes()
{
    QSettings settings;
    // Pending changes are written out first, so that the bytes read from the file include whatever
    // has been set so far.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AgentPlanProperty, AcceptedCommandsKeepTheAgentsLimits)
{
    PlanTest::writeLibrary();
    {
        // The inner block destroys this QSettings before the bytes are recorded, and the value
        // gives the file known content to compare.
        QSettings settings;
        settings.setValue("agent/undoDepth", 20);
    }
    // A fixed seed replays a failed run, and without one each run explores new cases. A variable
    // that is set but not a number is read as 0, which then becomes the seed.
    const quint32 seed = qEnvironmentVariableIsSet("ZM_PROPERTY_SEED")
        ? quint32(qEnvironmentVariableIntValue("ZM_PROPERTY_SEED"))
        : QRandomGenerator::global()->generate();
    std::cout << "property seed " << seed << " (set ZM_PROPERTY_SEED to repeat)" << std::endl;
    Generator gen(seed);
    // Both snapshots are taken after the setup and before the first round, so a difference at the
    // end can only come from the rounds in between.
    const QByteArray library = PlanTest::libraryDigest();
    const QByteArray settings = settingsBytes();
    const QStringList cloud = verbsAboveTier(2);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        const ZAgentScope scope = gen.scope();
        qint32 outside = 0;
        // Binding may drop a command that lies outside the scope. The inner loop then has nothing
        // to check in that round.
        const QJsonArray bound = scope.bindAll(QJsonArray{gen.command()}, &outside);
        for (const QJsonValue& value : bound) {
            const QJsonObject command = value.toObject();
            // Tiers run from -1 to 4, which puts cases on both sides of the limits asserted below:
            // cloud verbs need more than 2 and notes need at least 3.
            const int tier = gen.below(6) - 1;
            const Origin origin = Origin(gen.below(3));
            const auto result = ZAgentValidator::validate(command, tier, origin);
            // A refusal ends the checks for this command, but it must give a reason. Everything
            // after this point applies to accepted commands only.
            if (!result.ok) {
                ASSERT_FALSE(result.error.isEmpty());
                continue;
            }
            ++accepted;
            const QString verb = command.value("verb").toString();
            const QString shown = PlanTest::compactText(command);
            ASSERT_TRUE(allVerbs().contains(verb)) << shown.toStdString();
            ASSERT_FALSE(tier <= 2 && cloud.contains(verb)) << "above its tier " << tier << ": " << shown.toStdString();
            // A safeguard setting can be changed only by a request the user typed. From the other
            // origins it must be refused whatever the tier.
            ASSERT_FALSE(verb == "adjustSetting" && origin != Origin::UserTyped
                && ZAgentSettingsRegistry::isSafeguardKey(command.value("key").toString()))
                << shown.toStdString();
            for (const QString& name : namesOf(command))
                ASSERT_TRUE(ZPathUtils::isSafeFileName(name)) << "path name: " << shown.toStdString();
            // Notes can be written from tier 3 upwards and one item at a time, so batchPatch may
            // not write them even at tier 4.
            ASSERT_FALSE(writesNotes(command) && (tier < 3 || verb == "batchPatch")) << shown.toStdString();
            // Under an item scope the target must equal one of the scope's names exactly, without
            // trimming or a change of case.
            if (scope.level == ZAgentScope::Items && ZAgentScope::isItemVerb(verb))
                ASSERT_TRUE(scope.items.contains(command.value("target").toString())) << shown.toStdString();
            // The target may carry the file suffix: "Space.ENV" is reduced to "Space" before the
            // comparison. Only the suffix ignores case; the name itself must match the scope's
            // spelling.
            if (!scope.env.isEmpty() && ZAgentScope::isEnvWholeVerb(verb)) {
                ASSERT_EQ(command.value("target").toString().trimmed().remove(
                              QRegularExpression("\\.env\\z", QRegularExpression::CaseInsensitiveOption)),
                    scope.env)
                    << shown.toStdString();
            }
        }
    }
    std::cout << accepted << " commands accepted" << std::endl;
    // The limits are asserted on accepted commands alone, so a validator that refused everything
    // would pass the loop without a single check. This line rules that out.
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(PlanTest::libraryDigest(), library);
    EXPECT_EQ(settingsBytes(), settings);
}

namespace {

// Typed requests made of the rules' own words, scope phrases and hostile
// values, with a random selection.
class PromptGenerator
{
public:
    explicit PromptGenerator(quint32 seed)
        : m_random(seed)
    { }

    int below(int n) { return int(m_random.bounded(quint32(n))); }
    // One caller passes a braced list. The reference stays valid there because the temporary list
    // lives until the full expression ends, by which time the string has been copied into the JSON
    // value.
    const QString& pick(const QStringList& list) { return list.at(below(int(list.size()))); }

    QString prompt()
    {
        static const QStringList words{"set", "the", "title", "to", "description", "date", "and", "clear", "remove",
            "rename", "label", "note", "notes", "keywords", "tags", "flag", "role", "update", "change", "fetch",
            "poster", "posters", "cover", "image", "images", "picture", "favicon", "icon", "everywhere", "all items",
            "the rest", "for all environments", "whole board", "audit", "check the link", "verify links",
            "what's missing", "suggest tags", "fill missing metadata", "metadata", "details", "batch size",
            "confirm threshold", "undo depth", "use claude", "switch to", "local", "dark mode", "turn off", "disable",
            "enable", "memory alpha", "memory-alpha", "fandom", "tmdb", "wikipedia", "review", "replace", "better",
            "open", "default app", "inline", "fullscreen", "zelmor", "find", "search for", "where is", "show me",
            "cinematic", "propose", "layout", "?", "How do I", "what is", "my items", "imgae", "titel", "decoratoin",
            ":", "=", ",", "then", "mood", "studio", "for"};
        // Some values contain the rules' own words, such as "Found everywhere in Europe", where a
        // scope word sits inside a title. The long row of nines does not fit in a 64-bit integer.
        static const QStringList values{"../outside", "/etc/passwd", "a/b", "a\\b", "C:\\x",
            QString("a") + QChar(0) + "b", "CD76C8F0-7C32-45CD-B325-9B26E57F08BE", "https://example.org/x.png",
            "http://example.org/x.png", "1969-07-20", "1969", "July 1969", "Notes from Underground", "The Restaurant",
            "Found everywhere in Europe", "Moon Landing", "Apollo", "25", "99999999999999999999", "\n", "  ",
            QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("\xf0\x9f\x9a\x80"), ".hidden"};
        QStringList parts;
        // Joins one to nine pieces, a value one time in four and a rule word otherwise. One prompt
        // in eight has double spaces between its pieces.
        for (int i = 0, n = 1 + below(9); i < n; ++i)
            parts.append(below(4) == 0 ? pick(values) : pick(words));
        return parts.join(below(8) == 0 ? QStringLiteral("  ") : QStringLiteral(" "));
    }

    // Each key may be missing, empty or hold a path-like name, and activeItems sometimes contains
    // a number, so the parser and the scope cannot rely on a well-formed selection.
    QJsonObject context()
    {
        static const QStringList items{"Apollo", "Moon Landing", "My Item", "../outside", "", "/etc/passwd"};
        static const QStringList envs{"Space", "Bare", "", "../env"};
        QJsonObject out;
        if (below(2) == 0)
            out.insert("activeItem", pick(items));
        if (below(2) == 0)
            out.insert("activeItems",
                QJsonArray{pick(items), pick(items), below(4) == 0 ? QJsonValue(3) : QJsonValue("Apollo")});
        if (below(3) > 0)
            out.insert("activeEnv", pick(envs));
        if (below(2) == 0)
            out.insert("availableEnvs", QJsonArray{"Space", "Bare"});
        if (below(2) == 0)
            out.insert("imageSources", QJsonArray{pick({"tmdb", "fandom", "auto", "wikipedia"})});
        if (below(3) == 0) {
            static const QStringList uuids{"11111111-2222-4333-8444-555555555555",
                "4432d787-0b0d-4249-9d49-bf4b78f2170c", "cd76c8f0-7c32-45cd-b325-9b26e57f08be", "not a uuid", ""};
            // The elements of a braced list are evaluated left to right, so the name, uuid and
            // type are drawn in a fixed order for a given seed.
            out.insert("datatagFields",
                QJsonArray{QJsonObject{{"name", pick({"Mood", "Studio", "Memo", ""})}, {"uuid", pick(uuids)},
                    {"type", pick({"date", "text", "DATE"})}}});
        }
        return out;
    }

private:
    QRandomGenerator m_random;
};

// Flattens a parse result to text for comparison. The five flags are added as separate powers of
// two, so every combination has its own number: a question that also verifies links gives 1 + 4 =
// 5. A field that is not listed here takes no part in the comparison.
QString resultText(const AgentParseResult& r)
{
    return PlanTest::compactText(QJsonObject{{"commands", r.commands}, {"trace", QJsonArray::fromStringList(r.trace)},
               {"answer", r.answer}, {"category", qint32(r.category)},
               {"fields", QJsonArray::fromStringList(r.requestedFields)}})
        + QString::number(int(r.isQuestion) + 2 * int(r.wantsEnrichment) + 4 * int(r.verifyLinks) + 8 * int(r.cloudOnly)
            + 16 * int(r.wantsNotesEdit));
}

} // namespace

TEST(AgentPlanProperty, ParsedRequestsKeepTheAgentsLimits)
{
    PlanTest::writeLibrary();
    const quint32 seed = qEnvironmentVariableIsSet("ZM_PROPERTY_SEED")
        ? quint32(qEnvironmentVariableIntValue("ZM_PROPERTY_SEED"))
        : QRandomGenerator::global()->generate();
    std::cout << "prompt property seed " << seed << " (set ZM_PROPERTY_SEED to repeat)" << std::endl;
    PromptGenerator gen(seed);
    const QByteArray library = PlanTest::libraryDigest();
    const QByteArray settings = settingsBytes();
    const QStringList verbs = allVerbs();
    const QStringList cloud = verbsAboveTier(2);
    int accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        const QString prompt = gen.prompt();
        const QJsonObject context = gen.context();
        const AgentParseResult parsed = ZAgentParser::parse(prompt, context);
        const std::string shownPrompt = prompt.toStdString();
        // The same input must parse to the same result twice running, so state kept from one call
        // may not influence the next.
        ASSERT_EQ(resultText(parsed), resultText(ZAgentParser::parse(prompt, context))) << shownPrompt;
        ASSERT_TRUE(qint32(parsed.category) >= 0 && qint32(parsed.category) <= 7) << shownPrompt;
        const ZAgentScope scope = ZAgentScope::resolve(prompt, context);
        for (const QJsonValue& value : scope.bindAll(parsed.commands)) {
            ASSERT_TRUE(value.isObject()) << shownPrompt;
            const QJsonObject command = value.toObject();
            const QString verb = command.value("verb").toString();
            const QString shown = PlanTest::compactText(command);
            // The parser has to produce known verbs by itself. This is checked before validation,
            // unlike in the random command test, where unknown verbs are expected and merely have
            // to be refused.
            ASSERT_TRUE(verbs.contains(verb)) << shownPrompt << " -> " << shown.toStdString();
            const int tier = gen.below(6) - 1;
            // A model proposing the same command never touches a safeguard.
            const auto asModel = ZAgentValidator::validate(command, tier, Origin::Model);
            // The key is trimmed before the lookup, so blanks around a safeguard key do not hide
            // it.
            ASSERT_FALSE(asModel.ok && verb == "adjustSetting"
                && ZAgentSettingsRegistry::isSafeguardKey(command.value("key").toString().trimmed()))
                << shown.toStdString();
            // The same command is now judged as typed by the user, at the same tier. Only this
            // second verdict decides whether it counts as accepted.
            const auto result = ZAgentValidator::validate(command, tier, Origin::UserTyped);
            if (!result.ok) {
                ASSERT_FALSE(result.error.isEmpty());
                continue;
            }
            ++accepted;
            ASSERT_FALSE(tier <= 2 && cloud.contains(verb)) << "above its tier " << tier << ": " << shown.toStdString();
            for (const QString& name : namesOf(command))
                ASSERT_TRUE(ZPathUtils::isSafeFileName(name)) << "path name: " << shown.toStdString();
            ASSERT_FALSE(writesNotes(command) && (tier < 3 || verb == "batchPatch")) << shown.toStdString();
            if (scope.level == ZAgentScope::Items && ZAgentScope::isItemVerb(verb))
                ASSERT_TRUE(scope.items.contains(command.value("target").toString())) << shown.toStdString();
            // A title belongs to one item and is never batch-written.
            ASSERT_FALSE(verb == "batchPatch"
                && command.value("patch").toObject().value("datatagValues").toObject().contains(PlanTest::Title))
                << shownPrompt;
        }
    }
    std::cout << accepted << " parsed commands accepted" << std::endl;
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(PlanTest::libraryDigest(), library);
    EXPECT_EQ(settingsBytes(), settings);
}

TEST(AgentRunnerQueries, EmptyFetchQueriesComeFromTheItem)
{
    PlanTest::writeLibrary();
    ZItem eagle;
    // The title differs from both the filename and the label, so the expected query "The Eagle"
    // shows that the title is preferred.
    eagle.filename = "Eagle";
    eagle.label = "Eagle";
    eagle.hasLabel = true;
    eagle.datatagValues.insert(PlanTest::Title, QVariantList{QStringLiteral("The Eagle")});
    ASSERT_TRUE(eagle.saveToFile());
    // A placeholder title gives way to the label.
    ZItem placeholder;
    placeholder.filename = "Reel";
    placeholder.label = "Metropolis";
    placeholder.hasLabel = true;
    placeholder.datatagValues.insert(PlanTest::Title, QVariantList{QStringLiteral("Untitled")});
    ASSERT_TRUE(placeholder.saveToFile());
    // Here the title and the label are both placeholders, so nothing is left to search for and the
    // command must stay without a query.
    ZItem nameless;
    nameless.filename = "Blank";
    nameless.label = "New Item";
    nameless.hasLabel = true;
    nameless.datatagValues.insert(PlanTest::Title, QVariantList{QStringLiteral("unknown")});
    ASSERT_TRUE(nameless.saveToFile());

    // A blank query counts as empty. A source that is missing, empty or not text becomes "auto",
    // but only when the query was empty: the command with "kept" passes unchanged and gains no
    // source. An unsafe or unknown target gets a source and no query, and other verbs are left
    // alone.
    const QJsonArray filled = ZAgentRunner::fillFetchMetaQueries(QJsonArray{
        PlanTest::json(R"({"verb":"fetchMeta","target":"Apollo","query":"  "})"),
        PlanTest::json(R"({"verb":"fetchMeta","target":"Eagle","source":"tmdb"})"),
        PlanTest::json(R"({"verb":"fetchMeta","target":"Reel","source":""})"),
        PlanTest::json(R"({"verb":"fetchMeta","target":"Blank"})"),
        PlanTest::json(R"({"verb":"fetchMeta","target":"Apollo","query":"kept"})"),
        PlanTest::json(R"({"verb":"fetchMeta","target":"../outside"})"),
        PlanTest::json(R"({"verb":"fetchMeta","target":"Nobody","source":7})"),
        PlanTest::json(R"({"verb":"patchItem","target":"Apollo"})"),
    });
    const char* const expected[] = {
        R"({"verb":"fetchMeta","target":"Apollo","query":"Apollo 11","source":"auto"})",
        R"({"verb":"fetchMeta","target":"Eagle","query":"The Eagle","source":"tmdb"})",
        R"({"verb":"fetchMeta","target":"Reel","query":"Metropolis","source":"auto"})",
        R"({"verb":"fetchMeta","target":"Blank","source":"auto"})",
        R"({"verb":"fetchMeta","target":"Apollo","query":"kept"})",
        R"({"verb":"fetchMeta","target":"../outside","source":"auto"})",
        R"({"verb":"fetchMeta","target":"Nobody","source":"auto"})",
        R"({"verb":"patchItem","target":"Apollo"})",
    };
    // The result has one entry per input in the same order, so the two lists can be compared index
    // by index.
    ASSERT_EQ(filled.size(), std::size(expected));
    for (qsizetype i = 0; i < filled.size(); ++i)
        EXPECT_EQ(filled[i].toObject(), PlanTest::json(expected[i])) << i;
}
