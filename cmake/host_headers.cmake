# The header-only libraries (nlohmann/json, CLI11) for a cross build. The
# Debian packages put them in /usr/include, which a cross compiler must not
# search as a whole (the Linux C library's headers are there too), so the
# two folders are linked into a folder of their own under the build tree.
set(MT_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
foreach(dir nlohmann CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install nlohmann-json3-dev and libcli11-dev (scripts/setup)")
  endif()
  file(MAKE_DIRECTORY ${MT_HOST_HEADERS})
  file(CREATE_LINK /usr/include/${dir} ${MT_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${MT_HOST_HEADERS})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${MT_HOST_HEADERS})
