# What `cmake --install BUILD --prefix P` puts under P (GNUInstallDirs):
#   bin/mdbfilter                       the command-line host (run path ../lib)
#   libexec/mdbfilter/mdbfilter-later-reader
#                                       the later-layout reader (when built)
#   lib/libmdbfilter.so.V, .so.M, .so   the filter (SONAME libmdbfilter.so.M)
#   lib/libhostutil.so.V, .so.M, .so    the host utility library stand-in
#   include/mdbfilter/                  mdbfilter.h, hostutil.h
#   lib/pkgconfig/mdbfilter.pc          pkg-config
#   lib/cmake/mdbfilter/                find_package(mdbfilter): mdbfilter::mdbfilter
#   share/man/man1/mdbfilter.1          the manual, made from mdbfilter --help
# On Windows the DLLs go to bin/ beside the program and their import
# libraries to lib/; there is no manual page in a cross build (it is made by
# running the program). Tests, benchmarks and the fuzz target stay out.
include(CMakePackageConfigHelpers)
set(MDBFILTER_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mdbfilter)
set(MDBFILTER_PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR}/package)

install(TARGETS mdbfilter hostutil EXPORT mdbfilterTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/mdbfilter/mdbfilter.h include/mdbfilter/hostutil.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdbfilter)

# The CMake package: the two libraries as mdbfilter::mdbfilter (which brings
# mdbfilter::hostutil with it) and mdbfilter::hostutil.
install(EXPORT mdbfilterTargets NAMESPACE mdbfilter:: FILE mdbfilterTargets.cmake
        DESTINATION ${MDBFILTER_PACKAGE_DIR})
configure_package_config_file(cmake/mdbfilterConfig.cmake.in
                              ${MDBFILTER_PACKAGE_BUILD_DIR}/mdbfilterConfig.cmake
                              INSTALL_DESTINATION ${MDBFILTER_PACKAGE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${MDBFILTER_PACKAGE_BUILD_DIR}/mdbfilterConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${MDBFILTER_PACKAGE_BUILD_DIR}/mdbfilterConfig.cmake
              ${MDBFILTER_PACKAGE_BUILD_DIR}/mdbfilterConfigVersion.cmake
        DESTINATION ${MDBFILTER_PACKAGE_DIR})

# pkg-config, with the prefix found from the file's own place, so that an
# installed tree may be moved.
file(RELATIVE_PATH MDBFILTER_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MDBFILTER_PC_TO_PREFIX "${MDBFILTER_PC_TO_PREFIX}")
file(RELATIVE_PATH MDBFILTER_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH MDBFILTER_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/mdbfilter.pc.in ${MDBFILTER_PACKAGE_BUILD_DIR}/mdbfilter.pc @ONLY)
install(FILES ${MDBFILTER_PACKAGE_BUILD_DIR}/mdbfilter.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET mdbfilter_cli)
  install(TARGETS mdbfilter_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET mdbfilter_later_reader)
    install(TARGETS mdbfilter_later_reader
            RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mdbfilter)
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    set(MDBFILTER_MAN_PAGE ${CMAKE_BINARY_DIR}/man/mdbfilter.1)
    add_custom_command(
      OUTPUT ${MDBFILTER_MAN_PAGE}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/help-to-man.sh $<TARGET_FILE:mdbfilter_cli>
              ${PROJECT_VERSION} ${MDBFILTER_MAN_PAGE}
      DEPENDS mdbfilter_cli ${PROJECT_SOURCE_DIR}/scripts/help-to-man.sh
      COMMENT "Writing the manual page from mdbfilter --help"
      VERBATIM)
    add_custom_target(mdbfilter_man ALL DEPENDS ${MDBFILTER_MAN_PAGE})
    install(FILES ${MDBFILTER_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
