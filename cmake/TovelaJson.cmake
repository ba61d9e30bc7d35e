# tovela_json: nlohmann/json, header only, for every folder that reads or writes JSON.
# The Windows build must not see the rest of the host's /usr/include, so it gets a
# folder that holds only a link to the json headers.
add_library(tovela_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(json_root ${CMAKE_BINARY_DIR}/third_party/json_include)
  file(MAKE_DIRECTORY ${json_root})
  if(NOT EXISTS ${json_root}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${json_root}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(tovela_json SYSTEM INTERFACE ${json_root})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(tovela_json INTERFACE nlohmann_json::nlohmann_json)
endif()
