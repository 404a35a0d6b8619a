# The version lives in project(); the headers' macros (zarv_dll_api.h's
# ZARV_DLL_VERSION_*, zarv_station.h's ZARV_STATION_VERSION_* and its one
# number) and the Python package's metadata carry it too, for hosts that never
# see CMake. Configuring stops when one of them says something else, so they
# cannot drift apart.
function(zarv_check_versions)
  zarv_check_header_version(include/zarv_dll_api.h ZARV_DLL_VERSION)
  zarv_check_header_version(include/zarv_station.h ZARV_STATION_VERSION)
  # MAJOR * 1000000 + MINOR * 1000 + PATCH, as sqlite3.h's number is made.
  math(EXPR number
       "${PROJECT_VERSION_MAJOR} * 1000000 + ${PROJECT_VERSION_MINOR} * 1000 + ${PROJECT_VERSION_PATCH}")
  file(READ "${PROJECT_SOURCE_DIR}/include/zarv_station.h" header)
  string(REGEX MATCH "#define ZARV_STATION_VERSION_NUMBER ([0-9]+)" found "${header}")
  if(NOT CMAKE_MATCH_1 STREQUAL number)
    message(FATAL_ERROR "include/zarv_station.h: ZARV_STATION_VERSION_NUMBER is "
                        "'${CMAKE_MATCH_1}', project() says ${number} (${PROJECT_VERSION})")
  endif()
  file(READ "${PROJECT_SOURCE_DIR}/bindings/python/zarv/__init__.py" package)
  string(REGEX MATCH "\n__version__ = \"([^\"]*)\"" found "${package}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "bindings/python/zarv/__init__.py: __version__ is '${CMAKE_MATCH_1}', "
                        "project() says ${PROJECT_VERSION}")
  endif()
endfunction()

# The header's PREFIX_MAJOR, _MINOR, _PATCH and PREFIX "M.m.p" against project().
function(zarv_check_header_version path prefix)
  file(READ "${PROJECT_SOURCE_DIR}/${path}" header)
  foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "#define ${prefix}_${part} ([0-9]+)" found "${header}")
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION_${part})
      message(FATAL_ERROR "${path}: ${prefix}_${part} is '${CMAKE_MATCH_1}', project() says "
                          "${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  string(REGEX MATCH "#define ${prefix} \"([^\"]*)\"" found "${header}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${path}: ${prefix} is '${CMAKE_MATCH_1}', project() says "
                        "${PROJECT_VERSION}")
  endif()
endfunction()
