# The package's version: the project's (project() in CMakeLists.txt; a test
# checks that they agree). The installed package gets it from CMake.
__version__ = "1.04"
