#pragma once
// The long user agent: one process-wide text that goes as "User-Agent" with every XML-RPC
// call and the client's own store requests. It is the web view's user agent followed by
// the base64 of the hardware specs in parentheses; until those exist, a plain agent.
// Every read takes a copy under the lock, so a request never sees the text half replaced.
// Header-only, so that the non-UI client code can read it.

#include "Client/Foundation/CStrings.hpp"
#include "Platform/Net/HttpRequest.hpp"

#include <functional>
#include <mutex>
#include <string>

class VDLongUserAgent {
  public:
    static constexpr const char *kPlainAgent = "OrvelleApp/2.7.53 (Linux)";

    static VDLongUserAgent &shared()
    {
        static VDLongUserAgent agent;
        return agent;
    }

    std::string copy() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

    void set(std::string text)
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }

    // "<web view agent> (<base64 of the specs>)"; the web view agent alone without specs.
    void update(const std::string &webViewUserAgent, const std::string &hardwareSpecs)
    {
        set(compose(webViewUserAgent, hardwareSpecs));
    }

    // Makes the new text while holding the lock, so no reader sees the state between the
    // specs' refresh and the replacement.
    void replaceWith(const std::function<std::string()> &make)
    {
        std::lock_guard lock(mutex_);
        text_ = make();
    }

    static std::string compose(const std::string &webViewUserAgent, const std::string &hardwareSpecs)
    {
        const auto encoded = CStrings::base64StringWithString(hardwareSpecs);
        return encoded ? webViewUserAgent + " (" + *encoded + ")" : webViewUserAgent;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_ = kPlainAgent;
};

// Adds the long user agent's text to the request as "User-Agent".
inline void VDSetUserAgentHeader(Platform::HttpRequest &request)
{
    request.headers.add("User-Agent", VDLongUserAgent::shared().copy());
}
