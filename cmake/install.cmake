# `make install` puts the program and its manual under the prefix; the package adds, in
# /usr/share/doc/modemenu, the copyright file and the changelog that Debian asks for, the
# README and the demo flight directory with its stand-in hosts as examples/demo.
include(GNUInstallDirs)
# Installing and packaging take what is built; `make install` and `make deb` build it first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS modemenu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's notes (.comment, .note) are of no use to the program's users.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/modemenu\"
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/share/modemenu.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/share/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS COMPONENT debian EXCLUDE_FROM_ALL
        PATTERN .gitattributes EXCLUDE)

# `make deb`: a Debian package of the stripped program, its dependencies found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME modemenu)
set(CPACK_PACKAGE_CONTACT "The modemenu authors <modemenu@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A keyboard-driven menu on an 80 x 25 text screen, started in the directory of a
flight simulator host: the pilot picks a saved situation, a mode, from seven
areas of nine entries, and the host starts on it. A built-in editor renames the
areas and fills their entries; --check and --list report on a flight directory.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};modemenu;Unspecified;/" "${CMAKE_BINARY_DIR};modemenu;debian;/")
include(CPack)
