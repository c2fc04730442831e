#pragma once

// Shared helpers of the editor tests: a scripted prompt installed per test,
// picture files written by Qt's own encoders, and colour comparisons.

#include "ZPrompt.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdlib>
#include <memory>

namespace EditorsTest {

// Installs a scripted prompt for the life of the object.
class ScriptedPrompt
{
public:
    ScriptedPrompt()
    {
        auto scripted = std::make_unique<ZScriptedPrompt>();
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
    }
    ~ScriptedPrompt() { ZPrompt::setHandler(nullptr); }
    ZScriptedPrompt* operator->() const { return prompt; }
    ZScriptedPrompt* prompt = nullptr; // owned by ZPrompt
};

inline bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A w × h picture file of Qt's PNG writer: red with a blue top-left quarter.
inline QString pictureFile(int w, int h, const QString& name = QStringLiteral("picture.png"))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::blue);
    const QString path = ZTest::scratchDir() + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

} // namespace EditorsTest
