# The board's controller input: d-pad selection and its history, B, sticks and triggers.
zm_add_test(tst_board_gamepad SOURCES tst_board_gamepad.cpp tst_board_window.h tst_board_fixtures.h LIBS zm_board)
