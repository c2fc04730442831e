# The DataTag editor window reached from the main window's menus and from the
# item editor's Data Tags tab, and the typed fields it defines offered by the
# item editor.
zm_add_test(tst_window_datatag_editor
  SOURCES tst_window_datatag_editor.cpp tst_window_fixtures.h
  LIBS zm_app Qt6::Test)
