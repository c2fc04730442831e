# End to end: the built program killed in the middle of an outside run comes
# back at its next start with the run as one recovered undo entry. The shim
# preloaded into it stops it at an exact item write.
add_library(zm_stop_after_renames MODULE zm_stop_after_renames.c)
target_link_libraries(zm_stop_after_renames PRIVATE ${CMAKE_DL_LIBS})
zm_add_test(tst_mcp_program_crash SOURCES tst_mcp_program_crash.cpp LIBS zm_exchange zm_agent DISPLAY TIMEOUT 900)
target_compile_definitions(tst_mcp_program_crash PRIVATE
  ZM_PROGRAM_PATH="$<TARGET_FILE:zelmor>"
  ZM_BRIDGE_PATH="$<TARGET_FILE:zelmor-mcp>"
  ZM_MCP_CLIENTS="${CMAKE_BINARY_DIR}/mcp-clients"
  ZM_HOST_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/node/host_calls.mjs"
  ZM_STOP_SHIM="$<TARGET_FILE:zm_stop_after_renames>")
add_dependencies(tst_mcp_program_crash zelmor zelmor-mcp zm_stop_after_renames)
# Two program starts on the shared X server, one after the other.
set_tests_properties(tst_mcp_program_crash PROPERTIES FIXTURES_REQUIRED mcp_clients RUN_SERIAL TRUE)
