#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

// What the program knows about web video addresses: the video id in an
// address of the video site, the address of its embeddable player, the page
// that hosts that player full-window in a web view, and the scripts with
// which the viewers drive it. Static functions; any thread. The site's hosts,
// the embed prefix and the loopback origin come from ZServiceHosts.
class ZWebVideo
{
public:
    // The address's path (query and fragment aside) ends in a suffix of the
    // media player, compared lower-cased.
    static bool isDirectMediaFile(const QString& address);

    // The 11-character video id of an address of the video site; empty for
    // any other address, a malformed id or the playlist player's name.
    static QString youtubeVideoId(const QString& url);
    // The player address, fully encoded, for any address of the video site;
    // an address of no known kind keeps its own path with the player
    // parameters added.
    static QString embedUrl(const QString& url);
    // The page that shows embedUrl(url) full-window and exposes the player to
    // scripts as window.ytp. The address is HTML-escaped into the page.
    static QString embedHtml(const QString& url);
    // The loopback origin with the path "/": the base URL of embedHtml.
    static QString embedBaseUrl();

    // `js` run only once the player is ready.
    static QString ytpCall(const QString& js);
    // Changes the player's volume by `step` points; raising also unmutes.
    static QString ytpVolumeStepJs(int step);
    // The point lies in the middle band of the embedded player, between the
    // player's top and bottom control bands.
    static bool isPlayerSurface(const QSizeF& size, const QPointF& pos);

    // Player commands, to be wrapped with ytpCall (except currentTimeJs,
    // which answers whole seconds or -1 by itself).
    static QString playPauseJs();
    static QString muteToggleJs();
    static QString seekJs(int seconds);
    static QString currentTimeJs();

    // The key under which the embedding page remembers the volume.
    static QString volumeStorageKey();
};
