#pragma once

#include "ZTargetResolve.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

// A cover that comes after its viewer opened: the board reads the item's
// picture off the GUI thread and hands it on through `show`, which a viewer
// that shows a cover sets when it opens (null: nothing shows it). The viewer
// guards its own lifetime inside `show`. GUI thread.
struct ZLateCover
{
    std::function<void(const QPixmap&)> show;
};

// What a viewer is asked to open, and where. A plain value built per open.
struct ZViewerOpenRequest
{
    QString targetType;
    QUrl url;
    // The item's settings, unchanged; the viewer reads its own keys.
    QHash<QString, QVariant> settings;
    // The item's picture; the media player shows it for audio.
    QPixmap cover;
    // Where the item's picture goes when it is read after the open; null
    // when the cover came with the request or there is none.
    std::shared_ptr<ZLateCover> lateCover;
    // The board's top-level window: the parent of the viewer windows.
    QWidget* parentWindow = nullptr;
    // The board's one window of this kind (null until first use, kept and
    // reused afterwards). Null for kinds that open a new window each time.
    QPointer<QWidget>* windowSlot = nullptr;
    // The board's size for a new window of this kind; empty for none.
    QSize defaultSize;
    // A single video of the video site (web viewer only).
    bool singleVideo = false;
    // Inline widgets call it to ask the board to close them.
    std::function<void()> closeInline;
    // The board's host window that will carry an inline viewer (inline
    // factories only), for viewers that follow its geometry and full screen.
    QWidget* inlineHost = nullptr;
    // Inline viewers ask the board's host to fill the screen or go back over
    // the item through it; null when the host takes no such requests.
    std::function<void(bool on)> inlineFullScreen;
    // Calls `changed` with `receiver` as context whenever the host enters or
    // leaves full screen, whoever asked (Escape leaves it too); null as above.
    std::function<void(QObject* receiver, std::function<void(bool on)> changed)> watchInlineFullScreen;
    // A kept inline viewer calls it once when the target it was just handed
    // is ready to be shown; the board shows its host then.
    std::function<void()> inlineReady;
};

// The viewers plug into the board here: per viewer kind a window opener, an
// inline-widget factory and a pre-warmer, each registered by the viewer's own
// code at start-up. The board and the target executor know only this table,
// never a viewer class; a kind with nothing registered opens outside.
// GUI thread only.
class ZViewerRegistry
{
public:
    // Shows the target; returns the window that takes controller input, or
    // null when nothing was shown.
    using WindowOpener = std::function<QWidget*(const ZViewerOpenRequest&)>;
    // A new inline viewer without parent, for the board's inline host.
    using InlineFactory = std::function<QWidget*(const ZViewerOpenRequest&)>;
    // Creates the kind's window into the request's slot ahead of use.
    using Prewarmer = std::function<void(const ZViewerOpenRequest&)>;
    // For a kind whose inline viewer the board keeps and reuses: the board
    // makes the widget once through the inline factory with an empty URL and
    // hands it each later target through this. False when the widget is not
    // the kind's own and cannot take the target.
    using InlineReuse = std::function<bool(QWidget* widget, const ZViewerOpenRequest&)>;

    static void registerWindowOpener(ZTargetRoute::Viewer kind, WindowOpener opener);
    static void registerInlineFactory(ZTargetRoute::Viewer kind, InlineFactory factory);
    static void registerPrewarmer(ZTargetRoute::Viewer kind, Prewarmer prewarmer);
    static void registerInlineReuse(ZTargetRoute::Viewer kind, InlineReuse reuse);

    // Empty functions when the kind has none.
    static WindowOpener windowOpener(ZTargetRoute::Viewer kind);
    static InlineFactory inlineFactory(ZTargetRoute::Viewer kind);
    static Prewarmer prewarmer(ZTargetRoute::Viewer kind);
    static InlineReuse inlineReuse(ZTargetRoute::Viewer kind);

    // The request's slot window, made with `make(parentWindow)` when the slot
    // is empty; a new window gets its stored geometry from the settings
    // file `settingsName`, else the request's default size, so a remembered
    // size always wins. Null when `make` gives none.
    static QWidget* ensureWindow(const ZViewerOpenRequest& request, const QString& settingsName,
        const std::function<QWidget*(QWidget* parent)>& make);

    // Forgets every registration (tests).
    static void clear();

private:
    struct Entry
    {
        WindowOpener opener;
        InlineFactory inlineFactory;
        Prewarmer prewarmer;
        InlineReuse inlineReuse;
    };
    static QHash<int, Entry>& table();
};
