# The manual, the package's copyright file and its changelog, made in the build directory.
# The manual takes the version from the project and its date from the version's entry in
# NEWS, so that neither is written down twice.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS NEWS LICENSE)

# NEWS is written as a Debian changelog, which the package carries: each entry opens with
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

# The copyright file in Debian's machine-readable form, around the licence's own text:
# its lines indented by one blank, an empty line as " .".
file(READ LICENSE MODEMENU_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" MODEMENU_COPYRIGHT "${MODEMENU_LICENSE}")
string(REPLACE "Copyright (c) " "" MODEMENU_COPYRIGHT "${MODEMENU_COPYRIGHT}")
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" MODEMENU_LICENSE "${MODEMENU_LICENSE}")
string(REPLACE "\n\n" "\n.\n" MODEMENU_LICENSE "${MODEMENU_LICENSE}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" MODEMENU_LICENSE " ${MODEMENU_LICENSE}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: modemenu

Files: *
Copyright: ${MODEMENU_COPYRIGHT}
License: Expat
${MODEMENU_LICENSE}")

# Compressed as Debian keeps them, without a time stamp, so that builds are reproducible.
set(MODEMENU_COMPRESSED)
foreach(pair "${CMAKE_BINARY_DIR}/modemenu.1;share/modemenu.1"
             "${CMAKE_SOURCE_DIR}/NEWS;share/changelog")
  list(GET pair 0 source)
  list(GET pair 1 copy)
  set(copy ${CMAKE_BINARY_DIR}/${copy})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND gzip -9nf ${copy}
                     DEPENDS ${source} VERBATIM)
  list(APPEND MODEMENU_COMPRESSED ${copy}.gz)
endforeach()
add_custom_target(manual ALL DEPENDS ${MODEMENU_COMPRESSED})
