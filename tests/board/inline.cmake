# Inline environments on a real board: geometry, flat mode, lent navigation
# and boards that show themselves.
zm_add_test(tst_inline_environments
  SOURCES tst_inline_environments.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
# The board's own lists of its graphics against the scene's answers.
zm_add_test(tst_board_lists
  SOURCES tst_board_lists.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board DISPLAY)
