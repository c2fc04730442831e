zm_add_benchmark(bench_targets SOURCES bench_targets.cpp LIBS zm_board)
