# The tests, in two programs by what they need, and their ctest labels, both by rule:
# - a test file named *_e2e_test.cc, or one that includes the pseudo-terminal harness
#   (flight.h, pty_screen.h, pty_program.h) or libvterm, goes into modemenu_e2e_tests and
#   is labelled e2e; every other test file goes into modemenu_unit_tests, labelled unit, which needs GoogleTest
#   alone and is all that MODEMENU_UNIT_TESTS_ONLY builds;
# - a test suite named in kSuiteLabels below gets that row's labels as well.
# `ctest -L unit`, `ctest -L e2e`, `ctest -LE 'root|package|slow'` pick by them.

# Labels (parted by ","), then the suites (gtest patterns, parted by ":"); a suite takes the
# first row that names it.
set(kSuiteLabels
  # make install and the Debian package built from these sources: dpkg-dev, debhelper,
  # fakeroot and lintian, several minutes.
  "package,slow" "PackagingE2e:DebianPackageE2e"
  # Some of their tests make users, mount file systems or change owners: as root only,
  # otherwise they skip, saying so.
  "root" "FilesLinks:FilesOwnership:FilesWriteFailure:SharedDirectory:Faults*:SelectorSelectionFile:E2ePaths:Trust:SharedDirectoryOfRoot"
  # Thousands of runs of the program, or of its saves.
  "slow" "Endurance:CrashTrials")

# The gtest filter for `suites`, parameterised suites (PREFIX/SUITE) included; "*" is all.
function(suite_filter suites out)
  string(REPLACE ":" ";" suites "${suites}")
  set(patterns)
  foreach(suite IN LISTS suites)
    list(APPEND patterns "${suite}.*" "*/${suite}.*")
  endforeach()
  if(suites STREQUAL "*")
    set(patterns "*")
  endif()
  list(JOIN patterns ":" patterns)
  set(${out} "${patterns}" PARENT_SCOPE)
endfunction()

# Registers the tests of `program` with ctest, each labelled `kind` and by kSuiteLabels. The
# labels are set once the tests are known, by a script that ctest reads after the lists.
function(discover_labelled_tests program kind)
  set(taken "-")
  set(rows ${kSuiteLabels} "" "*")
  set(labelScript ${CMAKE_CURRENT_BINARY_DIR}/${program}_labels.cmake)
  file(WRITE ${labelScript} "")
  set(row 0)
  while(rows)
    list(POP_FRONT rows labels suites)
    math(EXPR row "${row} + 1")
    string(REPLACE "," ";" labels "${kind},${labels}")
    list(REMOVE_ITEM labels "")
    suite_filter("${suites}" patterns)
    set(list ${program}_${row})
    gtest_discover_tests(${program} TEST_FILTER "${patterns}${taken}" TEST_LIST ${list}
                         DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
    string(APPEND taken "${patterns}:")
    file(APPEND ${labelScript} "if(${list})\n"
         "  set_tests_properties(\${${list}} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  endwhile()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labelScript})
endfunction()

# The helpers beside the tests (the temporary directory, the support) serve both programs.
file(GLOB testSources CONFIGURE_DEPENDS tests/*.cc)
set(unitSources)
set(e2eSources)
foreach(source IN LISTS testSources)
  file(READ ${source} text)
  if(source MATCHES "_e2e_test\\.cc$"
     OR text MATCHES "#include [\"<](flight|pty_screen|pty_program|vterm)\\.h[\">]")
    list(APPEND e2eSources ${source})
  elseif(source MATCHES "_test\\.cc$")
    list(APPEND unitSources ${source})
  else()
    list(APPEND unitSources ${source})
    list(APPEND e2eSources ${source})
  endif()
endforeach()

include(GoogleTest)
set(kinds unit)
if(NOT MODEMENU_UNIT_TESTS_ONLY)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  list(APPEND kinds e2e)
endif()
foreach(kind IN LISTS kinds)
  set(program modemenu_${kind}_tests)
  add_executable(${program} ${${kind}Sources} tools/svg_picture.cc tools/screen_tour.cc)
  target_include_directories(${program} PRIVATE tests tools)
  target_link_libraries(${program} PRIVATE modemenu_core GTest::gtest_main GTest::gmock)
  target_compile_definitions(${program} PRIVATE
    MODEMENU_BINARY="$<TARGET_FILE:modemenu>"
    MODEMENU_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MODEMENU_BUILD_DIR="${CMAKE_BINARY_DIR}"
    CMAKE_COMMAND="${CMAKE_COMMAND}")
  discover_labelled_tests(${program} ${kind})
endforeach()
if(MODEMENU_UNIT_TESTS_ONLY)
  return()
endif()

target_link_libraries(modemenu_e2e_tests PRIVATE PkgConfig::VTERM)
target_compile_definitions(modemenu_e2e_tests PRIVATE
  MODEMENU_PICTURES="$<TARGET_FILE:modemenu_pictures>")
# Draws the README's pictures from the real screens: `make pictures`.
add_executable(modemenu_pictures tools/pictures.cc tools/svg_picture.cc tests/temp_dir.cc)
target_include_directories(modemenu_pictures PRIVATE tests)
target_link_libraries(modemenu_pictures PRIVATE modemenu_core)
add_dependencies(modemenu_e2e_tests modemenu modemenu_pictures)

# The README's set-up commands on a fresh minimal Debian root. It takes many minutes, so it
# skips, saying why, unless asked for: `make test-fresh-root`.
add_test(NAME fresh_root_setup COMMAND ${CMAKE_SOURCE_DIR}/tools/fresh-root-check)
set_tests_properties(fresh_root_setup PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3600
                     LABELS "e2e;root;slow")
