# The navigation manager on a real board: undo steps on the window's stack,
# the context menu entries, the playlist editor's launch, the removal of
# broken entries, and wait-for-finish playback with a stand-in viewer.
zm_add_test(tst_nav_board
  SOURCES tst_nav_board.cpp tst_nav_board_playback.cpp tst_nav_board_fixture.h
    ../board/tst_board_window.h ../board/tst_board_fixtures.h
  LIBS zm_navigation)
target_include_directories(tst_nav_board PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../board)
