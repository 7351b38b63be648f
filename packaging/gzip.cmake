# Compresses IN into OUT as Debian wants documents and manuals: gzip -9n
# (best compression, no file name or time stamp inside).
# cmake -DIN=... -DOUT=... -P gzip.cmake
execute_process(COMMAND gzip -9n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
