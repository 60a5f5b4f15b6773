#pragma once
// MD5 computed here instead of by the crypto library, so that two digests can be taken in one
// pass: a single MD5 waits on each step before the next, and the processor has room to run a
// second, independent one between them, which updateTogether() does at about the cost of one.

#include "Client/Foundation/Encryption.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace Encryption {

class MD5Stream {
  public:
    void update(Bytes data);
    Digest finish() const;
    std::uint64_t length() const { return length_; }

    // `first` over `a` and `second` over `b`, interleaved where both have whole blocks.
    static void updateTogether(MD5Stream &first, Bytes a, MD5Stream &second, Bytes b);

  private:
    static constexpr std::size_t blockSize = 64;
    // Fills the pending block from `data`, hashing it when it is whole; what is left of `data`.
    Bytes fillPending(Bytes data);

    std::array<std::uint32_t, 4> state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<std::uint8_t, blockSize> pending_{};
    std::uint64_t length_ = 0; // bytes fed
};

} // namespace Encryption
