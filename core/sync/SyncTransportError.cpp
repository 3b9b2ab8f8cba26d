/*
 * Builds transport errors, words them for the user and decides whether a failed pass may be
 * retried. Each factory fills a Fields value with just the data its case needs, and the private
 * constructor turns that into the what() text and the stored members. The text is fixed at
 * construction, while isRetryable works from the case and, for rejected, the status code. A new
 * case therefore needs a factory, a text in describe and a decision in isRetryable.
 */
#include "core/sync/SyncTransportError.hpp"

namespace velmora {

// The base class is initialised first, so describe reads the strings before the member
// initialisers move them away.
SyncTransportError::SyncTransportError(Fields fields)
    : std::runtime_error(describe(fields)), case_(fields.errorCase),
      fingerprintSHA256_(std::move(fields.fingerprintSHA256)), host_(std::move(fields.host)),
      detail_(std::move(fields.detail)), retryAfter_(fields.retryAfter), statusCode_(fields.statusCode),
      count_(fields.count), limitBytes_(fields.limitBytes) {}

// The fingerprint can be read through fingerprintSHA256() but is not part of the message, which
// names just the host.
SyncTransportError SyncTransportError::untrustedServerCertificate(std::string fingerprintSHA256, std::string host) {
    Fields f;
    f.errorCase = Case::untrustedServerCertificate;
    f.fingerprintSHA256 = std::move(fingerprintSHA256);
    f.host = std::move(host);
    return SyncTransportError(std::move(f));
}

// The one factory that can carry a retry delay; for the other cases retryAfter() is empty.
SyncTransportError SyncTransportError::unreachable(std::string detail, std::optional<double> retryAfter) {
    Fields f;
    f.errorCase = Case::unreachable;
    f.detail = std::move(detail);
    f.retryAfter = retryAfter;
    return SyncTransportError(std::move(f));
}

SyncTransportError SyncTransportError::rejected(int statusCode, std::string detail) {
    Fields f;
    f.errorCase = Case::rejected;
    f.statusCode = statusCode;
    f.detail = std::move(detail);
    return SyncTransportError(std::move(f));
}

// The detail is kept for detail() alone: what() is the same general sentence whatever is passed
// here.
SyncTransportError SyncTransportError::malformedResponse(std::string detail) {
    Fields f;
    f.errorCase = Case::malformedResponse;
    f.detail = std::move(detail);
    return SyncTransportError(std::move(f));
}

SyncTransportError SyncTransportError::corruptOrInvalidAsset(std::string detail) {
    Fields f;
    f.errorCase = Case::corruptOrInvalidAsset;
    f.detail = std::move(detail);
    return SyncTransportError(std::move(f));
}

SyncTransportError SyncTransportError::itemsTooLarge(std::int64_t count, std::int64_t limitBytes) {
    Fields f;
    f.errorCase = Case::itemsTooLarge;
    f.count = count;
    f.limitBytes = limitBytes;
    return SyncTransportError(std::move(f));
}

SyncTransportError SyncTransportError::inboundApplySystemicFailure(std::int64_t count) {
    Fields f;
    f.errorCase = Case::inboundApplySystemicFailure;
    f.count = count;
    return SyncTransportError(std::move(f));
}

SyncTransportError SyncTransportError::accountStorageQuotaExceeded(std::int64_t limitBytes) {
    Fields f;
    f.errorCase = Case::accountStorageQuotaExceeded;
    f.limitBytes = limitBytes;
    return SyncTransportError(std::move(f));
}

// The cases without data name just the case; the other fields keep their empty or zero defaults.
SyncTransportError SyncTransportError::notConfigured() { return SyncTransportError(Fields{Case::notConfigured}); }
SyncTransportError SyncTransportError::authenticationFailed() {
    return SyncTransportError(Fields{Case::authenticationFailed});
}
SyncTransportError SyncTransportError::cancelled() { return SyncTransportError(Fields{Case::cancelled}); }
SyncTransportError SyncTransportError::storageQuotaExceeded() {
    return SyncTransportError(Fields{Case::storageQuotaExceeded});
}
SyncTransportError SyncTransportError::clientUpgradeRequired() {
    return SyncTransportError(Fields{Case::clientUpgradeRequired});
}

// The switch has no default, so a compiler that checks enum switches can point out a case without
// a text. The empty string at the end is reached only by a value outside the enum.
std::string SyncTransportError::describe(const Fields& f) {
    switch (f.errorCase) {
    case Case::untrustedServerCertificate:
        return "The server \u201C" + f.host + "\u201D presented an untrusted security certificate.";
    case Case::unreachable:
        // An empty detail gets its own sentence, so that the user doesn't see a pair of empty
        // brackets.
        if (f.detail.empty()) return "The sync server is unavailable.";
        return "The sync server is unavailable (" + f.detail + ").";
    case Case::rejected:
        if (f.detail.empty()) return "Server rejected the request (HTTP " + std::to_string(f.statusCode) + ").";
        return "Server rejected the request (HTTP " + std::to_string(f.statusCode) + "). " + f.detail;
    case Case::malformedResponse:
        return "Received an unexpected response from the server.";
    case Case::corruptOrInvalidAsset:
        return "Asset validation failed (" + f.detail + ").";
    case Case::itemsTooLarge: {
        // Whole megabytes of 1,048,576 bytes, rounded down: a limit of 26,214,400 bytes reads "25
        // MB".
        const std::string megabytes = std::to_string(f.limitBytes / 1'048'576);
        if (f.count == 1)
            return "1 item is too large to sync (over " + megabytes + " MB) and was skipped. Everything else synced.";
        return std::to_string(f.count) + " items are too large to sync (over " + megabytes +
               " MB) and were skipped. Everything else synced.";
    }
    case Case::inboundApplySystemicFailure:
        return "None of the " + std::to_string(f.count) +
               " items from your other devices could be read on this computer. " +
               "Try signing out and back in on this computer; if it keeps happening, contact support.";
    case Case::accountStorageQuotaExceeded: {
        // Rounded down to whole gigabytes, but at least 1, so that a small limit doesn't read "0
        // GB": 536,870,912 bytes gives 1 and 5,368,709,120 gives 5.
        const std::int64_t gigabytes = f.limitBytes < 1'073'741'824 ? 1 : f.limitBytes / 1'073'741'824;
        return "Your Velmora Account sync storage is full (" + std::to_string(gigabytes) +
               " GB limit), so new items can't sync. " +
               "Delete large clips or clear history in Velmora to free space, then sync again.";
    }
    case Case::notConfigured:
        return "Sync isn't configured yet.";
    case Case::authenticationFailed:
        return "Not signed in \u2014 your session has expired. Sign in again to sync.";
    case Case::cancelled:
        return "Sync was canceled.";
    case Case::storageQuotaExceeded:
        return "Your iCloud storage is full, so new items can't sync. Free up space in system settings \u203A Apple "
               "Account \u203A iCloud, then sync again.";
    case Case::clientUpgradeRequired:
        return "Update Velmora to continue syncing across your devices. Clips on this computer are still saved.";
    }
    return {};
}

// Says yes to cases that may pass without the user doing anything. Cases not listed, including
// ones added later, fall to the default and are not retried.
bool SyncTransportError::isRetryable() const {
    switch (case_) {
    case Case::unreachable:
    case Case::malformedResponse:
    case Case::corruptOrInvalidAsset:
    case Case::itemsTooLarge:
    case Case::cancelled:
        return true;
    case Case::rejected:
        // The status decides here: 404 lies in 400 to 499 and is final, while 503 lies outside and
        // is retried.
        return !(statusCode_ >= 400 && statusCode_ <= 499);
    default:
        return false;
    }
}

bool SyncTransportError::isRetryable(const std::exception& error) {
    // The cast goes by the dynamic type, so an error caught as std::exception& is still judged by
    // its case. A copy sliced to a base class would lose the case and count as retryable.
    if (const auto* transportError = dynamic_cast<const SyncTransportError*>(&error)) {
        return transportError->isRetryable();
    }
    return true;
}

// The message is not compared: it is derived from these fields, so equal fields give equal texts.
// A field added to the class has to be added here too.
bool operator==(const SyncTransportError& lhs, const SyncTransportError& rhs) {
    return lhs.case_ == rhs.case_ && lhs.fingerprintSHA256_ == rhs.fingerprintSHA256_ && lhs.host_ == rhs.host_ &&
           lhs.detail_ == rhs.detail_ && lhs.retryAfter_ == rhs.retryAfter_ && lhs.statusCode_ == rhs.statusCode_ &&
           lhs.count_ == rhs.count_ && lhs.limitBytes_ == rhs.limitBytes_;
}

} // namespace velmora
