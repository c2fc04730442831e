#pragma once

// What the crash test and its child process share: the board the batch
// works on, the library read back field by field, and the clean-up of save
// files a killed writer left behind.
#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"
#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZTypedItems.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

namespace AgentKill {

// A child dies by SIGKILL at its killAt-th point (counting from 1); 0 runs
// every point, counting them.
inline int killAt = 0;
inline int points = 0;

inline void killPoint()
{
    ++points;
    if (killAt > 0 && points == killAt)
        std::raise(SIGKILL);
}

inline QJsonDocument readJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
}

inline const QString Board = QStringLiteral("kill.board");

inline QStringList fixtureNames()
{
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("k%1").arg(i);
    return names;
}

inline QJsonObject context()
{
    return ZAgentContext::loadEnvSnapshot(Board, false);
}

inline void removeLeftoverSaveFiles()
{
    for (const char* folder : {"itm", "env"})
        ::removeLeftoverSaveFiles(
            libraryFolder(QLatin1String(folder)).path(), {QStringLiteral("itm"), QStringLiteral("env")});
}

// What start-up recovery does with the journal of a run that did not end:
// roll its changes back, clear the icons it gave, drop torn save files.
inline void recover(ZAgentRunner& runner, const QJsonObject& journal)
{
    ZAgentDispatcher::applyDeltas(
        ZAgentDispatcher::computeDeltas(journal.value(QStringLiteral("before")).toObject()), false);
    runner.executeCommandsAtTier(journal.value(QStringLiteral("icons")).toArray(), {}, 1, nullptr);
    removeLeftoverSaveFiles();
}

// {"files": every file name in itm/ and env/, "json": file → its content
// read back (items with pictures, boards with routes and playlists),
// "typed": item file → every member, value and setting with its type}.
inline QJsonObject libraryState()
{
    QJsonArray files;
    QJsonObject json;
    QJsonObject typed;
    for (const char* folder : {"itm", "env"}) {
        const QDir dir(libraryFolder(QLatin1String(folder)));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            const QString key = QLatin1String(folder) + QLatin1Char('/') + name;
            files.append(key);
            if (name.endsWith(QLatin1String(".itm"))) {
                json.insert(key, ZItemJsonApi::loadItem(name.chopped(4), true));
                typed.insert(key, TypedItems::typedState(ZItemJsonApi::loadZItemByName(name.chopped(4))));
            } else if (name.endsWith(QLatin1String(".env"))) {
                const QString env = name.chopped(4);
                QJsonObject e = ZEnvJsonApi::loadEnv(env);
                e.insert(QStringLiteral("waypoints"), ZEnvJsonApi::loadWaypoints(env));
                e.insert(QStringLiteral("playlists"), ZEnvJsonApi::loadPlaylists(env));
                json.insert(key, e);
            }
        }
    }
    return QJsonObject{
        {QStringLiteral("files"), files}, {QStringLiteral("json"), json}, {QStringLiteral("typed"), typed}};
}

} // namespace AgentKill
