# The DataTag editor window and the binding of its actions.
zm_add_test(tst_datatag_editor_window
  SOURCES tst_datatag_editor_window.cpp ValueListTestSupport.h EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)
