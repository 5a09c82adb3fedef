# What `cmake --install` puts in place: the tool, its manual page, the library with its headers,
# its CMake package (find_package(sdfgen CONFIG) and sdfgen::sdfgen) and its pkg-config file.
include(CMakePackageConfigHelpers)

set(SDFGEN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sdfgen)

install(TARGETS sdfgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/sdfgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS sdfgen_library EXPORT sdfgenTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/sdfgen DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(EXPORT sdfgenTargets NAMESPACE sdfgen:: DESTINATION ${SDFGEN_CMAKE_DIR})

configure_package_config_file(cmake/sdfgenConfig.cmake.in ${PROJECT_BINARY_DIR}/sdfgenConfig.cmake
  INSTALL_DESTINATION ${SDFGEN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdfgenConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/sdfgenConfig.cmake ${PROJECT_BINARY_DIR}/sdfgenConfigVersion.cmake
  DESTINATION ${SDFGEN_CMAKE_DIR})

# A static library needs its dependencies on the consumer's link line; a shared one carries them.
if(BUILD_SHARED_LIBS)
  set(SDFGEN_PC_REQUIRES "")
  set(SDFGEN_PC_REQUIRES_PRIVATE "spng zlib${SDFGEN_PC_DEFLATE}")
  set(SDFGEN_PC_LIBS_PRIVATE "-pthread")
  set(SDFGEN_PC_LIBS "-L\${libdir} -lsdfgen")
else()
  set(SDFGEN_PC_REQUIRES "spng zlib${SDFGEN_PC_DEFLATE}")
  set(SDFGEN_PC_REQUIRES_PRIVATE "")
  set(SDFGEN_PC_LIBS_PRIVATE "")
  set(SDFGEN_PC_LIBS "-L\${libdir} -lsdfgen -pthread")
endif()
# The file finds its prefix from where it lies, so that any --prefix given at install time holds.
file(RELATIVE_PATH SDFGEN_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/sdfgen.pc.in ${PROJECT_BINARY_DIR}/sdfgen.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sdfgen.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
