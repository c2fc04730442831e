# Opening items from the board: double click, routing to the executor, the
# viewer registry and linked environments; and inline environments.
zm_add_test(tst_board_opening
  SOURCES tst_board_opening.cpp tst_board_window.h tst_board_fixtures.h ../viewers/tst_viewer_test_support.h
  LIBS zm_board)
target_include_directories(tst_board_opening PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../viewers)
add_dependencies(tst_board_opening zm_record_argv)
target_compile_definitions(tst_board_opening PRIVATE ZM_RECORDER_PATH="$<TARGET_FILE:zm_record_argv>")
