# The release number, the installed layout and the Debian package. Included from the top
# CMakeLists.txt once the program's target exists.

# project() keeps "1.00" as written; only its parts lose the zeros ("1" and "00"), so the
# Windows four-number form is worked out here and every text shows PROJECT_VERSION.
target_sources(tarnavel PRIVATE resources/Version.cpp)
set(TARNAVEL_VERSION_COMMAS "")
foreach(part IN ITEMS "${PROJECT_VERSION_MAJOR}" "${PROJECT_VERSION_MINOR}"
                      "${PROJECT_VERSION_PATCH}" "${PROJECT_VERSION_TWEAK}")
  if(part STREQUAL "")
    set(part 0)
  endif()
  math(EXPR part "${part}")
  list(APPEND TARNAVEL_VERSION_COMMAS ${part})
endforeach()
string(REPLACE ";" "," TARNAVEL_VERSION_COMMAS "${TARNAVEL_VERSION_COMMAS}")
# Written on every system, so a slip in the lines above shows on Linux too; built only on Windows.
set(TARNAVEL_ICON_PATH ${CMAKE_CURRENT_SOURCE_DIR}/resources/tarnavel.ico)
configure_file(resources/tarnavel.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tarnavel.rc @ONLY)
if(WIN32)
  enable_language(RC)
  target_sources(tarnavel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tarnavel.rc)
endif()

# The program finds texture.bmp beside its own file (through /proc/self/exe, which resolves
# symlinks), so both live in one directory and the PATH gets a relative symlink to it.
include(GNUInstallDirs)
set(TARNAVEL_PROGRAM_DIR lib/tarnavel)
install(TARGETS tarnavel RUNTIME DESTINATION ${TARNAVEL_PROGRAM_DIR})
install(FILES ${CMAKE_BINARY_DIR}/texture.bmp DESTINATION ${TARNAVEL_PROGRAM_DIR})

file(RELATIVE_PATH launcher_target /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${TARNAVEL_PROGRAM_DIR}/tarnavel)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/launcher)
file(CREATE_LINK ${launcher_target} ${CMAKE_CURRENT_BINARY_DIR}/launcher/tarnavel SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/launcher/tarnavel DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES resources/tarnavel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128)
  install(FILES resources/tarnavel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tarnavel.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tarnavel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen banner animation")
set(CPACK_PACKAGE_DESCRIPTION
    "Takes the display at 640x480 in 16-bit colour and shows a banner text with an\n\
animated strip playing inside its letters, until a mouse click ends it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnavel maintainers <tarnavel@example.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The shared libraries come from dpkg-shlibdeps; the font is opened by name at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# `package_source` packs the sources, leaving out the builds, .git and the fuzzer's work corpus.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\.git/" "/fuzz/corpus-work/")
include(CPack)
