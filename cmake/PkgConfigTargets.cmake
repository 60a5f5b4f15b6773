# Imported targets from pkg-config, two queries per target. CMake's pkg_check_modules asks
# pkg-config about twenty times per call, which made the configure step of a fresh clone
# take ~15 s of its time in process starts.
find_package(PkgConfig REQUIRED)

function(orvelle_pkg_config_query out)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --print-errors ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} failed:\n${errors}")
  endif()
  separate_arguments(output UNIX_COMMAND "${output}")
  set(${out} ${output} PARENT_SCOPE)
endfunction()

# PkgConfig::<name>: the include folders (system includes, as for any imported target),
# other compile flags, link folders, libraries and other link flags of the given modules.
function(orvelle_pkg_target name)
  orvelle_pkg_config_query(cflags --cflags ${ARGN})
  orvelle_pkg_config_query(libs --libs ${ARGN})
  set(includes)
  set(compile_options)
  foreach(flag IN LISTS cflags)
    if(flag MATCHES "^-I(.+)")
      list(APPEND includes ${CMAKE_MATCH_1})
    else()
      list(APPEND compile_options ${flag})
    endif()
  endforeach()
  set(link_dirs)
  set(link_libraries)
  set(link_options)
  foreach(flag IN LISTS libs)
    if(flag MATCHES "^-L(.+)")
      list(APPEND link_dirs ${CMAKE_MATCH_1})
    elseif(flag MATCHES "^-l")
      list(APPEND link_libraries ${flag})
    else()
      list(APPEND link_options ${flag})
    endif()
  endforeach()
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_OPTIONS "${compile_options}"
    INTERFACE_LINK_DIRECTORIES "${link_dirs}"
    INTERFACE_LINK_LIBRARIES "${link_libraries}"
    INTERFACE_LINK_OPTIONS "${link_options}")
endfunction()
