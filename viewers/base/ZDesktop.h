#pragma once

class QUrl;

// The one road from the program to the desktop's default handler: every URL
// that no viewer or configured program takes goes through here, handed to
// QDesktopServices (xdg-open with an argument list; never a shell). Tests
// capture it with QDesktopServices::setUrlHandler. GUI thread only.
class ZDesktop
{
public:
    // False when the URL is empty or invalid, or the desktop refused it.
    static bool openUrl(const QUrl& url);
    // Whether the desktop names a program for web addresses: the BROWSER
    // variable, or the default handler of https that xdg-mime reports. The
    // desktop's own open starts xdg-open and counts that as success even
    // when no browser follows. True when it cannot be told (no xdg-mime).
    static bool hasWebBrowser();
};
