# 3D models opened inline in the main window with the real 3D viewer, on the
# X server with its OpenGL.
zm_add_test(tst_window_inline3d SOURCES tst_window_inline3d.cpp tst_window_fixtures.h LIBS zm_app Qt6::Test DISPLAY)
