# Start-up: process start to the first window on screen, and to the first
# paint of a generated 500-item board, beside the floor of starting `true`.
# zm_startup_child runs the program's start-up sequence.
add_executable(zm_startup_child startup_child.cpp)
target_link_libraries(zm_startup_child PRIVATE zm_app)
zm_warnings(zm_startup_child)

zm_add_benchmark(bench_startup SOURCES bench_startup.cpp LIBS zm_envformat zm_library Qt6::Gui)
target_compile_definitions(bench_startup PRIVATE ZM_STARTUP_CHILD="$<TARGET_FILE:zm_startup_child>")
add_dependencies(bench_startup zm_startup_child)
