# Decoded pictures a board holds, and inline environments' picture tiers.
zm_add_test(tst_board_pictures
  SOURCES tst_board_pictures.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
