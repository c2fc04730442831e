# The board described as JSON and brought up to date after agent commands.
zm_add_test(tst_board_snapshot
  SOURCES tst_board_snapshot.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
