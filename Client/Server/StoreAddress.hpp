#pragma once
// Where the store is: the --store-url option, else ORVELLE_STORE_URL, else the local
// stand-in's default address.

#include <optional>
#include <string>

class StoreAddress {
public:
    static constexpr const char *kDefault = "http://127.0.0.1:8080/";

    // The chosen address, or none when the chosen text is not an http or https URL.
    static std::optional<std::string> resolve(const std::optional<std::string> &option,
                                              const char *environment);

    static bool isWebURL(const std::string &text);
};
