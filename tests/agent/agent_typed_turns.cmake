# Typed safeguard setting changes through a rules-only turn.
zm_add_test(tst_agent_typed_turns SOURCES tst_agent_typed_turns.cpp LIBS zm_agent)
