# End to end: the built program under the X server takes typed changes from
# the MCP SDK client through the built zelmor-mcp on items written by Qt's
# own data stream through PyQt6: every value keeps or takes its type, what
# does not fit is refused by name, the value lists hold their colours, and
# an item whose font names no family is written back.
zm_add_test(tst_mcp_program_values SOURCES tst_mcp_program_values.cpp LIBS zm_exchange DISPLAY TIMEOUT 600)
target_compile_definitions(tst_mcp_program_values PRIVATE
  ZM_PROGRAM_PATH="$<TARGET_FILE:zelmor>"
  ZM_BRIDGE_PATH="$<TARGET_FILE:zelmor-mcp>"
  ZM_MCP_CLIENTS="${CMAKE_BINARY_DIR}/mcp-clients"
  ZM_HOST_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/node/host_calls.mjs")
add_dependencies(tst_mcp_program_values zelmor zelmor-mcp)
set_tests_properties(tst_mcp_program_values PROPERTIES FIXTURES_REQUIRED mcp_clients)
