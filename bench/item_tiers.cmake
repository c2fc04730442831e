zm_add_benchmark(bench_item_tiers SOURCES bench_item_tiers.cpp LIBS zm_exchange_share PNG::PNG)
