# A library's exports kept in one list, "ORDINAL NAME" a line ('#' starts a
# comment), made into what each linker reads: the module-definition file of
# the Windows DLL (every name at its ordinal) and the version script of the
# Linux library (those names global, everything else local). Both are
# written into the build tree when configuring, and again whenever the list
# changes (the list is a configure dependency), so neither can drift from
# the list. A file is rewritten only when its text changes, so an unchanged
# list relinks nothing.
#
#   zarv_export_lists(LIST LIBRARY_NAME DEF_OUT MAP_OUT)
#
# Configuring stops at a line that is not ORDINAL NAME, a name listed twice,
# or ordinals that are not 1 to N once each: an ordinal is never renumbered,
# so a gap or a repeat is a mistake in the list, not a choice.
function(zarv_export_lists list library def_out map_out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines)
  set(names "")
  set(by_ordinal "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([1-9][0-9]*)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
      message(FATAL_ERROR "${list}: '${line}' is not ORDINAL NAME")
    endif()
    set(ordinal ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name IN_LIST names)
      message(FATAL_ERROR "${list}: ${name} is listed twice")
    endif()
    if(DEFINED export_${ordinal})
      message(FATAL_ERROR "${list}: ordinal ${ordinal} is given to ${export_${ordinal}} "
                          "and ${name}")
    endif()
    set(export_${ordinal} ${name})
    list(APPEND names ${name})
  endforeach()
  list(LENGTH names count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${list} lists no export")
  endif()
  file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${list})
  set(def "; ${library}: its exports and their ordinals, made from ${source}.\n")
  string(APPEND def "LIBRARY ${library}\nEXPORTS\n")
  set(map "/* The exports of ${library}, made from ${source}. */\n{\n  global:\n")
  foreach(ordinal RANGE 1 ${count})
    if(NOT DEFINED export_${ordinal})
      message(FATAL_ERROR "${list}: no export has ordinal ${ordinal}; the ordinals are 1 to "
                          "${count}, each once")
    endif()
    string(APPEND def "    ${export_${ordinal}} @${ordinal}\n")
    string(APPEND map "    ${export_${ordinal}};\n")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  zarv_write_if_changed(${def_out} "${def}")
  zarv_write_if_changed(${map_out} "${map}")
endfunction()

function(zarv_write_if_changed path text)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT "${old}" STREQUAL "${text}")
    file(WRITE ${path} "${text}")
  endif()
endfunction()
