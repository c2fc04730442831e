# The preferences dialog: its tabs and controls acting at once, the
# description for the agent, keys kept in the credential store.
zm_add_test(tst_preferences SOURCES tst_preferences.cpp tst_preferences_fixtures.h tst_window_fixtures.h
  LIBS zm_app Qt6::Test)
