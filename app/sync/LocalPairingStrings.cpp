#include "app/sync/LocalPairingStrings.hpp"

#include <array>
#include <utility>

namespace velmora {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> localPairingStringTable{{
    {LocalPairingStrings::introKey,
     "Pair this computer with another one nearby to sync your clipboard history directly between them. "
     "One computer shows a six-digit code, the other enters it, and both then show the same verification "
     "code for you to compare."},
    {LocalPairingStrings::needsRepairKey, "These computers must be paired again:"},
    {LocalPairingStrings::showCodeKey, "&Show Code"},
    {LocalPairingStrings::verificationCodeKey, "Verification code:"},
    {LocalPairingStrings::codesMatchKey, "Codes &Match"},
    {LocalPairingStrings::waitingKey, "Waiting for the other computer to connect\u2026"},
    {LocalPairingStrings::stopKey, "S&top"},
    {LocalPairingStrings::pairedWithKey, "Paired with"},
    {LocalPairingStrings::forgottenByKey,
     "has forgotten its pairing with this computer and no longer syncs with it. Pair the two computers again to "
     "sync with it."},
    {LocalPairingStrings::forgetKey, "&Forget"},
    {LocalPairingStrings::forgetQuestionKey, "Forget this computer?"},
    {LocalPairingStrings::forgetMessageKey,
     "This computer stops syncing with it and refuses its connections. To sync with it again, pair the two "
     "computers again."},
    {LocalPairingStrings::cancelKey, "Cancel"},
    {LocalPairingStrings::pairAnotherKey, "Pair &Another Computer"},
    {LocalPairingStrings::tryAgainKey, "Try &Again"},
    {LocalPairingStrings::linkUnavailableKey,
     "The nearby connection could not start. Nearby computers are found through Avahi: check that it is "
     "installed and running (on Debian or Ubuntu, install the avahi-daemon package and start it with "
     "\u201Csudo systemctl enable --now avahi-daemon\u201D), then try again."},
    {LocalPairingStrings::joinPromptKey, "Or enter the code shown on the other computer:"},
    {LocalPairingStrings::joinPlaceholderKey, "6-digit code"},
    {LocalPairingStrings::joinKey, "&Pair"},
}};
} // namespace

std::string LocalPairingStrings::localized(std::string_view key) {
    for (const auto& [entryKey, text] : localPairingStringTable) {
        if (entryKey == key) return std::string(text);
    }
    return std::string(key);
}

} // namespace velmora
