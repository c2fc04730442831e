# The DataTag tree view, its cell undo commands and its drag, drop and paste.
zm_add_test(tst_cell_commands
  SOURCES tst_cell_commands.cpp DtagTestSupport.h
  LIBS zm_datatag)
zm_add_test(tst_tree_drop
  SOURCES tst_tree_drop.cpp DtagTestSupport.h
  LIBS zm_datatag)
zm_add_test(tst_tree_view
  SOURCES tst_tree_view.cpp tst_tree_view_input.cpp tst_tree_view_support.h DtagTestSupport.h
  LIBS zm_datatag zm_look Qt6::Test)
zm_add_test(tst_tree_view_screen
  SOURCES tst_tree_view_screen.cpp tst_tree_view_support.h DtagTestSupport.h
  LIBS zm_datatag zm_look
  DISPLAY)
zm_add_test(tst_tree_view_xclipboard
  SOURCES tst_tree_view_xclipboard.cpp tst_tree_view_support.h DtagTestSupport.h
  LIBS zm_datatag zm_look
  DISPLAY)
# The X clipboard is one per server: another display test taking it while a
# second process holds it here would make the paste read the wrong owner.
set_tests_properties(tst_tree_view_xclipboard PROPERTIES RUN_SERIAL TRUE)
