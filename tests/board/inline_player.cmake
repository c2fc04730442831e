# Inline viewers carried by the inline player host over their items on a real
# board, and the inline media widget playing a clip, on the X server.
zm_add_test(tst_inline_player_host
  SOURCES tst_inline_player_host.cpp tst_board_window.h tst_board_fixtures.h ../viewers/tst_media_fixtures.cpp
    ../viewers/tst_media_fixtures.h
  LIBS zm_viewers_media zm_board Qt6::Test DISPLAY)
target_include_directories(tst_inline_player_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../viewers)
# The board's kept inline 3D host, driven through the viewer registry with a
# stand-in viewer, on the X server.
zm_add_test(tst_inline_3d_host
  SOURCES tst_inline_3d_host.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board Qt6::Test DISPLAY)
