# The agent dock end to end: the built program on a fresh library, its local
# model client pointed at the stand-in llama server, driven through the
# desktop's accessibility bus (AT-SPI) under its own D-Bus session.
add_executable(zm_agent_dock_library zm_agent_dock_library.cpp)
target_link_libraries(zm_agent_dock_library PRIVATE zm_exchange zm_envformat zm_library Qt6::Widgets)
zm_warnings(zm_agent_dock_library)
add_test(NAME e2e_agent_dock
  COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e_agent_dock.py
    $<TARGET_FILE:zelmor> $<TARGET_FILE:stand_in_llama_server> $<TARGET_FILE:zm_agent_dock_library>)
set_tests_properties(e2e_agent_dock PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
  ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS display RESOURCE_LOCK xserver)
