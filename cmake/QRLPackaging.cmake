include(CMakePackageConfigHelpers)

install(EXPORT QRLFunctionalityCoreTargets
  NAMESPACE QRL::
  FILE QRLFunctionalityCoreTargets.cmake
  DESTINATION ${QRL_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/QRLFunctionalityCoreConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QRLFunctionalityCoreConfig.cmake
  INSTALL_DESTINATION ${QRL_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/QRLFunctionalityCoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QRLFunctionalityCoreConfig.cmake
  ${PROJECT_BINARY_DIR}/QRLFunctionalityCoreConfigVersion.cmake
  DESTINATION ${QRL_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own place, so a relocated install works.
file(RELATIVE_PATH QRL_PC_RELPREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QRL_PC_RELPREFIX "${QRL_PC_RELPREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/QRLFunctionalityCore.pc.in
  ${PROJECT_BINARY_DIR}/QRLFunctionalityCore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/QRLFunctionalityCore.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
