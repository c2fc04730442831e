# Archives against another writer's library (ZELMOR_EXCHANGE_CHECK).
add_executable(exchange_check_tool exchange_check_tool.cpp)
target_link_libraries(exchange_check_tool PRIVATE zm_exchange_share Qt6::Gui)
zm_add_test(tst_exchange_check SOURCES tst_exchange_check.cpp)
target_compile_definitions(tst_exchange_check PRIVATE ZM_EXCHANGE_CHECK_TOOL="$<TARGET_FILE:exchange_check_tool>")
add_dependencies(tst_exchange_check exchange_check_tool)
