zm_add_benchmark(bench_pdf SOURCES bench_pdf.cpp LIBS zm_viewers_pdf)
