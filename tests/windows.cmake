# The tests of the Windows build, run under Wine (cmake/Windows.cmake): the
# test folders of the scripting side, each with its Linux-only parts left out
# by if(WIN32).
#
# Each start of Wine costs up to a second, so a Windows test program is one
# test (or a few: one per suite named in SUITES, and one for the rest), not
# one per case.
#
#   tmv72_wine_tests(<target> <name> [SUITES <suite>...] [TIMEOUT <s>] [ENVIRONMENT <var=value>...])
#
# gives the tests windows.<name> (the suites not named) and
# windows.<name>.<suite> (each named suite, parameterised instances included).
function(tmv72_wine_tests target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "SUITES;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  set(others "")
  foreach(suite IN LISTS arg_SUITES)
    set(filter "${suite}.*:*/${suite}.*")
    add_test(NAME windows.${name}.${suite} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(windows.${name}.${suite} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    if(arg_ENVIRONMENT)
      set_tests_properties(windows.${name}.${suite} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    string(APPEND others ":${filter}")
  endforeach()
  if(others)
    set(filter "--gtest_filter=-${others}")
    string(REPLACE "=-:" "=-" filter "${filter}")
  else()
    set(filter "")
  endif()
  add_test(NAME windows.${name} COMMAND ${target} ${filter})
  set_tests_properties(windows.${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(arg_ENVIRONMENT)
    set_tests_properties(windows.${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

foreach(folder fileio visa device-models driver)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/${folder} ${CMAKE_BINARY_DIR}/tests/${folder})
endforeach()
