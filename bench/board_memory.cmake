# Resident memory of 100- and 1,000-item boards at overview, read from a
# child process: zm_board_memory_child opens the board alone,
# zm_window_memory_child runs the program's own start-up and main window.
add_executable(zm_board_memory_child board_memory_child.cpp)
target_link_libraries(zm_board_memory_child PRIVATE zm_board)
zm_warnings(zm_board_memory_child)

add_executable(zm_window_memory_child window_memory_child.cpp)
target_link_libraries(zm_window_memory_child PRIVATE zm_app)
zm_warnings(zm_window_memory_child)

zm_add_benchmark(bench_board_memory SOURCES bench_board_memory.cpp LIBS zm_envformat zm_library Qt6::Gui)
target_compile_definitions(bench_board_memory PRIVATE ZM_BOARD_MEMORY_CHILD="$<TARGET_FILE:zm_board_memory_child>"
  ZM_WINDOW_MEMORY_CHILD="$<TARGET_FILE:zm_window_memory_child>")
add_dependencies(bench_board_memory zm_board_memory_child zm_window_memory_child)
