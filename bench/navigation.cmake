zm_add_benchmark(bench_navigation SOURCES bench_navigation.cpp LIBS zm_board)
