# What a target may include. There is no include path common to the whole
# tree: each target names the folders whose headers it reaches, and only those
# are on its include path, so a layer that reaches past another layer's
# interface does not build.
#
#   tmv72_reach(<target> <PRIVATE|PUBLIC|INTERFACE> <folder>... [<scope> <folder>...]...)
#
# <folder> is a folder of the source tree (platform, runtime, runtime/qt, ...).
# Headers are included by their path from the top of the tree
# ("platform/userint.h"), as before. Each folder gets an include root of its
# own in the build tree that holds just that folder (a symbolic link to it
# under its own path), so reaching runtime/qt does not reach the headers of
# runtime/ itself. With PUBLIC or INTERFACE, whoever links the target reaches
# the folder too: use it for the folders a target's own headers include.
function(tmv72_reach target)
  set(scope "")
  foreach(folder IN LISTS ARGN)
    if(folder MATCHES "^(PRIVATE|PUBLIC|INTERFACE)$")
      set(scope ${folder})
      continue()
    elseif(NOT scope)
      message(FATAL_ERROR "tmv72_reach(${target}): PRIVATE, PUBLIC or INTERFACE before ${folder}")
    elseif(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "tmv72_reach(${target}): ${folder} is not a folder of the source tree")
    endif()
    string(REPLACE "/" "_" key "${folder}")
    set(root ${PROJECT_BINARY_DIR}/reach/${key})
    if(NOT IS_SYMLINK ${root}/${folder})
      cmake_path(GET folder PARENT_PATH parent)
      file(MAKE_DIRECTORY ${root}/${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
