# How the tests are registered and built, beyond GoogleTest's own module.

# pellorin_discover_tests(<target> [TIMED <gtest filter>] [SHARING <resource> <gtest filter>]
#                         [gtest_discover_tests arguments...]):
# the tests of <target>, as gtest_discover_tests finds them, each named after the subsystem it
# tests, its folder's name, then a dot and the GoogleTest name (`ui.DialogTest.EndsOnOk`,
# `lan.NameService.DefendsItsName`), so that `ctest -R '^ui\.'` runs a subsystem's tests, and
# then a sanitized tree's suffix (tests/CMakeLists.txt); the filters below match the GoogleTest
# names, without the subsystem. Those the TIMED filter matches measure time or CPU: they carry
# the label "timed" (their only label besides their folder's) and run alone among the tests
# (RUN_SERIAL). Those the SHARING filter matches use a resource of the
# machine that copies running at once disturb (Samba's nmbd): they run one at a time
# (RESOURCE_LOCK <resource>), beside the others, and ctest starts them before the others (COST
# 100), so that their turns begin with the run and do not end it late. The rest run side by
# side.
function(pellorin_discover_tests target)
  cmake_parse_arguments(arg "" "TIMED" "PROPERTIES;SHARING" ${ARGN})
  get_filename_component(subsystem ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  list(APPEND arg_UNPARSED_ARGUMENTS TEST_PREFIX ${subsystem}.)
  if(PELLORIN_TEST_SUFFIX)
    list(APPEND arg_UNPARSED_ARGUMENTS TEST_SUFFIX ${PELLORIN_TEST_SUFFIX})
  endif()
  set(others "${arg_TIMED}")
  if(arg_SHARING)
    list(GET arg_SHARING 0 resource)
    list(GET arg_SHARING 1 sharing)
    gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_FILTER "${sharing}-${arg_TIMED}"
                         PROPERTIES ${arg_PROPERTIES} RESOURCE_LOCK ${resource} COST 100)
    set(others "${others}:${sharing}")
  endif()
  if(NOT others)
    gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} PROPERTIES ${arg_PROPERTIES})
    return()
  endif()
  gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_FILTER "-${others}"
                       PROPERTIES ${arg_PROPERTIES})
  if(arg_TIMED)
    gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_FILTER "${arg_TIMED}"
                         PROPERTIES ${arg_PROPERTIES} RUN_SERIAL TRUE LABELS timed)
  endif()
endfunction()

# pellorin_precompile_test_headers(<folder>): with PELLORIN_PRECOMPILE_TEST_HEADERS, every test
# program under <folder> that links GoogleTest includes its header precompiled once instead of
# parsing it in each of its sources. A program of its own compiles it, with no definitions beyond
# GoogleTest's: the compiler takes a precompiled header only where every macro it was made with
# is defined alike, and a test program's own definitions are extra ones, which the header does
# not read.
function(pellorin_precompile_test_headers folder)
  if(NOT PELLORIN_PRECOMPILE_TEST_HEADERS)
    return()
  endif()
  set(owner precompiled_test_headers)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_executable(${owner} ${source})
  target_link_libraries(${owner} PRIVATE GTest::gtest_main)
  target_precompile_headers(${owner} PRIVATE <gtest/gtest.h>)
  pellorin_folders_under(folders ${folder})
  foreach(dir ${folders})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if(type STREQUAL "EXECUTABLE" AND NOT target STREQUAL owner
         AND "${libraries}" MATCHES "GTest::")
        target_precompile_headers(${target} REUSE_FROM ${owner})
      endif()
    endforeach()
  endforeach()
endfunction()

# pellorin_folders_under(<variable> <folder>): <folder> and every folder added under it, at any
# depth, into <variable>.
function(pellorin_folders_under variable folder)
  set(found)
  set(folders ${folder})
  while(folders)
    list(POP_FRONT folders dir)
    list(APPEND found ${dir})
    get_property(subfolders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# pellorin_add_python_tests(<prefix> <script> [PYTHON <interpreter>] [TIMED <regex>]
#                           [PROPERTIES <test properties>...] [ARGS <arguments>...]):
# every test method of <script>, a unittest file run by PYTHON (the interpreter CMake found when
# unset), as a test of its own, named <prefix>.<class>.<method> (then the tree's suffix), so
# that ctest runs them side by side. The methods whose names match TIMED measure time: they carry
# the label "timed" and run alone among the tests, as pellorin_discover_tests's TIMED ones. The
# script takes ARGS, then the method to run; it exits with 77 when it skips
# (tests/support/unittest_run.py).
function(pellorin_add_python_tests prefix script)
  cmake_parse_arguments(arg "" "PYTHON;TIMED" "PROPERTIES;ARGS" ${ARGN})
  if(NOT arg_PYTHON)
    set(arg_PYTHON ${Python3_EXECUTABLE})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(STRINGS ${script} lines REGEX "^class [A-Za-z0-9_]+\\(|^    def test_[a-z0-9_]+\\(")
  foreach(line ${lines})
    if(line MATCHES "^class ([A-Za-z0-9_]+)")
      set(class ${CMAKE_MATCH_1})
    elseif(line MATCHES "def (test_[a-z0-9_]+)")
      set(method ${CMAKE_MATCH_1})
      set(name ${prefix}.${class}.${method}${PELLORIN_TEST_SUFFIX})
      add_test(NAME ${name} COMMAND ${arg_PYTHON} ${script} ${arg_ARGS} ${class}.${method})
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
      if(arg_TIMED AND method MATCHES "${arg_TIMED}")
        set_tests_properties(${name} PROPERTIES LABELS timed RUN_SERIAL TRUE)
      endif()
    endif()
  endforeach()
endfunction()
