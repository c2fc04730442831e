# The agent dock's reviews in a real main window, driven by their buttons:
# item update cards, and the picture review against a loopback web server.
zm_add_test(tst_agent_panel_reviews DISPLAY
  SOURCES tst_agent_panel_reviews.cpp tst_agent_panel_fixture.h tst_agent_plan_fixture.h tst_llm_server.h
    tst_agent_pictures_fixture.h tst_agent_undo_fixture.h
  LIBS zm_app Qt6::Network Qt6::Test)
