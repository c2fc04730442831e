# The labels of an opened board, laid out on first need.
zm_add_test(tst_board_labels
  SOURCES tst_board_labels.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
