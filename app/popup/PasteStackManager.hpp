#pragma once

#include "app/history/HistoryOperationSeams.hpp"
#include "app/desktop/PasteStackControl.hpp"
#include "app/popup/PasteStackRoad.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;
struct VelmoraItem;

// The paste stack: the one queue of clips of the process, pasted one after
// another (oldest first, or newest first by "pasteStackNewestFirst"). It lives
// in memory only and is empty after every launch. No two entries share a clip
// id and it never holds more than `maxEntries`. Main thread only.
class PasteStackManager final : public PasteStackControl, public PasteStackSource {
public:
    using Entry = PasteStackSource::Entry;

    static constexpr std::size_t maxEntries = 50;
    static constexpr std::size_t maxPreviewCharacters = 120;
    static constexpr const char* newestFirstKey = "pasteStackNewestFirst";
    static constexpr const char* dispenseFoundEmptyNotification = "pasteStackDispenseFoundEmpty";
    static constexpr const char* dispenseRefusedSecretNotification = "pasteStackDispenseRefusedSecret";
    static constexpr const char* dispenseFoundMissingNotification = "pasteStackDispenseFoundMissing";
    // The words of a paste that pastes nothing: the popup's banner shows them, and a
    // notification does while the popup is hidden.
    static constexpr const char* emptyTitle = "Paste stack is empty";
    static constexpr const char* emptyMessage = "Add items with Ctrl+K \u2192 Add to Paste Stack";
    static constexpr const char* secretNotPastedTitle = "Secret skipped \u2014 not pasted";
    static constexpr const char* missingEntryTitle = "Skipped a clip that was deleted";
    static constexpr const char* missingEntryMessage = "Press again for the next one in the stack";

    // What a paste of the whole stack took: its entries in paste order, each
    // with the mark it was queued under, so that only these go once it is done.
    struct Batch {
        std::vector<Entry> entries;
        std::vector<std::uint64_t> marks;
    };

    explicit PasteStackManager(UserDefaults& defaults);

    // The queue, oldest first, and whether new copies are being recorded into it.
    Published<std::vector<Entry>> entries;
    Published<bool> recording{false};
    // Each append, with the depth and the stored preview; the popup's model connects to it.
    PasteStackRoad& appends() { return appends_; }

    UserDefaults& defaults() const { return defaults_; }
    bool newestFirst() const;

    // Queues a clip at the end (a clip already queued moves there), its preview
    // cut to `maxPreviewCharacters`; the oldest entries go beyond `maxEntries`.
    // Tells the appends road the depth and the stored preview.
    void append(const std::string& id, const std::string& preview);
    // Removes the entry of that clip, if any.
    void remove(const std::string& id);
    // Replaces the queue (the clear commands pass an empty list). A clip given
    // twice keeps its last place, and only the newest `maxEntries` are kept.
    void setEntries(std::vector<Entry> replacement);
    Batch batchForPasteAll() const;
    // Removes the entries of a finished paste-all that are still queued;
    // whatever was queued meanwhile (a clip queued again included) stays.
    void removeBatch(const Batch& batch);

    // The preview to queue for a clip: its ordinary preview when nothing in it
    // is secret, else the redacted text, else the preview mask.
    static std::string safePreview(const VelmoraItem& item);

    // --- PasteStackSource and PasteStackControl ----------------------------------------
    // Told whenever the user uses a multi-clip feature here (starting or stopping
    // recording): the multi-clip tip's record of use.
    void setMultiClipFeatureUse(std::function<void()> recordFeatureUsed) {
        recordFeatureUsed_ = std::move(recordFeatureUsed);
    }

    std::optional<Entry> popNext() override;
    void removeAll() override;
    std::size_t count() const override;
    bool isRecording() const override;
    void setRecording(bool on) override;

private:
    void replace(std::vector<Entry> queued, std::vector<std::uint64_t> marks);

    UserDefaults& defaults_;
    PasteStackRoad appends_;
    const Logger logger_{"PasteStackManager"};
    // One per entry of `entries`, in the same order: when it was queued.
    std::vector<std::uint64_t> marks_;
    std::uint64_t nextMark_ = 1;
    std::function<void()> recordFeatureUsed_;
    bool toldTipMissing_ = false;
};

} // namespace velmora
