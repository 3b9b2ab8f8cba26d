// The reading of a kit file the user hands to the kit sign-in or the recovery: through the kit
// PDF reader away from the main thread, else as text.
#include "app/account/AccountViewModel.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<std::optional<EmergencyKitDocument::ExtractedCredentials>> AccountViewModel::readEmergencyKit(std::string bytes) {
    const std::shared_ptr<AccountViewModel> keepAlive = shared_from_this();
    const std::uint64_t generation = ++kitReadGeneration_;
    const Bytes data(bytes.begin(), bytes.end());
    const std::shared_ptr<const EmergencyKitPDFReader> reader = deps_.kitPDFReader;
    EmergencyKitDocument::ExtractedCredentials found;
    if (!reader) {
        found = EmergencyKitDocument::extractCredentialsFromPDFData(data, nullptr);
        co_return found;
    }
    co_await resumeOn(*deps_.kitReading);
    try {
        found = EmergencyKitDocument::extractCredentialsFromPDFData(data, reader.get());
    } catch (...) {
        // Only running out of memory gets here; the file then gives nothing, as an unreadable one.
        logger_.error("A kit file could not be read ({})", {pub(currentExceptionTypeName())});
        found = {};
    }
    co_await resumeOn(main_);
    if (generation != kitReadGeneration_) co_return std::nullopt;
    co_return found;
}

} // namespace velmora
