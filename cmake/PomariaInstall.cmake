# Install rule and package config, so that a game maker's project can say
# find_package(Pomaria) and link Pomaria::engine, Pomaria::zenkor and Pomaria::game.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS pomaria_engine pomaria_zenkor pomaria_game
  EXPORT PomariaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY engine/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY zenkor_lib/Classes/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zenkor
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY app board pages DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pomaria
  FILES_MATCHING PATTERN "*.h")
install(EXPORT PomariaTargets NAMESPACE Pomaria:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pomaria)
configure_package_config_file(cmake/PomariaConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/PomariaConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pomaria)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/PomariaConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/PomariaConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/PomariaConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pomaria)
