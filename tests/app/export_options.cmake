# The export options question, the data files it lists, the canvas folder,
# the notes tail and the canvas progress callback.
zm_add_test(tst_export_options SOURCES tst_export_options.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
