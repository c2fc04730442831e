#pragma once

#include "ZStandardFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the agent knows of a board: its snapshot (the environment, routes,
// playlists, placed items and an audit of what they lack) and the items a
// metadata look-up could complete. Static functions only, no state; they
// read files through the JSON access layer and make no pixmap, so they run
// on any thread, several at once.
class ZAgentContext
{
public:
    ZAgentContext() = delete;

    static constexpr const char* TitleField = ZStandardFields::Title;
    static constexpr const char* DescriptionField = ZStandardFields::Description;
    static constexpr const char* KeywordsField = ZStandardFields::Keywords;
    static constexpr const char* RoleField = ZStandardFields::Role;
    static constexpr const char* DateField = ZStandardFields::Date;
    static constexpr const char* LinkField = ZStandardFields::Link;

    // {"env", "waypoints", "playlists", "items", "audit"} of an environment
    // object in file form (ZEnvJsonApi::loadEnv) or live board form; {} for
    // an empty object.
    static QJsonObject buildSnapshot(const QJsonObject& env, bool withImages);
    // buildSnapshot of the environment file; {} when it cannot be read.
    static QJsonObject loadEnvSnapshot(const QString& envName, bool withImages);

    // The snapshot's environment carries, under this key, what its file held
    // when the snapshot was taken (the members a write from the snapshot
    // replaces; {} when there was no file): a write that starts from the
    // snapshot is sound only while the file still holds that.
    static constexpr const char* FileStateKey = "onDisk";
    // Those members of an environment object in file form.
    static QJsonObject fileState(const QJsonObject& envFile);

    // The audit of the whole environment (empty list) or of the named items
    // only; {} when the environment cannot be read or none of the named
    // items is placed and readable.
    static QJsonObject auditEnv(const QString& envName, const QStringList& items);
    static QJsonObject auditEnv(const QString& envName, const QString& item);

    // Placed items (in placement order, each once) lacking a description,
    // keywords, a link or a date; `filter` limits the names (empty = all).
    static QStringList itemsWithFetchableGaps(const QString& envName, const QStringList& filter);

    // The board's placements as the MCP host reports them, and the pixel
    // size ("640x480") of an item field's first decoration picture. GUI
    // thread only: both read the item store.
    // A description that is empty or the editor's prompt text once HTML is
    // stripped: what a look-up may fill without being told to.
    static bool descriptionIsPlaceholder(const QString& text);

    static QJsonArray envInventory(const QJsonObject& env);
    static QString decorationSize(const QString& itemName, const QString& fieldUuid);

private:
    // buildSnapshot, taking the file's routes and playlists when given
    // instead of reading them again.
    static QJsonObject snapshotOf(
        const QJsonObject& env, bool withImages, const QJsonObject* fileWaypoints, const QJsonObject* filePlaylists);
    static QJsonArray loadPlacedItems(const QJsonArray& placements, bool withImages);
    static QJsonObject auditItems(
        const QJsonArray& placements, const QJsonArray& items, bool hasWaypoints, bool hasPlaylists);
    static bool descriptionMissing(const QString& text);
};

// The environment a context describes: its "env" "filename" without folders
// and without a trailing ".env"; empty when the context has none.
QString contextEnvName(const QJsonObject& context);
