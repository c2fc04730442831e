# The value-type panel beside a DataTag tree.
zm_add_test(tst_value_type_widget
  SOURCES tst_value_type_widget.cpp ValueListTestSupport.h EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)
target_include_directories(tst_value_type_widget PRIVATE ${CMAKE_SOURCE_DIR}/tests/datatag)
