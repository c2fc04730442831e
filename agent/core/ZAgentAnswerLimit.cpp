#include "ZAgentAnswerLimit.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAgentAnswers, "zm.agent.answers")

bool agentAnswerTooLong(const QString& answer, const char* reader)
{
    // Measured in UTF-8 bytes, as the answer arrived. Every UTF-16 unit is at
    // least one and at most three bytes, so most sizes need no conversion.
    const qsizetype units = answer.size();
    const bool over = units > ZAgentAnswerByteLimit
        || (units * 3 > ZAgentAnswerByteLimit && answer.toUtf8().size() > ZAgentAnswerByteLimit);
    if (over)
        qCWarning(lcAgentAnswers, "%s: a model answer of %lld characters is over the size limit and was ignored",
            reader, static_cast<long long>(units));
    return over;
}
