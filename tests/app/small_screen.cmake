# Windows and dialogs on a 1366 x 768 screen: the offscreen platform given a
# screen of that size.
zm_add_test(tst_small_screen
  SOURCES tst_small_screen.cpp ../editors/ItemEditorTestSupport.h
  LIBS zm_app Qt6::Test)
target_include_directories(tst_small_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../editors)
set_tests_properties(tst_small_screen PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/data/screen-1366x768.json")
