# The version lives in project(); the header's macros and the Python
# package's metadata carry it too, for hosts that never see CMake. Configuring
# stops when one of them says something else, so they cannot drift apart.
function(zarv_check_versions)
  file(READ "${PROJECT_SOURCE_DIR}/include/zarv_dll_api.h" header)
  foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "#define ZARV_DLL_VERSION_${part} ([0-9]+)" found "${header}")
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION_${part})
      message(FATAL_ERROR "include/zarv_dll_api.h: ZARV_DLL_VERSION_${part} is "
                          "'${CMAKE_MATCH_1}', project() says ${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  string(REGEX MATCH "#define ZARV_DLL_VERSION \"([^\"]*)\"" found "${header}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "include/zarv_dll_api.h: ZARV_DLL_VERSION is '${CMAKE_MATCH_1}', "
                        "project() says ${PROJECT_VERSION}")
  endif()
  file(READ "${PROJECT_SOURCE_DIR}/bindings/python/zarv/__init__.py" package)
  string(REGEX MATCH "\n__version__ = \"([^\"]*)\"" found "${package}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "bindings/python/zarv/__init__.py: __version__ is '${CMAKE_MATCH_1}', "
                        "project() says ${PROJECT_VERSION}")
  endif()
endfunction()
