# Source lists by platform.
#
#   tovela_platform_sources(OUT [RECURSE] GLOB...)
#     The files matching the globs (in subfolders too with RECURSE), without those
#     meant for the other platform: a file ending in _win32.cpp belongs only to the
#     Windows build, one ending in _posix.cpp only to the native one. The globs are
#     checked again at each build, so adding a file needs no edit of a CMakeLists.

function(tovela_platform_sources out)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_UNPARSED_ARGUMENTS})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_UNPARSED_ARGUMENTS})
  endif()
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
