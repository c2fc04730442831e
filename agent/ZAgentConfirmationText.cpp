#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAgentPlanFacts.h"
#include "ZAgentRunner.h"

#include "ZItemJsonApi.h"

namespace {

bool isFilteredBatchVerb(const QString& verb)
{
    return verb == QLatin1String("batchPatch") || verb == QLatin1String("batchSearchImage")
        || verb == QLatin1String("batchFetchFavicon");
}

QString plural(qint64 count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

// What undo gives back of a command: each item a run makes is placed on the
// open board as a step of its history, which Edit > Undo takes back; the
// item files stay.
QString undoNote(const QJsonObject& command, bool restorable)
{
    if (restorable)
        return QStringLiteral("Can be restored with undo.");
    const QString verb = command.value(QLatin1String("verb")).toString();
    if (verb == QLatin1String("createItem") || verb == QLatin1String("importFolder"))
        return QStringLiteral("Edit > Undo takes each new item off the open board; the item files stay in the "
                              "library.");
    return QStringLiteral("Cannot be undone.");
}

} // namespace

ZAgentDispatcher::BatchPreview ZAgentDispatcher::previewBatch(const QJsonObject& command)
{
    BatchPreview preview;
    const QString verb = command.value(QLatin1String("verb")).toString();
    if (verb == QLatin1String("setEnvBg") || verb == QLatin1String("searchEnvBg")) {
        preview.count = 1;
        return preview;
    }
    if (verb == QLatin1String("importFolder") || verb == QLatin1String("cleanTitles")) {
        preview.count = -1;
        return preview;
    }
    if (!isFilteredBatchVerb(verb))
        return preview;

    // The selection the run would walk, read once: its count and the first
    // titles are the preview.
    const QStringList names = listBatchItems(command);
    preview.count = qint32(names.size());
    for (const QString& name : names.mid(0, 5))
        preview.sampleTitles.append(itemDisplayTitle(name));
    return preview;
}

ZAgentPlanFacts::ZAgentPlanFacts(const QJsonArray& commands, const QJsonObject& data)
    : envData(data)
    , selections(std::make_unique<ZAgentSelectionMemo>())
{
    for (const QJsonValue& value : commands)
        previews.append(ZAgentDispatcher::previewBatch(value.toObject()));
    restorable.resize(commands.size());
}

bool ZAgentPlanFacts::isRestorable(const QJsonArray& commands, qsizetype index)
{
    if (!restorable[index].has_value())
        restorable[index] = ZAgentDispatcher::commandIsRestorable(commands.at(index).toObject(), envData);
    return *restorable[index];
}

ZAgentRunner::Confirmation ZAgentRunner::buildConfirmation(
    const QJsonArray& commands, const QJsonObject& context, const QJsonObject& envData)
{
    ZAgentPlanFacts facts(commands, envData);
    return confirmationFromFacts(commands, context, facts);
}

ZAgentRunner::Confirmation confirmationFromFacts(
    const QJsonArray& commands, const QJsonObject& context, ZAgentPlanFacts& facts)
{
    ZAgentRunner::Confirmation confirmation;
    QStringList paragraphs;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QJsonObject command = commands.at(i).toObject();
        const ZAgentDispatcher::BatchPreview& preview = facts.previews.at(i);
        if (!ZAgentClarifier::requiresConfirmation(command, preview.count))
            continue;
        confirmation.needsConfirmation = true;
        QString paragraph = ZAgentClarifier::describeOperation(command, context);
        if (preview.count >= 1) {
            paragraph += QStringLiteral(" (%1 item%2)").arg(preview.count).arg(plural(preview.count));
            if (!preview.sampleTitles.isEmpty()) {
                paragraph += QLatin1Char('\n') + preview.sampleTitles.join(QLatin1String(", "));
                if (preview.count > preview.sampleTitles.size())
                    paragraph += QStringLiteral(", and %1 more").arg(preview.count - preview.sampleTitles.size());
            }
        } else if (preview.count == -1) {
            paragraph += QStringLiteral(" (item count unknown until scan)");
        } else if (isFilteredBatchVerb(command.value(QLatin1String("verb")).toString())) {
            paragraph += QStringLiteral(" (no items currently match \u2014 nothing would change)");
        }
        paragraph += QStringLiteral("\n\n");
        paragraph += undoNote(command, facts.isRestorable(commands, i));
        paragraphs.append(paragraph);
    }
    confirmation.text = paragraphs.join(QLatin1String("\n\n---\n\n"));
    return confirmation;
}
