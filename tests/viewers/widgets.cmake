# Viewer window state in a private settings folder, the fading overlay and
# the scroll handle.
zm_add_test(tst_viewer_widgets SOURCES tst_viewer_widgets.cpp LIBS zm_viewers_base)
