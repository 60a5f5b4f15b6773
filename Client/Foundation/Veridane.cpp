/*
 * Hands out references to function-local statics: the language makes concurrent first callers wait
 * for one initialization, and a formatter nobody asks for is not built.
 */
#include "Client/Foundation/Veridane.hpp"

namespace Veridane {

using Platform::DateFormatter;

const DateFormatter &sharedURLModDateFormatter()
{
    static const DateFormatter formatter = DateFormatter::httpDate();
    return formatter;
}

const DateFormatter &sharedDownloaderDateFormatter()
{
    static const DateFormatter formatter = DateFormatter::compactStamp();
    return formatter;
}

const DateFormatter &sharedLastPlayedDateFormatter()
{
    static const DateFormatter formatter =
        DateFormatter::localized(DateFormatter::Style::Medium, DateFormatter::Style::None);
    return formatter;
}

const DateFormatter &sharedExpirationDateFormatter()
{
    // Differs from the last-played formatter only in the second style, which adds the time.
    static const DateFormatter formatter =
        DateFormatter::localized(DateFormatter::Style::Medium, DateFormatter::Style::Short);
    return formatter;
}

} // namespace Veridane
