# Turns the ADIF tables of data/adif/ into C++ arrays for the station
# (station/log_status.cpp), so the library needs no data file for them:
#   cmake -DSOURCE=data/adif -DOUT=adif_tables.inc -P adif_tables.cmake
# A line that is not of its table's shape stops the build, naming it.

function(adif_rows file pattern out)
  file(STRINGS ${SOURCE}/${file} lines ENCODING UTF-8)
  list(REMOVE_AT lines 0)  # the column names
  set(rows "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "${pattern}")
      message(FATAL_ERROR "${SOURCE}/${file}: cannot read the line '${line}'")
    endif()
    list(APPEND rows "${line}")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

set(text "// Made by cmake/adif_tables.cmake from data/adif/*.csv (ADIF 3.1.6); do not edit.\n")

adif_rows(dxcc-entities.csv "^([0-9]+),\"([^\"\\\\]*)\",([01])$" entities)
string(APPEND text "const adif_entity adif_entities[] = {\n")
foreach(line IN LISTS entities)
  string(REGEX MATCH "^([0-9]+),\"([^\"\\\\]*)\",([01])$" _ "${line}")
  string(APPEND text "    {${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\", ${CMAKE_MATCH_3}},\n")
endforeach()
string(APPEND text "};\n")

adif_rows(bands.csv "^([0-9.]+[A-Z]+),([0-9.]+),([0-9.]+)$" bands)
string(APPEND text "const adif_band adif_bands[] = {\n")
foreach(line IN LISTS bands)
  string(REGEX MATCH "^([0-9.]+[A-Z]+),([0-9.]+),([0-9.]+)$" _ "${line}")
  string(APPEND text "    {\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}},\n")
endforeach()
string(APPEND text "};\n")

adif_rows(modes.csv "^([A-Z0-9]+),([-A-Z0-9_ /]*),([01])$" modes)
string(APPEND text "const adif_mode adif_modes[] = {\n")
foreach(line IN LISTS modes)
  string(REGEX MATCH "^([A-Z0-9]+),([-A-Z0-9_ /]*),([01])$" _ "${line}")
  string(APPEND text "    {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\"},\n")
endforeach()
string(APPEND text "};\n")

file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
