# End to end: the built program under the X server takes a plan from the MCP
# SDK client through the built bridge, runs it only as the user's setting
# allows, lists it in the history and undoes it; the card's buttons are
# found through the accessibility bus and clicked with the mouse.
zm_add_test(tst_mcp_program_runs SOURCES tst_mcp_program_runs.cpp LIBS zm_exchange DISPLAY TIMEOUT 600)
target_compile_definitions(tst_mcp_program_runs PRIVATE
  ZM_PROGRAM_PATH="$<TARGET_FILE:zelmor>"
  ZM_BRIDGE_PATH="$<TARGET_FILE:zelmor-mcp>"
  ZM_MCP_CLIENTS="${CMAKE_BINARY_DIR}/mcp-clients"
  ZM_HOST_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/node/host_calls.mjs"
  ZM_FIND_BUTTON="${CMAKE_CURRENT_SOURCE_DIR}/a11y/find_button.py")
add_dependencies(tst_mcp_program_runs zelmor zelmor-mcp)
# The mouse clicks where the button is on the shared X server: no other
# window may cover it meanwhile.
set_tests_properties(tst_mcp_program_runs PROPERTIES FIXTURES_REQUIRED mcp_clients RUN_SERIAL TRUE)
