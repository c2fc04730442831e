# The agent dock in a real main window: frame, status line, saved sessions,
# transcript, requests planned by the rules and by a loopback model server,
# questions on cards, and the window closing while work goes on.
zm_add_test(tst_agent_panel DISPLAY
  SOURCES tst_agent_panel.cpp tst_agent_panel_flow.cpp tst_agent_panel_screens.cpp tst_agent_panel_fixture.h
    tst_agent_plan_fixture.h tst_llm_server.h
    tst_agent_panel_checks.cpp tst_agent_panel_run.cpp tst_agent_panel_run_look.cpp tst_agent_panel_run_fixture.h
    tst_agent_undo_fixture.h
  LIBS zm_app Qt6::Network Qt6::Test)
