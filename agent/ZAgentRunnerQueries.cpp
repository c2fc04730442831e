#include "ZAgentRunner.h"

#include "ZItemJsonApi.h"
#include "ZPathUtils.h"

#include <QJsonObject>
#include <QSet>

namespace {

// Texts that name no work and so make no search query.
bool usableQuery(const QString& text)
{
    static const QSet<QString> placeholders{
        QStringLiteral("untitled"), QStringLiteral("new item"), QStringLiteral("unknown"), QString()};
    return !placeholders.contains(text.toLower());
}

// A stored title is its text, or a list whose first element is the text and
// whose others are its decorations.
QString titleText(const QJsonValue& title)
{
    if (title.isArray()) {
        const QJsonArray parts = title.toArray();
        return parts.isEmpty() ? QString() : parts.at(0).toString().trimmed();
    }
    return title.toString().trimmed();
}

} // namespace

QJsonArray ZAgentRunner::fillFetchMetaQueries(const QJsonArray& commands)
{
    QJsonArray out;
    for (const QJsonValue& value : commands) {
        QJsonObject command = value.toObject();
        if (command.value(QLatin1String("verb")).toString() != QLatin1String("fetchMeta")
            || !command.value(QLatin1String("query")).toString().trimmed().isEmpty()) {
            out.append(value);
            continue;
        }
        const QString target = command.value(QLatin1String("target")).toString().trimmed();
        // Only a plain item name is looked up; anything else reads as a
        // missing item.
        QJsonObject item;
        if (ZPathUtils::isSafeFileName(target))
            item = ZItemJsonApi::loadItem(target, false);
        const QString title = titleText(
            item.value(QLatin1String("datatagValues")).toObject().value(QLatin1String(ZItemJsonApi::TitleFieldUuid)));
        const QString label = item.value(QLatin1String("label")).toString().trimmed();
        const QString query = usableQuery(title) ? title : (usableQuery(label) ? label : QString());
        if (!query.isEmpty())
            command.insert(QStringLiteral("query"), query);
        const QJsonValue source = command.value(QLatin1String("source"));
        if (!source.isString() || source.toString().isEmpty())
            command.insert(QStringLiteral("source"), QStringLiteral("auto"));
        out.append(command);
    }
    return out;
}
