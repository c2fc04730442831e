# The board's zoom limits as the main window enters and leaves full screen.
zm_add_test(tst_window_zoom_limits SOURCES tst_window_zoom_limits.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
