# Level of detail of item pictures on a real board with real item files.
zm_add_test(tst_board_lod
  SOURCES tst_board_lod.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_lod_showcase
  SOURCES tst_board_lod_showcase.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board DISPLAY)
