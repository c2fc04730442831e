zm_add_benchmark(bench_library SOURCES bench_library.cpp LIBS zm_library)
