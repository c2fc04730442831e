# The preferences window on a real X server, each tab as a person sees it.
zm_add_test(tst_preferences_look SOURCES tst_preferences_look.cpp tst_preferences_fixtures.h tst_window_fixtures.h
  LIBS zm_app Qt6::Test DISPLAY)
