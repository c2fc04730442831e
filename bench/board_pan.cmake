# Panning boards of 1,000 to 100,000 items zoomed out, over and off their background, beside plain pixmap items.
zm_add_benchmark(bench_board_pan SOURCES bench_board_pan.cpp LIBS zm_board)
