# The game itself: application object, save record, board model and pages. Its sources
# live in the top-level folders app/, board/ and pages/.
pomaria_library(pomaria_game ALIAS Pomaria::game EXPORT_NAME game INSTALL_INCLUDE include/pomaria
  DIRS "${CMAKE_SOURCE_DIR}/app" "${CMAKE_SOURCE_DIR}/board" "${CMAKE_SOURCE_DIR}/pages"
  PUBLIC_INCLUDE "${CMAKE_SOURCE_DIR}"
  LINK Pomaria::zenkor)
