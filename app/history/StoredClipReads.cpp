/*
 * Rebuilds clips from their stored payloads and walks the loaded history to feed the search index
 * and to look for secrets in long texts. Those last two jobs are spawned and can outlive the call
 * that starts them, and even this object, so they carry a weak reference to `alive_` and check it
 * before using the object again. Between suspensions they keep ids or copies rather than pointers
 * into the list, which may change while they wait.
 */
#include "app/history/StoredClipReads.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <deque>

namespace velmora {

namespace {

// Waits for one clip's indexing to end. False once its executor has shut
// down (nothing more can be started there); a clip whose indexing failed
// leaves the others to be indexed.
Task<bool> indexingEnded(JoinHandle<void>& indexing) {
    try {
        co_await indexing;
    } catch (const CancelledError&) {
        co_return false;
    } catch (...) {
        Logger("ClipboardManager").error("Indexing a loaded clip for search failed: {}", {pub(currentExceptionTypeName())});
    }
    co_return true;
}

} // namespace

StoredClipReads::StoredClipReads(Collaborators collaborators) : collaborators_(std::move(collaborators)) {}

// Expires the weak references held by spawned work before the members are destroyed, so that work
// stops using this object.
StoredClipReads::~StoredClipReads() { alive_.reset(); }

// The timed interval covers reading and decrypting, not decoding. Nothing is caught here, so a
// failure in any of the steps reaches the caller.
VelmoraItem StoredClipReads::rehydrateHistoryRow(const ClipboardHistoryMetadata& row) const {
    const Bytes plaintext = Signposts::interval(Signposts::history(), "history.item_decrypt", [&] {
        const EncryptedData sealed = collaborators_.payloadStore.readStoredPayload(row.id);
        return collaborators_.encryption.decrypt(sealed);
    });
    const ClipboardData payload =
        ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    return HistoryRowItems::rehydratedItem(row, payload, collaborators_.makePreview, collaborators_.storedMetadata,
                                           collaborators_.registerSecret);
}

std::vector<ClipboardHistoryMetadata> StoredClipReads::loadedHistoryMetadata() const {
    std::vector<ClipboardHistoryMetadata> rows;
    rows.reserve(collaborators_.clips.size());
    for (const auto& item : collaborators_.clips.items()) rows.push_back(ClipboardHistoryMetadata::fromItem(item));
    return rows;
}

// Serves as the test for whether an indexing is still wanted: if the preview went from "abc" to
// "abd" meanwhile, the clip is still loaded but the answer is false.
bool StoredClipReads::holdsItem(const std::string& id, const std::string& previewText) const {
    for (const auto& clip : collaborators_.clips.items()) {
        if (clip.id == id) return clip.preview.text == previewText;
    }
    return false;
}

void StoredClipReads::indexLoadedItemsForSearch(std::vector<std::string> ids) {
    if (ids.empty()) return;
    // A launch hands over hundreds of clips at once. Each indexing holds a
    // copy of its clip in each of its frames until the background has
    // analysed it, so they are started a few at a time, in order. The clips
    // waiting their turn are held by id only: each is copied from the history
    // when its turn comes (as it is then; one no longer loaded is passed over).
    auto indexInTurn = [](StoredClipReads* reads, std::weak_ptr<bool> alive,
                          std::vector<std::string> ids) -> Task<void> {
        constexpr std::size_t mostInFlight = 4;
        std::deque<JoinHandle<void>> inFlight;
        bool running = true;
        std::size_t hint = 0;
        for (const auto& id : ids) {
            if (!running || !alive.lock()) break;
            const VelmoraItem* held = reads->loadedItemPointer(id, hint);
            if (held == nullptr) continue;
            // Copied before the next wait, since `held` points into the loaded list.
            VelmoraItem item = *held;
            // `text` is copied into the closure here, before `item` is moved into the indexing
            // call.
            auto stillWanted = [reads, alive, id, text = item.preview.text] {
                return alive.lock() && reads->holdsItem(id, text);
            };
            Task<void> indexing = reads->collaborators_.searchIndex.indexItem(std::move(item), std::move(stillWanted));
            inFlight.push_back(spawn(reads->collaborators_.main, std::move(indexing)));
            // Waits for the oldest indexing only. Starting the fourth clip brings the count to 4,
            // so the first is awaited and the fifth can start with three still in flight. Below
            // four, finished ones are collected from the front until one still running is met.
            while (running && (inFlight.size() >= mostInFlight || inFlight.front().isDone())) {
                JoinHandle<void> oldest = std::move(inFlight.front());
                inFlight.pop_front();
                Task<bool> waiting = indexingEnded(oldest);
                running = co_await std::move(waiting);
                // The loop condition calls front(), which must not happen on an empty deque.
                if (inFlight.empty()) break;
            }
        }
        // Indexings already started are awaited even after an early stop, so their failures are
        // still logged. The result is ignored because nothing more will be started.
        while (!inFlight.empty()) {
            JoinHandle<void> oldest = std::move(inFlight.front());
            inFlight.pop_front();
            Task<bool> waiting = indexingEnded(oldest);
            (void)co_await std::move(waiting);
        }
    };
    // The lambda captures nothing, because its closure is gone once this function returns while
    // the coroutine runs on. What the coroutine needs is passed as parameters, which live in its
    // frame.
    spawn(collaborators_.main, indexInTurn(this, alive_, std::move(ids)));
}

// Searches from `hint` and wraps round: with 5 items and a hint of 3 the order is 3, 4, 0, 1, 2.
// Ids asked for in list order are thus found at the first step, while a miss costs a full pass.
// The pointer is good only until the list changes.
const VelmoraItem* StoredClipReads::loadedItemPointer(const std::string& id, std::size_t& hint) const {
    const auto& items = collaborators_.clips.items();
    const std::size_t count = items.size();
    // Covers both a last hit at the end of the list and a list that has shrunk since.
    if (hint >= count) hint = 0;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t at = (hint + step) % count;
        if (items[at].id != id) continue;
        hint = at + 1;
        return &items[at];
    }
    return nullptr;
}

void StoredClipReads::registerSecretsPastTheBound(const std::vector<std::string>& ids) {
    constexpr std::size_t bound = 100000;
    std::vector<std::pair<std::string, std::string>> candidates;
    std::size_t hint = 0;
    for (const auto& id : ids) {
        const VelmoraItem* item = loadedItemPointer(id, hint);
        if (item == nullptr) continue;
        if (item->metadata && item->metadata->hasSensitiveData == true) continue;
        // The byte size is the cheap test and goes first: a text of at most 100000 bytes cannot
        // have more characters than that. The count then settles the rest, so 60000 two-byte
        // letters make 120000 bytes but are passed over.
        if (item->content.size() <= bound || Text::characterCount(item->content) <= bound) continue;
        candidates.emplace_back(item->id, item->content);
    }
    if (candidates.empty()) return;
    // Runs are chained: each takes the link of the one before to wait on and leaves its own for
    // the next. A call without candidates has returned by now and leaves the chain as it was.
    auto previous = std::move(secretsPastTheBoundRead_);
    auto link = std::make_shared<HistoryWriteLink>();
    secretsPastTheBoundRead_ = link;
    auto scan = [](const StoredClipReads* reads, std::weak_ptr<bool> alive, Executor& main, Executor& background,
                   std::vector<std::pair<std::string, std::string>> candidates,
                   std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryWriteLink> link) -> Task<void> {
        if (previous) {
            HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(previous);
            co_await waiting;
        }
        for (const auto& candidate : candidates) {
            const std::string& id = candidate.first;
            const std::string& content = candidate.second;
            // The history is consulted on the main executor and the text scanned on the background
            // one. The clip is checked before the scan to spare the work, and again after it
            // because the clip may have left the history meanwhile.
            co_await resumeOn(main);
            if (!alive.lock() || !reads->collaborators_.clips.holdsLoaded(id)) continue;
            co_await resumeOn(background);
            if (SecretScanner::registryFinding(content) || !SecretScanner::containsSecretBeyondBound(content)) continue;
            co_await resumeOn(main);
            if (!alive.lock() || !reads->collaborators_.clips.holdsLoaded(id)) continue;
            // A registrar given by the collaborators takes the place of the shared registry;
            // either one receives the whole text.
            if (reads->collaborators_.registerSecret) {
                reads->collaborators_.registerSecret(content);
            } else {
                HeuristicSecretRegistry::shared().registerText(content);
            }
        }
        // Lets the next run, if one is waiting on this link, begin its scan.
        link->finish();
    };
    Executor& main = collaborators_.main;
    // With no background executor the scan runs on the main one as well.
    Executor& background = collaborators_.background != nullptr ? *collaborators_.background : main;
    spawn(background, scan(this, alive_, main, background, std::move(candidates), std::move(previous), link));
}

} // namespace velmora
