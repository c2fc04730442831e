#pragma once

// Reading a tool's answer the way an MCP client shows it.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The text of the answer's first content block.
inline QString mcpResultText(const QJsonObject& result)
{
    return result.value(QStringLiteral("content"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}
