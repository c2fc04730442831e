zm_add_benchmark(bench_3d SOURCES bench_3d.cpp ${CMAKE_SOURCE_DIR}/tests/viewers/Z3dTestModels.cpp LIBS zm_viewers_3d)
target_include_directories(bench_3d PRIVATE ${CMAKE_SOURCE_DIR}/tests/viewers)
