#include "app/security/secrets/GatedPattern.hpp"

#include "platform/foundation/RegexError.hpp"

namespace velmora {

bool GatedPattern::searches(std::string_view text, const GaveUp& gaveUp) const {
    // A pattern that does not compile is this program's fault, not a search that gave up.
    const Regex& compiled = regex();
    try {
        return compiled.firstMatch(text).has_value();
    } catch (const RegexError& error) {
        if (gaveUp) gaveUp(error);
        return false;
    }
}

} // namespace velmora
