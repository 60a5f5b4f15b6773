# The application icon as PNG files, rendered from its SVG at build time: the launcher
# tile's "orvelle.png" and the hicolor sizes, in the bundle's resources; `cmake --install`
# puts the hicolor icons where desktops look for them.
set(ORVELLE_ICON_SVG ${PROJECT_SOURCE_DIR}/Client/Resources/icons/hicolor/scalable/apps/orvelle.svg)
set(ORVELLE_ICON_SIZES 16 24 32 48 64 128 256)
set(ORVELLE_ICON_PNGS ${ORVELLE_APP_CONTENTS}/Resources/orvelle.png)
foreach(size IN LISTS ORVELLE_ICON_SIZES)
  list(APPEND ORVELLE_ICON_PNGS ${ORVELLE_APP_CONTENTS}/Resources/icons/hicolor/${size}x${size}/apps/orvelle.png)
endforeach()

# The renderer of the icon and of the client's pictures (cmake/ArtRasters.cmake).
add_executable(orvelle-svg-png ${PROJECT_SOURCE_DIR}/tools/svg-png/main.cpp)
target_link_libraries(orvelle-svg-png PRIVATE PkgConfig::GTKMM)
add_custom_command(OUTPUT ${ORVELLE_ICON_PNGS}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:orvelle-svg-png> icon ${ORVELLE_ICON_SVG} ${ORVELLE_APP_CONTENTS}/Resources
  DEPENDS orvelle-svg-png ${ORVELLE_ICON_SVG}
  COMMENT "Rendering the application icon" VERBATIM)
add_custom_target(orvelle_icons ALL DEPENDS ${ORVELLE_ICON_PNGS})
add_dependencies(orvelle_icons orvelle_resources)
add_dependencies(orvelle orvelle_icons)

foreach(size IN LISTS ORVELLE_ICON_SIZES)
  install(FILES ${ORVELLE_APP_CONTENTS}/Resources/icons/hicolor/${size}x${size}/apps/orvelle.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ORVELLE_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
