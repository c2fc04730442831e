# The main window's edit toolbar and the Edit menu entries it shares with
# it, and the minimap's place below the bars.
zm_add_test(tst_window_toolbar SOURCES tst_window_toolbar.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
