# Real MCP clients from the npm registry drive the built zelmor-mcp. The
# packages are pinned in clients/ and installed once into the build tree by
# a CTest fixture; when npm cannot install them the fixture fails and so do
# the tests that need it.
find_program(ZM_NODE node)
set(zm_mcp_clients ${CMAKE_BINARY_DIR}/mcp-clients)
set(zm_mcp_claude_code ${CMAKE_BINARY_DIR}/mcp-claude-code)

add_test(NAME mcp_clients_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_clients.sh ${CMAKE_CURRENT_SOURCE_DIR}/clients ${zm_mcp_clients})
set_tests_properties(mcp_clients_install PROPERTIES FIXTURES_SETUP mcp_clients TIMEOUT 600)

if(NOT ZM_NODE)
  # Say so in the test run instead of leaving the tests out.
  set(ZM_NODE sh -c "echo 'node is not installed (scripts/install-deps.sh installs it)' >&2; exit 1" node)
endif()

foreach(suite sdk1 client2)
  add_test(NAME tst_mcp_${suite}
    COMMAND ${ZM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/node/${suite}.test.mjs)
  set_tests_properties(tst_mcp_${suite} PROPERTIES
    FIXTURES_REQUIRED mcp_clients
    TIMEOUT 900
    ENVIRONMENT "ZM_BRIDGE=$<TARGET_FILE:zelmor-mcp>;ZM_MCP_CLIENTS=${zm_mcp_clients};ZM_MCP_GOLDEN=${CMAKE_CURRENT_SOURCE_DIR}/golden")
endforeach()

# The shipped Claude Code plugin, checked with the real `claude` command line.
add_test(NAME mcp_claude_code_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_clients.sh ${CMAKE_CURRENT_SOURCE_DIR}/claude-code ${zm_mcp_claude_code}
          node_modules/@anthropic-ai/claude-code/install.cjs)
set_tests_properties(mcp_claude_code_install PROPERTIES FIXTURES_SETUP mcp_claude_code TIMEOUT 900)
zm_add_test(tst_mcp_claude_code SOURCES tst_mcp_claude_code.cpp LIBS zm_mcp TIMEOUT 600)
target_compile_definitions(tst_mcp_claude_code PRIVATE
  ZM_BRIDGE_PATH="$<TARGET_FILE:zelmor-mcp>"
  ZM_MCP_PLUGIN_DIR="${PROJECT_SOURCE_DIR}/integrations/claude-code")
add_dependencies(tst_mcp_claude_code zelmor-mcp)
set_tests_properties(tst_mcp_claude_code PROPERTIES
  FIXTURES_REQUIRED mcp_claude_code
  ENVIRONMENT "ZM_CLAUDE_CLI=${zm_mcp_claude_code}/node_modules/.bin/claude")
