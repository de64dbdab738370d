#pragma once

#include <nlohmann/json.hpp>

namespace mistvale {

// A property-list-like value read from a preference store: Booleans, numbers (integer or
// floating), strings, arrays and dictionaries with string keys. Booleans are never numbers
// and numbers never Booleans. A preference domain is a dictionary of them.
using PreferenceValue = nlohmann::json;

}  // namespace mistvale
