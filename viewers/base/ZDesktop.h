#pragma once

#include <functional>

class QString;
class QUrl;

// The one road from the program to the desktop's default handler: every URL
// that no viewer or configured program takes goes through here, handed to
// QDesktopServices (xdg-open with an argument list; never a shell). Tests
// capture it with QDesktopServices::setUrlHandler. GUI thread only.
class ZDesktop
{
public:
    // Told why the desktop's opener could not open an address.
    using FailureHandler = std::function<void(const QString& reason)>;

    // False when the URL is empty or invalid, or the desktop refused it at
    // once; the caller says so. A failure the opener reports later (xdg-open
    // ended in failure, or could not start) goes to `failed`, or without one
    // to a message naming the address.
    static bool openUrl(const QUrl& url, FailureHandler failed = {});
    // Whether the desktop names a program for web addresses: the BROWSER
    // variable, or the default handler of https that xdg-mime reports. The
    // desktop's own open starts xdg-open and counts that as success even
    // when no browser follows. True when it cannot be told (no xdg-mime).
    static bool hasWebBrowser();
    // From here on local files and web, mail and file-transfer addresses are
    // opened with xdg-open by the program itself, which watches how it ends:
    // Qt's own open starts it detached and never learns that it failed.
    static void watchOutsideOpens();
};
