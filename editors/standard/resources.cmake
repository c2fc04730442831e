# The compiled-in standard definition and value lists (":/dtg/..."), written
# at build time by our own writer so they always match the file formats.
add_executable(zm_standard_dtg_gen ${CMAKE_CURRENT_LIST_DIR}/zm_standard_dtg_gen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ZStandardTemplate.cpp)
target_include_directories(zm_standard_dtg_gen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zm_standard_dtg_gen PRIVATE zm_datatag)
set(zm_dtg_out ${CMAKE_CURRENT_BINARY_DIR}/dtg)
set(zm_dtg_files ${zm_dtg_out}/standard.dtg ${zm_dtg_out}/standard_collection_role.dtl
  ${zm_dtg_out}/standard_flagged.dtl)
add_custom_command(OUTPUT ${zm_dtg_files}
  COMMAND zm_standard_dtg_gen ${zm_dtg_out}
  DEPENDS zm_standard_dtg_gen
  COMMENT "Writing the compiled-in standard definition")
qt_add_resources(zm_editors zm_standard_dtg PREFIX /dtg BASE ${zm_dtg_out} FILES ${zm_dtg_files})
