# What the agent dock plans against: a main window's board of 5,000 items,
# each under a three-level template chain, turned into the panel's snapshot.
zm_add_benchmark(bench_agent_bridge SOURCES bench_agent_bridge.cpp LIBS zm_app)
