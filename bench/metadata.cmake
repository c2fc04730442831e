zm_add_benchmark(bench_metadata SOURCES bench_metadata.cpp LIBS zm_metadata)
target_include_directories(bench_metadata PRIVATE ${CMAKE_SOURCE_DIR}/tests/metadata)
