# Which source files belong to which system. A piece that talks to the
# operating system has one file per system, chosen here:
#   *_win32.cpp, *_win32_test.cpp                        Windows only
#   *_posix.cpp and the older POSIX files named below   Linux (POSIX) only
# Everything else builds everywhere.
set(MT_POSIX_ONLY_REGEX
    "(_posix|/posix_line|/serial_port|/gbk|/serial_group|/whole_file|/chart_program|/pty_simulator|/tcp_simulator|/bmssim_main|/sim_fixture|/files_survive_test)\\.cpp$")

# Keeps in the list `var` the sources of the system being built for.
function(mt_platform_sources var)
  set(sources ${${var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "${MT_POSIX_ONLY_REGEX}")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32(_test)?\\.cpp$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
