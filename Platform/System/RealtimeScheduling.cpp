#include "Platform/System/RealtimeScheduling.hpp"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

bool forgoRealtimeScheduling()
{
    // Only a thread with CAP_SYS_NICE may raise one unasked (RLIMIT_RTPRIO is 0 otherwise): it
    // leaves the effective and permitted sets. The bounding set keeps it, so that programs
    // started later get what they would have had.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned word = CAP_SYS_NICE / 32;
    const unsigned bit = 1u << (CAP_SYS_NICE % 32);
    if (!(data[word].permitted & bit) && !(data[word].effective & bit))
        return true;
    data[word].effective &= ~bit;
    data[word].permitted &= ~bit;
    data[word].inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace Platform
