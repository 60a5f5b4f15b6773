/*
 * Reads the two known options, each followed by its value, in one pass over the arguments.
 */
#include "Client/Helper/OVLHelperCommandLine.hpp"

OVLHelperCommandLine OVLHelperCommandLine::parse(const std::vector<std::string> &arguments)
{
    OVLHelperCommandLine line;
    // Starts after the program name and stops before the last argument, so an option without a
    // value is ignored.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-command")
            line.command = arguments[++i];
        else if (arguments[i] == "-apppath")
            line.appPath = arguments[++i];
    }
    return line;
}
