# Value lists: the model and its undo commands, the view, its delegate, its
# drops and the .dtl files it opens and saves.
zm_add_test(tst_value_list
  SOURCES tst_value_list_commands.cpp tst_value_list_file.cpp tst_value_list_drop.cpp tst_value_list_delegate.cpp
          ValueListTestSupport.h EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)
target_include_directories(tst_value_list PRIVATE ${CMAKE_SOURCE_DIR}/tests/datatag)
