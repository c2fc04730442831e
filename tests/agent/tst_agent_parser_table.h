#pragma once

// Table tests of the rule parser: each row is a request with its context
// and the parse result it must give, written as JSON of the fields that are
// not at their defaults (guide passages are left out; they follow the help
// pages).
#include "ZAgentParser.h"
#include "tst_agent_plan_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace ParserTest {

struct Row
{
    const char* prompt;
    const char* context;
    const char* expected;
};

inline QJsonObject resultJson(const AgentParseResult& r)
{
    QJsonObject out;
    auto put = [&out](const char* key, const QJsonValue& value, bool set) {
        if (set)
            out.insert(QLatin1String(key), value);
    };
    put("commands", r.commands, !r.commands.isEmpty());
    put("trace", QJsonArray::fromStringList(r.trace), !r.trace.isEmpty());
    put("imageSources", QJsonArray::fromStringList(r.imageSources), !r.imageSources.isEmpty());
    put("reply", r.answer, !r.answer.isEmpty());
    put("guideSource", r.answerSource, !r.answerSource.isEmpty());
    put("isQuestion", true, r.isQuestion);
    put("auditFocus", true, r.wantsEnrichment);
    put("verifyLinks", true, r.verifyLinks);
    put("category", qint32(r.category), r.category != AgentTaskCategory::General);
    put("requiresCloud", true, r.cloudOnly);
    put("fieldScope", QJsonArray::fromStringList(r.requestedFields), !r.requestedFields.isEmpty());
    put("notesEdit", true, r.wantsNotesEdit);
    return out;
}

inline QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Runs the rows through the intent chain (or the whole parse with the
// question handling) and compares every field.
template <size_t N> void check(const Row (&rows)[N], bool withQuestions = false)
{
    for (const Row& row : rows) {
        const QJsonObject context = PlanTest::json(row.context);
        const QString prompt = QString::fromUtf8(row.prompt);
        const AgentParseResult result
            = withQuestions ? ZAgentParser::parse(prompt, context) : ZAgentParser::parseIntents(prompt, context);
        const QJsonDocument expected = QJsonDocument::fromJson(QByteArray(row.expected));
        ASSERT_TRUE(expected.isObject()) << row.expected;
        EXPECT_EQ(compact(resultJson(result)).toStdString(), compact(expected.object()).toStdString())
            << "request: " << row.prompt;
    }
}

} // namespace ParserTest
