zm_add_benchmark(bench_index SOURCES bench_index.cpp LIBS zm_index)
