# Not a test: renders the navigation panel, its style dialog and both
# editors to PNG files, to look at them as a user would: nav_preview [folder].
add_executable(nav_preview nav_preview.cpp)
target_link_libraries(nav_preview PRIVATE zm_navigation_widgets zm_editors)
target_include_directories(nav_preview PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
zm_warnings(nav_preview)
