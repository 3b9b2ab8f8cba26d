#pragma once

#include "app/capture/CaptureSecretScreen.hpp"
#include "app/model/ClipboardData.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Applies the capture rules the user switched on to a copy's text, never to
// a secret. When links lose tracking parameters the HTML and RTF are rewritten
// the same way, and a representation that still carries a tracking parameter
// afterwards is dropped, so the clip never pastes what its text lost.
struct ClipboardRulesEngine {
    struct Outcome {
        std::vector<std::string> appliedRuleIDs;
        int strippedLinkCount = 0;
        std::vector<std::string> droppedRepresentations;
        bool operator==(const Outcome&) const = default;
    };
    using SecretTest = std::function<bool(std::string_view)>;

    // The test capture uses: a scanner finding, or a registered secret.
    static SecretTest defaultSecretTest(const CaptureSecretScreen& screen);

    static Outcome apply(ClipboardData& data, const UserDefaults& defaults, const SecretTest& isSecret);

    // Whether bytes (read as Latin-1, lower-cased) contain any tracking parameter name.
    static bool stillCarriesStrippedParameter(const Bytes& data);
};

} // namespace velmora
