# System libraries, all found through pkg-config (Debian's -dev packages).
include(${CMAKE_CURRENT_LIST_DIR}/PkgConfigTargets.cmake)
find_package(Threads REQUIRED)

orvelle_pkg_target(GLIBMM giomm-2.68 glibmm-2.68)
orvelle_pkg_target(GTKMM gtkmm-4.0)
orvelle_pkg_target(WEBKIT webkitgtk-6.0)
orvelle_pkg_target(CURL libcurl)
orvelle_pkg_target(PLIST libplist-2.0)
orvelle_pkg_target(PUGIXML pugixml)
orvelle_pkg_target(SYSTEMD libsystemd)
orvelle_pkg_target(OPENSSL libcrypto)
orvelle_pkg_target(ZLIB zlib)
orvelle_pkg_target(JPEG libjpeg)
orvelle_pkg_target(ARCHIVE libarchive)
orvelle_pkg_target(POPPLER poppler-glib)
orvelle_pkg_target(FMT fmt)
orvelle_pkg_target(UNWIND libunwind)
orvelle_pkg_target(XSS xscrnsaver x11)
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
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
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
