#pragma once

#include "ZColorSchemeSource.h"
#include "ZTestHooks.h"
#include "ZTheme.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSettings>

// Each theme test starts from the state before the first theme application,
// with a system colour scheme the test sets by hand and empty settings.
class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        fake = new ZFakeColorScheme(ZColorScheme::Light);
        ZTestHooks::resetTheme(fake);
    }
    void TearDown() override { ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light)); }

    static QVariant stored(const char* key) { return QSettings().value(QLatin1String(key)); }

    ZFakeColorScheme* fake = nullptr;
};

// The colour an icon paints at a point, rendered at its natural 24 pixels.
inline QColor iconPixel(const QIcon& icon, int x, int y, int size = 24, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(size, size), 1.0, mode).toImage().pixelColor(x, y);
}
