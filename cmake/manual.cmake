# The manual, made in the build directory. It takes the version from the project and its
# date from the version's entry in NEWS, so that neither is written down twice.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS NEWS)

# NEWS is written as a Debian changelog, which the package carries (debian/changelog): each entry opens with
# "modemenu (VERSION) ..." and closes with a line " -- NAME <MAIL>  Thu, 24 Dec 2026 ...".
file(STRINGS NEWS MODEMENU_NEWS)
set(MODEMENU_RELEASE_DATE)
set(inEntry FALSE)
foreach(line IN LISTS MODEMENU_NEWS)
  if(line MATCHES "^modemenu \\(([^)]*)\\)")
    set(inEntry FALSE)
    if(CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
      set(inEntry TRUE)
    endif()
  elseif(inEntry AND line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    string(LENGTH "${day}" dayDigits)
    if(dayDigits EQUAL 1)
      set(day "0${day}")
    endif()
    if(month LESS 10)
      set(month "0${month}")
    endif()
    set(MODEMENU_RELEASE_DATE "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(NOT MODEMENU_RELEASE_DATE)
  message(FATAL_ERROR "NEWS has no dated entry for modemenu ${PROJECT_VERSION}")
endif()
configure_file(docs/modemenu.1.in modemenu.1 @ONLY)

# Compressed as Debian keeps manuals, without a time stamp, so that builds are reproducible.
set(manual ${CMAKE_BINARY_DIR}/share/modemenu.1)
add_custom_command(OUTPUT ${manual}.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/modemenu.1 ${manual}
                   COMMAND gzip -9nf ${manual}
                   DEPENDS ${CMAKE_BINARY_DIR}/modemenu.1 VERBATIM)
add_custom_target(manual ALL DEPENDS ${manual}.gz)
