# The minimap, the pan-zoom dot and the background's drag gate on a real board.
zm_add_test(tst_board_minimap
  SOURCES tst_board_minimap.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_minimap_showcase
  SOURCES tst_board_minimap_showcase.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board DISPLAY)
