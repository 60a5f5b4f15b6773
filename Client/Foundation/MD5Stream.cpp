/*
 * Computes MD5 incrementally, for one stream or for two side by side. Input first tops up a partly
 * filled block, then whole blocks are hashed straight from the caller's memory, and the remainder
 * is kept for the next call. The number of bytes kept is not stored but is always length_ modulo
 * 64, so length_ must advance together with pending_ and state_. finish() pads a copy through the
 * same update path.
 */
#include "Client/Foundation/MD5Stream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Encryption {

namespace {

using State = std::array<std::uint32_t, 4>;

// The block loops are where the time goes; GCC schedules two interleaved MD5s about a sixth
// faster at -O3 than at the build's -O2.
#if defined(__GNUC__) && !defined(__clang__)
#define ORVELLE_MD5_HOT [[gnu::optimize("O3")]]
#else
#define ORVELLE_MD5_HOT
#endif

// s must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the step table
// uses 4 to 23. For example, 0x80000001 rotated by 4 is 0x00000018.
inline std::uint32_t rotate(std::uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// Picks bits without a branch: where x has a 1 the bit of y is taken, elsewhere that of z. g does
// the same with z choosing between x and y.
inline std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
inline std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t i(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The 64 steps of a block (RFC 1321): STEP(function, a, b, c, d, word, constant, shift).
#define ORVELLE_MD5_STEPS(STEP) \
    STEP(f, a, b, c, d, 0, 0xd76aa478, 7) \
    STEP(f, d, a, b, c, 1, 0xe8c7b756, 12) \
    STEP(f, c, d, a, b, 2, 0x242070db, 17) \
    STEP(f, b, c, d, a, 3, 0xc1bdceee, 22) \
    STEP(f, a, b, c, d, 4, 0xf57c0faf, 7) \
    STEP(f, d, a, b, c, 5, 0x4787c62a, 12) \
    STEP(f, c, d, a, b, 6, 0xa8304613, 17) \
    STEP(f, b, c, d, a, 7, 0xfd469501, 22) \
    STEP(f, a, b, c, d, 8, 0x698098d8, 7) \
    STEP(f, d, a, b, c, 9, 0x8b44f7af, 12) \
    STEP(f, c, d, a, b, 10, 0xffff5bb1, 17) \
    STEP(f, b, c, d, a, 11, 0x895cd7be, 22) \
    STEP(f, a, b, c, d, 12, 0x6b901122, 7) \
    STEP(f, d, a, b, c, 13, 0xfd987193, 12) \
    STEP(f, c, d, a, b, 14, 0xa679438e, 17) \
    STEP(f, b, c, d, a, 15, 0x49b40821, 22) \
    STEP(g, a, b, c, d, 1, 0xf61e2562, 5) \
    STEP(g, d, a, b, c, 6, 0xc040b340, 9) \
    STEP(g, c, d, a, b, 11, 0x265e5a51, 14) \
    STEP(g, b, c, d, a, 0, 0xe9b6c7aa, 20) \
    STEP(g, a, b, c, d, 5, 0xd62f105d, 5) \
    STEP(g, d, a, b, c, 10, 0x02441453, 9) \
    STEP(g, c, d, a, b, 15, 0xd8a1e681, 14) \
    STEP(g, b, c, d, a, 4, 0xe7d3fbc8, 20) \
    STEP(g, a, b, c, d, 9, 0x21e1cde6, 5) \
    STEP(g, d, a, b, c, 14, 0xc33707d6, 9) \
    STEP(g, c, d, a, b, 3, 0xf4d50d87, 14) \
    STEP(g, b, c, d, a, 8, 0x455a14ed, 20) \
    STEP(g, a, b, c, d, 13, 0xa9e3e905, 5) \
    STEP(g, d, a, b, c, 2, 0xfcefa3f8, 9) \
    STEP(g, c, d, a, b, 7, 0x676f02d9, 14) \
    STEP(g, b, c, d, a, 12, 0x8d2a4c8a, 20) \
    STEP(h, a, b, c, d, 5, 0xfffa3942, 4) \
    STEP(h, d, a, b, c, 8, 0x8771f681, 11) \
    STEP(h, c, d, a, b, 11, 0x6d9d6122, 16) \
    STEP(h, b, c, d, a, 14, 0xfde5380c, 23) \
    STEP(h, a, b, c, d, 1, 0xa4beea44, 4) \
    STEP(h, d, a, b, c, 4, 0x4bdecfa9, 11) \
    STEP(h, c, d, a, b, 7, 0xf6bb4b60, 16) \
    STEP(h, b, c, d, a, 10, 0xbebfbc70, 23) \
    STEP(h, a, b, c, d, 13, 0x289b7ec6, 4) \
    STEP(h, d, a, b, c, 0, 0xeaa127fa, 11) \
    STEP(h, c, d, a, b, 3, 0xd4ef3085, 16) \
    STEP(h, b, c, d, a, 6, 0x04881d05, 23) \
    STEP(h, a, b, c, d, 9, 0xd9d4d039, 4) \
    STEP(h, d, a, b, c, 12, 0xe6db99e5, 11) \
    STEP(h, c, d, a, b, 15, 0x1fa27cf8, 16) \
    STEP(h, b, c, d, a, 2, 0xc4ac5665, 23) \
    STEP(i, a, b, c, d, 0, 0xf4292244, 6) \
    STEP(i, d, a, b, c, 7, 0x432aff97, 10) \
    STEP(i, c, d, a, b, 14, 0xab9423a7, 15) \
    STEP(i, b, c, d, a, 5, 0xfc93a039, 21) \
    STEP(i, a, b, c, d, 12, 0x655b59c3, 6) \
    STEP(i, d, a, b, c, 3, 0x8f0ccc92, 10) \
    STEP(i, c, d, a, b, 10, 0xffeff47d, 15) \
    STEP(i, b, c, d, a, 1, 0x85845dd1, 21) \
    STEP(i, a, b, c, d, 8, 0x6fa87e4f, 6) \
    STEP(i, d, a, b, c, 15, 0xfe2ce6e0, 10) \
    STEP(i, c, d, a, b, 6, 0xa3014314, 15) \
    STEP(i, b, c, d, a, 13, 0x4e0811a1, 21) \
    STEP(i, a, b, c, d, 4, 0xf7537e82, 6) \
    STEP(i, d, a, b, c, 11, 0xbd3af235, 10) \
    STEP(i, c, d, a, b, 2, 0x2ad7d2bb, 15) \
    STEP(i, b, c, d, a, 9, 0xeb86d391, 21)

// Little-endian words, as MD5 reads them.
inline void loadWords(std::uint32_t (&w)[16], const std::uint8_t *block)
{
    // Copying instead of casting the pointer allows blocks at any alignment, as input spans may
    // start anywhere.
    std::memcpy(w, block, 64);
    if constexpr (std::endian::native == std::endian::big)
        for (auto &word : w)
            word = __builtin_bswap32(word);
}

// A block's result is added to the state it started from.
inline void addBlock(State &state, const State &start)
{
    // Unsigned addition wraps modulo 2^32, which MD5 requires.
    for (int k = 0; k < 4; ++k)
        state[k] += start[k];
}

ORVELLE_MD5_HOT void hashBlocks(State &state, const std::uint8_t *data, std::size_t blocks)
{
    // Works on a local copy that is written back once at the end. With zero blocks the state is
    // unchanged and data is not read.
    State s = state;
    // These names refer to the elements of s, so the steps change s itself and addBlock() sees the
    // result.
    auto &[a, b, c, d] = s;
    for (std::size_t n = 0; n < blocks; ++n, data += 64) {
        std::uint32_t w[16];
        loadWords(w, data);
        // Must be copied before the steps run, as they overwrite s.
        const State start = s;
// The step table rotates the names a, b, c, d instead of moving values between them, so one step
// assigns just one variable. The parameter s is the shift and hides the state of the same name
// inside the macro.
#define ORVELLE_MD5_ONE(fn, A, B, C, D, k, t, s) A = rotate(A + fn(B, C, D) + w[k] + (t), s) + B;
        ORVELLE_MD5_STEPS(ORVELLE_MD5_ONE)
#undef ORVELLE_MD5_ONE
        addBlock(s, start);
    }
    state = s;
}

// Two states over blocks of their own, step by step side by side: the steps of one do not wait
// on those of the other, so the processor runs them in each other's shadow.
ORVELLE_MD5_HOT void hashBlocksTogether(State &first, const std::uint8_t *p, State &second,
                                        const std::uint8_t *q, std::size_t blocks)
{
    State s1 = first, s2 = second;
    auto &[a1, b1, c1, d1] = s1;
    auto &[a2, b2, c2, d2] = s2;
    for (std::size_t n = 0; n < blocks; ++n, p += 64, q += 64) {
        std::uint32_t w1[16], w2[16];
        loadWords(w1, p);
        loadWords(w2, q);
        const State start1 = s1, start2 = s2;
// Pasting 1 or 2 onto the names picks the stream, so one step table drives both. The lines
// alternate between streams and share no variable, which is what lets them overlap.
#define ORVELLE_MD5_TWO(fn, A, B, C, D, k, t, s)                                                          \
    A##1 += fn(B##1, C##1, D##1) + w1[k] + (t);                                                            \
    A##2 += fn(B##2, C##2, D##2) + w2[k] + (t);                                                            \
    A##1 = rotate(A##1, s) + B##1;                                                                         \
    A##2 = rotate(A##2, s) + B##2;
        ORVELLE_MD5_STEPS(ORVELLE_MD5_TWO)
#undef ORVELLE_MD5_TWO
        addBlock(s1, start1);
        addBlock(s2, start2);
    }
    // The two states must be different objects, or this result would be overwritten by the next
    // line.
    first = s1;
    second = s2;
}

#undef ORVELLE_MD5_STEPS
#undef ORVELLE_MD5_HOT

} // namespace

// Afterwards either the stream stands on a block boundary or data was used up; the callers rely on
// this. With 70 bytes fed, 6 are held: 100 more bytes give 58 to the pending block, which is
// hashed, and 42 are returned.
Bytes MD5Stream::fillPending(Bytes data)
{
    const std::size_t held = length_ % blockSize;
    if (held == 0)
        return data;
    const std::size_t take = std::min(blockSize - held, data.size());
    std::memcpy(pending_.data() + held, data.data(), take);
    length_ += take;
    if (held + take == blockSize)
        hashBlocks(state_, pending_.data(), 1);
    return data.subspan(take);
}

void MD5Stream::update(Bytes data)
{
    data = fillPending(data);
    // If the pending block is still not full, data is empty here, so blocks and rest are both 0
    // and the held bytes are not overwritten.
    const std::size_t blocks = data.size() / blockSize;
    hashBlocks(state_, data.data(), blocks);
    length_ += blocks * blockSize;
    const std::size_t rest = data.size() - blocks * blockSize;
    // Fewer than 64 bytes remain and pending_ holds nothing still needed, so they go to its start.
    std::memcpy(pending_.data(), data.data() + blocks * blockSize, rest);
    length_ += rest;
}

void MD5Stream::updateTogether(MD5Stream &first, Bytes a, MD5Stream &second, Bytes b)
{
    a = first.fillPending(a);
    b = second.fillPending(b);
    // Both streams now start on a block of their own.
    if (first.length_ % blockSize == 0 && second.length_ % blockSize == 0) {
        // Only as many blocks as the shorter input has can be paired. For new streams given 100
        // and 200 bytes that is 1 block each, leaving 36 and 136 bytes for the single updates
        // below.
        const std::size_t blocks = std::min(a.size(), b.size()) / blockSize;
        hashBlocksTogether(first.state_, a.data(), second.state_, b.data(), blocks);
        first.length_ += blocks * blockSize;
        second.length_ += blocks * blockSize;
        a = a.subspan(blocks * blockSize);
        b = b.subspan(blocks * blockSize);
    }
    // Takes the unpaired blocks and the tails, or everything left when one stream is still inside
    // a block.
    first.update(a);
    second.update(b);
}

Digest MD5Stream::finish() const
{
    // Padding goes into a copy, so a digest can be taken midway and the stream fed further.
    MD5Stream last = *this;
    // 0x80, zeros to 56 bytes into a block, then the length in bits, little-endian.
    std::array<std::uint8_t, blockSize + 8> padding{0x80};
    const std::size_t held = length_ % blockSize;
    // The 8 length bytes must end a block, so padding stops at byte 56 of this block, or of the
    // next when 56 or more are held. Holding 10 gives 46 bytes; holding 60 gives 60, since 60 + 60
    // = 64 + 56. The result is 1 to 64, so the 0x80 byte is always included.
    const std::size_t padLength = (held < 56 ? 56 : 120) - held;
    // Counts the message alone: length_ is this stream's, while the padding adds to the length of
    // the copy.
    const std::uint64_t bits = length_ * 8;
    last.update(Bytes(padding.data(), padLength));
    std::array<std::uint8_t, 8> size{};
    for (int k = 0; k < 8; ++k)
        size[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    // These 8 bytes complete the block, so the last hash runs here and the state is final.
    last.update(Bytes(size.data(), size.size()));
    Digest digest{};
    // Each state word is written lowest byte first, whatever the byte order of the machine.
    for (int k = 0; k < 4; ++k)
        for (int byte = 0; byte < 4; ++byte)
            digest[k * 4 + byte] = static_cast<std::uint8_t>(last.state_[k] >> (8 * byte));
    return digest;
}

} // namespace Encryption
