#pragma once

#include <string_view>

namespace velmora {

// Where a resolved administrator policy came from, by rising precedence.
enum class PolicySource { local = 0, organization = 1, mdm = 2 };

// "Local", "Organization", "MDM".
std::string_view displayName(PolicySource source);

} // namespace velmora
