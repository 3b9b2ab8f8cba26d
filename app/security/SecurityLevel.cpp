#include "app/security/SecurityLevel.hpp"

namespace velmora {

std::string_view rawValue(SecurityLevel level) {
    switch (level) {
    case SecurityLevel::standard: return "Standard";
    case SecurityLevel::high: return "High";
    case SecurityLevel::maximum: return "Maximum";
    }
    return {};
}

template <>
std::optional<SecurityLevel> fromRawValue<SecurityLevel>(std::string_view raw) {
    return memberWithRawValue<SecurityLevel>(allSecurityLevels, raw);
}

} // namespace velmora
