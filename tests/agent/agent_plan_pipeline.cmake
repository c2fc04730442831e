# Typed requests through parse, scope, questions, queries, validation and
# confirmation.
zm_add_test(tst_agent_plan_pipeline SOURCES tst_agent_plan_pipeline.cpp LIBS zm_agent)
