# Turns the table of deprecated language subtags into the locale data file.
#
#   cmake -DINPUT=<table.tsv> -DOUTPUT=<icudtl.dat> -P generate_locale_data.cmake
#
# The input has one "deprecated<TAB>preferred" pair a line; lines starting with '#'
# and blank lines are skipped. The output is UTF-8 text: the header line
# "TOVELA-LOCALE-DATA 1", then one "deprecated<TAB>preferred" line per pair.
# A malformed line stops the build with its line number.
cmake_minimum_required(VERSION 3.25)

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "generate_locale_data: INPUT and OUTPUT are required")
endif()

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "TOVELA-LOCALE-DATA 1\n")
set(seen "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "" OR stripped MATCHES "^#")
    continue()
  endif()
  if(NOT stripped MATCHES "^([a-z]+)\t([a-z]+)$")
    message(FATAL_ERROR "${INPUT}:${number}: expected 'deprecated<TAB>preferred' in lower-case letters")
  endif()
  set(deprecated "${CMAKE_MATCH_1}")
  set(preferred "${CMAKE_MATCH_2}")
  if(deprecated IN_LIST seen)
    message(FATAL_ERROR "${INPUT}:${number}: '${deprecated}' is listed twice")
  endif()
  list(APPEND seen "${deprecated}")
  string(APPEND body "${deprecated}\t${preferred}\n")
endforeach()

# Written only when the content changes, so dependants do not rebuild needlessly.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${body}" @ONLY NEWLINE_STYLE UNIX)
