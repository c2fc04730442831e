zm_add_benchmark(bench_reader SOURCES bench_reader.cpp LIBS zm_viewers_reader Qt6::WebEngineWidgets)
