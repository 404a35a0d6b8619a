# Builds the Python package's wheel for one target: the package (bindings/
# python) with zarv_station, zarv_dll, zarv-host and the station's data files
# beside it in zarv/, so that `pip install`, `import zarv` and the console
# script zarv-host need nothing else. Built from a copy, so that nothing is
# left in the sources, with Debian's python3-build, -setuptools and -wheel
# and no network.
#
#   cmake -DSOURCE=DIR -DWORK=DIR -DPYTHON=/usr/bin/python3 -DSTATION=FILE -DDLL=FILE
#         -DHOST=FILE -DSYSTEM=Linux|Windows -DPROCESSOR=x86_64 -DPOINTER_SIZE=8
#         [-DSTRIP=strip] -P cmake/python_wheel.cmake
#
# (or include()d with those variables set). STATION and DLL are the built
# libraries, HOST the built zarv-host (it finds both, and the data, beside
# itself); STRIP, when given, strips the three as they are copied. Sets WHEEL
# to the wheel's path: WORK/dist/zarv-VERSION-py3-none-TAG.whl, TAG the
# platform's (linux_x86_64, linux_aarch64, linux_armv7l, linux_i686, win32,
# win_amd64).
foreach(variable SOURCE WORK PYTHON STATION DLL HOST SYSTEM PROCESSOR POINTER_SIZE)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "python_wheel.cmake: ${variable} is not set")
  endif()
endforeach()

if(SYSTEM STREQUAL "Windows")
  if(POINTER_SIZE EQUAL 4)
    set(tag win32)
  else()
    set(tag win_amd64)
  endif()
  set(station_name zarv_station.dll)
  set(dll_name zarv_dll.dll)
  set(host_name zarv-host.exe)
else()
  if(PROCESSOR MATCHES "^(arm|armv7.*|armhf)$")
    set(tag linux_armv7l)
  elseif(PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(tag linux_aarch64)
  elseif(PROCESSOR MATCHES "^i.86$")
    set(tag linux_i686)
  else()
    string(TOLOWER "linux_${PROCESSOR}" tag)
  endif()
  set(station_name libzarv_station.so.1)
  set(dll_name libzarv_dll.so.1)
  set(host_name zarv-host)
endif()

file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/bindings/python/" DESTINATION "${WORK}/source"
     PATTERN "__pycache__" EXCLUDE PATTERN "*.egg-info" EXCLUDE PATTERN "build" EXCLUDE)
set(package "${WORK}/source/zarv")
# The libraries under the names the package and the station load them by, and
# zarv-host (the files themselves, never links: a wheel holds none). A copy
# keeps the file's mode, and pip keeps the bit that lets zarv-host run.
foreach(pair "${STATION}|${station_name}" "${DLL}|${dll_name}" "${HOST}|${host_name}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 name)
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "python_wheel.cmake: no file ${from}")
  endif()
  if(STRIP)
    execute_process(COMMAND "${STRIP}" -o "${package}/${name}" "${from}"
                    RESULT_VARIABLE failed ERROR_VARIABLE out)
    if(failed)
      message(FATAL_ERROR "python_wheel.cmake: ${STRIP} ${from}: ${out}")
    endif()
  else()
    file(COPY_FILE "${from}" "${package}/${name}")
  endif()
endforeach()
foreach(name countries.idx countries.dat sample.idx sample.dat land.txt)
  file(COPY_FILE "${SOURCE}/data/${name}" "${package}/${name}")
endforeach()
# A platform wheel: the package itself is pure Python, the libraries are the
# target's.
file(WRITE "${WORK}/source/setup.cfg" "[bdist_wheel]\npython_tag = py3\nplat_name = ${tag}\n")

execute_process(COMMAND "${PYTHON}" -m build --wheel --no-isolation --outdir "${WORK}/dist"
                        "${WORK}/source"
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
file(GLOB WHEEL "${WORK}/dist/zarv-*-py3-none-${tag}.whl")
list(LENGTH WHEEL found)
if(failed OR NOT found EQUAL 1)
  message(FATAL_ERROR "the Python wheel could not be built with ${PYTHON} -m build "
                      "(python3-build, python3-setuptools, python3-wheel):\n${out}")
endif()
