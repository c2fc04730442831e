// The MCP host's dispatcher and outside-run table, driven through fake
// windows and test panels; the tool helpers' name, search and picture forms.
#include "ZAgentSession.h"
#include "ZMcpHost.h"
#include "ZMcpTestResults.h"
#include "ZMcpTestWindows.h"
#include "ZMcpToolNames.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <memory>

namespace {

QJsonObject call(
    ZMcpHost& host, const QString& name, const QJsonObject& arguments = {}, const QString& client = QString())
{
    QJsonObject answer;
    int calls = 0;
    host.callTool(name, arguments, client, [&](const QJsonObject& result) {
        answer = result;
        ++calls;
    });
    EXPECT_EQ(calls, 1) << name.toStdString();
    return answer;
}

QString textOf(const QJsonObject& result)
{
    return mcpResultText(result);
}

class McpDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        ZMcpHost::setClockForTests([this] { return clock; });
    }
    void TearDown() override
    {
        ZMcpHost::setClockForTests(nullptr);
        QSettings().remove(QStringLiteral("mcp"));
    }

    QString submitTo(TestPanel* panel, const QString& intent = QStringLiteral("Tidy"))
    {
        const QJsonObject result = host.submit(
            panel, QStringLiteral("Claude Code"), intent, QJsonArray(), QJsonObject(), false, QString(), true);
        return result.value(QStringLiteral("structuredContent")).toObject().value(QStringLiteral("runId")).toString();
    }
    QString status(const QString& runId) const
    {
        return host.runs().value(runId).state.value(QStringLiteral("status")).toString();
    }

    QDateTime clock;
    TestWindows windows;
    ZMcpHost host{nullptr};
};

TEST_F(McpDispatch, AnUnknownToolIsAnsweredBeforeAnyHousekeeping)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    const QString runId = submitTo(&panel);
    panel.report(runId, "done");
    clock = clock.addSecs(8000);

    const QJsonObject unknown = call(host, QStringLiteral("make_coffee"));
    EXPECT_TRUE(unknown.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(unknown), QStringLiteral("Unknown tool: make_coffee"));
    EXPECT_TRUE(host.runs().contains(runId)) << "an unknown tool must not purge";

    call(host, QStringLiteral("list_environments"));
    EXPECT_FALSE(host.runs().contains(runId));
}

TEST_F(McpDispatch, ArgumentsThatFailTheSchemaAreRefusedWithTheirMessages)
{
    const QJsonObject result = call(host, QStringLiteral("get_environment"), {{QStringLiteral("offset"), 1}});
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    const QString text = textOf(result);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Invalid arguments for get_environment: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(text.contains(QStringLiteral("env"))) << text.toStdString();
}

TEST(McpClientLabel, BlankIsAiAppAndLongTextIsCut)
{
    const QString sixty(60, QLatin1Char('c'));
    const QList<QPair<QString, QString>> cases
        = {{QString(), QStringLiteral("AI app")}, {QStringLiteral("   \t"), QStringLiteral("AI app")},
            {QStringLiteral(" Claude Code"), QStringLiteral(" Claude Code")}, {sixty, sixty.left(40)}};
    for (const auto& [client, label] : cases)
        EXPECT_EQ(ZMcpHost::clientLabel(client), label) << client.toStdString();
}

TEST_F(McpDispatch, WindowForEnvIgnoresCaseAndTakesTheFirstWindow)
{
    TestPanel first, second;
    TestWindow* a = windows.add(QStringLiteral("Board"), &first);
    windows.add(QStringLiteral("BOARD"), &second);
    EXPECT_EQ(ZMcpHost::windowForEnv(QStringLiteral("bOaRd")), a);
    EXPECT_EQ(ZMcpHost::windowForEnv(QString()), nullptr);
    EXPECT_EQ(ZMcpHost::windowForEnv(QStringLiteral("Other")), nullptr);
    // No window shows "Other": the last active window's panel answers.
    EXPECT_EQ(ZMcpHost::panelFor(QStringLiteral("Other")), &second);
    EXPECT_EQ(ZMcpHost::panelFor(QStringLiteral("board")), &first);
}

TEST_F(McpDispatch, ARunMovesThroughTheStatesThePanelReports)
{
    TestPanel panel;
    windows.add(QStringLiteral("Board"), &panel);
    QSettings().setValue(QStringLiteral("mcp/askBeforeApply"), false);
    const QJsonObject result = host.submit(&panel, QStringLiteral("Claude Code"), QStringLiteral("Tidy the board"),
        QJsonArray{QJsonObject{{"verb", "patchItem"}}}, QJsonObject{{"activeEnv", "Board"}}, true,
        QStringLiteral("Preview"), false);
    const QJsonObject answer = result.value(QStringLiteral("structuredContent")).toObject();
    const QString runId = answer.value(QStringLiteral("runId")).toString();
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("awaiting_user"));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(),
        QStringLiteral("Waiting for the user to approve in Zelmor. Poll run_status."));

    ASSERT_EQ(panel.received.size(), 1);
    const ZExternalRun& run = panel.received.first();
    EXPECT_EQ(run.runId, runId);
    EXPECT_EQ(run.source, QStringLiteral("Claude Code"));
    EXPECT_EQ(run.intent, QStringLiteral("Tidy the board"));
    EXPECT_EQ(run.commands.size(), 1);
    EXPECT_TRUE(run.needsConfirmation);
    EXPECT_FALSE(run.restorable);
    EXPECT_FALSE(run.askBeforeApply);
    EXPECT_FALSE(run.work);

    EXPECT_FALSE(host.runs().value(runId).finished.isValid());
    panel.report(runId, "running");
    EXPECT_EQ(status(runId), QStringLiteral("running"));
    clock = clock.addSecs(5);
    panel.report(runId, "done", {{QStringLiteral("stopped"), true}});
    EXPECT_EQ(host.runs().value(runId).finished, clock);
    EXPECT_TRUE(host.runs().value(runId).state.value(QStringLiteral("stopped")).toBool());
    // The finished time is stamped once.
    clock = clock.addSecs(5);
    panel.report(runId, "failed");
    EXPECT_EQ(host.runs().value(runId).finished, clock.addSecs(-5));

    panel.report(QStringLiteral("unknown-run"), "done");
    EXPECT_EQ(host.runs().size(), 1);
}

TEST_F(McpDispatch, ARunThePanelStartsAtOnceSaysRunning)
{
    TestPanel panel;
    panel.takes = TestPanel::Takes::Running;
    const QJsonObject answer = host.submit(&panel, QStringLiteral("AI app"), QStringLiteral("x"), {}, {}, false, {},
                                       true, [](auto*) { return QJsonArray(); })
                                   .value(QStringLiteral("structuredContent"))
                                   .toObject();
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Running. Poll run_status."));
    ASSERT_EQ(panel.received.size(), 1);
    EXPECT_TRUE(panel.received.first().work);
}

TEST_F(McpDispatch, ADeclinedRunIsFinished)
{
    TestPanel panel;
    const QString runId = submitTo(&panel);
    panel.cancelExternalRun(runId);
    EXPECT_EQ(status(runId), QStringLiteral("declined"));
    EXPECT_TRUE(host.runs().value(runId).finished.isValid());
}

TEST_F(McpDispatch, ABusyPanelsRefusalLeavesTheTableAsItWas)
{
    TestPanel panel;
    const QString kept = submitTo(&panel);
    panel.takes = TestPanel::Takes::Busy;
    const QJsonObject result
        = host.submit(&panel, QStringLiteral("AI app"), QStringLiteral("x"), {}, {}, false, {}, true);
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(result), panel.busyReason);
    EXPECT_EQ(host.runs().keys(), QList<QString>{kept});
}

TEST_F(McpDispatch, WithoutAPanelNothingIsSubmitted)
{
    QJsonObject result = host.submit(nullptr, QStringLiteral("AI app"), QStringLiteral("x"), {}, {}, false, {}, true);
    EXPECT_EQ(textOf(result), QStringLiteral("No Zelmor window is open."));
    windows.add(QStringLiteral("Board"));
    result = host.submit(ZMcpHost::panelFor(QStringLiteral("Board")), QStringLiteral("AI app"), QStringLiteral("x"), {},
        {}, false, {}, true);
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    // A window that has no panel to ask is answered like no window at all.
    EXPECT_EQ(textOf(result), QStringLiteral("No Zelmor window is open."));
    EXPECT_TRUE(host.runs().isEmpty());
}

TEST_F(McpDispatch, APanelThatGoesAwayFailsOnlyItsOpenRuns)
{
    auto closing = std::make_unique<TestPanel>();
    TestPanel staying;
    const QString open = submitTo(closing.get());
    const QString finished = submitTo(closing.get());
    closing->report(finished, "done");
    const QString other = submitTo(&staying);
    closing.reset();

    EXPECT_EQ(status(open), QStringLiteral("failed"));
    EXPECT_EQ(host.runs().value(open).state.value(QStringLiteral("message")).toString(),
        QStringLiteral("The Zelmor window closed before the run finished. Check the items before retrying."));
    EXPECT_TRUE(host.runs().value(open).finished.isValid());
    EXPECT_EQ(status(finished), QStringLiteral("done"));
    EXPECT_EQ(status(other), QStringLiteral("awaiting_user"));
}

TEST_F(McpDispatch, FinishedRunsStayTwoHours)
{
    TestPanel panel;
    const QString runId = submitTo(&panel);
    const QString open = submitTo(&panel);
    panel.report(runId, "done");
    clock = clock.addSecs(7200);
    host.purgeExpired();
    EXPECT_TRUE(host.runs().contains(runId));
    clock = clock.addSecs(1);
    host.purgeExpired();
    EXPECT_FALSE(host.runs().contains(runId));
    clock = clock.addDays(30);
    host.purgeExpired();
    EXPECT_TRUE(host.runs().contains(open)) << "open runs are never dropped for age";
}

TEST_F(McpDispatch, MoreThanAHundredRunsDropTheEarliestFinishedOnly)
{
    TestPanel panel;
    QStringList ids;
    for (int i = 0; i < 101; ++i)
        ids.append(submitTo(&panel));
    host.purgeExpired();
    EXPECT_EQ(host.runs().size(), 101) << "open runs are never dropped for the count";

    panel.report(ids.at(50), "done");
    clock = clock.addSecs(1);
    panel.report(ids.at(20), "declined");
    host.purgeExpired();
    EXPECT_EQ(host.runs().size(), 100);
    EXPECT_FALSE(host.runs().contains(ids.at(50)));
    EXPECT_TRUE(host.runs().contains(ids.at(20)));
}

TEST(McpToolNames, TrimmedBaseNamesAndWhichAreValid)
{
    EXPECT_EQ(trimmedBaseName(QStringLiteral("  Board.ENV "), QStringLiteral(".env")), QStringLiteral("Board"));
    EXPECT_EQ(trimmedBaseName(QStringLiteral("Board.env.env"), QStringLiteral(".env")), QStringLiteral("Board.env"));
    EXPECT_EQ(trimmedBaseName(QStringLiteral("Lamp.Itm"), QStringLiteral(".itm")), QStringLiteral("Lamp"));
    EXPECT_EQ(trimmedBaseName(QStringLiteral("Lamp.env"), QStringLiteral(".itm")), QStringLiteral("Lamp.env"));

    const QList<QPair<QString, bool>> cases
        = {{QStringLiteral("Board"), true}, {QStringLiteral("a b.c"), true}, {QString(255, QLatin1Char('x')), true},
            {QString(256, QLatin1Char('x')), false}, {QString(), false}, {QStringLiteral("."), false},
            {QStringLiteral(".."), false}, {QStringLiteral("..."), true}, {QStringLiteral("a/b"), false},
            {QStringLiteral("a\\b"), false}, {QStringLiteral("C:x"), false}, {QStringLiteral("tab\there"), false},
            {QStringLiteral("line\nbreak"), false}, {QStringLiteral("Ünïcödé ✓"), true}};
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(isValidBaseName(name), valid) << name.toStdString();

    EXPECT_EQ(textOf(invalidNameResult(QStringLiteral("a/b"), QStringLiteral("environment"))),
        QStringLiteral("'a/b' is not a valid environment name — give the base name only (no folders, drive or path "
                       "separators)."));
}

TEST(McpToolNames, TextSearchSettingsFindTitleDescriptionOrKeywords)
{
    const QHash<QString, QVariant> settings
        = textSearchSettings(QStringLiteral("  lamp "), true, QStringLiteral("standard"));
    EXPECT_EQ(settings.size(), 8);
    const QStringList fields = {QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be"),
        QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8"), QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3")};
    const QVariantList criteria = settings.value(QStringLiteral("searchCriteria")).toList();
    const QVariantList data = settings.value(QStringLiteral("searchData")).toList();
    const QVariantList filtered = settings.value(QStringLiteral("searchDataFiltered")).toList();
    ASSERT_EQ(criteria.size(), 3);
    ASSERT_EQ(data.size(), 3);
    ASSERT_EQ(filtered.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(criteria.at(i).toStringList(),
            QStringList(
                {i == 0 ? QString() : QStringLiteral("OR"), QStringLiteral("Contains"), QStringLiteral("standard")}));
        const QHash<QString, QVariant> value = data.at(i).toHash();
        EXPECT_EQ(value.keys(), QStringList{fields.at(i)});
        EXPECT_EQ(value.value(fields.at(i)).toStringList(), QStringList({"lamp", "lamp", ""}));
        EXPECT_EQ(filtered.at(i).toHash().value(fields.at(i)), QVariant(true));
    }
    EXPECT_EQ(settings.value(QStringLiteral("searchDisplay")).toStringList(), fields);
    EXPECT_EQ(settings.value(QStringLiteral("isSearchDisplayTree")), QVariant(false));
    EXPECT_TRUE(settings.value(QStringLiteral("searchTargetTypes")).toStringList().isEmpty());
    EXPECT_TRUE(settings.value(QStringLiteral("searchTemplateRefs")).toStringList().isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("searchLimitScope")), QVariant(true));
    EXPECT_EQ(textSearchSettings(QStringLiteral("x"), false, QStringLiteral("standard"))
                  .value(QStringLiteral("searchLimitScope")),
        QVariant(false));
}

TEST(McpToolNames, ImageBlocksAreBoundedAndKeepAlphaOnlyWhenThereIsSome)
{
    struct Case
    {
        QImage image;
        QSize size;
        QString mime;
    };
    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    QImage tall(500, 1536, QImage::Format_ARGB32);
    tall.fill(QColor(10, 20, 30, 128));
    QImage small(300, 200, QImage::Format_RGB888);
    small.fill(Qt::white);
    const QList<Case> cases = {{wide, QSize(768, 192), QStringLiteral("image/jpeg")},
        {tall, QSize(250, 768), QStringLiteral("image/png")}, {small, QSize(300, 200), QStringLiteral("image/jpeg")}};
    for (const Case& c : cases) {
        const QJsonObject block = imageContentBlock(c.image);
        EXPECT_EQ(block.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        EXPECT_EQ(block.value(QStringLiteral("mimeType")).toString(), c.mime);
        const QImage decoded
            = QImage::fromData(QByteArray::fromBase64(block.value(QStringLiteral("data")).toString().toLatin1()));
        EXPECT_EQ(decoded.size(), c.size);
        if (c.mime == QLatin1String("image/png")) {
            EXPECT_TRUE(decoded.hasAlphaChannel());
            EXPECT_EQ(qAlpha(decoded.pixel(10, 10)), 128);
        }
    }
    EXPECT_TRUE(imageContentBlock(QImage()).isEmpty());

    const QJsonObject result = {{QStringLiteral("content"), QJsonArray{QJsonObject{{"type", "text"}}}}};
    EXPECT_EQ(appendContentBlock(result, QJsonObject()), result);
    EXPECT_EQ(
        appendContentBlock(result, imageContentBlock(small)).value(QStringLiteral("content")).toArray().size(), 2);
}

TEST_F(McpDispatch, TheGuideIsTheMcpSectionWhenThereAreNoValueLists)
{
    const QByteArray section = mcpGuideSection().toUtf8();
    EXPECT_EQ(section.size(), 3180);
    EXPECT_TRUE(section.startsWith("## Using these commands over MCP\n\n- Send commands"));
    EXPECT_EQ(section.count('\n'), 14);
    EXPECT_TRUE(section.endsWith("Undo a run with undo and its undoId.\n"));
    const QJsonObject guide = call(host, QStringLiteral("get_guide"));
    EXPECT_FALSE(guide.value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(textOf(guide), ZAgentSession::referenceGuide() + mcpGuideSection());
}

} // namespace
