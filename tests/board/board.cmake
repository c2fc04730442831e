zm_add_test(tst_graphics_item SOURCES tst_graphics_item.cpp tst_board_fixtures.h LIBS zm_board)
zm_add_test(tst_environment_view
  SOURCES tst_environment_view.cpp tst_environment_view_file.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_path_variables
  SOURCES tst_board_path_variables.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board)
zm_add_test(tst_board_showcase
  SOURCES tst_board_showcase.cpp tst_board_window.h tst_board_fixtures.h
  LIBS zm_board Qt6::Svg DISPLAY)
