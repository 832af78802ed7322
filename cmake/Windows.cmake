# The Windows build (the `windows` preset, cross-built with MinGW-w64 by
# cmake/mingw-w64.cmake; or `windows-msvc` on a Windows machine with Visual
# Studio, its libraries from vcpkg): the scripting side alone, which needs no
# Qt. It builds rktmv72.dll, tmv72visa.dll (our VISA: the dispatcher over a
# vendor's visa64.dll, the simulated mainframe, the command-module back end),
# their import libraries and tmv72ctl.exe, and the tests that run under Wine.
# The panel itself is Linux-only here (README, "Windows").

# Programs and DLLs side by side in bin/ (Windows finds a program's DLLs
# beside it), import libraries in lib/.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(TMV72_SOVERSION 1)
set(TMV72_LIBRARY_INSTALL_RPATH "")
# Windows 10's API (WSAPoll, the safe DLL search's LOAD_LIBRARY_SEARCH_* flags).
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# libyaml has no MinGW-w64 package in Debian: it is built here from Debian's
# own source of the libyaml the Linux build links (bookworm's 0.2.5), fetched
# from the archive and checked by its hash.
include(FetchContent)
FetchContent_Declare(libyaml_source
  URL https://deb.debian.org/debian/pool/main/liby/libyaml/libyaml_0.2.5.orig.tar.gz
  URL_HASH SHA256=fa240dbf262be053f3898006d502d514936c818e422afdcf33921c63bed9bf2e
  DOWNLOAD_EXTRACT_TIMESTAMP ON)
FetchContent_GetProperties(libyaml_source)
if(NOT libyaml_source_POPULATED)
  FetchContent_Populate(libyaml_source)
endif()
# Its eight sources as a static library, as its own CMakeLists builds them
# (without its tests and install rules, which would join ours).
set(_yaml ${libyaml_source_SOURCE_DIR})
add_library(libyaml STATIC
  ${_yaml}/src/api.c ${_yaml}/src/dumper.c ${_yaml}/src/emitter.c
  ${_yaml}/src/loader.c ${_yaml}/src/parser.c ${_yaml}/src/reader.c
  ${_yaml}/src/scanner.c ${_yaml}/src/writer.c)
target_compile_definitions(libyaml
  PRIVATE YAML_VERSION_MAJOR=0 YAML_VERSION_MINOR=2 YAML_VERSION_PATCH=5
    YAML_VERSION_STRING="0.2.5"
  PUBLIC YAML_DECLARE_STATIC)
target_compile_options(libyaml PRIVATE $<IF:$<C_COMPILER_ID:MSVC>,/w,-w>)
target_include_directories(libyaml SYSTEM PUBLIC ${_yaml}/include)

# Header-only libraries of the Linux build (CLI11, nlohmann/json): cross-
# built, Debian's packages of them, their folders alone, never /usr/include
# itself, which holds the Linux C library's headers; on Windows itself
# tmv72ctl finds them as on Linux (vcpkg's cli11 and nlohmann-json).
if(CMAKE_CROSSCOMPILING)
  set(_host ${CMAKE_BINARY_DIR}/host-headers)
  foreach(folder CLI nlohmann)
    if(NOT IS_DIRECTORY /usr/include/${folder})
      message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/bootstrap.sh (libcli11-dev, nlohmann-json3-dev)")
    endif()
    file(MAKE_DIRECTORY ${_host})
    if(NOT IS_SYMLINK ${_host}/${folder})
      file(CREATE_LINK /usr/include/${folder} ${_host}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(CLI11_INCLUDE_DIR ${_host} CACHE PATH "CLI11's headers" FORCE)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_host})
endif()

if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
  if(NOT TMV72_WINE OR NOT TMV72_WINESERVER)
    message(FATAL_ERROR "The Windows tests run under Wine, and wine64 was not found: "
      "run scripts/bootstrap.sh (Debian package wine64), or configure with -DBUILD_TESTING=OFF.")
  endif()
  # Every test program runs through build/windows/wine-run, in the build's
  # own Wine prefix (build/windows/wine).
  set(TMV72_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  # Test cases are listed when the tests run, not when they are built: the
  # build never starts Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  # GoogleTest from Debian's sources of it (libgtest-dev ships them).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  enable_testing()
elseif(BUILD_TESTING)
  # On Windows itself: GoogleTest as installed (vcpkg's gtest).
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
endif()

add_subdirectory(platform)
add_subdirectory(winapi)
add_subdirectory(fileio)
add_subdirectory(device-models)
add_subdirectory(visa)
add_subdirectory(driver)
add_subdirectory(discovery)
add_subdirectory(tmv72ctl)
add_subdirectory(sdk)

if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
  # The tests written in Python run on Debian's Python with its pytest,
  # and start the Windows programs through wine-run.
  find_program(TMV72_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(TMV72_PYTEST ${TMV72_PYTHON3} -m pytest -q -p no:cacheprovider)
  # The test gateway and tmv72ctl, Linux programs, from the Linux build of
  # the same checkout (the test command builds the default preset first).
  set(TMV72_HOST_BIN ${CMAKE_SOURCE_DIR}/build/default/bin CACHE PATH
    "The Linux build's programs (tmv72-gateway, tmv72ctl) the Windows tests run beside")
  add_subdirectory(tests/tmv72ctl)
  add_subdirectory(tests/sdk)
endif()
if(BUILD_TESTING)
  # The tests of the bounded reader and YAML, our VISA (the dispatcher, the
  # vendor search, the simulated mainframe, the command modules' codecs), the
  # ТМВ72-10's model and the driver end to end, under Wine.
  include(${PROJECT_SOURCE_DIR}/tests/windows.cmake)
endif()
