#pragma once

// The results the agent reports to a shown board, as its runs write them,
// for the tests and benchmarks of the board's refresh.
#include <QJsonObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace ZTest {

// A createItem run that made the item `name` and placed it on the board
// `env` at `at`, `size` large, at scale 1.
inline QJsonObject createdWithPlacement(const QString& name, const QString& env, QPointF at, QSizeF size)
{
    return QJsonObject{{"status", "ok"}, {"verb", "createItem"}, {"target", name}, {"itemFilename", name}, {"env", env},
        {"placementGiven", true},
        {"placement",
            QJsonObject{{"filename", name}, {"x", at.x()}, {"y", at.y()}, {"width", size.width()},
                {"height", size.height()}, {"scale", 1.0}}}};
}

} // namespace ZTest
