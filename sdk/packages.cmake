# The Debian packages beside tmv72, named as Debian names them: librktmv72-dev
# (headers, link names, pkg-config and CMake files, the example) and
# python3-rktmv72 (the Python package). Both need the libraries of the very
# same tmv72. Included by packaging/ before CPack.
set(tmv72_deb_version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
list(APPEND CPACK_COMPONENTS_ALL development python)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME librktmv72-dev)
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "tmv72 (= ${tmv72_deb_version})")
# (CPack puts the project's one-line summary before each description.)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Development files of the module's instrument driver: the headers of the
driver (rktmv72.h, with every status code) and of its VISA library
(tmv72visa.h), the link names, pkg-config files (rktmv72, tmv72visa), a CMake package
(find_package(rktmv72), target rktmv72::rktmv72) and an example in C.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-rktmv72)
set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, tmv72 (= ${tmv72_deb_version})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "The Python 3 module rktmv72, which drives TMV72-10 command modules
from Python through the driver library (ctypes, no compiled extension):
find_modules() lists them as the panel does, Module sends timed, group and
manual commands, reads the ten states, runs the self-test; failures raise an
exception with the status code and the driver's text.")
