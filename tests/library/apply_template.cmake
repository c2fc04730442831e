# The apply-template dialog on its own: check boxes per field, the picture
# choice, the live preview and the tree's height.
zm_add_test(tst_apply_template_dialog
  SOURCES tst_apply_template_dialog.cpp
  LIBS zm_library_widgets Qt6::Test)
# Widgets kept beside a tree's rows, which the dialog's boxes and the search
# criteria's use.
zm_add_test(tst_tree_row_boxes
  SOURCES tst_tree_row_boxes.cpp
  LIBS zm_library_widgets Qt6::Test)
