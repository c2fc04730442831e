zm_add_benchmark(bench_delegate SOURCES bench_delegate.cpp LIBS zm_datatag)
