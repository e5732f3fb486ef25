# Install rules shared by the kit's libraries and programs.

# kit_strip_binary(<target>): every shipped binary is stripped right after it
# is linked, so the tests and dist/ both get the file a customer gets. Its
# debug information and symbols move to <file>.debug beside it in the build
# folder (never installed); the binary keeps a debug link to that file, which
# debuggers follow.
function(kit_strip_binary target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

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
  kit_strip_binary(${target})
  install(TARGETS ${target} RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES ${header} DESTINATION include)
  install(FILES ${msvc_lib} DESTINATION lib)
endfunction()

# Installs a program into bin/, stripped as kit_strip_binary describes.
function(kit_install_program target)
  kit_strip_binary(${target})
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()
