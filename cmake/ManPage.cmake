# tmv72_man_page(PAGE): compresses the man page PAGE (a file of the calling
# folder, e.g. tmv72.1) as Debian keeps them and installs it into section 1.
# A page written as PAGE.in (e.g. tmv72.1.in) is first configured into the
# build tree, its @PROJECT_VERSION@ replaced by the project's version.
function(tmv72_man_page page)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  if(EXISTS ${source}.in)
    configure_file(${source}.in ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${page})
  endif()
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing the man page ${page}")
  string(REPLACE "." "_" target ${page})
  add_custom_target(${target}_man ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endfunction()
