/*
 * Maps the sign-out outcomes to their wire texts and back. The list of outcomes drives the reverse
 * lookup, which compares against rawValue, so each text is spelled in one switch.
 */
#include "core/account/profile/DeviceRevokeOutcome.hpp"

namespace velmora {

const std::vector<DeviceRevokeOutcome>& allDeviceRevokeOutcomes() {
    // Built once, on the first call, and shared by reference afterwards. An enumerator missing
    // from this list could still be written by rawValue but would never be recognised when read.
    static const std::vector<DeviceRevokeOutcome> outcomes{DeviceRevokeOutcome::signedOut,
                                                           DeviceRevokeOutcome::alreadySignedOut,
                                                           DeviceRevokeOutcome::noSessionRecorded,
                                                           DeviceRevokeOutcome::notFound};
    return outcomes;
}

std::string_view rawValue(DeviceRevokeOutcome outcome) {
    switch (outcome) {
    case DeviceRevokeOutcome::signedOut: return "signed_out";
    case DeviceRevokeOutcome::alreadySignedOut: return "already_signed_out";
    case DeviceRevokeOutcome::noSessionRecorded: return "no_session_recorded";
    case DeviceRevokeOutcome::notFound: return "not_found";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "not_found";
}

std::optional<DeviceRevokeOutcome> deviceRevokeOutcomeFromRawValue(std::string_view raw) {
    for (const DeviceRevokeOutcome outcome : allDeviceRevokeOutcomes()) {
        if (rawValue(outcome) == raw) return outcome;
    }
    // The comparison is exact, so "Signed_Out" or an empty text ends here.
    return std::nullopt;
}

} // namespace velmora
