/*
 * Checks the two ways a prompt is answered without a person: with no handler installed, a warning
 * is logged and a fallback answer returned; with a ZScriptedPrompt installed, preset answers are
 * handed out and each request is recorded for the test to inspect.
 */
#include "ZPrompt.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

TEST(Prompt, HeadlessDefaultTakesTheDefaultOrSafestAnswer)
{
    ZPrompt::setHandler(nullptr);
    QTest::ignoreMessage(QtWarningMsg, "prompt (no user interface): Save Changes? - The board changed.");
    EXPECT_EQ(ZPrompt::question(nullptr, QStringLiteral("Save Changes?"), QStringLiteral("The board changed."),
                  ZPrompt::Save | ZPrompt::Discard | ZPrompt::Cancel),
        ZPrompt::Cancel);
    QTest::ignoreMessage(QtWarningMsg, "file dialog (no user interface): Open");
    EXPECT_TRUE(ZPrompt::openFileName(nullptr, QStringLiteral("Open"), QString(), QString()).isEmpty());
}

TEST(Prompt, ScriptedHandlerRecordsAndAnswers)
{
    auto scripted = std::make_unique<ZScriptedPrompt>();
    // Ownership moves into ZPrompt below, so this plain pointer is how the test still reaches the
    // records; it must not be used after the handler is replaced.
    ZScriptedPrompt* s = scripted.get();
    s->answers = {ZPrompt::Discard};
    s->fileAnswers = {{QStringLiteral("/tmp/a.env")}};
    ZPrompt::setHandler(std::move(scripted));

    EXPECT_EQ(ZPrompt::warning(nullptr, QStringLiteral("T"), QStringLiteral("X"), ZPrompt::Save | ZPrompt::Discard),
        ZPrompt::Discard);
    EXPECT_EQ(ZPrompt::saveFileName(nullptr, QStringLiteral("Save"), QString(), QStringLiteral("*.env")),
        QStringLiteral("/tmp/a.env"));
    ASSERT_EQ(s->asked.size(), 1);
    EXPECT_EQ(s->asked[0].kind, ZPrompt::Kind::Warning);
    ASSERT_EQ(s->fileRequests.size(), 1);
    EXPECT_EQ(s->fileRequests[0].filter, QStringLiteral("*.env"));
    ZPrompt::setHandler(nullptr);
}
