# The controller start menu: pages, entries, quit confirmation, auto-repeat,
# list sizes and look; on a real board of its own.
zm_add_test(tst_start_menu SOURCES tst_start_menu.cpp LIBS zm_app Qt6::Test)
# The main window's controller routing with real windows on the X server.
zm_add_test(tst_window_gamepad SOURCES tst_window_gamepad.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test DISPLAY)
# Pictures of the start menu over a board, for a person to look at.
add_executable(startmenu_preview startmenu_preview.cpp)
target_link_libraries(startmenu_preview PRIVATE zm_app)
zm_warnings(startmenu_preview)
