/*
 * Holds one process-wide function slot per editor kind, empty until a setter fills it. Each slot
 * is a function-local static, built on first use, so registering works even during static
 * initialisation; getters return the slot itself, not a copy.
 */
#include "ZNavEditors.h"

namespace {

ZNavEditors::WaypointEditor& waypointSlot()
{
    static ZNavEditors::WaypointEditor editor;
    return editor;
}

ZNavEditors::PlaylistEditor& playlistSlot()
{
    static ZNavEditors::PlaylistEditor editor;
    return editor;
}

} // namespace

void ZNavEditors::setWaypointEditor(WaypointEditor editor)
{
    waypointSlot() = std::move(editor);
}

void ZNavEditors::setPlaylistEditor(PlaylistEditor editor)
{
    playlistSlot() = std::move(editor);
}

const ZNavEditors::WaypointEditor& ZNavEditors::waypointEditor()
{
    return waypointSlot();
}

const ZNavEditors::PlaylistEditor& ZNavEditors::playlistEditor()
{
    return playlistSlot();
}
