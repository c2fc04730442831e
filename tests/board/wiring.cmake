# The board wired to its navigation and to the item index: wheel zoom,
# flights and reveals on the real board view; the index at start, Refresh
# Database and Remove Unused Items on a scratch library.
zm_add_test(tst_board_wiring
  SOURCES tst_board_view_navigation.cpp tst_board_index.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
