/*
 * Carries the download engine's store calls over an XML-RPC client asked for anew at each call.
 * Requests and reports share one way of packing method and parameters; a request turns the reply
 * list into either one record or a failure, while a report ignores its outcome. The sign-in
 * questions are answered from the shared user manager at the moment they are asked.
 */
#include "Client/App/VDXMLRPCDownloadDetails.hpp"

#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"

namespace {

Platform::Dictionary requestDictionary(const std::string &method, const Platform::Array &params)
{
    return {{std::string(VDXMLRPCMethodKey), method}, {std::string(VDXMLRPCParamsKey), params}};
}

} // namespace

// An empty provider falls back to the shared client, so client_ can be called without a check.
VDXMLRPCDownloadDetails::VDXMLRPCDownloadDetails(ClientProvider client)
    : client_(client ? std::move(client) : ClientProvider(&VDXMLRPCClient::sharedClient))
{
}

bool VDXMLRPCDownloadDetails::isLoggedIn() const
{
    // Before a user manager exists, the answer is "not signed in".
    const VDUserManager *user = VDUserManager::sharedManager();
    return user && user->isLoggedIn();
}

std::string VDXMLRPCDownloadDetails::userID() const
{
    const VDUserManager *user = VDUserManager::sharedManager();
    // Gives the empty text both when nobody is signed in and when the signed-in user has no ID.
    return user && user->isLoggedIn() ? user->userID().value_or("") : std::string();
}

void VDXMLRPCDownloadDetails::request(
    const std::string &method, const Platform::Array &params,
    std::function<void(const Platform::Dictionary &record)> success,
    std::function<void(std::optional<Platform::Error>, std::optional<Platform::Dictionary>)> failure)
{
    auto client = client_();
    if (!client)
        return;
    client->XMLRPCWithDictionary(
        requestDictionary(method, params),
        [success, failure](const Platform::HttpResponse &, const Platform::Array &records) {
            // A details reply is one record; a list in its place is no answer the engine can use.
            const auto *record = records.empty() ? nullptr : records.front().dictionary();
            // An empty reply, or one whose first element is not a dictionary, ends in failure with
            // neither error nor record. Further elements are ignored. The record points into the
            // reply list, so it is valid only during this callback.
            if (record) {
                if (success)
                    success(*record);
            } else if (failure) {
                failure(std::nullopt, std::nullopt);
            }
        },
        [failure](const Platform::HttpResponse &, const std::optional<Platform::Error> &error,
                  const std::optional<Platform::Dictionary> &record) {
            if (failure)
                failure(error, record);
        });
}

void VDXMLRPCDownloadDetails::send(const std::string &method, const Platform::Array &params)
{
    // Null callbacks: the caller never learns whether the report arrived.
    if (auto client = client_())
        client->XMLRPCWithDictionary(requestDictionary(method, params), nullptr, nullptr);
}
