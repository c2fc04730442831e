# The main window with its board being edited.
zm_add_test(tst_window_editing SOURCES tst_window_editing.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
