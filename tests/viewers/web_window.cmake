# The web viewer window against the real web engine, with pages and a
# stand-in player API from a loopback server in the test; on the X server.
zm_add_test(tst_web_window SOURCES tst_web_window.cpp tst_web_support.h
  LIBS zm_viewers_web Qt6::Network DISPLAY)
