#include "Client/MainWindow/VDStoreUnreachable.hpp"

#include <gio/gio.h>

bool VDLoadFoundNoServer(const Platform::Error &error)
{
    const auto domain = error.userInfo.find("domain");
    const std::string name = domain == error.userInfo.end() ? std::string() : domain->second.stringValue();
    // GIO's and the resolver's errors come from the connection itself: all but a cancel.
    if (name == g_quark_to_string(G_IO_ERROR))
        return error.code != G_IO_ERROR_CANCELLED;
    if (name == g_quark_to_string(G_RESOLVER_ERROR))
        return true;
    // WebKit's own: a transport failure (300) or a failure it names no further (399).
    if (name == "WebKitNetworkError")
        return error.code == 300 || error.code == 399;
    return false;
}
