zm_add_benchmark(bench_audio SOURCES bench_audio.cpp LIBS zm_viewers_media)
