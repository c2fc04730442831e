# Resident memory of 100- and 1,000-item boards at overview, read from a
# child process (zm_board_memory_child) that opens the board alone.
add_executable(zm_board_memory_child board_memory_child.cpp)
target_link_libraries(zm_board_memory_child PRIVATE zm_board)
zm_warnings(zm_board_memory_child)

zm_add_benchmark(bench_board_memory SOURCES bench_board_memory.cpp LIBS zm_envformat zm_library Qt6::Gui)
target_compile_definitions(bench_board_memory PRIVATE ZM_BOARD_MEMORY_CHILD="$<TARGET_FILE:zm_board_memory_child>")
add_dependencies(bench_board_memory zm_board_memory_child)
