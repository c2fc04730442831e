# The agent dock: the HTML result summary against its rows, transcript
# appends against a bare rich-text view, and storing a full undo session.
zm_add_benchmark(bench_agent_panel SOURCES bench_agent_panel.cpp LIBS zm_agent_panel)
