# The agent dock's widget-free checks and texts: save-first and title-change
# checks, pre-flight warnings, result summaries, follow-up chips and undo lines.
zm_add_test(tst_agent_panel_checks SOURCES tst_agent_panel_checks.cpp LIBS zm_agent_panel)
