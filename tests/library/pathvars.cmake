zm_add_test(tst_path_variables
  SOURCES tst_path_variables.cpp
  LIBS zm_library)

zm_add_test(tst_path_variables_dialogs
  SOURCES tst_path_variables_dialogs.cpp
  LIBS zm_library_widgets)
