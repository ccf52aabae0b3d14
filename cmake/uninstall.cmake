# Removes the files that the last install from a build directory put in place, as its
# install_manifest.txt lists them, under $DESTDIR as the install was:
#   DESTDIR=... cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (no `make install` "
                      "from this build directory)")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(installedPath IN LISTS installed)
  set(path "$ENV{DESTDIR}${installedPath}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
