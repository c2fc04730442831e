# The run journal: writing, removal after the session is stored, and the
# start-up recovery over hand-written journal files.
zm_add_test(tst_agent_journal SOURCES tst_agent_journal.cpp tst_agent_undo_fixture.h LIBS zm_agent)
