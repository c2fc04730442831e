#pragma once

#include <QWebEnginePage>

// A page that keeps web content from opening windows of its own: a new
// browser window or tab has its address handed to the desktop's browser
// (http, https and mailto only; anything else is dropped) while the view
// stays where it is; dialogs and background tabs are never shown. Every
// throwaway page is muted, a child of the requesting page, and stopped and
// deleted at its first address, so no hidden page keeps running. GUI thread
// only.
class ZWebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    // On the web engine's default profile (for the meta-type system only).
    explicit ZWebEnginePage(QObject* parent = nullptr);
    // The program passes ZWebProfile::instance() and the view as parent.
    ZWebEnginePage(QWebEngineProfile* profile, QObject* parent);

    // Whether a new window's address may go to the desktop.
    static bool isDesktopScheme(const QUrl& url);

protected:
    QWebEnginePage* createWindow(QWebEnginePage::WebWindowType type) override;
};
