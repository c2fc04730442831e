# A mixed playlist played through on a board shown on the X server, as a
# user would, with a picture of the waypoint name over the board.
zm_add_test(tst_nav_showcase
  SOURCES tst_nav_showcase.cpp tst_nav_board_fixture.h ../board/tst_board_window.h ../board/tst_board_fixtures.h
  LIBS zm_navigation DISPLAY)
target_include_directories(tst_nav_showcase PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../board)
