# The target executor's command lines and desktop opens, the launch rules
# and the launch watch, with the recording stand-in program and real windows.
foreach(test_name tst_target_executor tst_launch_watch)
  if(test_name STREQUAL tst_target_executor)
    zm_add_test(${test_name} SOURCES tst_target_executor.cpp tst_viewer_test_support.h LIBS zm_viewers_base)
  else()
    zm_add_test(${test_name} SOURCES tst_launch_watch.cpp tst_viewer_test_support.h LIBS zm_viewers_base DISPLAY)
  endif()
  add_dependencies(${test_name} zm_record_argv)
  target_compile_definitions(${test_name} PRIVATE ZM_RECORDER_PATH="$<TARGET_FILE:zm_record_argv>")
endforeach()
