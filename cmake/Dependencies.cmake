# System libraries, all found through pkg-config (Debian's -dev packages).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(GLIBMM REQUIRED IMPORTED_TARGET giomm-2.68 glibmm-2.68)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-4.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
pkg_check_modules(UNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver x11)
find_package(nlohmann_json REQUIRED)

# Debian's civetweb ships a plain library and header without a pkg-config file.
find_path(CIVETWEB_INCLUDE_DIR civetweb.h REQUIRED)
find_library(CIVETWEB_LIBRARY civetweb REQUIRED)
add_library(civetweb::civetweb UNKNOWN IMPORTED)
set_target_properties(civetweb::civetweb PROPERTIES
  IMPORTED_LOCATION ${CIVETWEB_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CIVETWEB_INCLUDE_DIR})

# Collects the sources of a folder tree; new files are picked up at the next build.
function(orvelle_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  orvelle_keep_out_of_unity_batches(${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Xlib's macros (None, Status, Bool...) break every header that follows them: a file that
# includes Xlib is compiled on its own, never in a unity batch.
function(orvelle_keep_out_of_unity_batches)
  foreach(src IN LISTS ARGN)
    file(STRINGS ${src} xlib REGEX "^#include <(X11|gdk/x11)/" LIMIT_COUNT 1)
    if(xlib)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# A static library of the sources under the given folders. While a layer has no sources
# yet it is an interface library, so targets can already link it.
function(orvelle_library name)
  orvelle_sources(srcs ${ARGN})
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set_property(TARGET ${name} PROPERTY ORVELLE_KIND PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set_property(TARGET ${name} PROPERTY ORVELLE_KIND INTERFACE)
  endif()
endfunction()

# PUBLIC or INTERFACE, whichever the library made by orvelle_library accepts.
function(orvelle_link name)
  get_property(kind TARGET ${name} PROPERTY ORVELLE_KIND)
  target_link_libraries(${name} ${kind} ${ARGN})
endfunction()
