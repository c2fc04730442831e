#include "ZAgentHtml.h"
#include "ZAgentPanelChecks.h"
#include "ZAgentPanelResults.h"
#include "ZAgentPanelUndoText.h"
#include "ZAgentResultModel.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonArray arrayOf(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

} // namespace

// The board must be saved first only for the verbs that read it from its
// file, and only when their filter does not name the items itself.
TEST(AgentPanelChecks, SaveFirstVerbsAndFilters)
{
    const struct
    {
        const char* name;
        const char* commands;
        bool expected;
    } cases[] = {
        {"no commands", "[]", false},
        {"createItem without filter", R"([{"verb":"createItem","label":"x"}])", true},
        {"batchPatch with filename", R"([{"verb":"batchPatch","filter":{"filename":"a.item"}}])", false},
        {"batchPatch with activeItems", R"([{"verb":"batchPatch","filter":{"activeItems":true}}])", false},
        {"batchPatch with other filter", R"([{"verb":"batchPatch","filter":{"type":"web"}}])", true},
        {"filter not an object", R"([{"verb":"patchEnv","filter":"x"}])", true},
        {"each save-first verb",
            R"([{"verb":"batchSearchImage"},{"verb":"batchFetchFavicon"},{"verb":"importFolder"},{"verb":"createEnv"}])",
            true},
        {"patchItem reads the item file", R"([{"verb":"patchItem","target":"a"}])", false},
        {"later command decides", R"([{"verb":"patchItem"},{"verb":"patchEnv","filter":{}}])", true},
        {"verb case matters", R"([{"verb":"createitem"}])", false},
        {"non-object element", R"([5,"createItem"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandsReadSavedBoard(arrayOf(c.commands)), c.expected);
    }
}

// Only a patchItem that sets the title asks which boards show its item; the
// first one shown in two or more boards gives their list unchanged.
TEST(AgentPanelChecks, TitleChangeBoards)
{
    QStringList asked;
    const auto envs = [&asked](const QString& item) -> QStringList {
        asked.append(item);
        if (item == QLatin1String("one.item"))
            return {"A"};
        if (item == QLatin1String("two.item"))
            return {"B", "A"};
        if (item == QLatin1String("six.item"))
            return {"1", "2", "3", "4", "5", "6"};
        return {};
    };
    const QString titlePatch
        = QStringLiteral(R"({"verb":"patchItem","target":"%1","patch":{"datatagValues":{"%2":"T"}}})");
    const auto batch = [&](const QStringList& targets) {
        QJsonArray out;
        for (const QString& t : targets)
            out.append(QJsonDocument::fromJson(titlePatch.arg(t, kTitle).toUtf8()).object());
        return out;
    };

    EXPECT_TRUE(titleChangeBoards(batch({"two.item"}), {}).isEmpty()) << "no callback, no check";
    EXPECT_TRUE(titleChangeBoards(batch({"one.item"}), envs).isEmpty());
    EXPECT_EQ(titleChangeBoards(batch({"one.item", "two.item", "six.item"}), envs), QStringList({"B", "A"}));
    EXPECT_EQ(asked, QStringList({"one.item", "one.item", "two.item"}));

    asked.clear();
    const QJsonArray notTitle
        = arrayOf(R"([{"verb":"patchItem","target":"two.item","patch":{"datatagValues":{"x":"T"}}},
        {"verb":"patchItem","target":"two.item","patch":{"label":"T"}},
        {"verb":"batchPatch","target":"two.item","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"T"}}}])");
    EXPECT_TRUE(titleChangeBoards(notTitle, envs).isEmpty());
    EXPECT_TRUE(asked.isEmpty()) << "commands that keep the title ask nothing";
}

TEST(AgentPanelChecks, BoardTextAndPreflightWarnings)
{
    EXPECT_EQ(affectedBoardsText({"A", "B"}), "A, B");
    EXPECT_EQ(affectedBoardsText({"1", "2", "3", "4", "5"}), "1, 2, 3, 4, 5");
    EXPECT_EQ(affectedBoardsText({"1", "2", "3", "4", "5", "6"}), "6 environments");

    const QString save = "The open environment has unsaved changes. It will be saved before this runs, because the "
                         "agent reads saved files.";
    const struct
    {
        bool needsSave;
        QStringList envs;
        QStringList expected;
    } cases[] = {
        {false, {}, {}},
        {true, {}, {save}},
        {false, {"A", "B"}, {"A title change reaches an item that appears in A, B — it will change everywhere."}},
        {true, {"1", "2", "3", "4", "5", "6"},
            {save, "A title change reaches an item that appears in 6 environments — it will change everywhere."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preflightWarningTexts(c.needsSave, c.envs), c.expected);
}

TEST(AgentPanelChecks, PromptSummaryProgressAndStopTexts)
{
    EXPECT_EQ(runPromptSummary({}), "");
    const QString eighty(80, QChar('x'));
    QList<AgentTurn> history = {{"user", "first", {}}, {"agent", eighty + "y", {}}};
    EXPECT_EQ(runPromptSummary(history), eighty) << "81 characters keep their first 80";
    history.last().text = eighty;
    EXPECT_EQ(runPromptSummary(history), eighty);
    // UTF-16 code units: a character outside the BMP counts twice.
    history.last().text = QString(79, QChar('x')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(runPromptSummary(history).size(), 80);

    EXPECT_EQ(runProgressText(0), "Working… 0 items done — Stop to cancel");
    EXPECT_EQ(runProgressText(1), "Working… 1 item done — Stop to cancel");
    EXPECT_EQ(runProgressText(7), "Working… 7 items done — Stop to cancel");

    EXPECT_EQ(runStoppedText(1, 3), "Stopped — 1 of 3 commands ran.");
    EXPECT_EQ(runStoppedText(0, 1), "Stopped — 0 of 1 command ran.");
}

// The two rendered forms of every row kind; unknown kinds are skipped in both.
TEST(AgentPanelResults, RowKindsInBothForms)
{
    using Row = ZAgentResultModel::Row;
    const struct
    {
        Row row;
        const char* html;
        const char* text;
    } cases[] = {
        {{0, "", "Done <now>"}, "<b>Done &lt;now&gt;</b>", "Done <now>"},
        {{1, "A&B", "x<y>"}, "&nbsp;&nbsp;<span class='docs'>A&amp;B:</span> x&lt;y&gt;", "  A&B: x<y>"},
        {{2, "", "plain & simple"}, "plain &amp; simple", "plain & simple"},
        {{3, "", "bad\nthing"}, "<span class='err'>bad<br>thing</span>", "bad\nthing"},
        {{4, "", "note"}, "<i class='dim'>note</i>", "note"},
        {{5, "", "ignored"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(ZAgentResultModel::toHtml({c.row}), c.html);
        EXPECT_EQ(ZAgentResultModel::toPlainText({c.row}), c.text);
    }
    const QList<Row> withUnknown = {{2, "", "a"}, {6, "L", "x"}, {-1, "", "y"}, {5, "", ""}, {2, "", "b"}};
    EXPECT_EQ(ZAgentResultModel::toHtml(withUnknown), "a<br><br>b") << "a blank row gives two <br> in a row";
    EXPECT_EQ(ZAgentResultModel::toPlainText(withUnknown), "a\n\nb");
}

// The panel's summaries of real result arrays: a model's text in a result
// never reaches the transcript as markup.
TEST(AgentPanelResults, SummariesOfResultArrays)
{
    const QJsonArray results = arrayOf(R"([{"verb":"patchItem","status":"ok","target":"a.item",
        "patchedValues":{"title":"<script>x</script> & co"}},{"verb":"patchEnv","status":"error","reason":"<b>no</b>"}])");
    const QString html = agentResultHtml(results);
    EXPECT_EQ(html, ZAgentResultModel::toHtml(ZAgentResultModel::build(results)));
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("<b>no</b>"));
    EXPECT_TRUE(html.contains("&lt;script&gt;x&lt;/script&gt; &amp; co"));
    const QString text = agentResultText(results);
    EXPECT_TRUE(text.contains("<script>x</script> & co"));
    EXPECT_EQ(text, ZAgentResultModel::toPlainText(ZAgentResultModel::build(results)));
    EXPECT_EQ(agentResultHtml({}), ZAgentResultModel::toHtml(ZAgentResultModel::build({})));
}

TEST(AgentPanelResults, ChangedSettingKeys)
{
    const QJsonArray results = arrayOf(R"([{"verb":"adjustSetting","status":"ok","key":"board/zoom"},
        {"verb":"adjustSetting","status":"ok","key":""},
        {"verb":"adjustSetting","status":"ok"},
        {"verb":"adjustSetting","status":"error","key":"board/grid"},
        {"verb":"patchItem","status":"ok","key":"x"},
        {"verb":"adjustSetting","status":"ok","key":"media/volume"}])");
    EXPECT_EQ(changedSettingKeys(results), QStringList({"board/zoom", "media/volume"}));
}

TEST(AgentPanelResults, FollowUpChipRules)
{
    const struct
    {
        const char* name;
        const char* results;
        int tier;
        ZFollowUpChipPlan expected;
    } cases[] = {
        {"empty", "[]", 3, {}},
        {"only audit and notice", R"([{"verb":"auditEnv","status":"ok"},{"verb":"notice","status":"ok"}])", 3, {}},
        {"failed metadata", R"([{"verb":"patchItem","status":"error"},{"verb":"fetchMeta","status":"partial"}])", 3,
            {}},
        {"metadata, cloud", R"([{"verb":"patchItem","status":"ok"}])", 3, {true, true, true, true}},
        {"metadata, local model", R"([{"verb":"optimizeNotes","status":"ok"}])", 2, {true, true, true, false}},
        {"metadata, no client", R"([{"verb":"fetchMeta","status":"ok"}])", 0, {true, true, true, false}},
        {"metadata and image", R"([{"verb":"fetchMeta","status":"ok"},{"verb":"setItemImage","status":"ok"}])", 3,
            {true, false, true, true}},
        {"metadata ok, image failed",
            R"([{"verb":"fetchMeta","status":"ok"},{"verb":"setItemImage","status":"error"}])", 3,
            {true, true, true, true}},
        {"only images", R"([{"verb":"searchImage","status":"ok"},{"verb":"batchSearchImage","status":"ok"}])", 3,
            {true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZFollowUpChipPlan plan = followUpChipPlan(arrayOf(c.results), c.tier);
        EXPECT_EQ(plan.show, c.expected.show);
        EXPECT_EQ(plan.findImages, c.expected.findImages);
        EXPECT_EQ(plan.optimizeNotes, c.expected.optimizeNotes);
        EXPECT_EQ(plan.optimizeEnabled, c.expected.optimizeEnabled);
    }
}

TEST(AgentPanelUndoText, UndoLineNamesFieldsAndTargets)
{
    const QString link = QStringLiteral(" &nbsp;·&nbsp; <a href=\"zelmor-undo:e1\">Undo</a></span></div>");
    const QString open = QStringLiteral("<div class='msg'><span class='dim'>");
    const auto entry = [](const char* deltas, const char* icons) {
        AgentUndoEntry e;
        e.id = "e1";
        e.deltas = arrayOf(deltas);
        e.iconRestoreCmds = arrayOf(icons);
        return e;
    };
    const struct
    {
        const char* name;
        const char* deltas;
        const char* icons;
        const char* text; // empty: no line
    } cases[] = {
        {"nothing to undo", "[]", "[]", ""},
        {"icons only", "[]", R"([{"verb":"clearItemIcon","target":"a"}])", "Changed icon"},
        {"title and description of one item",
            R"([{"target":"a.item","fieldKey":"cd76c8f0-7c32-45cd-b325-9b26e57f08be"},
                {"target":"a.item","fieldKey":"9a2490d8-09ad-4708-8a88-5e878dc02ef8"}])",
            "[]", "Changed title, description on a.item"},
        {"three items",
            R"([{"target":"a","fieldKey":"cd76c8f0-7c32-45cd-b325-9b26e57f08be"},
                {"target":"b","fieldKey":"cd76c8f0-7c32-45cd-b325-9b26e57f08be"},
                {"target":"c","fieldKey":"9a2490d8-09ad-4708-8a88-5e878dc02ef8"}])",
            "[]", "Changed title, description on 3 items"},
        {"settings and renames are no targets",
            R"([{"target":"_settings","fieldKey":"board/zoom"},{"target":"_rename","fieldKey":"filename"},
                {"target":"","fieldKey":"label"}])",
            "[]", "Changed board/zoom, file name, label"},
        {"a setting of the agent's table by its label",
            R"([{"target":"_settings","fieldKey":"agent/undoDepth"}])", "[]", "Changed Undo History Depth"},
        {"decoration keys, unknown keys escaped, icon once",
            R"([{"target":"a<b>","fieldKey":"decorationPng:2"},{"target":"a<b>","fieldKey":"x&y"},
                {"target":"a<b>","fieldKey":"icon"}])",
            R"([{"verb":"clearItemIcon"}])", "Changed decoration, x&amp;y, icon on a&lt;b&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = undoLineHtml(entry(c.deltas, c.icons));
        if (QString(c.text).isEmpty())
            EXPECT_TRUE(html.isEmpty());
        else
            EXPECT_EQ(html, open + c.text + link);
    }

    AgentUndoEntry quoted = entry("[]", R"([{"verb":"clearItemIcon"}])");
    quoted.id = "x\" onclick=\"y";
    EXPECT_TRUE(undoLineHtml(quoted).contains("href=\"zelmor-undo:x&quot; onclick=&quot;y\""));
}

TEST(AgentPanelUndoText, RestoreSummary)
{
    const struct
    {
        const char* results;
        const char* text;
    } cases[] = {
        {R"([{"status":"ok"}])", "Restored 1 field. Right-click history to re-apply."},
        {R"([{"status":"ok"},{"status":"ok"}])", "Restored 2 fields. Right-click history to re-apply."},
        {"[]", "Restored 0 fields. Right-click history to re-apply."},
        {R"([{"status":"ok"},{"status":"partial"}])", "Partially restored (1 ok, 1 partial)."},
        {R"([{"status":"ok"},{"status":"partial"},{"status":"error"},{}])",
            "Restore completed with errors (1 ok, 2 failed)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restoreSummaryText(arrayOf(c.results)), c.text);
    // Two items whose eight values came back: the values are counted.
    EXPECT_EQ(restoreSummaryText(arrayOf(R"([{"status":"ok"},{"status":"ok"}])"), 8),
        "Restored 8 fields. Right-click history to re-apply.");
}

// A Confirm box of a long batch keeps its buttons on the screen: the box
// shows the start and says how much more there is, the details (which
// scroll) hold everything; a short text is shown whole.
TEST(AgentConfirmBox, ALongListGoesBehindTheDetails)
{
    const ConfirmText shortOne = confirmBoxText(QStringLiteral("Update item 'a'"), QStringLiteral("Proceed?"));
    EXPECT_EQ(shortOne.text, QStringLiteral("Update item 'a'\n\nProceed?"));
    EXPECT_TRUE(shortOne.details.isEmpty());

    QStringList paragraphs;
    for (int i = 0; i < 48; ++i)
        paragraphs.append(QStringLiteral("Update item 'item %1' — it will open 'https://example.org/%1'\n\nCan be restored with undo.").arg(i));
    const QString body = paragraphs.join(QStringLiteral("\n\n---\n\n"));
    const ConfirmText longOne = confirmBoxText(body, QStringLiteral("Proceed?"));
    EXPECT_EQ(longOne.details, body);
    EXPECT_LE(longOne.text.count(QLatin1Char('\n')), ConfirmShownLines + 4);
    EXPECT_TRUE(longOne.text.startsWith(paragraphs.first()));
    EXPECT_TRUE(longOne.text.endsWith(QStringLiteral("Show Details lists everything this will do.\n\nProceed?")));
    EXPECT_TRUE(longOne.text.contains(QStringLiteral("and %1 more line(s)").arg(body.count(QLatin1Char('\n')) + 1 - ConfirmShownLines)));

    // One line longer than the box holds is cut too.
    const ConfirmText wide = confirmBoxText(QString(5000, QLatin1Char('w')), QStringLiteral("Proceed?"));
    EXPECT_LE(wide.text.size(), ConfirmShownChars + 200);
    EXPECT_EQ(wide.details.size(), 5000);
}
