#include "ZAgentRunner.h"

#include "ZAgentDispatcher.h"
#include "ZTestHooks.h"

namespace {

struct BeforeCommandHook
{
    QMutex mutex;
    std::function<void(int)> hook;
};

BeforeCommandHook& beforeCommandHook()
{
    static BeforeCommandHook instance;
    return instance;
}

void beforeCommand(int index)
{
    std::function<void(int)> hook;
    {
        QMutexLocker lock(&beforeCommandHook().mutex);
        hook = beforeCommandHook().hook;
    }
    if (hook)
        hook(index);
}

} // namespace

void ZTestHooks::setAgentBeforeCommand(std::function<void(int)> hook)
{
    QMutexLocker lock(&beforeCommandHook().mutex);
    beforeCommandHook().hook = std::move(hook);
}

ZAgentRunner::ZAgentRunner(QObject* parent)
    : QObject(parent)
{ }

void ZAgentRunner::setLlmClient(std::shared_ptr<ZLlmClient> client, int tier)
{
    std::shared_ptr<ZLlmClient> old;
    QMutexLocker lock(&m_mutex);
    old.swap(m_client);
    m_client = std::move(client);
    m_tier = m_client ? tier : 1;
}

std::shared_ptr<ZLlmClient> ZAgentRunner::llmClient() const
{
    QMutexLocker lock(&m_mutex);
    return m_client;
}

QJsonArray ZAgentRunner::executeCommands(
    const QJsonArray& commands, const QJsonObject& context, ZAgentValidator::Origin origin)
{
    std::shared_ptr<ZLlmClient> client;
    int tier = 1;
    {
        QMutexLocker lock(&m_mutex);
        client = m_client; // kept alive for the run
        tier = client ? m_tier : 1;
    }
    return executeCommandsAtTier(commands, context, tier, nullptr, origin);
}

QJsonArray ZAgentRunner::executeCommandsAtTier(const QJsonArray& commands, const QJsonObject& context, int tier,
    ZAgentRunProgress* progress, ZAgentValidator::Origin origin)
{
    // The process-wide tier is set for code that validates without one; this
    // run validates with its own tier, so a run in another window cannot
    // change what this one allows.
    const int runTier = qBound(1, tier, 3);
    ZAgentValidator::setActiveTier(runTier);
    QJsonObject runContext = context;
    QJsonArray results;
    int index = -1;
    for (const QJsonValue& value : commands) {
        ++index;
        if (agentStopRequested(progress))
            break;
        const QJsonObject command = value.toObject();
        const ZAgentValidator::Result check = ZAgentValidator::validate(command, runTier, origin);
        if (!check.ok) {
            results.append(QJsonObject{{QStringLiteral("verb"), command.value(QStringLiteral("verb")).toString()},
                {QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("reason"), check.error}});
            continue;
        }
        beforeCommand(index);
        const int noted = progress ? progress->done.load() : 0;
        const QJsonArray ran = ZAgentDispatcher::execute(QJsonArray{command}, runContext, progress, origin);
        // A stop set after the test above makes the dispatcher run nothing;
        // a command that did not run is not counted.
        if (ran.isEmpty())
            break;
        const QJsonObject result = ran.first().toObject();
        results.append(result);
        ZAgentDispatcher::carryForward(runContext, result);
        if (progress && progress->done.load() == noted)
            countAgentProgress(progress);
    }
    return results;
}
