# Outside runs in the agent dock of a real main window: when the user is
# asked, the refusals, the approval card, the run's state reports, withdrawal,
# the undo, history and context the MCP host reads, and the host's tools
# reaching the dock over a real local socket.
zm_add_test(tst_agent_panel_external DISPLAY
  SOURCES tst_agent_panel_external.cpp tst_agent_panel_mcp.cpp tst_agent_panel_run_fixture.h tst_agent_undo_fixture.h
  LIBS zm_app Qt6::Network Qt6::Test)
