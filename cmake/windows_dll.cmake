# A DLL of this project for Windows hosts (zarv_dll.dll, zarv_station.dll):
# names and ordinals from its definition file, the C and C++ run-times linked
# in so that it imports only Windows' own DLLs, and import libraries for
# hosts that link at build time, MinGW's NAME.dll.a and MSVC's NAME.lib,
# beside the definition file they are made from (import_libraries.cmake).
#
#   zarv_windows_dll(TARGET OBJECTS_TARGET DEF_FILE [EXPORT_COUNT])
function(zarv_windows_dll target objects def)
  set(count "")
  if(ARGC GREATER 3)
    set(count -DCOUNT=${ARGV3})
  endif()
  target_sources(${target} PRIVATE ${def})
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
  target_link_options(${target} PRIVATE -static -Wl,--enable-stdcall-fixup)
  find_program(ZARV_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
  else()
    set(machine x86_64)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNAME=$<TARGET_FILE_BASE_NAME:${target}> ${count}
            -DMACHINE=${machine} -DDEF=${def}
            "-DOBJECTS=$<TARGET_OBJECTS:${objects}>"
            -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DLLVM_DLLTOOL=${ZARV_LLVM_DLLTOOL}
            -DOUT=$<TARGET_LINKER_FILE_DIR:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/import_libraries.cmake
    VERBATIM)
endfunction()
