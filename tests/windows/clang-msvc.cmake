# A consumer with the MSVC ABI, as far as this machine can make one: clang for
# *-pc-windows-msvc with lld-link. There are no MSVC headers or libraries here,
# so CMake's compiler checks make a static library instead of a program; the
# project configures as a Visual Studio one does.
#   -DZARV_MSVC_BITS=32|64
set(CMAKE_SYSTEM_NAME Windows)
# CMake's own checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARV_MSVC_BITS)
if(ZARV_MSVC_BITS EQUAL 32)
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
endif()
set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_C_COMPILER_TARGET})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_MT llvm-mt)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
