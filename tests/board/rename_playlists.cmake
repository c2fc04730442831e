# Item renames adopted by the board's playlists.
zm_add_test(tst_board_rename_playlists
  SOURCES tst_board_rename_playlists.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
