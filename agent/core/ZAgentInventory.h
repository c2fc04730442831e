#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class ZItem;

// What the agent and the MCP host read about a board and its items, as JSON.
// GUI thread only: items come from the item store.

// One row per placement of `env` ("items") whose item can be loaded, in
// placement order: filename, instance and copies (only for an item placed
// more than once), title, x, y, width, height, scale, label, targetType,
// target, templateRef, settings (isLink, inputParameters when set),
// titleDecoration, descDecoration and description. Each item is loaded once.
QJsonArray envInventory(const QJsonObject& env);
// The same with the items from `load` (null for none): with items read from
// their files it runs on any thread.
QJsonArray envInventory(const QJsonObject& env, const std::function<std::shared_ptr<ZItem>(const QString&)>& load);

// "<width>x<height>" of the first picture among the decorations of the
// item's value for the field; empty when there is none or no such item.
QString decorationSize(const QString& itemName, const QString& fieldUuid);
// The same of one field value as items hold it; any thread.
QString decorationSizeOf(const QVariant& value);

// The valid option texts of the two list fields of a DataTag definition
// ("Collection Role", "Flagged"), each present only when its value list
// has entries. An empty name reads "standard"; a ".dtg" ending is dropped.
QJsonObject dtgOptionValues(const QString& dtgName);
