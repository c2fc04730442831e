# The agent dock's History tab: entry labels, undo lines, the rows of both
# stacks, the right-click menus, undo links, restore and re-apply.
zm_add_test(tst_agent_panel_history DISPLAY
  SOURCES tst_agent_panel_history.cpp tst_agent_panel_run_fixture.h tst_agent_undo_fixture.h
  LIBS zm_app Qt6::Network Qt6::Test)
