# Completion of one value inside a ";"-separated line.
zm_add_test(tst_delimited_completer
  SOURCES tst_delimited_completer.cpp
  LIBS zm_look Qt6::Test)
