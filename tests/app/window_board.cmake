# The main window with its board's navigation and item index.
zm_add_test(tst_window_board SOURCES tst_window_board.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
