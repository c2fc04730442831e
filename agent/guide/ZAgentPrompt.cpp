#include "ZAgentGuide.h"
#include "ZAgentSession.h"
#include "ZAgentSettingsRegistry.h"

#include <QJsonDocument>
#include <QSettings>

// The system message a language model plans with. The cloud shape carries
// the whole guide and the scoped snapshot; the local shape keeps a small
// model's context short with only the pieces the request's kind needs.
// Fixed example lines are compact JSON with their keys in the order a reader
// expects, so they are written as text rather than through QJsonObject.

namespace {

using ZAgentGuide::Block;

const char* const CloudIntroduction
    = "You are the Zelmor environment design agent. Zelmor is a visual board application for creating interactive "
      "learning environments \u2014 visual canvases where items (files, media, websites, documents) are arranged, "
      "linked "
      "with rich metadata (DataTags), and navigated via waypoints and playlists.\n\nYour role: translate the user's "
      "natural-language request into a JSON command array. The dispatcher executes each command in order against the "
      "Zelmor file APIs.\n\n";

const char* const HistoryNote
    = "## Conversation History\n\nPrior turns are included in the message array. When the user refers back to a "
      "previous "
      "request \u2014 'do the same', 'also do that for X', 'now for season 4' \u2014 extract the relevant parameters "
      "(environment, template, filter, patch fields) from prior turns rather than asking for them again.\n\n";

const char* const LocalIntroduction
    = "You are the Zelmor agent. Translate the user's request into a JSON command array.\n"
      "Output ONLY a valid JSON array of command objects with a \"verb\" key.\n"
      "For conversational replies emit: [{\"verb\":\"chat\",\"message\":\"...\"}]\n"
      "\n";

// The agent never changes its own safeguards, so no example teaches it to.
const char* const SettingsExamples
    = "[{\"verb\":\"adjustSetting\",\"key\":\"performance/loadAllImagesInMemory\",\"value\":true}]\n"
      "[{\"verb\":\"adjustSetting\",\"key\":\"agent/auditBatchLimit\",\"value\":25}]\n"
      "\n";

const char* const EnrichmentPatchExample
    = "[{\"verb\":\"patchItem\",\"target\":\"ep_101\",\"patch\":{\"datatagValues\":{\"title\":\"Best of Both "
      "Worlds\",\"keywords\":\"sci-fi;star-trek;borg;1990s\"}}}]\n";

const char* const EnrichmentFetchExample
    = "[{\"verb\":\"fetchMeta\",\"target\":\"ep_101\",\"query\":\"Best of Both Worlds "
      "TNG\",\"source\":\"wikipedia\"}]\n";

const char* const ImageExamples
    = "[{\"verb\":\"batchSearchImage\",\"filter\":{\"hasImage\":false},\"sources\":[\"tmdb\",\"wikipedia\"]}]\n"
      "[{\"verb\":\"searchImage\",\"target\":\"ep_101\",\"sources\":[\"fandom\"],\"queryPrefix\":\"Star Trek TNG\"}]\n"
      "\n";

const char* const CreativeExamples
    = "[{\"verb\":\"createEnv\",\"filename\":\"tng_s3\",\"label\":\"TNG Season "
      "3\",\"backgroundUrl\":\"https://images.example.org/starfield_4k.jpg\"}]\n"
      "[{\"verb\":\"patchEnv\",\"target\":\"tng\",\"patch\":{\"takeOffPct\":100}}]\n"
      "[{\"verb\":\"searchEnvBg\",\"target\":\"tng\",\"query\":\"deep space nebula cinematic dark\"}]\n"
      "\n";

const char* const ClarificationExample
    = "{\"verb\":\"needsClarification\",\"gapType\":\"MISSING_TARGET\",\"context\":\"Which environment?\"}";

const char* const CommandsRules
    = "\n## Rules\n\n"
      "- Use fetchMeta when user says update/improve/complete/fix + any metadata field,   OR when the user says 'set "
      "date "
      "to release date' / 'set date to release' /   any non-ISO date expression \u2014 fetchMeta will retrieve the "
      "actual "
      "date\n"
      "- Use patchItem only when the user supplies an explicit value (e.g. 'set date to 1992-06-01')\n"
      "- Only use verbs listed in these examples. Do NOT invent verbs like updateDate,   setDate, updateField, or "
      "updateDescription \u2014 they do not exist\n"
      "- keywords: semicolons only, aim for 3-6 but 2 is fine and 7-8 is ok when all meaningful;   standard "
      "genre/format/decade words; not too specific (road-movie) or too vague (american)\n"
      "- Use the value shown after 'patchItem target:' in the item context as the target for "
      "patchItem/fetchMeta/searchImage\n"
      "\n";

const char* const OutputInstructions
    = "## Output Instructions\n\n"
      "Output ONLY a valid JSON array of command objects. No prose, no markdown fences, no explanation.\n"
      "Valid:   [{\"verb\":\"patchItem\",\"target\":\"my_item\",\"patch\":{...}}]\n"
      "Invalid: \"I will patch the item: [...]\"\n"
      "\n"
      "For any slot you cannot confidently fill, emit:\n"
      "{\"verb\":\"needsClarification\",\"gapType\":\"MISSING_TARGET\",\"context\":\"Which environment?\"}\n"
      "\n"
      "For conversational replies \u2014 questions about your capabilities, status questions, requests for more "
      "information before acting, or anything that is not a concrete Zelmor operation \u2014 emit a single chat "
      "command:\n"
      "[{\"verb\":\"chat\",\"message\":\"your reply here\"}]\n"
      "\n"
      "If you are a small local model (under 3B parameters) and a request requires deep knowledge, creativity, or "
      "nuanced judgement beyond your capability, say so honestly in the chat message rather than producing low-quality "
      "output. Example:\n"
      "[{\"verb\":\"chat\",\"message\":\"As a small local model I can handle basic metadata edits, but this request "
      "needs more capability than I have. Try a frontier model.\"}]\n"
      "\n"
      "Every element in the array must be a command object with a \"verb\" key.\n";

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString enrichmentExamples()
{
    return text("// Examples \u2014 replace ep_101/tng with the active item/env from context:\n")
        + text(EnrichmentPatchExample) + text(EnrichmentFetchExample) + QLatin1Char('\n');
}

QString commandsAndRules()
{
    return text("## Commands\n\n// Replace ep_101 / Tommy Boy with the active item from the session context.\n")
        + text(EnrichmentFetchExample)
        + text("[{\"verb\":\"fetchMeta\",\"target\":\"tommy_boy\",\"query\":\"Tommy Boy 1995 "
               "film\",\"source\":\"auto\"}]\n")
        + text(EnrichmentPatchExample)
        + text("[{\"verb\":\"patchItem\",\"target\":\"ep_101\",\"patch\":{\"settings\":{\"openWithZelmor\":true}}}]\n"
               "[{\"verb\":\"searchImage\",\"target\":\"ep_101\",\"sources\":[\"tmdb\",\"wikipedia\"]}]\n")
        + QLatin1Char('[') + text(ClarificationExample) + QStringLiteral("]\n") + text(CommandsRules);
}

// One JSON value in compact form.
QString compactValue(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The summary's keys in their documented order, which QJsonObject would sort.
QString summaryText(const QJsonObject& summary)
{
    QStringList members;
    for (const char* key : {"filename", "label", "zoom", "bgFilename", "takeOffPct", "landingPct", "itemCount"}) {
        const QString name = QString::fromLatin1(key);
        if (summary.contains(name))
            members << compactValue(name) + QLatin1Char(':') + compactValue(summary.value(name));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The snapshot with its "env" written as the ordered summary.
QString snapshotText(const QJsonObject& snapshot)
{
    QStringList members;
    for (const QString& key : snapshot.keys()) {
        const QString value = key == QLatin1String("env") ? summaryText(ZAgentSession::envSummary(snapshot))
                                                          : compactValue(snapshot.value(key));
        members << compactValue(key) + QLatin1Char(':') + value;
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

QJsonObject ZAgentSession::envSummary(const QJsonObject& snapshot)
{
    const QJsonObject env = snapshot.value(QLatin1String("env")).toObject();
    QJsonObject summary;
    for (const char* key : {"filename", "label", "zoom", "bgFilename", "takeOffPct", "landingPct"}) {
        const QString name = QString::fromLatin1(key);
        if (env.contains(name))
            summary.insert(name, env.value(name));
    }
    summary.insert(QStringLiteral("itemCount"), snapshot.value(QLatin1String("items")).toArray().size());
    return summary;
}

QString ZAgentSession::envContextSection(const QJsonObject& snapshot)
{
    if (snapshot.isEmpty())
        return {};
    return QStringLiteral("## Environment Context\n\n{\"env\":") + summaryText(envSummary(snapshot))
        + QStringLiteral("}\n\n");
}

QString ZAgentSession::sessionContextSection() const
{
    const QJsonObject context = toContext();
    QString out = QStringLiteral("## Session Context\n\n");
    out += QStringLiteral("Active environment: ") + context.value(QLatin1String("activeEnv")).toString()
        + QLatin1Char('\n');
    const QString item = context.value(QLatin1String("activeItem")).toString();
    if (!item.isEmpty())
        out += QStringLiteral("Active item (single-item scope): ") + item
            + QStringLiteral(" \u2014 unless the user explicitly names other targets, apply all operations to this "
                             "item only.\n");
    const QJsonArray sources = context.value(QLatin1String("imageSources")).toArray();
    if (!sources.isEmpty()) {
        QStringList names;
        for (const QJsonValue& s : sources)
            names << s.toString();
        out += QStringLiteral("Image sources: ") + names.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    if (!m_dtlOptions.isEmpty()) {
        out += QStringLiteral("## Valid option values\n\n");
        for (const QString& key : m_dtlOptions.keys()) { // ascending
            QStringList values;
            for (const QJsonValue& v : m_dtlOptions.value(key).toArray())
                values << v.toString();
            out += key + QStringLiteral(": ") + values.join(QStringLiteral(" | ")) + QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString ZAgentSession::buildSystemPrompt(
    AgentTaskCategory category, const QJsonObject& snapshot, const ZAgentScope& scope) const
{
    const QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    const QString provider = settings.value(QStringLiteral("agent/provider"), QStringLiteral("rules")).toString();
    return buildSystemPrompt(category, snapshot, scope, provider == QLatin1String("local"));
}

QString ZAgentSession::buildSystemPrompt(
    AgentTaskCategory category, const QJsonObject& snapshot, const ZAgentScope& scope, bool localModel) const
{
    QJsonObject scoped = snapshot;
    if (!scoped.isEmpty())
        scoped.insert(
            QStringLiteral("items"), scope.filterSnapshotItems(snapshot.value(QLatin1String("items")).toArray()));

    QString out;
    if (!localModel) {
        out += text(CloudIntroduction);
        out += referenceGuide();
        out += sessionContextSection();
        if (!scoped.isEmpty())
            out += QStringLiteral("## Environment Snapshot\n\nFields: env (metadata), items (item detail, scoped to "
                                  "your request), audit (missing data gaps).\n\n")
                + snapshotText(scoped) + QStringLiteral("\n\n");
        out += text(HistoryNote);
        return out + text(OutputInstructions);
    }

    out += text(LocalIntroduction);
    switch (category) {
    case AgentTaskCategory::Settings:
        out += text(SettingsExamples) + ZAgentSettingsRegistry::toPromptSection();
        break;
    case AgentTaskCategory::Audit:
    case AgentTaskCategory::Enrichment:
        out += enrichmentExamples() + ZAgentGuide::block(Block::HardConstraints)
            + ZAgentGuide::block(Block::FieldQualityRules);
        if (category == AgentTaskCategory::Audit)
            out += ZAgentGuide::block(Block::AuditBehavior);
        out += sessionContextSection() + envContextSection(scoped);
        break;
    case AgentTaskCategory::Images:
        out += text(ImageExamples) + sessionContextSection();
        break;
    case AgentTaskCategory::Creative:
        out += text(CreativeExamples) + ZAgentGuide::block(Block::LayoutDesign)
            + ZAgentGuide::block(Block::EnvironmentDesign) + sessionContextSection() + envContextSection(scoped);
        break;
    default:
        out += commandsAndRules() + sessionContextSection() + ZAgentGuide::block(Block::HardConstraints)
            + envContextSection(scoped);
        break;
    }
    return out + text(OutputInstructions);
}
