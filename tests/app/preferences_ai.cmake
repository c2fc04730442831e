# The AI tab: providers, connection tests against a loopback fake of the
# chat interfaces, the local model's download, the server archive and the
# start of a fake llama-server; the AI apps group with a fake claude.
add_executable(fake_llama_server fake_llama_server.cpp)
target_link_libraries(fake_llama_server PRIVATE Qt6::Network)
zm_add_test(tst_preferences_ai
  SOURCES tst_preferences_ai.cpp tst_preferences_apps.cpp tst_preferences_fixtures.h tst_loopback_http.h tst_window_fixtures.h
  LIBS zm_app QuaZip::QuaZip Qt6::Test)
add_dependencies(tst_preferences_ai fake_llama_server)
target_compile_definitions(tst_preferences_ai PRIVATE ZM_FAKE_LLAMA_SERVER="$<TARGET_FILE:fake_llama_server>")
