# What `cmake --install` puts where, the CMake package and pkg-config file a
# door author builds on, and the Debian package (cpack -G DEB).
# The archives go where Debian's multiarch layout puts them (lib/<triplet>),
# on a system that has one, so that pkg-config finds the kit for this
# architecture and no other; another directory than plain "lib" may be given.
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Two packages: `moxnews` (the door, its tools, the demo, the guides, the
# host and service files) and `dev` (the kit for building doors). Each rule
# below belongs to the component set last.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME moxnews)
set(DUDAZIR_DEV_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/libdudazir-dev)

# The programs.
install(TARGETS moxnews RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program hostfile dudazir-console)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The demo board and its prompts, run from where they are installed.
set(DUDAZIR_DEMO_DIR ${CMAKE_INSTALL_DATADIR}/moxnews/demo)
install(PROGRAMS demo/run-demo.sh DESTINATION ${DUDAZIR_DEMO_DIR})
install(DIRECTORY demo/news demo/prompts demo/host DESTINATION ${DUDAZIR_DEMO_DIR})
install(FILES demo/README.md DESTINATION ${DUDAZIR_DEMO_DIR})

# Manual pages, compressed as Debian keeps them (gzip -9n: no name, no time,
# so that the same page always makes the same file).
set(DUDAZIR_MAN_PAGES man1/moxnews.1 man1/hostfile.1 man7/dudazir.7)
if(TARGET dudazir-console)
  list(APPEND DUDAZIR_MAN_PAGES man1/dudazir-console.1)
endif()
set(DUDAZIR_MAN_OUTPUTS "")
foreach(page ${DUDAZIR_MAN_PAGES})
  get_filename_component(section ${page} DIRECTORY)
  get_filename_component(name ${page} NAME)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/${section}
                     COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/man/${name} > ${out}
                     DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${name} VERBATIM)
  list(APPEND DUDAZIR_MAN_OUTPUTS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${DUDAZIR_MAN_OUTPUTS})

# The guides, and the sysop's examples: the host entries and the files a
# Linux board runs the door with, scripts executable.
install(FILES README.md docs/sysop-guide.md docs/hosts.md docs/drop-files.md docs/bad_input.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/hosts examples/service DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples USE_SOURCE_PERMISSIONS)

# The package's own documents: its copyright and its changelog, one of each
# for each package.
set(DUDAZIR_PACKAGE_MAINTAINER "moxnews maintainers <moxnews@example.org>"
    CACHE STRING "The packages' maintainer: name <mail address>")
set(DUDAZIR_PACKAGE_COPYRIGHT "2026-2027 the moxnews developers" CACHE STRING "The packages' copyright line")
set(DUDAZIR_PACKAGE_LICENSE "other" CACHE STRING "The packages' licence, as a short name of the copyright format")
set(DUDAZIR_PACKAGE_LICENSE_FILE "" CACHE FILEPATH "The licence's text (empty: no licence granted)")
if(DUDAZIR_PACKAGE_LICENSE_FILE)
  file(READ ${DUDAZIR_PACKAGE_LICENSE_FILE} licence)
else()
  set(licence "No licence has been granted for this work yet: all rights are reserved by its copyright holders.")
endif()
# Each line of the text indented, a blank one as " .", as the format has it.
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
set(DUDAZIR_PACKAGE_LICENSE_TEXT " ${licence}")
# The date of the changelog's entry: the last commit's, so that a package
# made twice from the same tree is the same.
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%aD OUTPUT_VARIABLE DUDAZIR_PACKAGE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT DUDAZIR_PACKAGE_DATE)
  string(TIMESTAMP DUDAZIR_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
                   COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${DUDAZIR_DEV_DOCDIR} COMPONENT dev)
# What lintian is told to let pass, each with its reason: the static link is
# this build's choice (-DDUDAZIR_STATIC=OFF links against the shared
# libraries, and then there is nothing to let pass).
if(DUDAZIR_STATIC)
  set(overrides "")
  foreach(program moxnews hostfile dudazir-console)
    string(APPEND overrides "moxnews: shared-library-lacks-prerequisites [usr/bin/${program}]\n")
  endforeach()
  # hostfile draws nothing: no part of ncurses is linked into it.
  foreach(program moxnews dudazir-console)
    string(APPEND overrides "moxnews: embedded-library ncurses [usr/bin/${program}]\n")
  endforeach()
  file(READ cmake/debian/moxnews.lintian-overrides.in reasons)
  file(WRITE ${CMAKE_BINARY_DIR}/debian/moxnews.lintian-overrides "${reasons}${overrides}")
  install(FILES ${CMAKE_BINARY_DIR}/debian/moxnews.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME moxnews)
endif()

# The kit for door authors, from here on: its call reference and the
# example doors, then the archives, headers, CMake and pkg-config files.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME dev)
install(DIRECTORY docs/reference DESTINATION ${DUDAZIR_DEV_DOCDIR})
install(FILES examples/README.md examples/CMakeLists.txt DESTINATION ${DUDAZIR_DEV_DOCDIR}/examples)
install(DIRECTORY examples/hello examples/oneliner examples/vote examples/hilo examples/timebank
        DESTINATION ${DUDAZIR_DEV_DOCDIR}/examples)

# The kit as a library: its archives, linked in this order, and the public
# headers, which are all a door includes: include/dudazir/ is the whole face
# (no other folder goes on a door's include path).
install(TARGETS ${KIT_LIBRARIES} dudazir_platform dudazir_util EXPORT dudazirTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/dudazir DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

# A kit built with the sanitizers needs them where a door is linked.
if(DUDAZIR_SANITIZE)
  set(DUDAZIR_SANITIZE_FLAGS -fsanitize=address,undefined)
  target_link_options(dudazir INTERFACE $<INSTALL_INTERFACE:${DUDAZIR_SANITIZE_FLAGS}>)
  string(REPLACE ";" " " DUDAZIR_PC_EXTRA_LIBS "${DUDAZIR_SANITIZE_FLAGS}")
else()
  set(DUDAZIR_PC_EXTRA_LIBS "")
endif()
target_compile_features(dudazir INTERFACE cxx_std_20)

# The archives a door links, each before the ones it uses.
set(DUDAZIR_PC_LIBS "-ldudazir_platform -ldudazir_util")
foreach(lib ${KIT_LIBRARIES})
  get_target_property(kind ${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    set(DUDAZIR_PC_LIBS "-l${lib} ${DUDAZIR_PC_LIBS}")
  endif()
endforeach()

# A static link of a door needs the terminal database library too, where
# it is one of its own.
if(TINFO_LIB)
  set(DUDAZIR_PC_PRIVATE_LIBS -ltinfo)
else()
  set(DUDAZIR_PC_PRIVATE_LIBS "")
endif()

set(DUDAZIR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dudazir)
install(EXPORT dudazirTargets NAMESPACE dudazir:: DESTINATION ${DUDAZIR_CMAKE_DIR})
configure_package_config_file(cmake/dudazirConfig.cmake.in ${CMAKE_BINARY_DIR}/dudazirConfig.cmake
                              INSTALL_DESTINATION ${DUDAZIR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/dudazirConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/dudazirConfig.cmake ${CMAKE_BINARY_DIR}/dudazirConfigVersion.cmake
        DESTINATION ${DUDAZIR_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, so an unpacked
# or relocated tree works as well as the installed one.
file(RELATIVE_PATH DUDAZIR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" DUDAZIR_PC_TO_PREFIX "${DUDAZIR_PC_TO_PREFIX}")
configure_file(cmake/dudazir.pc.in ${CMAKE_BINARY_DIR}/dudazir.pc @ONLY)
# The same kit for a door written in C: no C++ flags, the C++ run time linked.
configure_file(cmake/dudazir-c.pc.in ${CMAKE_BINARY_DIR}/dudazir-c.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dudazir.pc ${CMAKE_BINARY_DIR}/dudazir-c.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian packages: cpack -G DEB in the build tree makes moxnews,
# libdudazir-dev and a -dbgsym package of each one's debug information.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME moxnews)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moxnews)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DUDAZIR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DUDAZIR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL moxnews dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/mend_dbgsym.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MOXNEWS_PACKAGE_NAME moxnews)
set(CPACK_DEBIAN_MOXNEWS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_MOXNEWS_PACKAGE_RECOMMENDS "lrzsz")
set(CPACK_DEBIAN_MOXNEWS_PACKAGE_SUGGESTS "socat, inetutils-telnetd, libdudazir-dev")
set(CPACK_DEBIAN_MOXNEWS_DESCRIPTION "news bulletin door for BBS hosts
moxnews shows a news bulletin to a BBS caller: a header screen, the lines
faded in, an animated prompt at each page break. It runs under BBS hosts
that write EXITINFO.BBS, DOOR32.SYS, DOOR.SYS or DORINFO drop files, on a
serial line, a socket (raw or telnet) or a pty, and with no BBS behind a
socat, telnetd, inetd or systemd front.
.
With it come hostfile, which writes and dumps the host's binary files,
dudazir-console, which shows a headless node's sysop console, a demo board,
and the systemd, inetd, xinetd and logrotate files of a Linux board.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdudazir-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libncurses-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "moxnews, g++, cmake, pkgconf")
set(CPACK_DEBIAN_DEV_DESCRIPTION "dudazir door kit for BBS doors (development files)
The dudazir door kit, on which the moxnews news door is built: the host's
drop files and configuration, the caller's line, a mirror of the caller's
screen for the sysop, @-code macros, the status line, the sysop's hot keys,
chat, child programs, the watchdogs and the host's log.
.
This package holds the kit's headers and static archives, its CMake package
and pkg-config file, its call reference and two example doors.")
include(CPack)
