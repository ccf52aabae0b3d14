# `make install` puts the program and its manual under the prefix; the package (debian/)
# adds the README, its pictures and the demo flight directory in /usr/share/doc/modemenu.
include(GNUInstallDirs)
# Installing and packaging take what is built; `make install` and `make deb` build it first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The directories made are 0755 whatever the umask, as the files' modes are.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS modemenu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's notes (.comment, .note) are of no use to the program's users.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/modemenu\"
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/share/modemenu.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
