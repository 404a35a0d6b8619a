# Makes the import libraries of zarv_dll.dll, run after the DLL is linked:
#   cmake -DMACHINE=i386|x86_64 -DDEF=src/zarv_dll.def -DOBJECTS=a.obj;b.obj
#         -DNM=... -DDLLTOOL=... -DLLVM_DLLTOOL=... -DOUT=folder -P import_libraries.cmake
#
# The DLL exports the fourteen undecorated names at ordinals 1 to 14 (the
# definition file). A 32-bit host compiled with zarv_dll_api.h refers to the
# __stdcall names, _uo_anglecf_ewinkel@36 and the like, so its import
# libraries must carry those symbols and import the undecorated names. The
# @bytes of each export are read from the compiled objects, never written by
# hand. Written to OUT:
#   zarv_dll.def    LIBRARY zarv_dll.dll, the exports with their ordinals (on
#                   32-bit decorated: name@bytes, what lib /def needs)
#   zarv_dll.dll.a  for MinGW (GNU dlltool; on 64-bit the linker's own stays)
#   zarv_dll.lib    for MSVC and lld-link (llvm-dlltool)
file(STRINGS "${DEF}" lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
if(MACHINE STREQUAL "i386")
  execute_process(COMMAND "${NM}" --defined-only ${OBJECTS}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read the library's objects")
  endif()
endif()
set(exports "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)" found "${line}")
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  if(MACHINE STREQUAL "i386")
    string(REGEX MATCH " T _${name}@([0-9]+)" found "${symbols}")
    if(NOT found)
      message(FATAL_ERROR "no __stdcall symbol _${name}@N in the library's objects")
    endif()
    set(name "${name}@${CMAKE_MATCH_1}")
  endif()
  string(APPEND exports "    ${name} @${ordinal}\n")
endforeach()
list(LENGTH lines count)
if(NOT count EQUAL 14)
  message(FATAL_ERROR "${DEF} lists ${count} exports, not 14")
endif()
file(WRITE "${OUT}/zarv_dll.def"
  "; zarv_dll.dll: the fourteen exports and their ordinals, fixed and never renumbered.\n"
  "LIBRARY zarv_dll.dll\nEXPORTS\n${exports}")

if(MACHINE STREQUAL "i386")
  # --kill-at: the symbol keeps @bytes, the imported name does not.
  execute_process(COMMAND "${DLLTOOL}" --input-def "${OUT}/zarv_dll.def" --dllname zarv_dll.dll
                          --output-lib "${OUT}/zarv_dll.dll.a" --kill-at
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${DLLTOOL} could not make zarv_dll.dll.a")
  endif()
  set(llvm_machine i386)
  set(kill_at -k)
else()
  set(llvm_machine i386:x86-64)
  set(kill_at "")
endif()
execute_process(COMMAND "${LLVM_DLLTOOL}" -m ${llvm_machine} -d "${OUT}/zarv_dll.def"
                        -l "${OUT}/zarv_dll.lib" ${kill_at}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${LLVM_DLLTOOL} could not make zarv_dll.lib")
endif()
