# The metadata tests that hand the look-ups a fake movie database key, run
# again with every log category on: neither the program's log nor the tests'
# own output may show the key.
set(_zm_meta_key_tests tst_meta_secrets tst_meta_services tst_meta_fetch tst_meta_art_search tst_meta_dates
  tst_meta_keyring)
set(_zm_meta_key_binaries "")
foreach(_zm_test IN LISTS _zm_meta_key_tests)
  string(APPEND _zm_meta_key_binaries "$<TARGET_FILE:${_zm_test}>|")
endforeach()
add_test(NAME tst_meta_key_in_no_output
  COMMAND ${CMAKE_COMMAND} -DBINARIES=${_zm_meta_key_binaries} -P ${CMAKE_CURRENT_SOURCE_DIR}/scan_for_key.script)
set_tests_properties(tst_meta_key_in_no_output PROPERTIES TIMEOUT 900)
