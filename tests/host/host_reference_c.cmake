# Builds the C declarations of the host reference, as a C host would, into the small host in
# c_host.c, and runs that against the library in an empty folder.
# Takes CC, FLAGS, REFERENCE, SOURCE, LIBRARY and WORK.
file(READ "${REFERENCE}" reference)
string(FIND "${reference}" "\n```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${REFERENCE} has no C block")
endif()
math(EXPR start "${start} + 6")
string(SUBSTRING "${reference}" ${start} -1 rest)
string(FIND "${rest}" "\n```" end)
string(SUBSTRING "${rest}" 0 ${end} declarations)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
file(WRITE "${WORK}/host_reference.h" "${declarations}\n")
execute_process(
  COMMAND "${CC}" ${FLAGS} -I "${WORK}" -o "${WORK}/c_host" "${SOURCE}" -ldl -lpthread
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the C host does not build")
endif()
execute_process(COMMAND "${WORK}/c_host" "${LIBRARY}" WORKING_DIRECTORY "${WORK}/run"
                RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the C host failed")
endif()
