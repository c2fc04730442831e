zm_add_benchmark(bench_canvas SOURCES bench_canvas.cpp LIBS zm_exchange_share Qt6::Concurrent)
