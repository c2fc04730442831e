#pragma once

#include <QString>

// The operating-system user as the key of per-user socket names. Stateless;
// any thread.
class ZOsUser
{
public:
    // The numeric user id in decimal; only when that is empty, USERNAME, then USER.
    static QString name();
    // prefix + the first 12 lower-case hex digits of SHA-1(name [+ "\n" + suffix]).
    static QString socketName(const QString& prefix, const QString& suffix);
};
