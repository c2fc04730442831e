# Outside runs in the agent dock of a real main window: when the user is
# asked, the refusals, the approval card, the run's state reports, withdrawal,
# the undo, history and context the MCP host reads, and the host's tools
# reaching the dock over a real local socket; the windows' side of finished runs;
# the approval card on the screen in both themes; the chat a local model (the
# stand-in server) is sent after many outside runs.
zm_add_test(tst_agent_panel_external DISPLAY
  SOURCES tst_agent_panel_external.cpp tst_agent_panel_mcp.cpp tst_agent_panel_external_tools.cpp tst_agent_panel_bridge.cpp
    tst_agent_panel_external_look.cpp tst_agent_panel_mcp_settings.cpp tst_agent_panel_mcp_chat.cpp tst_agent_scripted_llm.h tst_agent_panel_run_fixture.h tst_agent_panel_mcp_fixture.h tst_agent_undo_fixture.h
  LIBS zm_app Qt6::Network Qt6::Test)
add_dependencies(tst_agent_panel_external stand_in_llama_server)
target_compile_definitions(tst_agent_panel_external PRIVATE
  ZM_STAND_IN_LLAMA_SERVER="$<TARGET_FILE:stand_in_llama_server>")
