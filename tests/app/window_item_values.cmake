# Items written by another writer, holding values of every stored type on
# fields their definition does not list, edited in the item editor opened
# from the board of the real main window.
zm_add_test(tst_window_item_values SOURCES tst_window_item_values.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
