# Makes the import libraries of a DLL of this project (zarv_dll.dll,
# zarv_station.dll), run after the DLL is linked:
#   cmake -DNAME=zarv_dll [-DCOUNT=14] -DMACHINE=i386|x86_64 -DDEF=src/zarv_dll.def
#         -DOBJECTS=a.obj;b.obj -DNM=... -DDLLTOOL=... -DLLVM_DLLTOOL=... -DOUT=folder
#         -P import_libraries.cmake
#
# The DLL exports undecorated names at fixed ordinals (the definition file).
# A 32-bit host compiled with the C header refers to the __stdcall names,
# _uo_anglecf_ewinkel@36 and the like, so its import libraries must carry
# those symbols and import the undecorated names. The @bytes of each export
# are read from the compiled objects, never written by hand. Written to OUT:
#   NAME.def    LIBRARY NAME.dll, the exports with their ordinals (on 32-bit
#               decorated: name@bytes, what lib /def needs)
#   NAME.dll.a  for MinGW (GNU dlltool; on 64-bit the linker's own stays)
#   NAME.lib    for MSVC and lld-link (llvm-dlltool)
if(NOT NAME)
  set(NAME zarv_dll)
endif()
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
if(COUNT AND NOT count EQUAL COUNT)
  message(FATAL_ERROR "${DEF} lists ${count} exports, not ${COUNT}")
endif()
file(WRITE "${OUT}/${NAME}.def"
  "; ${NAME}.dll: its exports and their ordinals, fixed and never renumbered.\n"
  "LIBRARY ${NAME}.dll\nEXPORTS\n${exports}")

if(MACHINE STREQUAL "i386")
  # --kill-at: the symbol keeps @bytes, the imported name does not.
  execute_process(COMMAND "${DLLTOOL}" --input-def "${OUT}/${NAME}.def" --dllname ${NAME}.dll
                          --output-lib "${OUT}/${NAME}.dll.a" --kill-at
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${DLLTOOL} could not make ${NAME}.dll.a")
  endif()
  set(llvm_machine i386)
  set(kill_at -k)
else()
  set(llvm_machine i386:x86-64)
  set(kill_at "")
endif()
execute_process(COMMAND "${LLVM_DLLTOOL}" -m ${llvm_machine} -d "${OUT}/${NAME}.def"
                        -l "${OUT}/${NAME}.lib" ${kill_at}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${LLVM_DLLTOOL} could not make ${NAME}.lib")
endif()
