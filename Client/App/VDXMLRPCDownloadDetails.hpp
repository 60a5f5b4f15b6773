#pragma once
// The download engine's store calls over the shared XML-RPC client: the download-details
// request hands its first reply record to the engine, reports go without callbacks; the
// signed-in user comes from the user manager.

#include "Client/Downloads/DownloadDetailsSource.hpp"

#include <memory>

class VDXMLRPCClient;

class VDXMLRPCDownloadDetails final : public Downloads::DownloadDetailsSource {
  public:
    // The client in use at each call; the shared client by default.
    using ClientProvider = std::function<std::shared_ptr<VDXMLRPCClient>()>;
    explicit VDXMLRPCDownloadDetails(ClientProvider client = {});

    bool isLoggedIn() const override;
    std::string userID() const override;
    void request(const std::string &method, const Platform::Array &params,
                 std::function<void(const Platform::Dictionary &record)> success,
                 std::function<void(std::optional<Platform::Error>, std::optional<Platform::Dictionary>)> failure)
        override;
    void send(const std::string &method, const Platform::Array &params) override;

  private:
    ClientProvider client_;
};
