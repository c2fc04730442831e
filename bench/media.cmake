zm_add_benchmark(bench_media SOURCES bench_media.cpp LIBS zm_viewers_media)
