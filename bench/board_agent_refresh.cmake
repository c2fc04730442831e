# The agent's refresh of a shown board of 20,000 placements that a batch adds
# 2,000 new items to, beside the floor of adding as many plain pixmap items.
zm_add_benchmark(bench_board_agent_refresh SOURCES bench_board_agent_refresh.cpp LIBS zm_board)
