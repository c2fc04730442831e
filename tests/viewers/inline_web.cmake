# The inline web widget against the real web engine, with pages and a
# stand-in player API from a loopback server in the test; on the X server.
zm_add_test(tst_inline_web SOURCES tst_inline_web.cpp tst_web_support.h
  LIBS zm_viewers_web Qt6::Network DISPLAY)
