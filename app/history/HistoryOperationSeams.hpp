#pragma once

#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/PasteRoute.hpp"
#include "app/model/ClipboardData.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// Performs the paste keystroke in the application that was in front before
// the popup (the shell's X11 adapter sends it); called once the clip is on
// the clipboard.
class PasteRequester {
public:
    virtual ~PasteRequester() = default;
    virtual void requestPaste(PasteRoute route) = 0;
};

// The feedback of a paste that did not happen: a haptic tap (where the
// desktop has one) and the failed paste confirmation.
class PasteFeedback {
public:
    virtual ~PasteFeedback() = default;
    virtual void playFailureHaptic() = 0;
    virtual void postFailedConfirmation() = 0;
    // The same for a paste that did not happen for a reason the user is told, in plain words.
    virtual void postFailedConfirmation(const std::string& title, const std::string& reason) {
        (void)title;
        (void)reason;
        postFailedConfirmation();
    }
};

// The paste stack as the history uses it.
class PasteStackSource {
public:
    struct Entry {
        std::string id;
        std::string preview;
        bool operator==(const Entry&) const = default;
    };
    virtual ~PasteStackSource() = default;
    // Removes and returns the next entry (newest or oldest, by the user's setting).
    virtual std::optional<Entry> popNext() = 0;
    virtual void removeAll() = 0;
};

// Re-encodes a clip's image for the clipboard's second forms. The pasteboard asks for a form only
// when a program does, from a thread of its own (several at once may ask).
class PasteboardImageEncoder {
public:
    enum class Format { png, tiff };
    virtual ~PasteboardImageEncoder() = default;
    // Whether the bytes announce an image it can decode, read from their header: cheap enough for
    // the main thread.
    virtual bool decodes(const Bytes& image) = 0;
    // The image in `format`; none when the bytes do not decode or the form cannot be written.
    virtual std::optional<Bytes> encode(const Bytes& image, Format format) = 0;
};

// The audit entries the history's user operations write.
class HistoryOperationAudit {
public:
    using Details = std::map<std::string, std::string>;
    virtual ~HistoryOperationAudit() = default;
    virtual void systemEvent(const std::string& action, const Details& details) = 0;
    virtual void complianceEvent(const std::string& userId, const Details& details) = 0;
    virtual void retentionSweep(const std::string& sweep, std::int64_t itemCount, std::int64_t bytesFreed,
                                const std::string& policyValue) = 0;
    virtual void contentReplacement(const std::string& itemId, std::optional<std::int64_t> revision,
                                    std::int64_t sizeBytes) = 0;
    // sync edit merge: a clip's content replaced by another computer's version.
    virtual void peerContentReplacement(const std::string& itemId, std::int64_t revision, std::int64_t sizeBytes) = 0;
};

// What the launch load knows about the history index, as the clear and the
// total erasure need it.
class HistoryLoadState {
public:
    virtual ~HistoryLoadState() = default;
    // The history index was left unread because its key is not available yet.
    virtual bool historyIndexAwaitsKey() = 0;
    // The store ids the launch read holds, when it has read them.
    virtual std::optional<std::set<std::string>> launchHeldStoreIDs() = 0;
    // A history write is owed once the history is loaded.
    virtual void noteDeferredHistoryWrite() = 0;
    // Nothing is owed any more.
    virtual void clearDeferredHistoryWrite() = 0;
    // There is nothing left to load: the history counts as loaded (and empty).
    virtual void markHistoryLoaded() = 0;
    // Every stored clip's id with its sync revision (1 when it has none).
    virtual std::map<std::string, std::int64_t> storedClipVersions() = 0;
    // Of the rows the store held when the history was loaded, how many did not open (another
    // key, damage): the history does not hold them, though the store does.
    virtual std::int64_t rowsLeftUnopened() const = 0;
    // A total clear or erasure removed the store, the rows that did not open with it.
    virtual void unopenedRowsErased() = 0;
    // Removes the set-aside copies of unreadable history indexes.
    virtual void removeQuarantinedHistoryIndexes() = 0;
    // A total clear while the launch load is still on its way: the stored
    // history (index and store) and every stored clip's data go before the
    // load can merge them back, and a total erasure is owed to what the load
    // still reads. Says what it could not remove.
    virtual Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns() = 0;
};

} // namespace velmora
