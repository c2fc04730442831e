#pragma once

#include <QString>
#include <QStringList>

// The one table of outside services the program talks to or recognises in
// addresses: host names by key. Widget-free; any thread (the table is
// guarded). Tests point a key at a local fake server with setHost.
class ZServiceHosts
{
public:
    // The video site's main host and its short-link host.
    static constexpr const char* VideoSite = "videoSite";
    static constexpr const char* VideoSiteShort = "videoSiteShort";
    // Whole prefixes (scheme and host, no trailing slash): the video site's
    // embed player and its player API script, and the loopback origin the
    // embedding page is loaded under. Tests serve the player from 127.0.0.1.
    static constexpr const char* VideoSiteEmbed = "videoSiteEmbed";
    static constexpr const char* LoopbackOrigin = "loopbackOrigin";

    // The host stored under `key`; empty for a key the table does not hold.
    static QString host(const QString& key);
    // Replaces the host of `key` (tests); an empty host restores the default.
    static void setHost(const QString& key, const QString& host);
    // Every key back to its default (tests).
    static void resetForTests();

    // The two address prefixes of a single video on the video site: its
    // watch address and its short-link address, both https. Compared
    // case-sensitively by the callers.
    static QString videoSiteWatchPrefix();
    static QString videoSiteShortPrefix();
    static QStringList videoSitePrefixes();
};
