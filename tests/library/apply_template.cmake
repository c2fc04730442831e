# The apply-template dialog on its own: check boxes per field, the picture
# choice, the live preview and the tree's height.
zm_add_test(tst_apply_template_dialog
  SOURCES tst_apply_template_dialog.cpp
  LIBS zm_library_widgets Qt6::Test)
