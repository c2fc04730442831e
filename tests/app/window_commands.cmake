# The main window's commands: the menu bar against its table, the texts that
# follow state, zoom levels, the About box and its documents, first-use tips,
# settings changed elsewhere and controller focus.
zm_add_test(tst_window_commands
  SOURCES tst_window_commands.cpp tst_window_help.cpp tst_window_focus.cpp tst_window_fixtures.h
  LIBS zm_app zm_notices Qt6::Test)
