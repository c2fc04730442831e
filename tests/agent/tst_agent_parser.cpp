// The rule parser's entry points, its shared tests (typo corrector, whole
// words, questions) and the field value, item settings, search, creative
// and fallback rules.
#include "ZAgentKnowledge.h"
#include "ZAgentParserRules.h"
#include "tst_agent_parser_table.h"

#include <gtest/gtest.h>

using ParserTest::Row;

// A word one edit away from a dictionary entry is replaced by that entry in the entry's own
// spelling, so "Titel", with its last two letters swapped, comes out as "title" without its
// capital. The rows mark the limits on each side of that rule: words of two characters or fewer,
// words longer than 19, a different first letter and a distance of two edits all leave the word as
// typed.
TEST(AgentParserTypos, NearMissesOfTheDictionaryAreCorrected)
{
    // Rows that must come back unchanged matter as much as the corrected ones, because a corrector
    // that is too eager would rewrite what the user typed as a value. Spacing shows the
    // difference: "to  a b" keeps its double space since no word changed, while the row with
    // "titel" loses its outer and doubled spaces because the text is rebuilt from its words. In
    // "poster," the comma is the one surplus character, so the correction takes it away.
    // "decorationsdecoratio" has 20 characters, one past the limit.
    const struct
    {
        // Both strings are read as UTF-8. The input also serves as the failure message, so it
        // should differ from row to row.
        const char* in;
        const char* out;
    } rows[] = {
        {"fetch the imgae", "fetch the image"}, {"Titel", "title"},
        {"to  a b", "to  a b"}, // every word two characters or shorter: untouched
        {"  set  the titel  ", "set the title"}, // a change joins the words with single spaces
        {"fetch images", "fetch image"}, {"poster, please", "poster please"},
        {"Keywords stay", "Keywords stay"}, // an entry itself keeps its spelling
        {"keyword", "keywords"}, // "keywords" comes first and is one edit away
        {"ftech", "fetch"}, // a swap of neighbours is one edit
        {"updatexx", "updatexx"}, // two edits are never corrected
        {"image", "image"}, {"Imgae", "image"}, {"xfetch", "xfetch"}, // first letters differ
        {"decorationsdecoratio", "decorationsdecoratio"}, // longer than 19
    };
    // The result is turned into a std::string, so the comparison with the char pointer is by
    // content and not by address, and a failure prints readable text. Case and spaces count.
    // EXPECT instead of ASSERT lets the remaining rows run after one fails.
    for (const auto& row : rows)
        EXPECT_EQ(ZAgentParserRules::fixTypos(QString::fromUtf8(row.in)).toStdString(), row.out) << row.in;
}

// A hit needs a boundary on both sides of the word. Letters, digits and the underscore join a
// word, while a space, a full stop and a hyphen end it, and case is ignored. In "recover the
// Cover" the letters at index 2 are passed over because an "e" stands before them, and the search
// goes on to the real word at 12. So a failed boundary must not end the search.
TEST(AgentParserWords, WholeWordsOnly)
{
    // The literal with the accented letter is split in two because a hex escape takes in every hex
    // digit that follows: written in one piece, the "c" of "cover" would become part of the
    // escape. The four-byte letter becomes two UTF-16 units in a QString, each of them a surrogate
    // and not a letter by itself, so a boundary test that looks at one unit alone would wrongly
    // find the word there.
    const struct
    {
        // An empty text is a valid input and gives -1, the same answer as a text without the word.
        const char* text;
        const char* word;
        qint64 index;
    } rows[] = {
        {"the cover.", "cover", 4},
        {"covers", "cover", -1},
        {"cover_art", "cover", -1},
        {"recover the Cover", "cover", 12},
        {"2cover", "cover", -1},
        {"\xc3\xa9"
         "cover",
            "cover", -1}, // a letter of another script joins the word
        {"cover\xf0\x9d\x90\x80", "cover", -1}, // a letter outside the basic plane too
        {"cover-art", "cover", 0},
        {"", "cover", -1},
    };
    // The index counts from the start of the converted QString, so it is in UTF-16 units and not
    // in the bytes of the literal.
    for (const auto& row : rows) {
        EXPECT_EQ(ZAgentParserRules::findWord(QString::fromUtf8(row.text), QString::fromUtf8(row.word)), row.index)
            << row.text;
    }
}

TEST(AgentParserQuestions, GuideAnswersAndQuestionsAboutOwnItems)
{
    PlanTest::writeLibrary();
    const Row rows[] = {
        {"", "{}", R"j({"trace":["intent=unknown"]})j"},
        {"   ", R"j({"activeItem":"Apollo"})j", R"j({"trace":["intent=unknown"]})j"},
        // A question about the user's own items keeps only read-only commands.
        {"should I set my items flag to Yes?", R"j({"activeItem":"Apollo","activeEnv":"Space"})j",
            R"j({"category":5,"isQuestion":true,"trace":["intent=datatagSet target=Apollo","intent=question (not in the guide; 1 write command dropped)"]})j"},
        {"what's missing", R"j({"availableEnvs":["a","b"]})j",
            R"j({"category":3,"isQuestion":true,"commands":[{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which environment should I audit? Found: a, b","answerRole":"env"}],"trace":["intent=audit","intent=question (not in the guide; 0 write commands dropped)"]})j"},
        // The audit flags are never left on a question.
        {"which of my items are missing metadata?", R"j({"activeEnv":"Space"})j",
            R"j({"category":3,"isQuestion":true,"commands":[{"verb":"auditEnv","target":"Space"}],"trace":["intent=audit","intent=question (not in the guide; 0 write commands dropped)"]})j"},
    };
    // An empty text and one made of spaces both end as unknown, even with an active item set. With
    // two environments available and none active, the audit question asks which one is meant and
    // lists them, and does not pick the first.
    ParserTest::check(rows, true);

    // The second half covers a question the guide can answer. The expected answer, source and
    // passages are taken from the lookup itself, so the guide's text can be reworded without
    // touching this test. The question must stay one that the guide knows.
    const QString question = QStringLiteral("How do I add a background?");
    const GuideLookupResult guide = ZAgentKnowledge::lookup(question, {});
    // Stops here when the guide has no answer, since the comparison of answers below would
    // otherwise hold between two empty strings and prove nothing.
    ASSERT_FALSE(guide.answer.isEmpty());
    const AgentParseResult answered = ZAgentParser::parse(question, {});
    EXPECT_EQ(answered.category, AgentTaskCategory::GuideQuestion);
    EXPECT_TRUE(answered.isQuestion);
    EXPECT_EQ(answered.answer, guide.answer);
    EXPECT_EQ(answered.answerSource, guide.source);
    EXPECT_EQ(answered.passages, guide.passages);
    // "add a background" reads as an order too, but an answer from the guide must come without
    // anything to carry out.
    EXPECT_TRUE(answered.commands.isEmpty());
    // The whole list is compared, so a second trace entry, left by a rule that also ran on the
    // question, would fail here.
    EXPECT_EQ(answered.trace, QStringList{QStringLiteral("intent=question answered from ") + guide.source});
}

// One request gives the commands of one rule, and the rest of the sentence is dropped, not queued.
// "set audit batch size to 25 and switch to dark mode" gives a single adjustSetting with the value
// 25 and none for darkMode. Moving a rule within the chain changes which half of such a sentence
// survives, and these rows show it.
TEST(AgentParserChain, TheFirstRuleThatClaimsWins)
{
    const Row rows[] = {
        // The batch size rule comes before any settings phrase it holds.
        {"set audit batch size to 25 and switch to dark mode", "{}",
            R"j({"category":2,"commands":[{"verb":"adjustSetting","key":"agent/auditBatchLimit","value":25}],"trace":["intent=adjustSetting auditBatchLimit"]})j"},
        // A settings phrase before a field's value ends the chain.
        {"turn on dark mode and set the title to Apollo 11", R"j({"activeItem":"Apollo"})j",
            R"j({"category":2,"commands":[{"verb":"adjustSetting","key":"darkMode","value":true}],"trace":["intent=adjustSetting"]})j"},
        // A clear of the label is refused in words, with no command.
        {"delete the label", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"reply":"Clearing the label is not valid \u2014 items must always have a label. Use 'rename to [name]' to change it.","trace":["intent=invalidClear label"]})j"},
        {"do something nice", R"j({"activeItem":"Apollo"})j", R"j({"trace":["intent=unknown"]})j"},
    };
    // The last row is the end of the chain: no rule claims the text, so no command comes out
    // although an item is active.
    ParserTest::check(rows);
}

// The counterpart of the test before it: what decides is where the settings words stand. Ahead of
// a field's value they win, but once a field and its "to" have been read, the rest of the text is
// the value, whatever it says. Without that, naming an item after a setting would switch the
// setting and lose the name.
TEST(AgentParserChain, SettingWordsInsideAFieldsValueChangeNoSetting)
{
    // Patches are keyed by the field's uuid and not by its name: the one starting cd76c8f0 holds
    // the title and the one starting 9a2490d8 the description. A label sits beside datatagValues
    // and not in it. The description with "Batch size 12" matters most, as the batch size rule
    // runs early in the chain and must leave this 12 alone. The values also keep the capitals the
    // user typed.
    const Row rows[] = {
        {"set the title to Dark Mode Diaries", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Dark Mode Diaries"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"change the title to Cloud Only Tonight", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Cloud Only Tonight"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"set the title to Debug Mode", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Debug Mode"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        // The label, the batch size and the image sources read the same way.
        {"rename to Use Claude for Everything", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"label":"Use Claude for Everything"}}],"trace":["intent=setLabel target=Apollo"]})j"},
        {"set the description to Batch size 12 of the archive", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"Batch size 12 of the archive"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"set the description to Pictures from Wikipedia", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"Pictures from Wikipedia"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        // Without a field named before it the value is the setting's.
        {"set confirm threshold to 5", "{}",
            R"j({"category":2,"commands":[{"verb":"adjustSetting","key":"agent/confirmThreshold","value":5}],"trace":["intent=adjustSetting"]})j"},
        {"switch to dark mode", R"j({"activeItem":"Apollo"})j",
            R"j({"category":2,"commands":[{"verb":"adjustSetting","key":"darkMode","value":true}],"trace":["intent=adjustSetting"]})j"},
    };
    // The last two rows are the control: a parser that had stopped changing settings altogether
    // would pass the rows above them, but not these.
    ParserTest::check(rows);
}

// The context decides how a write is aimed. One active item gives one patchItem, several give one
// each, an environment alone gives a batchPatch filtered by envFilename, and "everywhere" gives
// one with isGlobal. With no usable target a needsClarification asks for it. Names are the
// exception, as one name should not land on many items: "rename to Apollo" with two active items
// asks which one, and so does a title when only an environment is active.
TEST(AgentParserFields, LabelsAndFieldValues)
{
    // Clearing depends on the field: a description becomes an empty string, the flag becomes
    // "None", and label and title are refused with a reply. Dates depend on their form:
    // 1969-07-20, 1969-07 and 1969 are written as typed, while "last summer" and "1960s" turn into
    // a fetchMeta for the date field. Two fields in one sentence share a single patchItem. If the
    // date among them is not in ISO form, as in "July 1969", nothing is written for either field
    // and both uuids are handed on in fieldScope.
    const Row rows[] = {
        {"rewrite my notes", R"j({"activeItem":"Apollo"})j", R"j({"category":5,"notesEdit":true})j"},
        {"clear the note", R"j({"activeItem":"Apollo"})j", R"j({"category":5,"notesEdit":true})j"},
        {"set notes to be shorter", R"j({"activeItem":"Apollo"})j", R"j({"category":5,"notesEdit":true})j"},
        // "note" inside the typed value or inside a word is no notes edit.
        {"set the title to Notes from Underground", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Notes from Underground"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"add the keynote video", R"j({"activeItem":"Apollo"})j", R"j({"trace":["intent=unknown"]})j"},

        {"rename to Apollo 11", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"label":"Apollo 11"}}],"trace":["intent=setLabel target=Apollo"]})j"},
        {"rename to Apollo", R"j({"activeItems":["Apollo","Moon Landing"]})j",
            R"j({"category":5,"commands":[{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which item should I rename?","answerRole":"item"}]})j"},
        // A field word inside the new name names no field.
        {"rename to The Date Night", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"label":"The Date Night"}}],"trace":["intent=setLabel target=Apollo"]})j"},
        {"rename it", R"j({"activeItem":"Apollo"})j", R"j({"category":5})j"},
        {"clear the label", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"reply":"Clearing the label is not valid \u2014 items must always have a label. Use 'rename to [name]' to change it.","trace":["intent=invalidClear label"]})j"},
        {"clear the title", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"reply":"Clearing title is not valid \u2014 it must always have a value. Use 'set title to [value]' to change it.","trace":["intent=invalidClear field=title"]})j"},

        {"remove the flag", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"None"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"clear the description", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":""}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"clear the description everywhere", "{}",
            R"j({"category":5,"commands":[{"verb":"batchPatch","filter":{"isGlobal":true},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":""}}}],"trace":["intent=datatagBatch scope=global"]})j"},

        {"set the date to 1969-07-20", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969-07-20"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"set the date to 1969-07", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969-07"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"set the date to last summer", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"fetchMeta","target":"Apollo","query":"","source":"auto","fields":["date"]}],"trace":["intent=dateNaturalLanguage \u2192 fetchMeta(dateOnly)"]})j"},
        {"set the date to last summer everywhere", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"fieldScope":["b479359a-e3e8-4d0d-98c3-36badb4181cf"],"trace":["intent=dateNaturalLanguage widened \u2192 T2"]})j"},
        {"set the date to last summer", "{}",
            R"j({"category":5,"commands":[{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which item should I look up the date for?","answerRole":"item"}],"trace":["intent=dateNaturalLanguage \u2192 fetchMeta(dateOnly)"]})j"},
        {"set the date to 1960s", R"j({"activeItems":["Apollo","Moon Landing"]})j",
            R"j({"category":5,"commands":[{"verb":"fetchMeta","target":"Apollo","query":"","source":"auto","fields":["date"]},{"verb":"fetchMeta","target":"Moon Landing","query":"","source":"auto","fields":["date"]}],"trace":["intent=dateNaturalLanguageMulti count=2"]})j"},

        {"set title to Moon Landing and date to 1969-07-20", R"j({"activeItem":"Apollo"})j", R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Moon Landing","b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969-07-20"}}}],"trace":["compound set: title + date","intent=datatagSet target=Apollo"]})j"},
        {"set title to Moon Landing and date to July 1969", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"fieldScope":["cd76c8f0-7c32-45cd-b325-9b26e57f08be","b479359a-e3e8-4d0d-98c3-36badb4181cf"],"trace":["compound set with a non-ISO date \u2192 T2"]})j"},
        {"set keywords to space;moon and the date to 1969", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"74804bfd-0a72-448b-9bd5-446179cf4ec3":"space;moon","b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969"}}}],"trace":["compound set: keywords + date","intent=datatagSet target=Apollo"]})j"},
        {"set the description to explain the plot", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"fieldScope":["9a2490d8-09ad-4708-8a88-5e878dc02ef8"],"trace":["value reads as instruction \u2192 T2 with field scope"]})j"},

        {"update the description", R"j({"activeItems":["Apollo","Moon Landing"]})j",
            R"j({"category":5,"commands":[{"verb":"fetchMeta","target":"Apollo","query":"","source":"auto","fields":["description"]},{"verb":"fetchMeta","target":"Moon Landing","query":"","source":"auto","fields":["description"]}],"trace":["intent=fetchFieldMulti:description count=2"]})j"},
        {"update the link",
            R"j({"activeItem":"Apollo","datatagFields":[{"name":"Link","uuid":"37688c0d-a2b7-493f-9e6c-a531d9240fc6","type":"web"}]})j",
            R"j({"category":5,"commands":[{"verb":"fetchMeta","target":"Apollo","query":"","source":"auto","fields":["link"]}],"trace":["intent=fetchField:link target=Apollo"]})j"},
        {"change the description", R"j({"activeItems":["Apollo","Moon Landing"]})j",
            R"j({"category":5,"fieldScope":["9a2490d8-09ad-4708-8a88-5e878dc02ef8"]})j"},
        {"update the keywords to match the plot", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"74804bfd-0a72-448b-9bd5-446179cf4ec3":"match the plot"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"update the keywords based on the plot", R"j({"activeItem":"Apollo"})j", R"j({"category":5})j"},

        // A title is one item's: scope words never batch-write it.
        {"set title to X for all environments", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"X"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"set title to X for all environments", R"j({"activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which item should I update title for?","answerRole":"item"}]})j"},
        {"set the date to 1969 and title to The Restaurant", R"j({"activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which item should I update title for?","answerRole":"item"}],"trace":["compound set: date + title"]})j"},
        // Scope words inside the typed value stay part of the value.
        {"set the description to Found everywhere in Europe", R"j({"activeItem":"Apollo","activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"Found everywhere in Europe"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        {"set the description to Lunar for the rest", R"j({"activeItem":"Apollo","activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"batchPatch","filter":{"envFilename":"Space"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"Lunar"}}}],"trace":["intent=datatagBatch scope=env widened"]})j"},
        {"set the description to The Restaurant", R"j({"activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"batchPatch","filter":{"envFilename":"Space"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"The Restaurant"}}}],"trace":["intent=datatagBatch scope=env"]})j"},
        {"set the role to Overview", R"j({"activeItems":["Apollo","Moon Landing"]})j", R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789":"Overview"}}},{"verb":"patchItem","target":"Moon Landing","patch":{"datatagValues":{"e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789":"Overview"}}}],"trace":["intent=datatagSet multiTarget count=2"]})j"},

        // Library fields join the table; a date-typed one reads dates.
        {"set the mood to spring",
            R"j({"activeItem":"Apollo","datatagFields":[{"name":" Mood ","uuid":"11111111-2222-4333-8444-555555555555","type":"Date"}]})j",
            R"j({"category":5,"commands":[{"verb":"fetchMeta","target":"Apollo","query":"","source":"auto","fields":["date"]}],"trace":["intent=dateNaturalLanguage \u2192 fetchMeta(dateOnly)"]})j"},
        {"set the studio to Hal",
            R"j({"activeItem":"Apollo","datatagFields":[{"name":"Studio","uuid":"21111111-2222-4333-8444-555555555555","type":"text"},{"name":"","uuid":"31111111-2222-4333-8444-555555555555"},{"name":"Headline","uuid":"cd76c8f0-7c32-45cd-b325-9b26e57f08be"}]})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"21111111-2222-4333-8444-555555555555":"Hal"}}}],"trace":["intent=datatagSet target=Apollo"]})j"},
        // A field the table already holds under its uuid is not added again.
        {"set the headline to Hal",
            R"j({"activeItem":"Apollo","datatagFields":[{"name":"Headline","uuid":"cd76c8f0-7c32-45cd-b325-9b26e57f08be"}]})j",
            R"j({"trace":["intent=unknown"]})j"},
    };
    // Scope words count at the end of a value but not in its middle: "Lunar for the rest" writes
    // "Lunar" to the whole environment, while "Found everywhere in Europe" stays whole on one
    // item. "The Restaurant" begins with the letters of "the rest" and must not be cut. For
    // library fields, the name " Mood " matches despite its spaces and the type "Date" despite its
    // capital, and a nameless entry beside "Studio" does no harm. "Headline" carries the title's
    // uuid, so it adds no new word and the request stays unknown.
    ParserTest::check(rows);
}

// Three groups of rules near the end of the chain. Item settings are aimed by context just as
// field values are. Searches fall back to the global scope when no environment is active. Creative
// requests give no command, only the requiresCloud mark. Each group has a near miss that must stay
// unknown, so that a rule made wider by accident is noticed.
TEST(AgentParserItems, SettingsSearchCreativeAndFallback)
{
    // Naming a setting is not enough, an on or off word is needed too: "open fullscreen by
    // default" is unknown, and with "enable" in front it sets fullscreen to true. Opening with the
    // default app is stored as openWithZelmor false, so the wish for another program appears as a
    // switch turned off.
    const Row rows[] = {
        {"open these with the default app", R"j({"activeItems":["Apollo","Moon Landing"]})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"settings":{"openWithZelmor":false}}},{"verb":"patchItem","target":"Moon Landing","patch":{"settings":{"openWithZelmor":false}}}],"trace":["intent=openWithDefault","scope=activeItems count=2"]})j"},
        {"open with the default application", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"settings":{"openWithZelmor":false}}}],"trace":["intent=openWithDefault","target=Apollo"]})j"},
        {"open it in an external app", R"j({"activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"batchPatch","filter":{"envFilename":"Space"},"patch":{"settings":{"openWithZelmor":false}}}],"trace":["intent=openWithDefault"]})j"},
        {"open fullscreen by default", R"j({"activeItem":"Apollo"})j", R"j({"trace":["intent=unknown"]})j"},
        {"enable open fullscreen by default", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"settings":{"fullscreen":true}}}],"trace":["intent=itemSettings target=Apollo"]})j"},
        {"enable play inline", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"settings":{"playInline":true}}}],"trace":["intent=itemSettings target=Apollo"]})j"},
        {"turn off inline", R"j({"activeItems":["Apollo","Moon Landing"]})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"settings":{"playInline":false}}},{"verb":"patchItem","target":"Moon Landing","patch":{"settings":{"playInline":false}}}],"trace":["intent=itemSettings multiTarget count=2"]})j"},
        {"disable zelmor viewer", R"j({"activeItem":"Apollo"})j",
            R"j({"category":5,"commands":[{"verb":"patchItem","target":"Apollo","patch":{"settings":{"openWithZelmor":false}}}],"trace":["intent=itemSettings target=Apollo"]})j"},
        {"set fullscreen to false", R"j({"activeEnv":"Space"})j",
            R"j({"category":5,"commands":[{"verb":"batchPatch","filter":{"envFilename":"Space"},"patch":{"settings":{"fullscreen":false}}}],"trace":["intent=batchSettings"]})j"},

        {"find the Apollo missions in this environment?", R"j({"activeEnv":"Space"})j",
            R"j({"category":7,"commands":[{"verb":"searchItems","query":"Apollo missions","scope":"env","target":"Space"}],"trace":["intent=searchItems scope=env"]})j"},
        {"search for Moon items", "{}",
            R"j({"category":7,"commands":[{"verb":"searchItems","query":"Moon","scope":"global"}],"trace":["intent=searchItems scope=global"]})j"},
        {"where is moon landing everywhere", R"j({"activeEnv":"Space"})j",
            R"j({"category":7,"commands":[{"verb":"searchItems","query":"moon landing","scope":"global"}],"trace":["intent=searchItems scope=global"]})j"},
        {"find broken items", R"j({"activeEnv":"Space"})j", R"j({"trace":["intent=unknown"]})j"},

        {"make it look cinematic", "{}",
            R"j({"category":6,"requiresCloud":true,"trace":["intent=creative requiresTier3"]})j"},
        {"propose a layout", "{}",
            R"j({"category":6,"requiresCloud":true,"trace":["intent=creative requiresTier3"]})j"},
        {"generate environment for my films", "{}",
            R"j({"category":6,"requiresCloud":true,"trace":["intent=creative requiresTier3"]})j"},
        {"propose names", "{}", R"j({"trace":["intent=unknown"]})j"},
    };
    // A search query is what remains once the asking words, the scope and the question mark are
    // gone: "find the Apollo missions in this environment?" leaves "Apollo missions", and "search
    // for Moon items" leaves "Moon". A typed "everywhere" outranks the active environment and
    // makes the scope global. "propose" alone does not make a request creative: with "a layout" it
    // does, with "names" it stays unknown.
    ParserTest::check(rows);
}
