#pragma once

#include <QSettings>
#include <QString>

#include <functional>

class QObject;
class QWebEnginePage;
class QWidget;

// Where reading stopped in one book. A plain value.
struct ZEpubPosition
{
    int spineIndex = 0;
    double scrollFraction = 0.0;
    double zoom = 1.0;
    bool valid = false;
};

// Reading positions keyed by the book file's content fingerprint (so a moved
// or copied book keeps its place), the reader's settings file ("zepub"),
// its window state, and scrolling a freshly loaded chapter to a fraction.
// Static functions; nothing is cached. GUI thread.
class ZEpubSessionStore
{
public:
    // The second scroll attempt, for a page whose layout was not ready.
    static constexpr int RetryScrollMs = 150;

    static QSettings openSettings();
    static QString fingerprint(const QString& path);
    static ZEpubPosition load(const QString& path);
    static void save(const QString& path, const ZEpubPosition& position);

    // Scrolls the page shown to `fraction` of its scrollable height; when
    // the page cannot scroll yet, tries once more 150 ms later.
    static void restoreScroll(QWebEnginePage* page, double fraction);
    // The same steps over any script runner (tests): `run` runs the script
    // and calls back with whether it scrolled; the retry is bound to `context`.
    using ScriptRunner = std::function<void(const QString& script, const std::function<void(bool)>& done)>;
    static void restoreScrollWith(QObject* context, double fraction, const ScriptRunner& run);
    static QString scrollScript(double fraction);

    static bool restoreGeometry(QWidget* window);
};
