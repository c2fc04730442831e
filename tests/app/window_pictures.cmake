# Pictures made to hurt, opened through the window over a board with an edit
# not saved yet: stored tiers, canvas nodes and cards, backgrounds.
zm_add_test(tst_window_pictures SOURCES tst_window_pictures.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
