# The board taking over the item editor's save steps.
zm_add_test(tst_board_item_editor_link
  SOURCES tst_board_item_editor_link.cpp tst_board_edit_fixture.h tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
