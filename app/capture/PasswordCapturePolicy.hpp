#pragma once

#include "app/capture/CaptureSecretScreen.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Whether a copy is a password the user keeps out of the history (the
// setting "ExcludePasswords", on by default).
struct PasswordCapturePolicy {
    enum class Exclusion { labelledCredential, browserPasswordManagerCopy };

    static constexpr std::string_view settingKey = "ExcludePasswords";

    // The words that complete "Skipping clipboard content: password excluded by setting (%s)".
    static std::string_view logWords(Exclusion exclusion);

    // The stored flag; on when unset or not a flag.
    static bool excludesPasswords(const UserDefaults& defaults);

    // A symbol-bearing password copied out of a known browser.
    static std::optional<Exclusion> browserCopyExclusion(const std::optional<std::string>& text,
                                                         const std::optional<std::string>& sourceBundleID,
                                                         bool excludePasswords, const CaptureSecretScreen& screen);

    // A credential the scanner labels as one, or a registered secret that is a
    // symbol-bearing password.
    static std::optional<Exclusion> labelledCredentialExclusion(const std::optional<std::string>& text,
                                                                bool excludePasswords, const CaptureSecretScreen& screen);
};

} // namespace velmora
