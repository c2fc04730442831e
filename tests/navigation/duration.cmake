# Entry durations read from real media files (made with ffmpeg) by a silent
# media player.
zm_add_test(tst_nav_duration
  SOURCES tst_nav_duration.cpp ../board/tst_board_fixtures.h
  LIBS zm_navigation)
target_include_directories(tst_nav_duration PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../board)
