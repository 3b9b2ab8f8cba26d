#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::SettingValue {

// The stored value when it is an integer (a whole-valued double counts); none for
// a missing value or one of another type (a text of digits is a text).
std::optional<std::int64_t> integer(const UserDefaults& defaults, const std::string& key);
// The stored value when it is a boolean; none otherwise.
std::optional<bool> boolean(const UserDefaults& defaults, const std::string& key);

} // namespace velmora::SettingValue
