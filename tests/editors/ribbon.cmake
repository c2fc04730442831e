# The ribbon's colour palette, decoration sidebar and image selector.
zm_add_test(tst_ribbon_widgets
  SOURCES tst_color_palette.cpp tst_ribbon_sidebar.cpp tst_image_selector.cpp EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)
