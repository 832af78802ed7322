# Writes the installed form of one of the program's platform headers: the
# same text, its includes of other platform headers turned into includes of
# their installed names. Run as
#   cmake -DINPUT=platform/rktmv72.h -DOUTPUT=... -P installed_header.cmake
# An include of a platform header that has no installed name stops the build
# with its name: the installed header would not compile.
set(installed_names
  "platform/visa.h" "tmv72visa.h"
  "platform/rktmv72_functions.h" "rktmv72_functions.h")

file(READ "${INPUT}" text)
while(installed_names)
  list(POP_FRONT installed_names from to)
  string(REPLACE "#include \"${from}\"" "#include <${to}>" text "${text}")
endwhile()
string(REGEX MATCH "#include \"[^\"]*\"" left "${text}")
if(left)
  message(FATAL_ERROR "${INPUT}: '${left}' names a header that is not installed")
endif()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
