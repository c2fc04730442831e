# The preferences window: building it, describing it for the agent; the
# update check: from a window shown to the update request, and the feed parser.
zm_add_benchmark(bench_preferences SOURCES bench_preferences.cpp LIBS zm_app)
target_include_directories(bench_preferences PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
