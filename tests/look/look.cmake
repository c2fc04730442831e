# The shared look: theme, icons, progress dialog, the system colour scheme
# layer, and the compiled-in icons and fonts.

# A resource bundle registered while the tests run, for the icon cache's
# treatment of a name that appears only later.
qt_add_binary_resources(tst_look_late_icons ${CMAKE_CURRENT_SOURCE_DIR}/data/late_icons.qrc
                        DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/late_icons.rcc)

zm_add_test(tst_look
  SOURCES tst_resources.cpp tst_theme.cpp tst_icons.cpp tst_type_icons.cpp tst_progress_dialog.cpp
          tst_color_scheme_portal.cpp
  LIBS zm_look Qt6::DBus)
add_dependencies(tst_look tst_look_late_icons)
target_compile_definitions(tst_look PRIVATE ZM_LATE_ICONS_RCC="${CMAKE_CURRENT_BINARY_DIR}/late_icons.rcc"
                                           ZM_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")

# Renders themed buttons, tiles and the progress dialog in both themes to
# PNG files, for looking at them: look_preview [output folder].
add_executable(look_preview look_preview.cpp)
target_link_libraries(look_preview PRIVATE zm_look)
zm_warnings(look_preview)
