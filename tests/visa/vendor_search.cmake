# The stand-ins for a vendor's library and the tests of the loader's search
# for one, on Linux and on Windows.
set(_here ${CMAKE_CURRENT_LIST_DIR})

# Two stand-ins for a vendor's library: one that is a VISA library as far
# as the dispatcher can tell, one that lacks most of the functions.
add_library(tmv72_tests_visa_fake_vendor SHARED ${_here}/fake_visa.c)
add_library(tmv72_tests_visa_not_visa SHARED ${_here}/not_visa.c)
set_target_properties(tmv72_tests_visa_fake_vendor tmv72_tests_visa_not_visa PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(tmv72_tests_visa_fake_vendor PRIVATE tmv72_platform)
target_link_libraries(tmv72_tests_visa_not_visa PRIVATE tmv72_platform)

# The search for a vendor's library, on copies of the stand-ins in a scratch
# tree, and one more stand-in under a versioned name in a folder of its own
# that the loader is told to search (LD_LIBRARY_PATH; AddDllDirectory on
# Windows).
add_library(tmv72_tests_visa_loader_vendor SHARED ${_here}/fake_visa.c)
target_link_libraries(tmv72_tests_visa_loader_vendor PRIVATE tmv72_platform)
set_target_properties(tmv72_tests_visa_loader_vendor PROPERTIES
  OUTPUT_NAME tmv72testvisa
  SOVERSION 0
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/loader
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/loader)
if(WIN32)
  set(_loader_name $<TARGET_FILE_NAME:tmv72_tests_visa_loader_vendor>)
  set(_own_name $<TARGET_FILE_NAME:tmv72_visa>)
else()
  set(_loader_name $<TARGET_SONAME_FILE_NAME:tmv72_tests_visa_loader_vendor>)
  set(_own_name $<TARGET_SONAME_FILE_NAME:tmv72_visa>)
endif()
add_executable(tmv72_tests_visa_vendor_search ${_here}/vendor_search_test.cpp)
tmv72_reach(tmv72_tests_visa_vendor_search PRIVATE visa tests/support)
target_link_libraries(tmv72_tests_visa_vendor_search PRIVATE tmv72_visa_inprocess GTest::gtest_main)
target_compile_definitions(tmv72_tests_visa_vendor_search PRIVATE
  FAKE_VISA_PATH="$<TARGET_FILE:tmv72_tests_visa_fake_vendor>"
  NOT_VISA_PATH="$<TARGET_FILE:tmv72_tests_visa_not_visa>"
  LOADER_VISA_NAME="${_loader_name}"
  LOADER_VISA_DIR="$<TARGET_FILE_DIR:tmv72_tests_visa_loader_vendor>")
add_dependencies(tmv72_tests_visa_vendor_search tmv72_tests_visa_fake_vendor
  tmv72_tests_visa_not_visa tmv72_tests_visa_loader_vendor)
if(WIN32)
  tmv72_wine_tests(tmv72_tests_visa_vendor_search visa.vendor_search)
else()
  gtest_discover_tests(tmv72_tests_visa_vendor_search NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
    TEST_PREFIX "visa."
    PROPERTIES TIMEOUT 60
      ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/loader")
endif()

# Our own VISA named as a vendor's, in a program that links it.
add_executable(tmv72_tests_visa_own_library ${_here}/own_library_test.cpp)
tmv72_reach(tmv72_tests_visa_own_library PRIVATE visa tests/support)
target_link_libraries(tmv72_tests_visa_own_library PRIVATE tmv72_visa GTest::gtest_main)
target_compile_definitions(tmv72_tests_visa_own_library PRIVATE
  TMV72VISA_PATH="$<TARGET_FILE:tmv72_visa>"
  TMV72VISA_NAME="${_own_name}")
if(WIN32)
  tmv72_wine_tests(tmv72_tests_visa_own_library visa.own_library
    ENVIRONMENT "TMV72_VISA_SIM=;TMV72_VISA_TRACE=")
else()
  gtest_discover_tests(tmv72_tests_visa_own_library NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
    TEST_PREFIX "visa."
    PROPERTIES TIMEOUT 60
      ENVIRONMENT "TMV72_VISA_SIM=;TMV72_VISA_TRACE=")
endif()
