/*
 * Installs a callback that logs each refused picture as a warning, with a fixed phrase standing in
 * when the source is empty.
 */
#include "Client/Foundation/VDPictureRefusalLog.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/UI/PictureDecoder.hpp"

void VDLogPictureRefusals()
{
    Platform::setPictureRefusalLog([](std::string_view source, std::string_view why) {
        VDLog(VDLogLevelWarning, "Picture refused ({}), a placeholder shows instead: {}", why,
              VDOutside(source.empty() ? std::string_view("a picture without a name") : source));
    });
}
