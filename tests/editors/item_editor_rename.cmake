# The item editor: rename on a new title, web archives, board steps, templates, label formatting and type controls.
zm_add_test(tst_item_editor_rename
  SOURCES tst_item_editor_rename.cpp tst_item_editor_templates.cpp tst_item_editor_label.cpp tst_item_editor_type_controls.cpp ItemEditorTestSupport.h EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)
