# The shared browser profile and page against the real web engine, with pages
# from a loopback server in the test; on the X server.
zm_add_test(tst_web_profile SOURCES tst_web_profile.cpp tst_viewer_test_support.h tst_web_support.h
  LIBS zm_viewers_base Qt6::WebEngineWidgets Qt6::Network DISPLAY)
target_compile_definitions(tst_web_profile PRIVATE ZM_RECORDER_PATH="")
