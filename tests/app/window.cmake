# The main window: construction, menus, shortcuts and placement; environment
# files and the window registry; closing and window state. Real windows on
# the offscreen platform, prompts answered by a script.
zm_add_test(tst_window
  SOURCES tst_window.cpp tst_window_close.cpp tst_window_files.cpp tst_window_fixtures.h
  LIBS zm_app Qt6::Test)
