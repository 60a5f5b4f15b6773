# The client's SVG pictures rendered at build time at 1x and 2x into the bundle's
# Resources/raster: at those scales the client shows these and never loads the SVG renderer
# (several MiB of memory for pictures the renders show pixel for pixel).
file(GLOB ORVELLE_ART_SVGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Client/Resources/*.svg)
set(ORVELLE_ART_FOLDER ${ORVELLE_APP_CONTENTS}/Resources/raster)
set(ORVELLE_ART_PNGS)
foreach(svg IN LISTS ORVELLE_ART_SVGS)
  get_filename_component(name ${svg} NAME_WE)
  list(APPEND ORVELLE_ART_PNGS ${ORVELLE_ART_FOLDER}/${name}.png ${ORVELLE_ART_FOLDER}/${name}@2x.png)
endforeach()

add_custom_command(OUTPUT ${ORVELLE_ART_PNGS}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:orvelle-svg-png> art ${ORVELLE_ART_FOLDER} ${ORVELLE_ART_SVGS}
  DEPENDS orvelle-svg-png ${ORVELLE_ART_SVGS}
  COMMENT "Rendering the client's pictures at 1x and 2x" VERBATIM)
add_custom_target(orvelle_art_rasters ALL DEPENDS ${ORVELLE_ART_PNGS})
add_dependencies(orvelle_art_rasters orvelle_resources)
add_dependencies(orvelle orvelle_art_rasters)
