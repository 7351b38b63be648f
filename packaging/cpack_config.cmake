# Read by cpack when it makes the packages: their version is the one of the
# build being packaged (written by build_version.cmake at the last build),
# not the one known when the build was configured.
include(${CPACK_MT_PACKAGE_VERSION_FILE})
if(NOT MT_PACKAGE_VERSION MATCHES "^(.+)-([^-]+)$")
  message(FATAL_ERROR "not a Debian version: ${MT_PACKAGE_VERSION}")
endif()
set(CPACK_PACKAGE_VERSION "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${CMAKE_MATCH_2}")
