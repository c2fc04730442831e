# The audit answer schema checked with ajv from the npm registry, pinned in
# schema/ and installed once into the build tree by a CTest fixture; when npm
# cannot install it the fixture fails and so does the check.
find_program(ZM_AGENT_NODE node)
set(zm_agent_schema_modules ${CMAKE_BINARY_DIR}/agent-schema)
add_test(NAME agent_schema_install
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/mcp/install_clients.sh ${CMAKE_CURRENT_SOURCE_DIR}/schema ${zm_agent_schema_modules})
set_tests_properties(agent_schema_install PROPERTIES FIXTURES_SETUP agent_schema TIMEOUT 600)
if(NOT ZM_AGENT_NODE)
  set(ZM_AGENT_NODE sh -c "echo 'node is not installed (scripts/install-deps.sh installs it)' >&2; exit 1" node)
endif()
add_test(NAME tst_agent_schema COMMAND ${ZM_AGENT_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/node/audit_schema.test.mjs)
set_tests_properties(tst_agent_schema PROPERTIES
  FIXTURES_REQUIRED agent_schema
  TIMEOUT 900
  ENVIRONMENT "ZM_AGENT_PROBE=$<TARGET_FILE:zm_agent_probe>;ZM_AGENT_SCHEMA_MODULES=${zm_agent_schema_modules}")
