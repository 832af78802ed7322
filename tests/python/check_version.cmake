# cmake -DFILE=python/rktmv72/_version.py -DVERSION=<project's> -P check_version.cmake
file(READ ${FILE} text)
if(NOT text MATCHES "__version__ = \"([^\"]*)\"")
  message(FATAL_ERROR "${FILE}: no line __version__ = \"...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${FILE} says ${CMAKE_MATCH_1}, the project (project() in "
    "CMakeLists.txt) is ${VERSION}: write the project's version there")
endif()
