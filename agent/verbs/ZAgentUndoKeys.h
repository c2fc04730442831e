#pragma once

// The record keys undo capture, delta computation and undo share. Internal
// to the agent library.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace ZAgentUndo {

inline constexpr const char* SettingsEntry = "_settings_";
inline constexpr const char* RenamesEntry = "_renames_";
inline constexpr const char* EnvPrefix = "env:";
inline constexpr const char* PlacementPrefix = "placement:";
inline constexpr const char* DecorationKey = "decorationPng";
inline constexpr const char* DecorationPrefix = "decorationPng:";
// An item setting a patch writes, recorded as "settings:" + its key.
inline constexpr const char* ItemSettingPrefix = "settings:";

// The item members recorded by name (the label members, the template,
// the target and its kind, the aspect lock, the DataTag file).
bool isItemFieldKey(const QString& key);
QString placementKey(const QString& fileName, int instance);
// Placement key → placement object with "instance" set.
QJsonObject placementMap(const QJsonArray& placements);
// The field UUID a decoration key names; empty when it names none.
QString decorationField(const QString& key);
// Where recorded and current values meet: null stands for "absent" for the
// keys capture records as absent.
bool sameValue(const QJsonValue& a, const QJsonValue& b);

// A setting as capture and deltas record it: bool, number or text; an
// undefined value when the key is not stored.
QJsonValue readSetting(const QString& key);
// Writes a bool as a bool, a whole number as an integer, null or undefined
// as "remove the key", anything else as text. False, writing nothing, for a
// number that is not a whole 32-bit number; false when the settings file
// could not be written.
bool writeSetting(const QString& key, const QJsonValue& value);

} // namespace ZAgentUndo
