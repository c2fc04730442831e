# Boards out as JSON Canvas files and back in through the window's File
# commands, and canvases made to hurt.
zm_add_test(tst_window_canvas SOURCES tst_window_canvas.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test)
