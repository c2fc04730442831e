// The passage list one guide lookup ranks: the help pages, the caller's
// preference passages and the agent settings with their current values.

#include "ZAgentKnowledge.h"
#include "ZAgentSettingsRegistry.h"

#include <QJsonObject>
#include <QSettings>

QList<GuidePassage> ZAgentKnowledge::settingsPassages()
{
    // A fresh settings object per lookup, so a value changed a moment ago
    // shows at once.
    const QSettings settings;
    QList<GuidePassage> out;
    const QString source = QStringLiteral("Adjustable settings");
    for (const ZAgentSettingsRegistry::Entry& entry : ZAgentSettingsRegistry::all()) {
        const QVariant value = settings.value(entry.key, entry.defaultValue);
        QString shown;
        if (entry.type == QLatin1String("bool"))
            shown = value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
        else
            shown = value.toString();
        if (shown.isEmpty())
            shown = QStringLiteral("not set");
        // These passages also reach a model answering the question: a
        // safeguard is named as the user's alone.
        const QString who = ZAgentSettingsRegistry::isSafeguardKey(entry.key)
            ? QStringLiteral("Only you change this, in Preferences or by typing the request yourself.")
            : QStringLiteral("The agent can also set this for you.");
        out.append({source, QStringLiteral("%1 (now %2): %3 %4").arg(entry.label, shown, entry.description, who)});
    }
    return out;
}

GuideLookupResult ZAgentKnowledge::lookup(const QString& question, const QJsonArray& preferences)
{
    const QStringList terms = queryTerms(question);
    if (terms.isEmpty())
        return {};
    QList<GuidePassage> passages = guidePassages();
    const qsizetype guideCount = passages.size();
    for (const QJsonValue& element : preferences) {
        // Malformed elements become empty passages, which never score.
        const QJsonObject object = element.toObject();
        passages.append(
            {object.value(QStringLiteral("source")).toString(), object.value(QStringLiteral("text")).toString()});
    }
    passages += settingsPassages();
    return rankPassages(terms, passages, guideCount);
}
