# The search windows: result grid and table, criteria builder, search panel.
zm_add_test(tst_search_windows SOURCES tst_search_results.cpp tst_search_builder.cpp LIBS zm_search_widgets)
zm_add_test(tst_search_screens SOURCES tst_search_screens.cpp LIBS zm_search_widgets DISPLAY)
# Searches run on a worker: the window answers, a search is superseded or
# stopped, edits not yet committed are found.
zm_add_test(tst_search_background SOURCES tst_search_background.cpp LIBS zm_search_widgets)
