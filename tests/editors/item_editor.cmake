# The item editor window: its modes, loading an item and reading the form.
zm_add_test(tst_item_editor_window
  SOURCES tst_item_editor_window.cpp tst_item_editor_form.cpp tst_item_editor_save.cpp
    tst_item_editor_picture_threads.cpp ItemEditorTestSupport.h EditorsTestSupport.h
  LIBS zm_editors Qt6::Test)

# The item editor shown on the X server: its opening size and its controls'
# contrast in both themes.
zm_add_test(tst_item_editor_screens
  SOURCES tst_item_editor_screens.cpp ItemEditorTestSupport.h
  LIBS zm_editors Qt6::Test DISPLAY)
