#pragma once
// The store calls of a download: the download-details request (XML-RPC) and the reports
// sent without callbacks. The XML-RPC client implements it; tests fake it.

#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/Value.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Downloads {

// The engine's method names, from the XML-RPC vocabulary (header-only, no dependencies);
// the vocabulary's views are of literals, so their data is terminated.
inline constexpr const char *VDXMLRPCMethodDownloadDetails = ::VDXMLRPCMethodDownloadDetails.data();
inline constexpr const char *VDXMLRPCMethodPurchaseDownloadDetails = ::VDXMLRPCMethodPurchaseDownloadDetails.data();
inline constexpr const char *VDXMLRPCMethodDownloadFailureReport = ::VDXMLRPCMethodDownloadFailureReport.data();
inline constexpr const char *VDXMLRPCMethodChecksumFailureReport = ::VDXMLRPCMethodChecksumFailureReport.data();
inline constexpr const char *VDXMLRPCMethodClientEvent = ::VDXMLRPCMethodClientEvent.data();

class DownloadDetailsSource {
  public:
    virtual ~DownloadDetailsSource() = default;

    virtual bool isLoggedIn() const = 0;
    virtual std::string userID() const = 0;

    // Sends the request; at most one of the blocks runs, on the main thread (none while
    // offline). success gets the first reply record; failure an error and/or the record.
    virtual void request(
        const std::string &method, const Platform::Array &params,
        std::function<void(const Platform::Dictionary &record)> success,
        std::function<void(std::optional<Platform::Error>, std::optional<Platform::Dictionary>)> failure) = 0;
    // A request without callbacks (reports, client events).
    virtual void send(const std::string &method, const Platform::Array &params) = 0;
};

} // namespace Downloads
