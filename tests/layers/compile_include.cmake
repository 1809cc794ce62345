# Compiles an empty source that includes HEADER, with the include directories INCLUDES and the
# definitions DEFINITIONS (lists) of one library, and checks the outcome against EXPECT:
# "reaches" must compile, "blocked" must fail for want of the header.
set(flags)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
foreach(definition ${DEFINITIONS})
  list(APPEND flags -D${definition})
endforeach()
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} -include ${HEADER} -x c++ /dev/null
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(EXPECT STREQUAL "reaches")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile here:\n${errors}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} is reachable against the direction of the layers")
elseif(NOT errors MATCHES "${HEADER}: No such file or directory")
  message(FATAL_ERROR "${HEADER} fails for another reason than its absence:\n${errors}")
endif()
message(STATUS "${HEADER}: ${EXPECT}")
