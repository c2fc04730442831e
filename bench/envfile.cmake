zm_add_benchmark(bench_envfile SOURCES bench_envfile.cpp LIBS zm_envformat)
