# The rich-text window: formatting, lists, links, images, cleaning, files
# and PDF export.
zm_add_test(tst_text_edit
  SOURCES tst_text_edit.cpp
  LIBS zm_datatag zm_look Qt6::Test)
