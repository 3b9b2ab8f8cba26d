#include "app/popup/PopupMultiClip.hpp"

#include "app/popup/PopupListPane.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <exception>
#include <set>

namespace velmora {

namespace {

bool multiClipMarkedSensitive(const std::optional<bool>& flag) { return flag.value_or(false); }

// The model still exists (a check ran off the main thread meanwhile).
bool multiClipModelAlive(const std::weak_ptr<bool>& alive) {
    const auto held = alive.lock();
    return held && *held;
}

// A resolved text holds a secret when the scanner or the registry of known secrets finds one.
bool multiClipTextHoldsSecret(const std::string& text) {
    return SecretScanner::firstContentFinding(text).has_value() || SecretScanner::registryFinding(text).has_value();
}

ClipboardContentTypeSet multiClipTypeSet(const std::vector<ClipboardContentType>& types) {
    ClipboardContentTypeSet set;
    for (ClipboardContentType type : types) set.insert(type);
    return set;
}

} // namespace

// Runs a secret check on the background executor when the model has one and comes
// back: the scanner takes a good part of a second over a few megabytes of text,
// which the main thread must not wait for.
Task<bool> PopupMultiClip::checkOffMain(std::function<bool()> check) {
    if (background_ == nullptr) co_return check();
    co_await resumeOn(*background_);
    const bool found = check();
    co_await resumeOn(main_);
    co_return found;
}

namespace {

const VelmoraItem* multiClipLoadedClip(PopupHistory& manager, const std::string& id) {
    const auto& loaded = manager.clips().clipboardItems();
    const auto found =
        std::find_if(loaded.begin(), loaded.end(), [&id](const VelmoraItem& clip) { return clip.id == id; });
    return found == loaded.end() ? nullptr : &*found;
}

} // namespace

Task<PopupMultiClip::ResolvedTextPayload> PopupMultiClip::resolveTextPayload(VelmoraItem item) {
    PopupHistory& manager = history_;
    const bool isLoaded = multiClipLoadedClip(manager, item.id) != nullptr;
    const bool headerOnly = !isLoaded && manager.clips().historyHeaderTable().contains(item.id);
    if (!headerOnly && !item.content.empty()) {
        const bool marked = item.metadata && multiClipMarkedSensitive(item.metadata->hasSensitiveData);
        co_return ResolvedTextPayload{item.content, marked};
    }
    auto read = manager.clips().retrieveClipboardData(item.id);
    const ClipboardData data = co_await std::move(read);
    std::string text = data.text ? *data.text : data.url ? *data.url : item.content;
    co_return ResolvedTextPayload{std::move(text), multiClipMarkedSensitive(data.hasSensitiveData)};
}

Task<PopupMultiClip::MultiSelectionTexts> PopupMultiClip::resolveMultiSelectionTexts(std::vector<VelmoraItem> items) {
    // The clips were captured at the call; only the model's lifetime is checked after each read.
    const std::weak_ptr<bool> alive = alive_;
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const VelmoraItem& item : items) {
        if (list_.isSecret(item)) co_return MergeFailure::secret;
        auto detecting = checkOffMain([item] { return PopupClipRules::detectedSecretReason(item).has_value(); });
        const bool detected = co_await std::move(detecting);
        if (!multiClipModelAlive(alive)) co_return MergeFailure::unreadable;
        if (detected) co_return MergeFailure::secret;
        if (!PopupItemActionCatalogue::bearsText(item.contentTypes)) co_return MergeFailure::nonText;
        std::optional<ResolvedTextPayload> resolved;
        std::string failure;
        try {
            auto read = resolveTextPayload(item);
            resolved = co_await std::move(read);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const auto held = alive.lock();
        if (!held || !*held) co_return MergeFailure::unreadable;
        if (!resolved) {
            logger_.error("Multi-clip resolve failed for {}: {}", {priv(item.id), priv(failure)});
            co_return MergeFailure::unreadable;
        }
        if (resolved->isMarkedSensitive) co_return MergeFailure::secret;
        auto text = std::make_shared<const std::string>(std::move(resolved->text));
        auto scanning = checkOffMain([text] { return multiClipTextHoldsSecret(*text); });
        const bool holdsSecret = co_await std::move(scanning);
        if (!multiClipModelAlive(alive)) co_return MergeFailure::unreadable;
        if (holdsSecret) co_return MergeFailure::secret;
        texts.push_back(*text);
    }
    co_return texts;
}

Task<PopupMultiClip::StackBatchResolution> PopupMultiClip::resolveStackBatchTexts(
    std::vector<PasteStackSource::Entry> entries) {
    const std::weak_ptr<bool> alive = alive_;
    StackBatchTexts batch;
    for (const PasteStackSource::Entry& entry : entries) {
        // Every read may let the history change: look the entry up afresh.
        const auto held = alive.lock();
        if (!held || !*held) co_return StackBatchFailure::unreadable;
        if (const VelmoraItem* found = multiClipLoadedClip(history_, entry.id)) {
            const VelmoraItem clip = *found;
            if (list_.isSecret(clip)) co_return StackBatchFailure::secret;
            auto detecting = checkOffMain([clip] {
                return PopupClipRules::detectedSecretReason(clip).has_value() ||
                       PopupClipRules::slotPasteRefusalReason(clip).has_value();
            });
            const bool refused = co_await std::move(detecting);
            if (!multiClipModelAlive(alive)) co_return StackBatchFailure::unreadable;
            if (refused) co_return StackBatchFailure::secret;
            if (!PopupItemActionCatalogue::bearsText(clip.contentTypes)) co_return StackBatchFailure::nonText;
            std::optional<ResolvedTextPayload> resolved;
            try {
                auto read = resolveTextPayload(clip);
                resolved = co_await std::move(read);
            } catch (const std::exception&) {
                logger_.error("A paste-stack clip could not be read ({}); the batch is refused",
                              {pub(currentExceptionTypeName())});
                co_return StackBatchFailure::unreadable;
            }
            if (resolved->isMarkedSensitive) co_return StackBatchFailure::secret;
            auto text = std::make_shared<const std::string>(std::move(resolved->text));
            auto scanning = checkOffMain([text] { return multiClipTextHoldsSecret(*text); });
            const bool holdsSecret = co_await std::move(scanning);
            if (holdsSecret) co_return StackBatchFailure::secret;
            batch.texts.push_back(*text);
            batch.loadedItems.push_back(clip);
            continue;
        }
        const std::optional<ClipboardHistoryMetadata> row = history_.clips().historyHeaderTable().row(entry.id);
        if (!row) co_return StackBatchFailure::missing;
        if (!PopupItemActionCatalogue::bearsText(multiClipTypeSet(row->contentTypes))) {
            co_return StackBatchFailure::nonText;
        }
        std::optional<ClipboardData> data;
        try {
            auto read = history_.clips().retrieveClipboardData(entry.id);
            data = co_await std::move(read);
        } catch (const std::exception&) {
            logger_.error("A paste-stack entry's payload could not be read ({}); the batch is refused",
                          {pub(currentExceptionTypeName())});
            co_return StackBatchFailure::unreadable;
        }
        if (!PopupItemActionCatalogue::bearsText(data->contentTypes)) co_return StackBatchFailure::nonText;
        if (multiClipMarkedSensitive(data->hasSensitiveData)) co_return StackBatchFailure::secret;
        if (!data->text && !data->url) co_return StackBatchFailure::nonText;
        auto text = std::make_shared<const std::string>(data->text ? *data->text : *data->url);
        auto scanning = checkOffMain([text] { return multiClipTextHoldsSecret(*text); });
        const bool holdsSecret = co_await std::move(scanning);
        if (holdsSecret) co_return StackBatchFailure::secret;
        batch.texts.push_back(*text);
    }
    co_return batch;
}

} // namespace velmora
