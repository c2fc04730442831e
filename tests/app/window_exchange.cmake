# The archive import dialog and the window's archive export and import.
zm_add_test(tst_window_exchange SOURCES tst_window_exchange.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
