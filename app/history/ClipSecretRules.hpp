#pragma once

#include "app/model/VelmoraItem.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Whether a text or a clip counts as holding a secret when it is written to
// the clipboard or saved as a snippet: a provider or entropy finding, or a
// text registered as secret; a clip also when it is flagged sensitive. Pure
// functions of their arguments (and the secret registry), safe on any thread.
struct ClipSecretRules {
    static bool textHoldsSecret(std::string_view text);
    // Why the clip counts as holding a secret (flagged, or a secret found in its text); none when it does not.
    static std::optional<std::string> detectedSecretReason(const VelmoraItem& item);
};

} // namespace velmora
