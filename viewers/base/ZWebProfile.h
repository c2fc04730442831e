#pragma once

#include <QWebEngineProfile>

// The one persistent browser profile every web view of the program shares:
// cookies, local storage (the embedded player's remembered volume) and the
// HTTP disk cache survive restarts and are common to the web viewer window,
// the inline web widget, the board's page archive and the captures. Made on
// the first instance() call, never destroyed before the process ends. GUI
// thread only.
class ZWebProfile : public QWebEngineProfile
{
    Q_OBJECT

public:
    static ZWebProfile* instance();

    // Only instance() builds it, without parent.
    explicit ZWebProfile(QObject* parent = nullptr);
};
