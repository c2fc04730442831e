# The 3D model loader and its materials and texture search, headless, over
# model files the tests write.
# Models read through the reader program are compared with the import in
# the test's own process, and every death of the reader is tried.
zm_add_test(tst_3d_loader
  SOURCES tst_3d_loader.cpp tst_3d_materials.cpp tst_3d_reader.cpp Z3dTestModels.cpp
  LIBS zm_viewers_3d)
# Camera moves and the lighting maps' CPU half, headless.
zm_add_test(tst_3d_camera_lighting
  SOURCES tst_3d_camera.cpp tst_3d_environment.cpp Z3dTestModels.cpp
  LIBS zm_viewers_3d)
# The shading programs through a one-quad harness, and the view's drawing,
# input and lighting maps, on the X server.
zm_add_test(tst_3d_view SOURCES tst_3d_view.cpp LIBS zm_viewers_3d Qt6::Test DISPLAY)
# The viewer window and the inline widget with the camera store, on the X
# server.
zm_add_test(tst_3d_window SOURCES tst_3d_window.cpp Z3dTestModels.cpp LIBS zm_viewers_3d Qt6::Test DISPLAY)
