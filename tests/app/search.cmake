# The main window's search dock: the panel in it and a search run from there.
zm_add_test(tst_window_search SOURCES tst_window_search.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
