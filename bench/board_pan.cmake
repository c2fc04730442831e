# Panning a 10,000-item board zoomed out, beside plain pixmap items.
zm_add_benchmark(bench_board_pan SOURCES bench_board_pan.cpp LIBS zm_board)
