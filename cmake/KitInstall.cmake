# Install rules shared by the kit's libraries.

# Installs a DLL, its public header and two import libraries: the MinGW one the
# linker made (lib<name>.dll.a) and one for Microsoft linkers (<name>.lib) made
# from the module definition file with dlltool.
function(kit_install_library target def header)
  set(msvc_lib ${CMAKE_CURRENT_BINARY_DIR}/${target}.lib)
  add_custom_command(
    OUTPUT ${msvc_lib}
    COMMAND ${KIT_DLLTOOL} --input-def ${def} --dllname ${target}.dll --output-lib ${msvc_lib}
    DEPENDS ${def}
    COMMENT "Import library for Microsoft linkers: ${target}.lib")
  add_custom_target(${target}_msvc_lib ALL DEPENDS ${msvc_lib})
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
  install(TARGETS ${target} RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES ${header} DESTINATION include)
  install(FILES ${msvc_lib} DESTINATION lib)
endfunction()
