# Release archives from the install rules: what `cmake --install` puts in
# place is what a download holds, stripped.
#   cmake --build --preset win32 --target package   zarv_dll-1.0.0-win32.zip
#   cmake --build --preset win64 --target package   zarv_dll-1.0.0-win64.zip
#   cmake --build --preset linux --target package   zarv_dll-1.0.0-Linux-x86_64.tar.gz
#   (aarch64, armhf, i386: zarv_dll-1.0.0-Linux-aarch64.tar.gz, -armhf, -i386)
set(CPACK_PACKAGE_NAME zarv_dll)
set(CPACK_PACKAGE_VENDOR "The zarv_dll authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(zarv_platform win32)
  else()
    set(zarv_platform win64)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|armv7.*|armhf)$")
    set(zarv_platform Linux-armhf)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(zarv_platform Linux-aarch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
    set(zarv_platform Linux-i386)
  else()
    set(zarv_platform Linux-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_FILE_NAME zarv_dll-${PROJECT_VERSION}-${zarv_platform})
# The Python wheel (and on Linux the archive's README), added while CPack
# stages the archive; Debian's python3 has the build tools. The wheel takes
# the built libraries, named by generator expressions.
set(ZARV_WHEEL_PYTHON /usr/bin/python3 CACHE FILEPATH
    "The Python that builds the wheel (with python3-build, -setuptools, -wheel)")
configure_file(${PROJECT_SOURCE_DIR}/cmake/archive_extras.cmake.in
               ${PROJECT_BINARY_DIR}/archive_extras.cmake.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/archive_extras.cmake
     INPUT ${PROJECT_BINARY_DIR}/archive_extras.cmake.in)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/archive_extras.cmake)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
