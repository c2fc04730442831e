zm_add_benchmark(bench_items SOURCES bench_items.cpp LIBS zm_library)
