# A journalled fifty-command batch in a child process killed at every point
# of its run, then recovered by a fresh process.
add_executable(zm_agent_journal_child zm_agent_journal_child.cpp zm_agent_kill_support.h)
target_link_libraries(zm_agent_journal_child PRIVATE zm_agent)
target_include_directories(zm_agent_journal_child PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
zm_warnings(zm_agent_journal_child)
zm_add_test(tst_agent_journal_kill SOURCES tst_agent_journal_kill.cpp zm_agent_kill_support.h LIBS zm_agent)
target_compile_definitions(tst_agent_journal_kill PRIVATE ZM_AGENT_JOURNAL_CHILD="$<TARGET_FILE:zm_agent_journal_child>")
add_dependencies(tst_agent_journal_kill zm_agent_journal_child)
