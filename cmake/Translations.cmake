# Strings tables: each Translations/<language>/<table>.po is compiled with msgfmt into
# <locale folder>/<language>/LC_MESSAGES/<table>.mo, one gettext text domain per table.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

function(orvelle_translations target sources output)
  file(GLOB po_files CONFIGURE_DEPENDS ${sources}/*/*.po)
  set(mo_files)
  foreach(po IN LISTS po_files)
    get_filename_component(language_dir ${po} DIRECTORY)
    get_filename_component(language ${language_dir} NAME)
    get_filename_component(table ${po} NAME_WLE)
    set(mo ${output}/${language}/LC_MESSAGES/${table}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${output}/${language}/LC_MESSAGES
      COMMAND ${MSGFMT_EXECUTABLE} --check-format -o ${mo} ${po}
      DEPENDS ${po}
      COMMENT "Compiling strings table ${language}/${table}")
    list(APPEND mo_files ${mo})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${mo_files})
endfunction()

orvelle_translations(orvelle_translations ${CMAKE_CURRENT_SOURCE_DIR}/Translations
  ${ORVELLE_APP_CONTENTS}/Resources/locale)
add_dependencies(orvelle orvelle_translations)
