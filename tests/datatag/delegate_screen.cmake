# The delegate's cells and editors on a real X server, as a user sees them;
# with ZM_SCREENSHOT_DIR set, each scene is saved there.
zm_add_test(tst_delegate_screen
  SOURCES tst_delegate_screen.cpp DelegateTestSupport.h tst_tree_view_support.h DtagTestSupport.h
  LIBS zm_datatag zm_library_widgets zm_look Qt6::Test
  DISPLAY)
