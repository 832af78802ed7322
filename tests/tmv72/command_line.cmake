# tmv72's command line: --help and --version answer and exit 0, and anything
# else is refused with exit 2 and a line on standard error, all without Qt
# (the platform plugin named here does not exist, so a QApplication would
# abort) and without VISA (the trace file would be opened by the first call).
#   cmake -DTMV72=<program> -DVERSION=<x.y.z> -DSCRATCH=<folder> -P command_line.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(ENV{QT_QPA_PLATFORM} "tmv72-no-such-platform")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
set(ENV{TMV72_VISA_TRACE} "${SCRATCH}/visa.trace")
set(ENV{TMV72_VISA_SIM} "${SCRATCH}/no-such-mainframe.yaml")

# arguments (separated by spaces) ~ exit code ~ regex standard output must match ~
# regex standard error must match
set(cases
  "--help~0~^Использование: tmv72 \\[--help \\| --version\\].*TMV72_VISA_SIM~^$"
  "-h~0~^Использование: tmv72~^$"
  "--version~0~^tmv72 ${VERSION}\n$~^$"
  "--bogus~2~^$~^tmv72: неизвестный параметр «--bogus» \\(см. tmv72 --help\\)\n$"
  "-display :0~2~^$~неизвестный параметр «-display»"
  "--help extra~2~^$~лишний параметр «extra»"
  "--version --help~2~^$~лишний параметр «--help»"
  "plain~2~^$~неизвестный параметр «plain»"
)
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "~" ";" fields "${case}")
  list(GET fields 1 want_code)
  list(GET fields 2 want_out)
  list(GET fields 3 want_err)
  list(GET fields 0 arguments)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${TMV72} ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT code STREQUAL want_code)
    string(APPEND failures "tmv72 ${arguments}: exit ${code}, wanted ${want_code}; stderr: ${err}\n")
  elseif(NOT out MATCHES "${want_out}")
    string(APPEND failures "tmv72 ${arguments}: standard output\n${out}\ndoes not match ${want_out}\n")
  elseif(NOT err MATCHES "${want_err}")
    string(APPEND failures "tmv72 ${arguments}: standard error\n${err}\ndoes not match ${want_err}\n")
  endif()
endforeach()
if(EXISTS ${SCRATCH}/visa.trace)
  string(APPEND failures "a VISA call was made (${SCRATCH}/visa.trace exists)\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
