# Not a test: renders the editors to PNG files, to look at them as a user
# would: editors_preview [output folder].
add_executable(editors_preview editors_preview.cpp)
target_link_libraries(editors_preview PRIVATE zm_editors)
target_include_directories(editors_preview PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
zm_warnings(editors_preview)
