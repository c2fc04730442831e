#pragma once

#include <QWebEnginePage>

#include <functional>

class QLabel;
class QWidget;

// The reader's web page: book scripts never run (JavaScript is off for
// pages; the reader's own scripts run in their own world), and no request
// of the page leaves the book: neither a local file nor the network is
// reached, only the epub scheme. Clicked links leave the book only for
// http, https and mailto, through the desktop; any other navigation away
// from the epub scheme, in the page or in a frame, is refused.
class ZReaderPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit ZReaderPage(QObject* parent = nullptr);
    static bool opensOutside(const QUrl& url);
    // True for a URL of a file of this computer (file, qrc, filesystem).
    static bool readsLocalFiles(const QUrl& url);
    // True for the only URLs a request of a reader page may load: the
    // book's own scheme and data the page holds itself.
    static bool staysInBook(const QUrl& url);
    // A script that appends a style element with `css` to the page.
    static QString styleInsertScript(const QString& css);
    // The reader's thin scroll bars.
    static QString scrollbarStyle();
    // The sheet laid over a reader's page while its document opens in the
    // background, in the page colours of the current theme ("loadingLabel").
    static QLabel* loadingSheet(QWidget* parent, const QString& text);
    // Offered every clicked link within the book before the page follows
    // it; when it returns true the page stays as it is.
    void setLinkTaker(std::function<bool(const QUrl&)> taker);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    std::function<bool(const QUrl&)> m_linkTaker;
};
