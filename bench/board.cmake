zm_add_benchmark(bench_board SOURCES bench_board.cpp LIBS zm_board)
