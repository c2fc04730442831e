# The program's start-up: the exclusive local server, the single instance,
# the start sequence and the file association. zm_app_probe runs the real
# start-up sequence in child processes.
add_executable(zm_app_probe zm_app_probe.cpp)
target_link_libraries(zm_app_probe PRIVATE zm_app)
zm_warnings(zm_app_probe)

zm_add_test(tst_exclusive_server SOURCES tst_exclusive_server.cpp LIBS zm_base Qt6::Network)
zm_add_test(tst_single_instance SOURCES tst_single_instance.cpp ZProbe.h LIBS zm_app)
zm_add_test(tst_startup SOURCES tst_startup.cpp ZProbe.h LIBS zm_app)
zm_add_test(tst_file_association SOURCES tst_file_association.cpp LIBS zm_app)
foreach(probe_user IN ITEMS tst_single_instance tst_startup)
  target_compile_definitions(${probe_user} PRIVATE ZM_APP_PROBE="$<TARGET_FILE:zm_app_probe>")
  add_dependencies(${probe_user} zm_app_probe)
endforeach()
