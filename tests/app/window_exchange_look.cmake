# The archive import dialog and the archive commands' messages on the X server.
zm_add_test(tst_window_exchange_look SOURCES tst_window_exchange_look.cpp tst_window_fixtures.h
  LIBS zm_app Qt6::Test DISPLAY)
