#pragma once

// The small library the journal fuzz target and its seed writer share: two
// items on one board, and the batch whose before-state the seeds hold.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"

#include <QJsonArray>
#include <QJsonObject>

namespace JournalFuzz {

inline void writeLibrary()
{
    ZItemJsonApi::saveItem({{"filename", "Lamp"}, {"label", "Lamp"}});
    ZItemJsonApi::saveItem({{"filename", "Chair"}, {"label", "Chair"}});
    ZEnvJsonApi::saveEnv({{"filename", "Board"},
        {"items", QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}}});
}

inline QJsonArray batch()
{
    return QJsonArray{
        QJsonObject{{"verb", "patchItem"}, {"target", "Lamp"}, {"patch", QJsonObject{{"label", "Bright"}}}},
        QJsonObject{{"verb", "patchItem"}, {"target", "Chair"},
            {"patch", QJsonObject{{"settings", QJsonObject{{"playInline", true}}}}}},
        QJsonObject{{"verb", "patchEnv"}, {"target", "Board"},
            {"patch", QJsonObject{{"items", QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 40}}}}}}},
        QJsonObject{{"verb", "setItemIcon"}, {"target", "Chair"}, {"url", "https://example.org/icon.png"}},
    };
}

} // namespace JournalFuzz
