/*
 * Supplies the display text for each policy source, and an empty view for a value outside the
 * enumerators.
 */
#include "app/security/policy/PolicySource.hpp"

namespace velmora {

std::string_view displayName(PolicySource source) {
    switch (source) {
    case PolicySource::local:
        return "Local";
    case PolicySource::organization:
        return "Organization";
    case PolicySource::mdm:
        return "Policy File";
    }
    return {};
}

} // namespace velmora
