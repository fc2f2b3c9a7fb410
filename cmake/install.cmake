# What `cmake --install` puts where, the CMake package and pkg-config file a
# door author builds on, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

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

# Manual pages and the guides.
install(FILES docs/man/moxnews.1 docs/man/hostfile.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET dudazir-console)
  install(FILES docs/man/dudazir-console.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES docs/man/dudazir.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
install(FILES README.md docs/sysop-guide.md docs/hosts.md docs/drop-files.md docs/bad_input.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/reference DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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

# The Debian package: cpack -G DEB in the build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moxnews)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The moxnews sysops <sysop@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "news bulletin door for BBS hosts, and the dudazir door kit")
set(CPACK_PACKAGE_DESCRIPTION "moxnews shows a news bulletin to a BBS caller: a header screen, the lines
faded in, an animated prompt at each page break. It runs on the dudazir door
kit, which comes with it as a static library with headers, a CMake package
and a pkg-config file, so that further doors can be built on it; and with
hostfile, which writes and dumps the host's binary files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libncursesw6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libncurses-dev, g++, cmake, pkgconf")
include(CPack)
