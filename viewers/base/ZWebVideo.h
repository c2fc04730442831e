#pragma once

#include <QString>

// What the program knows about web video addresses. Static functions; any
// thread.
class ZWebVideo
{
public:
    // The address's path (query and fragment aside) ends in a suffix of the
    // media player, compared lower-cased.
    static bool isDirectMediaFile(const QString& address);
};
