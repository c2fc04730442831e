# The search windows: result grid and table, criteria builder, search panel.
zm_add_test(tst_search_windows SOURCES tst_search_results.cpp tst_search_builder.cpp LIBS zm_search_widgets)
