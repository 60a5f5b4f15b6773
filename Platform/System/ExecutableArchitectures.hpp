#pragma once
// The processor architectures an executable holds, read from its header: ELF (class and
// machine) and Mach-O (thin or fat). Numbers are Mach-O CPU types, so that x86-64 is
// 0x01000007 and arm64 0x0100000C whatever the format. Scripts and unknown files hold none.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

class ExecutableArchitectures {
public:
    static constexpr std::uint32_t i386 = 7;
    static constexpr std::uint32_t x86_64 = 0x01000007;
    static constexpr std::uint32_t arm = 12;
    static constexpr std::uint32_t arm64 = 0x0100000C;
    static constexpr std::uint32_t ppc = 18;

    static std::vector<std::uint32_t> of(const std::string &executablePath);
};

} // namespace Platform
