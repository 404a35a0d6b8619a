# What `cmake --install` puts in place, and what the release archives hold:
#   bin/      zarv-host (and on Windows the DLLs)
#   lib/      libzarv_dll.so.1.0.0 and libzarv_station.so.1.0.0 with their
#             links (Windows: the import libraries and the definition
#             files), cmake/zarv_dll/, pkgconfig/
#   include/  zarv_dll_api.h, zarv_station.h, zarv_station.hpp
#   share/zarv_dll/       the sample index and the country index zarv-host uses
#                         by default, and the country file it was built from
#   share/doc/zarv_dll/   README, CHANGELOG, LICENSE, the index layouts, bindings.md
#   (Windows) README.txt, LICENSE.txt and bindings/ (C#, Pascal, VB, each with
#             its example) at the top
#   share/zarv_dll/python/ the Python package zarv as a wheel for this target,
#                         zarv_station, zarv_dll, zarv-host and the data inside
#                         (built with them where ZARV_PYTHON_WHEEL is on)
# The release archives add, at package time (cmake/archive_extras.cmake.in),
# on Linux a README at the top, and the wheel where the build made none.
include(CMakePackageConfigHelpers)

set(zarv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zarv_dll)

install(TARGETS zarv_dll EXPORT zarv_dllTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zarv_dll_api.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT zarv_dllTargets NAMESPACE zarv_dll:: DESTINATION ${zarv_cmake_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zarv_dllConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zarv_dllConfig.cmake INSTALL_DESTINATION ${zarv_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zarv_dllConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zarv_dllConfig.cmake
              ${PROJECT_BINARY_DIR}/zarv_dllConfigVersion.cmake
        DESTINATION ${zarv_cmake_dir})

# The .pc file finds its prefix from where it lies, so a moved tree works.
set(zarv_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZARV_PC_PREFIX_FROM_PCFILEDIR /prefix/${zarv_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" ZARV_PC_PREFIX_FROM_PCFILEDIR "${ZARV_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zarv_dll.pc.in ${PROJECT_BINARY_DIR}/zarv_dll.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zarv_dll.pc DESTINATION ${zarv_pc_dir})

# zarv_station, the station's library with its C face (zarv_station.h) and
# the header-only C++ face over it (zarv_station.hpp): zarv::station in the
# same CMake package, and zarv_station.pc. It loads zarv_dll at run time from
# beside itself.
if(TARGET zarv_station)
  install(TARGETS zarv_station EXPORT zarv_stationTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/zarv_station.h
                ${PROJECT_SOURCE_DIR}/include/zarv_station.hpp
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT zarv_stationTargets NAMESPACE zarv:: DESTINATION ${zarv_cmake_dir})
  # A program linked by the .pc line finds the library where it is installed
  # without LD_LIBRARY_PATH.
  set(ZARV_STATION_RPATH "")
  if(NOT WIN32)
    set(ZARV_STATION_RPATH " -Wl,-rpath,\${libdir}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zarv_station.pc.in
                 ${PROJECT_BINARY_DIR}/zarv_station.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/zarv_station.pc DESTINATION ${zarv_pc_dir})
  if(WIN32)
    install(FILES $<TARGET_LINKER_FILE_DIR:zarv_station>/zarv_station.lib
                  $<TARGET_LINKER_FILE_DIR:zarv_station>/zarv_station.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()

# The README and every page it leads to.
file(GLOB zarv_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE ${zarv_doc_pages}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET zarv-host)
  install(TARGETS zarv-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/data/sample.idx
                ${PROJECT_SOURCE_DIR}/data/sample.dat
                ${PROJECT_SOURCE_DIR}/data/sample.csv
                ${PROJECT_SOURCE_DIR}/data/countries.idx
                ${PROJECT_SOURCE_DIR}/data/countries.dat
                ${PROJECT_SOURCE_DIR}/data/cty.dat
                ${PROJECT_SOURCE_DIR}/data/cty.csv
                ${PROJECT_SOURCE_DIR}/data/land.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zarv_dll)
endif()

# The Python package's wheel, built beside the libraries and zarv-host it holds
# (and again whenever they, the package or the data change) by
# cmake/python_wheel.cmake, so that an installed tree holds what a release
# archive holds. It needs the build machine's Python with build, setuptools
# and wheel (Debian: python3-build, python3-setuptools, python3-wheel): on by
# default where they are there, for a top-level build that is not
# instrumented and builds zarv-host.
set(ZARV_WHEEL_PYTHON /usr/bin/python3 CACHE FILEPATH
    "The Python that builds the wheel (with python3-build, -setuptools, -wheel)")
set(zarv_wheel_default OFF)
if(TARGET zarv_station AND TARGET zarv-host AND PROJECT_IS_TOP_LEVEL AND ZARV_SANITIZE STREQUAL ""
   AND NOT ZARV_FUZZ)
  execute_process(COMMAND ${ZARV_WHEEL_PYTHON} -c "import build, setuptools, wheel"
                  RESULT_VARIABLE zarv_wheel_tools OUTPUT_QUIET ERROR_QUIET)
  if(zarv_wheel_tools EQUAL 0)
    set(zarv_wheel_default ON)
  else()
    message(STATUS "No Python wheel in the installed tree: ${ZARV_WHEEL_PYTHON} has no build, "
                   "setuptools or wheel module (python3-build, -setuptools, -wheel)")
  endif()
endif()
option(ZARV_PYTHON_WHEEL "Build the Python package's wheel and install it in share/zarv_dll/python"
       ${zarv_wheel_default})
if(ZARV_PYTHON_WHEEL AND NOT TARGET zarv-host)
  message(FATAL_ERROR "ZARV_PYTHON_WHEEL: the wheel carries zarv-host, which this build does not "
                      "build (ZARV_BUILD_EXAMPLES=OFF); turn one on or the other off")
endif()
if(ZARV_PYTHON_WHEEL AND TARGET zarv_station)
  set(zarv_wheel_work ${PROJECT_BINARY_DIR}/python-wheel)
  file(GLOB zarv_wheel_sources ${PROJECT_SOURCE_DIR}/bindings/python/zarv/*.py)
  set(zarv_wheel_data)
  foreach(name countries.idx countries.dat sample.idx sample.dat land.txt)
    list(APPEND zarv_wheel_data ${PROJECT_SOURCE_DIR}/data/${name})
  endforeach()
  add_custom_command(
    OUTPUT ${zarv_wheel_work}/built
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DWORK=${zarv_wheel_work}
            -DPYTHON=${ZARV_WHEEL_PYTHON} -DSTATION=$<TARGET_FILE:zarv_station>
            -DDLL=$<TARGET_FILE:zarv_dll> -DHOST=$<TARGET_FILE:zarv-host>
            -DSYSTEM=${CMAKE_SYSTEM_NAME}
            -DPROCESSOR=${CMAKE_SYSTEM_PROCESSOR} -DPOINTER_SIZE=${CMAKE_SIZEOF_VOID_P}
            -DSTRIP=${CMAKE_STRIP} -P ${PROJECT_SOURCE_DIR}/cmake/python_wheel.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${zarv_wheel_work}/built
    DEPENDS zarv_station zarv_dll zarv-host ${zarv_wheel_sources} ${zarv_wheel_data}
            ${PROJECT_SOURCE_DIR}/bindings/python/pyproject.toml
            ${PROJECT_SOURCE_DIR}/bindings/python/README.md
            ${PROJECT_SOURCE_DIR}/cmake/python_wheel.cmake
    COMMENT "Building the Python wheel"
    VERBATIM)
  add_custom_target(zarv_python_wheel ALL DEPENDS ${zarv_wheel_work}/built)
  install(DIRECTORY ${zarv_wheel_work}/dist/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zarv_dll/python
          FILES_MATCHING PATTERN "zarv-*.whl")
endif()

if(WIN32)
  # Beside the MinGW import library (the target's own): MSVC's, and the
  # definition file both are made from, for lib /def.
  install(FILES $<TARGET_LINKER_FILE_DIR:zarv_dll>/zarv_dll.lib
                $<TARGET_LINKER_FILE_DIR:zarv_dll>/zarv_dll.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # What a Windows developer opens first, at the top of the tree.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt DESTINATION . RENAME README.txt)
  # The bindings for the languages Windows hosts are written in (zarv_dll's
  # exports and the station's C face), each with the short example of
  # examples/ that uses it.
  install(FILES ${PROJECT_SOURCE_DIR}/bindings/csharp/Zarv.cs
                ${PROJECT_SOURCE_DIR}/examples/csharp/Beam.cs
          DESTINATION bindings/csharp)
  install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/zarv.pas
                ${PROJECT_SOURCE_DIR}/examples/pascal/beam.pas
          DESTINATION bindings/pascal)
  install(FILES ${PROJECT_SOURCE_DIR}/bindings/vb/zarv_dll.bas
                ${PROJECT_SOURCE_DIR}/bindings/vb/zarv_station.bas
                ${PROJECT_SOURCE_DIR}/examples/vb/Beam.bas
          DESTINATION bindings/vb)
endif()
