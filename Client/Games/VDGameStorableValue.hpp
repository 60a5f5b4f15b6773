#pragma once
// The form in which a record keeps a value given to it (by the store's replies, the user or
// an archive): one its archive can hold and read back as the property's type. Text becomes
// valid UTF-8, numbers and dates that arrive as text are converted, dates are kept within
// the years an archive holds; what cannot be converted answers null (the property is cleared).

#include "Client/Games/VDGameProperties.hpp"
#include "Platform/Core/Value.hpp"

namespace VDGameStorableValue {

Platform::Value storable(const VDGameProperties::Info &info, const Platform::Value &value);
// The tag dictionary with text made storable and values of other types than numbers, text and
// dictionaries left out.
Platform::Dictionary storableTags(const Platform::Dictionary &tags);

} // namespace VDGameStorableValue
