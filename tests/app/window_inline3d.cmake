# 3D models opened inline in the main window with the real 3D viewer, on the
# X server with its OpenGL.
zm_add_test(tst_window_inline3d SOURCES tst_window_inline3d.cpp tst_window_fixtures.h
  ${CMAKE_SOURCE_DIR}/tests/viewers/Z3dTestModels.cpp LIBS zm_app Qt6::Test DISPLAY)
target_include_directories(tst_window_inline3d PRIVATE ${CMAKE_SOURCE_DIR}/tests/viewers)
