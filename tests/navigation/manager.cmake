# The navigation manager on its own: stepping through routes, the waypoint
# label, playback and its transitions, the undo step, menus, the broken
# entries check and the editors' operations; time on a manual clock.
zm_add_test(tst_nav_manager
  SOURCES tst_nav_routes.cpp tst_nav_playback.cpp tst_nav_editops.cpp tst_nav_broken.cpp tst_nav_fixture.h
  LIBS zm_navigation)
