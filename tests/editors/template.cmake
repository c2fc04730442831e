# The standard definition: written into a library and compiled in.
zm_add_test(tst_standard_template
  SOURCES tst_standard_template.cpp ValueListTestSupport.h EditorsTestSupport.h
  LIBS zm_editors zm_exchange)
