#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What an imported clip's content says of it, read before the clip reaches
// the history (and off the main thread): nothing here depends on the history.
struct ImportedClipAnalysis {
    bool holdsSecret = false;
    // What the secret scan of the clip's text found (its content and registry findings,
    // and a secret past the scanner's bound), the same test the clip's overview is
    // flagged by; none when the clip has no text. `registryGeneration` is the
    // registry's generation read before that scan: while it has not moved, the
    // registry holds nothing the scan did not see.
    std::optional<bool> textHoldsSecret;
    std::uint64_t registryGeneration = 0;
    std::string contentHash;
    ClipboardPreview preview;
    std::optional<std::string> language;
    // The archive's category, when it is one a clip may carry.
    std::optional<std::string> category;
};

// One clip an import hands to the history: its payload, already sealed with
// the history's key, and the state it is filed with.
struct ImportedClip {
    std::string id;
    ClipboardData data;
    EncryptedData sealed;
    // The sealed payload's file text (SecureStorageManager::payloadFileText),
    // when it was made ahead off the main thread; `sealed` is then left empty.
    std::optional<std::string> sealedFile;
    // The size of the payload before sealing.
    std::int64_t payloadBytes = 0;
    Date createdAt;
    bool pinned = false;
    // Present only when pinned.
    std::optional<Date> pinnedAt;
    ClipboardItemKind kind = ClipboardItemKind::captured;
    std::optional<std::string> category;
    // When the content was last edited; none: at its date.
    std::optional<Date> modifiedAt;
    // The name of the application the clip was copied from.
    std::optional<std::string> sourceApplication;
    // Read ahead of filing; absent, it is read when the clip is filed.
    std::optional<ImportedClipAnalysis> analysis;
};

} // namespace velmora
