# tmv72_man_page(PAGE): compresses the man page PAGE (a file of the calling
# folder, e.g. tmv72.1) as Debian keeps them and installs it into section 1.
function(tmv72_man_page page)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${compressed}
    DEPENDS ${page}
    COMMENT "Compressing the man page ${page}")
  string(REPLACE "." "_" target ${page})
  add_custom_target(${target}_man ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endfunction()
