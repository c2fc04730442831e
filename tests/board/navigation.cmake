# Board navigation input: modes, bindings, continuous pan and zoom, animated
# zoom and flights, zoom limits; on a plain view of known size.
zm_add_test(tst_board_navigation
  SOURCES tst_board_navigation_math.cpp tst_board_navigation_input.cpp tst_board_navigation_motion.cpp
    tst_board_navigation_fixture.h
  LIBS zm_board)
