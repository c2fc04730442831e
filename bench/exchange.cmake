zm_add_benchmark(bench_exchange SOURCES bench_exchange.cpp LIBS zm_exchange)
