# The preferences window on a real X server, each tab as a person sees it.
zm_add_test(tst_preferences_look SOURCES tst_preferences_look.cpp tst_preferences_fixtures.h tst_window_fixtures.h
  LIBS zm_app Qt6::Test DISPLAY)
# The tab titles again at 200 %: the scale changes the titles' widths.
add_test(NAME tst_preferences_look_200 COMMAND tst_preferences_look
  --gtest_filter=PreferencesLook.EveryTabTitleShowsWithoutScrollArrows)
set_tests_properties(tst_preferences_look_200 PROPERTIES TIMEOUT 900
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=2" LABELS display RESOURCE_LOCK xserver)
