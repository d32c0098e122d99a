# The manual page vantor(1) of the command line, compressed without a time
# stamp as Debian wants it, so that the package is the same on every build.
set(VANTOR_MANPAGE_GZ ${CMAKE_BINARY_DIR}/vantor.1.gz)
add_custom_command(OUTPUT ${VANTOR_MANPAGE_GZ}
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/doc/vantor.1 > ${VANTOR_MANPAGE_GZ}
                   DEPENDS ${CMAKE_SOURCE_DIR}/doc/vantor.1)
add_custom_target(vantor_manpage ALL DEPENDS ${VANTOR_MANPAGE_GZ})
install(FILES ${VANTOR_MANPAGE_GZ} DESTINATION share/man/man1)
