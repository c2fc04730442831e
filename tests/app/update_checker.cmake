# The update checker over feeds served by a loopback server, and the main
# window's automatic and manual checks.
zm_add_test(tst_update_checker SOURCES tst_update_checker.cpp tst_loopback_http.h tst_window_fixtures.h
  LIBS zm_app Qt6::Test)
