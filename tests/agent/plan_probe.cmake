# zm_agent_plan_probe answers planning requests (parse, scope, questions,
# confirmation, validation) line by line on standard input.
add_executable(zm_agent_plan_probe zm_agent_plan_probe.cpp)
target_link_libraries(zm_agent_plan_probe PRIVATE zm_agent)
zm_warnings(zm_agent_plan_probe)

zm_add_test(tst_agent_plan_probe SOURCES tst_agent_plan_probe.cpp LIBS zm_agent)
target_compile_definitions(tst_agent_plan_probe PRIVATE ZM_AGENT_PLAN_PROBE="$<TARGET_FILE:zm_agent_plan_probe>")
add_dependencies(tst_agent_plan_probe zm_agent_plan_probe)

# The two edit distances against the npm registry's damerau-levenshtein and
# fast-levenshtein, pinned in distance/ and installed once into the build
# tree by a CTest fixture.
find_program(ZM_PLAN_NODE node)
set(zm_agent_distance_modules ${CMAKE_BINARY_DIR}/agent-distance)
add_test(NAME agent_distance_install
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/mcp/install_clients.sh ${CMAKE_CURRENT_SOURCE_DIR}/distance ${zm_agent_distance_modules})
set_tests_properties(agent_distance_install PROPERTIES FIXTURES_SETUP agent_distance TIMEOUT 600)
if(NOT ZM_PLAN_NODE)
  set(ZM_PLAN_NODE sh -c "echo 'node is not installed (scripts/install-deps.sh installs it)' >&2; exit 1" node)
endif()
add_test(NAME tst_agent_distance COMMAND ${ZM_PLAN_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/node/edit_distance.test.mjs)
set_tests_properties(tst_agent_distance PROPERTIES
  FIXTURES_REQUIRED agent_distance
  TIMEOUT 900
  ENVIRONMENT "ZM_AGENT_PLAN_PROBE=$<TARGET_FILE:zm_agent_plan_probe>;ZM_AGENT_DISTANCE_MODULES=${zm_agent_distance_modules}")
