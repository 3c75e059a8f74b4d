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
# The holder, for the Debian copyright file and the Windows version resource, taken from
# LICENSE so they cannot drift apart.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" license_at)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)" OR license_at LESS 0)
  message(FATAL_ERROR "LICENSE is not the MIT licence text with a copyright line")
endif()
set(TARNAVEL_COPYRIGHT "${CMAKE_MATCH_1}")
# Written on every system, so a slip in the lines above shows on Linux too; built only on Windows.
# The program file's icon is make_icon's, drawn from the pictures of the Linux icons.
set(TARNAVEL_ICON_PATH ${CMAKE_CURRENT_BINARY_DIR}/tarnavel-windows.ico)
set(TARNAVEL_MANIFEST_PATH ${CMAKE_CURRENT_SOURCE_DIR}/resources/tarnavel.manifest)
configure_file(resources/tarnavel.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tarnavel.rc @ONLY)
if(WIN32)
  enable_language(RC)
  target_sources(tarnavel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tarnavel.rc)
  add_custom_command(
    OUTPUT ${TARNAVEL_ICON_PATH}
    COMMAND make_icon --windows ${TARNAVEL_ICON_PATH}
    DEPENDS make_icon
    VERBATIM)
  add_custom_target(windows_icon DEPENDS ${TARNAVEL_ICON_PATH})
  add_dependencies(tarnavel windows_icon)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/tarnavel.rc APPEND PROPERTY OBJECT_DEPENDS
               ${TARNAVEL_ICON_PATH} ${TARNAVEL_MANIFEST_PATH})
  # Older Notepads show a text with bare LF line ends as one long line.
  configure_file(packaging/windows/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)

  # A zip to extract anywhere: the program and its screensaver, the strip beside them, and a
  # short README.
  install(TARGETS tarnavel RUNTIME DESTINATION .)
  # The screensaver is the installed program copied once CPack has stripped it, so the two
  # are the same bytes (the .scr beside the build's program keeps its debug sections).
  install(CODE [[
    set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(COPY_FILE "${dir}/tarnavel.exe" "${dir}/tarnavel.scr" ONLY_IF_DIFFERENT)
  ]])
  install(FILES ${CMAKE_BINARY_DIR}/texture.bmp DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Tarnavel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR Tarnavel)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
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

# As an XScreenSaver hack: the daemon runs hacks from libexec/xscreensaver and its settings
# read share/xscreensaver/config; the link keeps texture.bmp beside the real file.
file(RELATIVE_PATH hack_target /prefix/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver
     /prefix/${TARNAVEL_PROGRAM_DIR}/tarnavel)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/hack)
file(CREATE_LINK ${hack_target} ${CMAKE_CURRENT_BINARY_DIR}/hack/tarnavel SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hack/tarnavel
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES resources/tarnavel.xscreensaver.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config RENAME tarnavel.xml)

# The desktop entry and the AppStream metadata are named by the component's id, as
# software centres look them up.
set(TARNAVEL_APP_ID org.example.tarnavel)
install(FILES resources/${TARNAVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${TARNAVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128)
  install(FILES resources/tarnavel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tarnavel.png)
endforeach()

set(TARNAVEL_HOMEPAGE https://tarnavel.example.org/)
set(TARNAVEL_MAINTAINER "Tarnavel maintainers <tarnavel@example.com>")

# The Debian copyright file in the machine-readable format, its holder and licence text
# taken from LICENSE so the two cannot drift apart.
string(SUBSTRING "${license}" ${license_at} -1 license)
string(STRIP "${license}" license)
# Continuation lines start with a space; an empty line is a lone ".".
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(TARNAVEL_LICENSE_TEXT " ${license}")
configure_file(packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright @ONLY)

# The manual page and the changelog go in gzipped with no name or time stamp inside
# (gzip -n), so the same sources give the same bytes.
find_program(GZIP gzip REQUIRED)
configure_file(resources/tarnavel.6.in ${CMAKE_CURRENT_BINARY_DIR}/man/tarnavel.6 @ONLY)
set(gzipped "")
foreach(source IN ITEMS ${CMAKE_CURRENT_BINARY_DIR}/man/tarnavel.6
                        ${PROJECT_SOURCE_DIR}/packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/doc/${name})
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${GZIP} -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND gzipped ${plain}.gz)
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/tarnavel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNAVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARNAVEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The shared libraries come from dpkg-shlibdeps; the font is opened by name at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# `package_source` packs the sources, leaving out the builds, .git and the fuzzer's work corpus.
set(CPACK_SOURCE_GENERATOR TGZ)
# Regular expressions, written without a backslash: CPack writes them into a file it reads
# back as CMake code, where "\\." is an invalid escape.
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/[.]git/" "/fuzz/corpus-work/")
include(CPack)
