/*
 * Keeps one table entry per viewer kind, filled by the register functions and read back as copies
 * by the getters. Apart from the table, ensureWindow reuses the window in a request's slot or
 * makes, sizes and places a new one.
 */
#include "ZViewerRegistry.h"

#include "ZScreenFit.h"
#include "ZViewerWindowState.h"

QHash<int, ZViewerRegistry::Entry>& ZViewerRegistry::table()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static QHash<int, Entry> entries;
    return entries;
}

void ZViewerRegistry::registerWindowOpener(ZTargetRoute::Viewer kind, WindowOpener opener)
{
    // operator[] makes a missing entry, and only this one function is replaced; the kind's others
    // stay.
    table()[int(kind)].opener = std::move(opener);
}

void ZViewerRegistry::registerInlineFactory(ZTargetRoute::Viewer kind, InlineFactory factory)
{
    table()[int(kind)].inlineFactory = std::move(factory);
}

void ZViewerRegistry::registerPrewarmer(ZTargetRoute::Viewer kind, Prewarmer prewarmer)
{
    table()[int(kind)].prewarmer = std::move(prewarmer);
}

void ZViewerRegistry::registerInlineReuse(ZTargetRoute::Viewer kind, InlineReuse reuse)
{
    table()[int(kind)].inlineReuse = std::move(reuse);
}

ZViewerRegistry::WindowOpener ZViewerRegistry::windowOpener(ZTargetRoute::Viewer kind)
{
    // value() gives an empty Entry for an unknown kind and adds nothing to the table.
    return table().value(int(kind)).opener;
}

ZViewerRegistry::InlineFactory ZViewerRegistry::inlineFactory(ZTargetRoute::Viewer kind)
{
    return table().value(int(kind)).inlineFactory;
}

ZViewerRegistry::Prewarmer ZViewerRegistry::prewarmer(ZTargetRoute::Viewer kind)
{
    return table().value(int(kind)).prewarmer;
}

ZViewerRegistry::InlineReuse ZViewerRegistry::inlineReuse(ZTargetRoute::Viewer kind)
{
    return table().value(int(kind)).inlineReuse;
}

void ZViewerRegistry::clear()
{
    table().clear();
}

QWidget* ZViewerRegistry::ensureWindow(const ZViewerOpenRequest& request, const QString& settingsName,
    const std::function<QWidget*(QWidget* parent)>& make)
{
    // The QPointer turns null when its window is destroyed, so the next open makes a new one.
    if (request.windowSlot && *request.windowSlot)
        return *request.windowSlot;
    QWidget* window = make ? make(request.parentWindow) : nullptr;
    if (!window)
        return nullptr;
    // A window with no place of its own opens over the board's window.
    if (!restoreViewerGeometry(window, settingsName)) {
        // An unset QSize is invalid, which leaves the window at the size it was made with.
        if (request.defaultSize.isValid())
            window->resize(request.defaultSize);
        ZScreenFit::centreOn(window, request.parentWindow);
    }
    if (request.windowSlot)
        *request.windowSlot = window;
    return window;
}
