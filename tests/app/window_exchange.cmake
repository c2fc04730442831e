# The archive import dialog and the window's archive export and import.
zm_add_test(tst_window_exchange SOURCES tst_window_exchange.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
# The DataTag default registry as the first window and a canvas import fill
# it: a binary of its own, since the registry lives as long as the process.
zm_add_test(tst_window_dtg_defaults SOURCES tst_window_dtg_defaults.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
