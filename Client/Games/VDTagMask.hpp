#pragma once
// A few tags made ready once for testing many records: the common tags and the named ones with
// a bit become one bit mask, so a pass over a large list asks no record for its lock or
// compares no names for them.

#include <cstdint>
#include <string>
#include <vector>

class VDGame;

class VDTagMask {
  public:
    VDTagMask() = default;
    explicit VDTagMask(const std::vector<std::string> &tags);

    // Whether the record holds at least one of the tags.
    bool matchesAny(const VDGame &game) const;

  private:
    std::uint32_t commonBits_ = 0;
    std::vector<std::string> others_;
};
