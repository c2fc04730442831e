#pragma once

// What the picture, creation, template and rename verbs share: which names
// may become file names, which board snapshot may serve as the base of a
// write, and where a background picture is taken from. Internal to the
// agent library; any thread.
#include <QJsonObject>
#include <QString>

namespace ZAgentCreation {

// The board name with one trailing ".env" removed.
QString envBaseName(const QString& env);
// A board name that may become a file name: safe and not one of the keys
// undo records use for itself.
bool isUsableEnvName(const QString& env);
// A name a command gives for a new or renamed file: usable as above and
// carrying no ".itm" of its own.
bool isUsableNewName(const QString& name);
// True when the usable item name (".itm" allowed) names an existing item
// file. The picture and icon writers below would otherwise make a new item
// out of a mistyped name.
bool itemFileExists(const QString& name);
// The context's board as the base of a write to `env`: only when it is that
// board and still holds every placement its file holds; empty otherwise, so
// the file's own placements stay.
QJsonObject boardBase(const QString& env, const QJsonObject& context);
// The file a background path names: an absolute regular file, or a safe
// file name inside the library's env folder; empty for anything else.
QString backgroundSource(const QString& path);

} // namespace ZAgentCreation
