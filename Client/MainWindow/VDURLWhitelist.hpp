#pragma once
// The hosts store navigation may stay on. An entry is a lower-case host, optionally with a
// port and a path ("store.example", "127.0.0.1:8080", "help.store.example/desk"). A URL
// passes when it is http or https, names no user, its host equals an entry's host, and the
// entry's port and path, where given, match the URL's (a path at a "/" boundary).

#include "Platform/Core/Value.hpp"

#include <string>
#include <vector>

class VDURLWhitelist {
  public:
    // The nine entries a new main window starts with, derived from the store's web domain.
    static std::vector<std::string> seedEntries(const std::string &storeWebDomain);

    VDURLWhitelist() = default;
    explicit VDURLWhitelist(std::vector<std::string> entries);

    const std::vector<std::string> &entries() const { return entries_; }
    bool passes(const std::string &url) const;

    // The server's list: the "prefix" of each record, in order; records without a non-empty
    // one are skipped. With no usable record the list stays; answers whether it changed.
    bool replaceWithRecords(const Platform::Array &records);

  private:
    std::vector<std::string> entries_;
};
