# Board editing on a real board: the undo commands, handles and moves.
zm_add_test(tst_board_commands
  SOURCES tst_board_commands.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_interaction
  SOURCES tst_board_interaction.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
# python3 with PyQt6 writes a clipboard payload with Qt's own QDataStream.
zm_add_test(tst_board_clipboard
  SOURCES tst_board_clipboard.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_adding
  SOURCES tst_board_adding.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_item_menu
  SOURCES tst_board_item_menu.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
# The web engine needs the X server.
zm_add_test(tst_board_capture
  SOURCES tst_board_capture.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board Qt6::Network DISPLAY TIMEOUT 600)
zm_add_test(tst_board_edit_showcase
  SOURCES tst_board_edit_showcase.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board DISPLAY)
zm_add_test(tst_board_item_input
  SOURCES tst_board_item_input.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
