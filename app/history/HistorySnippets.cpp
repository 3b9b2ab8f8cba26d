/*
 * Creates text clips written in the app and replaces the text of existing ones. Both paths refuse
 * blank text, look for secrets, measure the encoded record against authoringSaveLimit and write
 * the sealed payload, and only then build the VelmoraItem, store its metadata and put it in the
 * list. Edits also enter a lane keyed by the clip's id, so that changes of one clip wait for each
 * other. The list can change and this object can go away during a wait, so the code tests a weak
 * alive token and finds the clip by id again instead of trusting an earlier index.
 */
#include "app/history/HistorySnippets.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"
#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardAuthoringError.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/KeychainClipMetadataTable.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/LoadedClipChanges.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

namespace {

bool isBlankSnippetText(const std::string& text) { return Text::trimmingSpacesAndNewlines(text).empty(); }

// A size equal to the limit passes; one byte more throws contentTooLarge, which carries both the
// size and the limit.
void checkSnippetSaveLimit(std::size_t encodedSize) {
    const auto size = static_cast<std::int64_t>(encodedSize);
    if (size > HistorySnippets::authoringSaveLimit) {
        throw ClipboardAuthoringError::contentTooLarge(size, HistorySnippets::authoringSaveLimit);
    }
}

} // namespace

HistorySnippets::HistorySnippets(ClipHistory& clips, ClipRewriteLane& rewrites, LoadedClipChanges& changes,
                                 HistoryStoreWriter& storeWriter, ClipboardCopyBack& copyBack, Listing& listing,
                                 Services services)
    : clips_(clips), rewrites_(rewrites), changes_(changes), storeWriter_(storeWriter), copyBack_(copyBack),
      listing_(listing), services_(std::move(services)) {}

Date HistorySnippets::now() const { return Date::fromTimePoint(services_.clock.wallNow()); }

std::optional<std::string> HistorySnippets::trimmedOrNone(const std::optional<std::string>& text) {
    return ClipAuthoringLimits::trimmedOrNone(text);
}

// Builds a record from the new text with the item's present title and note, since these count
// against the limit too. The secret flag, rule label and origin device are not in it, so the check
// made during the save, on the fuller record, is the one that decides.
bool HistorySnippets::editFitsSaveLimit(const std::string& text, const VelmoraItem& item) {
    // The encoding holds the text whole (escaped, quoted): a longer text never fits, and is not
    // encoded on the main thread to find that out.
    if (text.size() > static_cast<std::size_t>(authoringSaveLimit)) return false;
    ClipboardData data;
    data.text = text;
    data.contentTypes.insert(ClipboardContentType::text);
    data.title = item.title;
    data.note = item.note;
    try {
        return static_cast<std::int64_t>(data.encode().size()) <= authoringSaveLimit;
    } catch (...) {
        Logger("ClipboardManager")
            .error("An edit could not be encoded to measure it ({}); it counts as too large",
                   {pub(currentExceptionTypeName())});
        return false;
    }
}

// An edited clip keeps its rule category only while the first rule matching the new text has the
// same label, compared without regard to case. With a stored "Invoice", a match on "invoice"
// returns "Invoice" in its stored spelling, while a match on "Receipt" returns none. A clip
// without a category does not gain one here, and a text holding a secret is not given to the
// rules.
std::optional<std::string> HistorySnippets::contentRuleLabel(const VelmoraItem& item, const std::string& newText,
                                                             std::int64_t payloadSize, bool containsSecret) const {
    if (!item.contentRuleCategory || containsSecret || !services_.firstMatchingContentRuleLabel) return std::nullopt;
    const std::optional<std::string> source = item.metadata ? item.metadata->sourceApplication : std::nullopt;
    const auto label = services_.firstMatchingContentRuleLabel(newText, payloadSize, source);
    if (!label || Text::caseInsensitiveCompare(*label, *item.contentRuleCategory) != 0) return std::nullopt;
    return item.contentRuleCategory;
}

// Starts the reindexing and returns without waiting for it. The old entry is removed and the
// cached results dropped before the new text is indexed, and the alive token is tested after each
// of these two waits, before `self` is used again.
void HistorySnippets::reindexItemForSearch(const VelmoraItem& item) {
    std::weak_ptr<bool> alive = alive_;
    // The lambda captures nothing and takes its state as parameters because a coroutine copies its
    // parameters into its frame. Captures would stay in the lambda object, which is destroyed when
    // this function returns, possibly with the task still suspended.
    auto reindex = [](HistorySnippets* self, std::weak_ptr<bool> alive, VelmoraItem item) -> Task<void> {
        auto removal = self->services_.searchIndex.removeFromIndex(item.id);
        co_await std::move(removal);
        if (!alive.lock()) co_return;
        auto invalidate = self->services_.searchIndex.invalidateCachedResults(item.id);
        co_await std::move(invalidate);
        if (!alive.lock()) co_return;
        // Lets the indexer ask whether the clip is still loaded. The token is tested first, so
        // `self` is not touched once this object is gone.
        auto stillWanted = [self, alive, id = item.id] { return alive.lock() && self->clips_.holdsLoaded(id); };
        auto index = self->services_.searchIndex.indexItem(item, stillWanted);
        co_await std::move(index);
    };
    auto task = reindex(this, alive, item);
    spawn(services_.main, std::move(task));
}

// A table passed in the services takes precedence; the shared keychain table stands in when the
// pointer is null.
ClipMetadataTable& HistorySnippets::clipMetadataTable() {
    return services_.clipMetadata != nullptr ? *services_.clipMetadata : KeychainClipMetadataTable::shared();
}

// Throws emptyContent or contentTooLarge before anything is written. itemNotFound, with the new
// id, means that this object went away during a wait.
Task<VelmoraItem> HistorySnippets::createAuthoredItem(std::string text, std::optional<std::string> title,
                                                      std::optional<std::string> category, bool markSensitive) {
    std::weak_ptr<bool> alive = alive_;
    const auto trimmedTitle = trimmedOrNone(title);
    // Only the test trims: the text itself is stored as given, with its leading and trailing
    // spaces and newlines.
    if (isBlankSnippetText(text)) throw ClipboardAuthoringError::emptyContent();
    const std::string id = Uuid::random().uuidString();
    const Date created = now();

    ClipboardData data;
    data.text = text;
    data.contentTypes.insert(ClipboardContentType::text);
    data.title = trimmedTitle;
    // The caller can add the mark but not suppress it: with markSensitive false, a detected secret
    // still makes the clip sensitive.
    const bool sensitive = markSensitive || ClipSecretRules::textHoldsSecret(text);
    if (sensitive) {
        data.hasSensitiveData = true;
        HeuristicSecretRegistry::shared().registerText(text);
    }
    // Measured, encoded and sealed off the main thread; `data` waits here untouched meanwhile.
    {
        auto measure = rewrites_.encodedSize(data);
        const std::size_t contentSize = co_await std::move(measure);
        if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
        // Checked ahead of the write, so a text over the limit leaves no payload behind.
        checkSnippetSaveLimit(contentSize);
    }
    // The limit is the content's: the date, kept for a row lost with history.sqlite, comes on top.
    data.capturedAt = created;
    const std::string hash = ContentClassifier::calculateContentHash(data);
    std::size_t written = 0;
    {
        auto write = rewrites_.writeSealedPayload(id, data);
        written = co_await std::move(write);
    }
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);

    // The clip's size is what the sealed write reported, not the encoded size measured above for
    // the limit.
    const auto size = static_cast<std::int64_t>(written);
    VelmoraItem item;
    item.id = id;
    item.preview = changes_.previewOf(data);
    item.contentTypes.insert(ClipboardContentType::text);
    item.timestamp = created;
    item.size = size;
    item.isSecure = true;
    item.checksum = hash;
    item.contentHash = hash;
    // A new clip starts with an access count of 0 and with no last access, source application or
    // origin device.
    item.metadata = ClipboardMetadata(id, std::string(rawValue(data.primaryContentType())), created, size, hash, 0,
                                      std::nullopt, std::nullopt, std::nullopt, category,
                                      CodeLanguageDetector::detectLanguage(text), sensitive, std::nullopt);
    clipMetadataTable().storeClipboardMetadata(*item.metadata, id);
    item.content = text;
    item.kind = ClipboardItemKind::authored;
    item.title = data.title;

    // The clip is filed before the change is posted, so whoever reacts to the change already finds
    // it in the list.
    listing_.fileNewClip(item);
    changes_.postChange(HistoryChangeReason::unstated);
    logger_.info("Created authored item {}", {pub(id)});
    co_return item;
}

Task<VelmoraItem> HistorySnippets::updateItemContent(std::string id, std::string newText,
                                                     std::optional<std::string> title, CategoryEdit category,
                                                     bool markSensitive, std::optional<std::string> expectedContent) {
    // Checks that need no wait answer before the edit queues behind another
    // change of the same clip.
    const auto index = clips_.indexOf(id);
    if (!index) throw ClipboardAuthoringError::itemNotFound(id);
    if (!isEditable(clips_.at(static_cast<std::size_t>(*index)).contentTypes)) {
        throw ClipboardAuthoringError::notEditable();
    }
    if (isBlankSnippetText(newText)) throw ClipboardAuthoringError::emptyContent();
    std::weak_ptr<bool> alive = alive_;
    auto enter = rewrites_.enter(id);
    // The lease is a local of this coroutine and so lasts until the edit awaited below has
    // finished or thrown.
    const auto lease = co_await std::move(enter);
    auto edit = updateItemContentInLane(id, std::move(newText), std::move(title), std::move(category), markSensitive,
                                        std::move(expectedContent));
    co_return co_await std::move(edit);
}

// Runs with the clip's lane held by the caller. It repeats the caller's checks because the clip
// may have been deleted or changed while the edit queued. `clip` is the state before the waits
// here and `entry` the state after the write; the edited item is put together from both.
Task<VelmoraItem> HistorySnippets::updateItemContentInLane(std::string id, std::string newText,
                                                           std::optional<std::string> title, CategoryEdit category,
                                                           bool markSensitive,
                                                           std::optional<std::string> expectedContent) {
    std::weak_ptr<bool> alive = alive_;
    const auto index = clips_.indexOf(id);
    if (!index) throw ClipboardAuthoringError::itemNotFound(id);
    // A copy, not a reference: the list may be reordered or lose the clip during the waits below.
    const VelmoraItem clip = clips_.at(static_cast<std::size_t>(*index));
    if (!isEditable(clip.contentTypes)) throw ClipboardAuthoringError::notEditable();
    if (isBlankSnippetText(newText)) throw ClipboardAuthoringError::emptyContent();

    // With `keep` set the present category stays; otherwise category.value replaces it, and an
    // empty optional clears it.
    const std::optional<std::string> resolvedCategory =
        category.keep ? (clip.metadata ? clip.metadata->category : std::nullopt) : category.value;

    ClipboardData data;
    data.text = newText;
    data.contentTypes.insert(ClipboardContentType::text);
    // An absent title keeps the clip's own, while a given one replaces it after trimmedOrNone.
    data.title = title ? trimmedOrNone(title) : clip.title;
    data.note = clip.note;
    if (!clip.isAuthored() && clip.metadata) data.originDeviceID = clip.metadata->originDeviceID;

    // A clip once marked sensitive stays so, even when its new text holds no secret. The checks on
    // data at hand come first, and the old payload is read only when none of them has settled the
    // answer.
    bool sensitive = markSensitive || ClipSecretRules::textHoldsSecret(newText) ||
                     ClipSecretRules::detectedSecretReason(clip).has_value();
    if (!sensitive) {
        try {
            auto read = copyBack_.retrieveClipboardData(id);
            const ClipboardData old = co_await std::move(read);
            sensitive = old.hasSensitiveData.value_or(false);
        } catch (...) {
            logger_.error("The payload of {} could not be read to see whether it was marked sensitive ({}); the "
                          "edit is marked sensitive",
                          {pub(id), pub(currentExceptionTypeName())});
            sensitive = true;
        }
        if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    }
    if (sensitive) {
        data.hasSensitiveData = true;
        HeuristicSecretRegistry::shared().registerText(newText);
    }
    // Measured, encoded and sealed off the main thread; `data` waits here untouched meanwhile.
    std::size_t contentSize = 0;
    {
        auto measure = rewrites_.encodedSize(data);
        contentSize = co_await std::move(measure);
        if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    }
    // The label becomes part of the record and changes its encoded size, so the record is measured
    // again and the limit is applied to that last figure.
    if (auto label = contentRuleLabel(clip, newText, static_cast<std::int64_t>(contentSize), sensitive)) {
        data.contentRuleCategory = label;
        auto measure = rewrites_.encodedSize(data);
        contentSize = co_await std::move(measure);
        if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    }
    checkSnippetSaveLimit(contentSize);
    // The record is made anew: the clip's date is carried over, and the edit is its last change
    // (both kept for a row lost with history.sqlite; the limit is the content's).
    data.capturedAt = clip.timestamp;
    data.contentModifiedAt = now();
    const std::string hash = ContentClassifier::calculateContentHash(data);

    // Last look before the payload is replaced, with no wait between this check and the start of
    // the write. When the caller passed expectedContent, a loaded text that differs from it stops
    // the edit while the old payload is still in place.
    const auto beforeWrite = clips_.indexOf(id);
    if (!beforeWrite) throw ClipboardAuthoringError::itemNotFound(id);
    if (expectedContent && clips_.at(static_cast<std::size_t>(*beforeWrite)).content != *expectedContent) {
        throw ClipboardAuthoringError::changedSinceEditBegan();
    }
    std::size_t written = 0;
    {
        auto write = rewrites_.writeSealedPayload(id, data);
        written = co_await std::move(write);
    }
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    const auto afterWrite = clips_.indexOf(id);
    // The clip was deleted during the write, which has just left a payload that no clip owns, so
    // it is erased. A failed erase is only logged; the caller gets itemNotFound either way.
    if (!afterWrite) {
        auto erase = rewrites_.eraseRewrittenPayload(id);
        if (auto failure = co_await std::move(erase)) {
            logger_.error("Edited item {} was deleted while it saved; its new blob could not be removed: {}",
                          {pub(id), priv(*failure)});
        }
        throw ClipboardAuthoringError::itemNotFound(id);
    }
    // Nothing below waits, so this position stays valid until the list is sorted.
    const std::size_t position = static_cast<std::size_t>(*afterWrite);
    const VelmoraItem entry = clips_.at(position);
    bool metadataSensitive = sensitive;
    // The clip's present metadata may carry the flag although the checks above found nothing; the
    // new metadata then keeps it and the new text is registered as well.
    if (!sensitive && entry.metadata && entry.metadata->hasSensitiveData.value_or(false)) {
        HeuristicSecretRegistry::shared().registerText(newText);
        metadataSensitive = true;
    }
    const auto size = static_cast<std::int64_t>(written);
    VelmoraItem edited;
    edited.id = id;
    edited.preview = changes_.previewOf(data);
    edited.contentTypes.insert(ClipboardContentType::text);
    edited.timestamp = clip.timestamp;
    edited.size = size;
    edited.isSecure = true;
    edited.accessCount = clip.accessCount;
    edited.checksum = hash;
    edited.contentHash = hash;
    edited.lastAccessed = clip.lastAccessed;
    // The pin state comes from `entry`, so a clip pinned or unpinned while the edit was saving
    // keeps that change.
    edited.isPinned = entry.isPinned;
    edited.pinnedAt = entry.pinnedAt;
    edited.metadata = ClipboardMetadata(
        id, std::string(rawValue(data.primaryContentType())), clip.timestamp, size, hash, clip.accessCount,
        clip.lastAccessed, clip.metadata ? clip.metadata->sourceApplication : std::nullopt,
        clip.metadata ? clip.metadata->sourceBundleIdentifier : std::nullopt, resolvedCategory,
        CodeLanguageDetector::detectLanguage(newText), metadataSensitive, data.originDeviceID.wrappedValue());
    clipMetadataTable().storeClipboardMetadata(*edited.metadata, id);
    edited.content = newText;
    // Taken from the present entry, so that the bump after the replacement starts from the latest
    // revision.
    edited.syncRevision = entry.syncRevision;
    edited.contentModifiedAt = entry.contentModifiedAt;
    edited.kind = clip.kind;
    if (clip.isAuthored()) {
        edited.edit = clip.edit;
    } else {
        // Only clips that were not authored in the app count their edits: one without a record
        // gets count 0 + 1 = 1, and one at 3 goes to 4. The device id is empty when the services
        // provide none.
        ClipEditRecord record;
        record.count = (clip.edit ? clip.edit->count : 0) + 1;
        record.deviceID = services_.editDeviceID ? services_.editDeviceID() : std::string();
        record.editedAt = now();
        edited.edit = record;
    }
    edited.title = data.title;
    edited.note = clip.note;
    edited.contentRuleCategory = data.contentRuleCategory.label();

    // The edit changes the clip's size, and with it what it counts against the storage limit.
    clips_.replace(position, edited);
    changes_.refreshSnippetCount();
    // The bump works on the list's entry and so follows the replacement. `current` is read after
    // it, which gives the audit and the store write the bumped item, and both use that reference
    // before the sort can move the entry.
    changes_.bumpSyncRevision(static_cast<std::int64_t>(position));
    const VelmoraItem& current = clips_.at(position);
    if (services_.audit != nullptr) services_.audit->contentReplacement(id, current.syncRevision, size);
    storeWriter_.recordHistoryStoreUpsert(current, true, {});
    listing_.sortClipboardItems();
    storeWriter_.saveClipboardHistoryAsync();
    changes_.postChange(HistoryChangeReason::edit);
    // The sort may have moved the clip, so it is found by id again; the returned item then carries
    // the bumped revision that `edited` lacks.
    const auto settled = clips_.indexOf(id);
    const VelmoraItem result = settled ? clips_.at(static_cast<std::size_t>(*settled)) : edited;
    reindexItemForSearch(result);
    logger_.info("Edited item {} in place", {pub(id)});
    co_return result;
}

} // namespace velmora
