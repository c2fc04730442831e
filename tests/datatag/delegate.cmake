# The DataTag delegate: an editor per value type with its loading and
# committing, and the painting and sizes of cells.
zm_add_test(tst_tree_delegate
  SOURCES tst_tree_delegate.cpp DelegateTestSupport.h tst_tree_view_support.h DtagTestSupport.h
  LIBS zm_datatag zm_look Qt6::Test)
zm_add_test(tst_tree_delegate_paint
  SOURCES tst_tree_delegate_paint.cpp DelegateTestSupport.h tst_tree_view_support.h DtagTestSupport.h
  LIBS zm_datatag zm_look Qt6::Test)
