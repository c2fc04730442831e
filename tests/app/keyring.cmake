# The credential store against a real Secret Service: gnome-keyring on a
# session bus of the test's own (dbus-run-session).
zm_add_test(tst_keyring SOURCES tst_keyring.cpp LIBS zm_llm Qt6::Test)
