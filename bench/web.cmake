zm_add_benchmark(bench_web SOURCES bench_web.cpp LIBS zm_viewers_web Qt6::Network)
