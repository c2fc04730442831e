# Undo of agent runs: before-state capture, deltas, undo and redo over real
# item and environment files, also over items holding every stored value type.
zm_add_test(tst_agent_undo SOURCES tst_agent_undo.cpp tst_agent_typed_undo.cpp tst_agent_undo_fixture.h LIBS zm_agent)
