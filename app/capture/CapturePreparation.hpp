#pragma once

#include "app/capture/CaptureSecretScreen.hpp"
#include "app/capture/PasswordCapturePolicy.hpp"
#include "app/model/ClipboardData.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace velmora {

// The screening switches of one capture, read from the settings at extraction.
struct CaptureScreening {
    bool excludesPasswords = true;
    bool doesNotStoreSecrets = true;
    bool operator==(const CaptureScreening&) const = default;
};

// A copy ready to be stored: its record, the hash that finds duplicates, the
// length of its payload text (data.encode(), sealed later a piece at a time)
// and whether its text holds a secret the scanner found.
struct PreparedCapture {
    ClipboardData data;
    std::string contentHash;
    std::size_t payloadSize = 0;
    bool containsContentSecret = false;
    // The text's length in characters (0 without a text), counted where the capture is prepared.
    std::size_t textCharacterCount = 0;
};

// A secret the do-not-store policy keeps out of the history.
struct DoNotStoreSecret {
    bool operator==(const DoNotStoreSecret&) const = default;
};

// Store the copy, or drop it as an excluded password or a secret not to be stored.
using CapturePreparation = std::variant<PreparedCapture, PasswordCapturePolicy::Exclusion, DoNotStoreSecret>;

struct CapturePreparer {
    using Hash = std::function<std::string(const ClipboardData&)>;

    // The content hash capture uses by default.
    static Hash defaultHash();

    // Screens the copy under the switches, then hashes and encodes it. Throws
    // only when the payload cannot be encoded.
    static CapturePreparation prepareCapture(ClipboardData data, CaptureScreening screening,
                                             const CaptureSecretScreen& screen, const Hash& hash);

    // The same, run on `concurrent` (scanning, hashing and encoding stay off
    // the main executor); the caller continues where it awaited.
    static Task<CapturePreparation> prepareCaptureOn(Executor& concurrent, ClipboardData data, CaptureScreening screening,
                                                     CaptureSecretScreen screen, Hash hash);
};

} // namespace velmora
