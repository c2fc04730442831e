# Window placement inside the free area of the screen, and readable quiet text.
zm_add_test(tst_screen_fit
  SOURCES tst_screen_fit.cpp
  LIBS zm_look Qt6::Widgets)
