# The item settings form.
zm_add_test(tst_item_settings_form
  SOURCES tst_item_settings_form.cpp EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)
