# Not a test: renders the item editor to PNG files, to look at it as a user
# would: item_editor_preview [output folder].
add_executable(item_editor_preview item_editor_preview.cpp)
target_link_libraries(item_editor_preview PRIVATE zm_editors)
target_include_directories(item_editor_preview PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
zm_warnings(item_editor_preview)
