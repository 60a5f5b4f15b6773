/*
 * Gives the calling thread a 64 KiB alternate signal stack, held in a thread_local whose
 * destructor disables it at thread exit.
 */
#include "Platform/Core/ThreadSignalStack.hpp"

#include <csignal>
#include <cstddef>
#include <memory>

namespace Platform {

namespace {

constexpr std::size_t stackBytes = 64 * 1024;

// Released with its thread, after the stack has been taken out of use.
struct ThreadStack {
    std::unique_ptr<char[]> memory;
    ~ThreadStack()
    {
        // No memory here means this code installed no stack, so one set elsewhere stays.
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};

thread_local ThreadStack threadStack;

} // namespace

bool hasAlternateSignalStack()
{
    stack_t current{};
    return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

void useAlternateSignalStack()
{
    if (hasAlternateSignalStack())
        return;
    auto memory = std::make_unique<char[]>(stackBytes);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = stackBytes;
    // On failure the local pointer frees the memory on return.
    if (sigaltstack(&stack, nullptr) == 0)
        threadStack.memory = std::move(memory);
}

} // namespace Platform
