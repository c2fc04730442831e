# An agent batch run in a child process and killed at every kill point,
# then rolled back from its journal and run again.
add_executable(zm_agent_kill_child zm_agent_kill_child.cpp zm_agent_kill_support.h)
target_link_libraries(zm_agent_kill_child PRIVATE zm_agent)
target_include_directories(zm_agent_kill_child PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
zm_warnings(zm_agent_kill_child)
zm_add_test(tst_agent_kill SOURCES tst_agent_kill.cpp tst_agent_undo_fixture.h zm_agent_kill_support.h LIBS zm_agent)
target_compile_definitions(tst_agent_kill PRIVATE ZM_AGENT_KILL_CHILD="$<TARGET_FILE:zm_agent_kill_child>")
add_dependencies(tst_agent_kill zm_agent_kill_child)
