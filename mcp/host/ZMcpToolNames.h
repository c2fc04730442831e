#pragma once

#include "ZTextSearchSettings.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariant>

// Helpers the MCP host's tools share: the names an outside application gives
// for environments and items, the library folders, and the picture and
// search forms of tool answers. GUI thread (they read the item store).

// The name without white space at both ends and without a trailing
// `extension` in any case (".env", ".itm").
QString trimmedBaseName(const QString& name, const QString& extension);
// 1 to 255 UTF-16 units, not "." or "..", no control character and no
// slash, backslash or colon.
bool isValidBaseName(const QString& name);
// The error result for a name that fails isValidBaseName; `kind` is the
// word for what it names ("environment", "item", "template").
QJsonObject invalidNameResult(const QString& name, const QString& kind);

// The data root joined with `sub` (the root itself for an empty text),
// created when missing.
QDir dataSubdir(const QString& sub);
// Whether "<name>.env" / "<name>.itm" exists, by exact name.
bool environmentExists(const QString& name);
bool itemExists(const QString& name);
// Why an outside file path may not be read, or empty: `path` is `rawPath`
// trimmed and cleaned; relative paths get `relativeMessage`, then a path
// outside the folders the user allows gets the one answer of
// ZAgentOutsideFiles, and only inside them is a path that is no file told.
QString outsideFileProblem(const QString& rawPath, const QString& path, const QString& relativeMessage);
// The title an item shows: the store's title or label, else the file's
// title field or label.
QString itemTitleFor(const QString& file);

// An MCP image content block of the picture, at most 768 px on its longer
// side: PNG when it has alpha, else JPEG of quality 85. Empty for a null image.
QJsonObject imageContentBlock(const QImage& image);
// The result with `block` appended to its "content"; unchanged for an empty block.
QJsonObject appendContentBlock(const QJsonObject& result, const QJsonObject& block);

// `object` as the structured answer of `tool`, within the result size the
// tool declares: past it, the array under `key` loses its last elements
// until the answer fits, and "<key>Truncated" adds how many went.
// `reserve` characters are left for what the caller adds after.
QJsonObject fittedResult(const QString& tool, QJsonObject object, const QString& key, int reserve = 0);
// `value` with every string longer than `maxChars` cut to its first
// maxChars - 3 characters and "..."; *cut (when given) counts the strings cut.
QJsonValue clippedStrings(const QJsonValue& value, int maxChars, int* cut = nullptr);

// The fixed part of get_guide about using the commands over MCP.
QString mcpGuideSection();

// Whether a file suffix (no dot, any case) is one of the picture formats
// an item's picture can be read from.
bool isImageSuffix(const QString& suffix);
// The size of the first placement of `name` with a positive width and
// height; (-1, -1) when there is none.
QSize placementSizeFor(const QJsonArray& placements, const QString& name);
// Appends the "left as it is" result of an item: its title, ": ", the reason.
void appendLeftAsIs(QJsonArray& leftAsIs, const QString& name, const QString& reason);
