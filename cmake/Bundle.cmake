# The application is built as a bundle folder so that everything that reads a bundle
# (versions, resources, the helper inside the application) works the same in the build tree.
set(ORVELLE_VERSION_STRING "2.7.53")
set(ORVELLE_BUNDLE_VERSION "2.7.53")
set(ORVELLE_CLIENT_BUNDLE_ID "net.orvelle.client")
set(ORVELLE_HELPER_BUNDLE_ID "net.orvelle.helper")

set(ORVELLE_APP_DIR ${CMAKE_BINARY_DIR}/Orvelle.app)
set(ORVELLE_APP_CONTENTS ${ORVELLE_APP_DIR}/Contents)
set(ORVELLE_HELPER_APP_DIR "${ORVELLE_APP_CONTENTS}/PlugIns/Orvelle Helper.app")

# The public key updates must be signed with. Empty: the application accepts no update (its
# log says so). The build tree's bundle, which the tests and the demo run, carries the
# stand-in store's key instead; `cmake --install` ships this one.
set(ORVELLE_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs the application's updates")

function(orvelle_write_info_plist path identifier executable name)
  set(BUNDLE_UPDATE_KEY_ENTRY "")
  if(ARGN)
    set(BUNDLE_UPDATE_KEY_ENTRY "\t<key>OUPublicEDKey</key>\n\t<string>${ARGN}</string>\n")
  endif()
  set(BUNDLE_IDENTIFIER ${identifier})
  set(BUNDLE_EXECUTABLE ${executable})
  set(BUNDLE_NAME ${name})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${path} @ONLY)
endfunction()

orvelle_write_info_plist(${ORVELLE_APP_CONTENTS}/Info.plist
  ${ORVELLE_CLIENT_BUNDLE_ID} orvelle Orvelle ${ORVELLE_UPDATE_PUBLIC_KEY})
# The shipped Info.plist: the same, never with the stand-in store's key.
orvelle_write_info_plist(${CMAKE_BINARY_DIR}/shipped/Info.plist
  ${ORVELLE_CLIENT_BUNDLE_ID} orvelle Orvelle ${ORVELLE_UPDATE_PUBLIC_KEY})
# The helper's build number is a plain integer: its installed copy is refreshed when the
# shipped one has a higher number.
set(ORVELLE_HELPER_BUILD_NUMBER "275")
block()
  set(ORVELLE_BUNDLE_VERSION ${ORVELLE_HELPER_BUILD_NUMBER})
  orvelle_write_info_plist("${ORVELLE_HELPER_APP_DIR}/Contents/Info.plist"
    ${ORVELLE_HELPER_BUNDLE_ID} orvelle-helper "Orvelle Helper")
endblock()

# Build-wide facts every target may need: the source root on the include path and the
# bundle identity.
add_library(orvelle_config INTERFACE)
target_include_directories(orvelle_config INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(orvelle_config INTERFACE
  ORVELLE_CLIENT_BUNDLE_ID="${ORVELLE_CLIENT_BUNDLE_ID}"
  ORVELLE_HELPER_BUNDLE_ID="${ORVELLE_HELPER_BUNDLE_ID}"
  ORVELLE_VERSION_STRING="${ORVELLE_VERSION_STRING}"
  ORVELLE_BUILD_APP_DIR="${ORVELLE_APP_DIR}")
