#include "app/popup/PopupWritingPane.hpp"

#include "app/popup/PopupListOverlays.hpp"
#include "app/popup/PopupClipActions.hpp"
#include "app/popup/PopupEditSession.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupWritingTask.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupSelection.hpp"

#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

using Simple = OnDeviceAIWritingFailure::Simple;

bool sourcesTextIsBlank(std::string_view text) { return Text::trimmingSpacesAndNewlines(text).empty(); }

bool sourcesModelAlive(const std::weak_ptr<bool>& alive) {
    const auto held = alive.lock();
    return held && *held;
}

std::string sourcesJoined(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += "\n\n";
        joined += texts[i];
    }
    return joined;
}

Simple sourcesSelectionFailure(PopupMultiClip::MergeFailure failure) {
    switch (failure) {
    case PopupMultiClip::MergeFailure::secret:
        return Simple::secretDetected;
    case PopupMultiClip::MergeFailure::nonText:
        return Simple::nonTextContent;
    case PopupMultiClip::MergeFailure::unreadable:
        return Simple::unreadableContent;
    }
    return Simple::unreadableContent;
}

Simple sourcesStackFailure(PopupMultiClip::StackBatchFailure failure) {
    switch (failure) {
    case PopupMultiClip::StackBatchFailure::secret:
        return Simple::secretDetected;
    case PopupMultiClip::StackBatchFailure::nonText:
        return Simple::nonTextContent;
    case PopupMultiClip::StackBatchFailure::missing:
    case PopupMultiClip::StackBatchFailure::unreadable:
        return Simple::unreadableContent;
    }
    return Simple::unreadableContent;
}

const VelmoraItem* sourcesLoadedClip(PopupHistory& manager, const std::string& id) {
    const auto& loaded = manager.clips().clipboardItems();
    const auto found =
        std::find_if(loaded.begin(), loaded.end(), [&id](const VelmoraItem& clip) { return clip.id == id; });
    return found == loaded.end() ? nullptr : &*found;
}

ClipboardContentTypeSet sourcesTypeSet(const std::vector<ClipboardContentType>& types) {
    ClipboardContentTypeSet set;
    for (ClipboardContentType type : types) set.insert(type);
    return set;
}

} // namespace

// --- merging the multi-selection ----------------------------------------------------------------

void PopupWritingPane::beginMergeSelectionWithAI() {
    if (!passesAIWritingGate()) return;
    if (ports_.editor.openEdit.get()) {
        ports_.editSession.returnToOpenInlineEdit();
        return;
    }
    if (ports_.list.selection().multiSelectedItemIDs.get().size() <= 1) return;
    const std::vector<VelmoraItem> items = ports_.list.selection().selectedItemsInDisplayOrder();
    if (items.size() < 2) return;
    std::optional<Simple> refusal;
    for (const VelmoraItem& item : items) {
        if (isItemDisallowedAsSecretForAI(item)) {
            refusal = Simple::secretDetected;
            break;
        }
    }
    if (!refusal) {
        for (const VelmoraItem& item : items) {
            if (!PopupItemActionCatalogue::bearsText(item.contentTypes)) {
                refusal = Simple::nonTextContent;
                break;
            }
        }
    }
    ports_.list.selection().clearMultiSelection();
    clearOverlaysForDraft();
    if (refusal) {
        refuseAIWritingStart(AIWritingDraftState::Merge{}, *refusal);
        return;
    }
    AIWritingDraftState ai;
    ai.mode = AIWritingDraftState::Merge{};
    ai.phase = AIWritingDraftState::Streaming{};
    const bool allInMemory = std::none_of(items.begin(), items.end(),
                                          [](const VelmoraItem& item) { return sourcesTextIsBlank(item.content); });
    if (allInMemory) {
        std::vector<std::string> texts;
        for (const VelmoraItem& item : items) {
            ai.sourceSnapshots.push_back(AIWritingSourceSnapshot{item.id, item.content, item.checksum});
            texts.push_back(item.content);
        }
        ai.fallbackOriginalText = sourcesJoined(texts);
    }
    const std::string draftID = openAIWritingDraft(std::move(ai), std::nullopt);
    if (allInMemory) {
        startAIWritingGeneration(draftID);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ports_.task.launch([this, items, draftID, alive](CancellationToken token) {
        return resolveMultiSelectionAndGenerate(items, draftID, std::move(token), alive);
    });
}

// --- merging the paste stack ----------------------------------------------------------------------

bool PopupWritingPane::canOfferMergePasteStackWithAI(PasteStackManager* stack) {
    if (!passesAIWritingGate()) return false;
    if (stack == nullptr) stack = ports_.multiClip.pasteStack();
    if (stack == nullptr) return false;
    const std::vector<PasteStackSource::Entry> entries = stack->entries.get();
    if (entries.size() < 2) return false;
    for (const PasteStackSource::Entry& entry : entries) {
        if (const VelmoraItem* clip = sourcesLoadedClip(ports_.history, entry.id)) {
            const VelmoraItem item = *clip;
            if (isItemDisallowedAsSecretForAI(item) || PopupClipRules::slotPasteRefusalReason(item) ||
                !PopupItemActionCatalogue::bearsText(item.contentTypes) || sourcesTextIsBlank(item.content)) {
                return false;
            }
            continue;
        }
        const auto row = ports_.history.clips().historyHeaderTable().row(entry.id);
        if (!row || !PopupItemActionCatalogue::bearsText(sourcesTypeSet(row->contentTypes))) return false;
    }
    return true;
}

void PopupWritingPane::beginMergeStackWithAI(PasteStackManager* stack) {
    if (!passesAIWritingGate()) return;
    if (stack == nullptr) stack = ports_.multiClip.pasteStack();
    if (stack == nullptr) {
        ports_.multiClip.refuseWithoutPasteStack("merging the paste stack");
        return;
    }
    std::vector<PasteStackSource::Entry> entries = stack->entries.get();
    if (entries.size() < 2) return;
    recordDraftEvent("action_merge_with_ai");
    if (ports_.editor.openEdit.get()) {
        ports_.editSession.returnToOpenInlineEdit();
        return;
    }
    if (stack->newestFirst()) std::reverse(entries.begin(), entries.end());
    bool refused = false;
    for (const PasteStackSource::Entry& entry : entries) {
        const VelmoraItem* clip = sourcesLoadedClip(ports_.history, entry.id);
        if (clip == nullptr) continue;
        const VelmoraItem item = *clip;
        if (isItemDisallowedAsSecretForAI(item) || PopupClipRules::slotPasteRefusalReason(item)) {
            refused = true;
            break;
        }
    }
    clearOverlaysForDraft();
    if (refused) {
        refuseAIWritingStart(AIWritingDraftState::Merge{}, Simple::secretDetected);
        return;
    }
    AIWritingDraftState ai;
    ai.mode = AIWritingDraftState::Merge{};
    ai.phase = AIWritingDraftState::Streaming{};
    const std::string draftID = openAIWritingDraft(std::move(ai), std::nullopt);
    std::weak_ptr<bool> alive = alive_;
    ports_.task.launch([this, entries = std::move(entries), draftID, alive](CancellationToken token) {
        return resolveStackAndGenerate(entries, draftID, std::move(token), alive);
    });
}

// --- resolving the sources' texts ----------------------------------------------------------------

Task<void> PopupWritingPane::resolveSingleClipAndGenerate(VelmoraItem item, std::string draftID,
                                                                 AIWritingDraftState::Mode mode,
                                                                 CancellationToken token, std::weak_ptr<bool> alive) {
    if (!sourcesModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    std::optional<PopupMultiClip::ResolvedTextPayload> resolved;
    try {
        auto reading = ports_.multiClip.resolveTextPayload(item);
        resolved = co_await std::move(reading);
    } catch (const std::exception&) {
        logger_.error("The writing draft's clip could not be read ({}); the draft fails as unreadable",
                      {pub(currentExceptionTypeName())});
    }
    // A stopped or replaced draft takes no outcome, not even a failed read.
    if (!sourcesModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    if (!resolved) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(Simple::unreadableContent), draftID, std::nullopt);
        co_return;
    }
    if (resolved->isMarkedSensitive || SecretScanner::firstContentFinding(resolved->text) ||
        SecretScanner::registryFinding(resolved->text)) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(Simple::secretDetected), draftID, std::nullopt);
        co_return;
    }
    if (sourcesTextIsBlank(resolved->text)) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(Simple::nonTextContent), draftID, std::nullopt);
        co_return;
    }
    if (auto edit = ports_.editor.openEdit.get(); edit && edit->aiWriting) {
        edit->aiWriting->sourceSnapshots = {AIWritingSourceSnapshot{item.id, resolved->text, item.checksum}};
        edit->aiWriting->fallbackOriginalText = resolved->text;
        ports_.editor.revise(std::move(*edit));
    }
    std::vector<std::string> inputs{resolved->text};
    auto generating = executeAIWritingGeneration(draftID, mode, std::move(inputs), false, token, alive);
    co_await std::move(generating);
}

Task<void> PopupWritingPane::resolveMultiSelectionAndGenerate(std::vector<VelmoraItem> items,
                                                                     std::string draftID, CancellationToken token,
                                                                     std::weak_ptr<bool> alive) {
    if (!sourcesModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    auto resolving = ports_.multiClip.resolveMultiSelectionTexts(items);
    PopupMultiClip::MultiSelectionTexts resolution = co_await std::move(resolving);
    // A stopped or replaced draft takes no outcome, not even a failed read.
    if (!sourcesModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    if (const auto* failure = std::get_if<PopupMultiClip::MergeFailure>(&resolution)) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(sourcesSelectionFailure(*failure)), draftID,
                                   std::nullopt);
        co_return;
    }
    std::vector<std::string> texts = std::get<std::vector<std::string>>(std::move(resolution));
    if (std::any_of(texts.begin(), texts.end(), [](const std::string& text) { return sourcesTextIsBlank(text); })) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(Simple::nonTextContent), draftID, std::nullopt);
        co_return;
    }
    if (auto edit = ports_.editor.openEdit.get(); edit && edit->aiWriting) {
        std::vector<AIWritingSourceSnapshot> snapshots;
        for (std::size_t i = 0; i < std::min(items.size(), texts.size()); ++i) {
            snapshots.push_back(AIWritingSourceSnapshot{items[i].id, texts[i], items[i].checksum});
        }
        edit->aiWriting->sourceSnapshots = std::move(snapshots);
        edit->aiWriting->fallbackOriginalText = sourcesJoined(texts);
        ports_.editor.revise(std::move(*edit));
    }
    auto generating =
        executeAIWritingGeneration(draftID, AIWritingDraftState::Merge{}, std::move(texts), false, token, alive);
    co_await std::move(generating);
}

Task<void> PopupWritingPane::resolveStackAndGenerate(std::vector<PasteStackSource::Entry> orderedEntries,
                                                            std::string draftID, CancellationToken token,
                                                            std::weak_ptr<bool> alive) {
    if (!sourcesModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    auto resolving = ports_.multiClip.resolveStackBatchTexts(orderedEntries);
    PopupMultiClip::StackBatchResolution resolution = co_await std::move(resolving);
    // A stopped or replaced draft takes no outcome, not even a failed read.
    if (!sourcesModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    if (const auto* failure = std::get_if<PopupMultiClip::StackBatchFailure>(&resolution)) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(sourcesStackFailure(*failure)), draftID,
                                   std::nullopt);
        co_return;
    }
    PopupMultiClip::StackBatchTexts batch = std::get<PopupMultiClip::StackBatchTexts>(std::move(resolution));
    if (std::any_of(batch.texts.begin(), batch.texts.end(),
                    [](const std::string& text) { return sourcesTextIsBlank(text); })) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(Simple::nonTextContent), draftID, std::nullopt);
        co_return;
    }
    if (auto edit = ports_.editor.openEdit.get(); edit && edit->aiWriting) {
        std::vector<AIWritingSourceSnapshot> snapshots;
        for (std::size_t i = 0; i < std::min(orderedEntries.size(), batch.texts.size()); ++i) {
            const std::string& id = orderedEntries[i].id;
            const auto loaded = std::find_if(batch.loadedItems.begin(), batch.loadedItems.end(),
                                             [&id](const VelmoraItem& clip) { return clip.id == id; });
            snapshots.push_back(AIWritingSourceSnapshot{
                id, batch.texts[i], loaded != batch.loadedItems.end() ? loaded->checksum : std::string()});
        }
        edit->aiWriting->sourceSnapshots = std::move(snapshots);
        edit->aiWriting->fallbackOriginalText = sourcesJoined(batch.texts);
        ports_.editor.revise(std::move(*edit));
    }
    auto generating =
        executeAIWritingGeneration(draftID, AIWritingDraftState::Merge{}, std::move(batch.texts), false, token, alive);
    co_await std::move(generating);
}

} // namespace velmora
