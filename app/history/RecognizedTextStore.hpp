#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/OCRResult.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ClipHistory;
class ClipRewriteLane;
class ClipboardCopyBack;
class HistoryStoreWriter;
class LoadedClipChanges;
class SecureStorageManager;

// Where the text recognised in a loaded clip's picture is kept: in the clip's
// payload, written after the clip's earlier payload rewrites, and in the list
// as the clip's preview and labels. Main executor only.
class RecognizedTextStore {
public:
    // The clip's row and saves go through the writer; its payload is read through the copy-back.
    RecognizedTextStore(ClipHistory& clips, ClipRewriteLane& rewrites, LoadedClipChanges& changes,
                        HistoryStoreWriter& storeWriter, ClipboardCopyBack& copyBack,
                        SecureStorageManager& payloadStore);
    RecognizedTextStore(const RecognizedTextStore&) = delete;
    RecognizedTextStore& operator=(const RecognizedTextStore&) = delete;

    // Whether the clip is loaded in the history (recognition is only worth it then).
    bool holdsLoadedClip(const std::string& id) const;
    // Writes the text into the clip's payload, then shows it as `preview(payload)`
    // (the history's preview when none) with the labels. `holdsSecret` marks the
    // clip sensitive. None, and nothing written, when the clip has left the
    // history; failures are thrown.
    Task<std::optional<ClipboardData>> storeRecognizedText(
        std::string id, OCRResult result, bool holdsSecret,
        std::function<ClipboardPreview(const ClipboardData&)> preview);

private:
    ClipHistory& clips_;
    ClipRewriteLane& rewrites_;
    LoadedClipChanges& changes_;
    HistoryStoreWriter& storeWriter_;
    ClipboardCopyBack& copyBack_;
    SecureStorageManager& payloadStore_;
    const Logger logger_{"ClipboardManager"};
    // Lets a store that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
