#pragma once

#include <QStringList>

// The program's own fonts, compiled into the resources. GUI thread only.
class ZApplicationFonts
{
public:
    // Adds the six fonts to the application's font database in their fixed
    // order; one that fails to load is logged and passed over. Returns the
    // families that were added, one entry per font that loaded.
    static QStringList registerAll();
};
