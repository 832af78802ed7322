# The tests of the Windows build, run under Wine (cmake/Windows.cmake): the
# test folders of the scripting side, each with its Linux-only parts left out
# by if(WIN32).
#
# Each start of Wine costs a second or more on a busy machine, so a Windows
# test program is one test, not one per case (its cases take a few seconds
# at most; a program that grows past that is better split by suite, with
# --gtest_filter).
#
#   tmv72_wine_tests(<target> <name> [ENVIRONMENT <var=value>...])
#
# gives the test windows.<name>, with a guard against a hang.
function(tmv72_wine_tests target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENVIRONMENT")
  add_test(NAME windows.${name} COMMAND ${target})
  set_tests_properties(windows.${name} PROPERTIES TIMEOUT 60)
  if(arg_ENVIRONMENT)
    set_tests_properties(windows.${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

foreach(folder fileio visa device-models driver)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/${folder} ${CMAKE_BINARY_DIR}/tests/${folder})
endforeach()
