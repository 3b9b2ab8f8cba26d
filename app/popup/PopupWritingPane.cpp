#include "app/popup/PopupWritingPane.hpp"

#include "app/popup/PopupListOverlays.hpp"
#include "app/popup/PopupClipActions.hpp"
#include "app/popup/PopupEditSession.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupWritingTask.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupRowCaches.hpp"

#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <algorithm>

namespace velmora {

namespace {

using Mode = AIWritingDraftState::Mode;
using Simple = OnDeviceAIWritingFailure::Simple;

const char* const generationFailedMessage = "Couldn't finish writing with AI. Try again.";
const char* const sourcesBecameSecretReason =
    "A source clip is now treated as a secret, so tones and Try Again aren't available.";
const char* const sourcesChangedReason =
    "The source clip changed or was removed, so tones and Try Again aren't available.";

bool writingTextIsBlank(std::string_view text) { return Text::trimmingSpacesAndNewlines(text).empty(); }

bool writingModelAlive(const std::weak_ptr<bool>& alive) {
    const auto held = alive.lock();
    return held && *held;
}

OnDeviceAIPromptCatalog::ActionKind writingAction(const Mode& mode) {
    if (const auto* rewrite = std::get_if<AIWritingDraftState::Rewrite>(&mode)) {
        return OnDeviceAIPromptCatalog::ActionKind::rewrite(rewrite->tone);
    }
    if (std::holds_alternative<AIWritingDraftState::CleanUpFormatting>(mode)) {
        return OnDeviceAIPromptCatalog::ActionKind::cleanUpFormatting();
    }
    return OnDeviceAIPromptCatalog::ActionKind::merge();
}

const char* writingStartAnnouncement(const Mode& mode) {
    if (std::holds_alternative<AIWritingDraftState::Merge>(mode)) return "Merging clips";
    if (std::holds_alternative<AIWritingDraftState::CleanUpFormatting>(mode)) return "Cleaning up formatting";
    return "Rewriting";
}

const char* writingReadyAnnouncement(const Mode& mode) {
    if (std::holds_alternative<AIWritingDraftState::Merge>(mode)) return "Merge ready";
    if (std::holds_alternative<AIWritingDraftState::CleanUpFormatting>(mode)) return "Formatting ready";
    return "Rewrite ready";
}

// Editable text with no picture or file in it, of a kind the actions treat as text.
bool writingTakesClip(const ClipboardContentTypeSet& types) {
    return PopupClipRules::isEditable(types) && PopupItemActionCatalogue::bearsText(types);
}

bool writingSecretFoundIn(std::string_view text) {
    return SecretScanner::firstContentFinding(text).has_value() || SecretScanner::registryFinding(text).has_value();
}

bool writingScreenBreak(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// The position just after the last byte in [limit, from) that `is` accepts; none when none does.
template <typename Predicate>
std::optional<std::size_t> writingScreenFindBack(std::string_view text, std::size_t from, std::size_t limit,
                                                 Predicate is) {
    for (std::size_t i = from; i > limit; --i) {
        if (is(text[i - 1])) return i;
    }
    return std::nullopt;
}

} // namespace

PopupWritingPane::PopupWritingPane(Ports ports, std::shared_ptr<OnDeviceAIWritingService> service)
    : ports_(std::move(ports)), aiWritingService_(std::move(service)) {
    using Kind = PopupItemAction::Kind;
    writingRoute_ = ports_.routes.route(
        {Kind::mergeSelectionWithAI, Kind::rewriteWithAI, Kind::cleanUpFormatting},
        [this](const PopupItemAction& action, const VelmoraItem& item) {
            switch (action.kind) {
            case Kind::mergeSelectionWithAI: beginMergeSelectionWithAI(); return;
            case Kind::rewriteWithAI:
                beginSingleClipAIWriting(AIWritingDraftState::Rewrite{OnDeviceAIPromptCatalog::Tone::rewrite}, item);
                return;
            default: beginSingleClipAIWriting(AIWritingDraftState::CleanUpFormatting{}, item); return;
            }
        });
}

PopupWritingPane::~PopupWritingPane() {
    *alive_ = false;
    cancelAIWritingTask();
}

// --- the gate and the secret test -----------------------------------------------------------

bool PopupWritingPane::offersAIWriting(const OnDeviceAIWritingService* service) {
    if (service == nullptr) return false;
    if (!service->adminAllowsAI()) return false;
    if (!OnDeviceAIWritingSettings::isUserSettingEnabled(service->defaults())) return false;
    const auto& availability = service->environment().hardwareAvailability;
    if (!availability) return false;
    switch (availability()) {
    case OnDeviceAIHardwareAvailability::available:
    case OnDeviceAIHardwareAvailability::appleIntelligenceNotEnabled:
    case OnDeviceAIHardwareAvailability::modelNotReady:
        return true;
    case OnDeviceAIHardwareAvailability::deviceNotEligible:
    case OnDeviceAIHardwareAvailability::unsupportedOS:
        return false;
    }
    return false;
}

bool PopupWritingPane::hasAIWritingModel() {
    if (aiWritingService_) return true;
    if (!aiWritingServiceMissingLogged_) {
        aiWritingServiceMissingLogged_ = true;
        logger_.notice("Writing action refused: no writing model is set up");
    }
    return false;
}

bool PopupWritingPane::passesAIWritingGate() {
    return hasAIWritingModel() && offersAIWriting(aiWritingService_.get());
}

bool PopupWritingPane::isItemDisallowedAsSecretForAI(const VelmoraItem& item) {
    // isSecret is the scanner's and the registry's verdict on the clip's present
    // content (kept while the content and the registry stay as they are), so the
    // content is not scanned a second time here.
    if (ports_.list.rowCaches().isSecret(item)) return true;
    if (PopupClipRules::detectedSecretReason(item)) return true;
    return item.metadata && item.metadata->hasSensitiveData == true;
}

bool PopupWritingPane::isAIWritingDraft() const {
    const auto edit = ports_.editor.openEdit.get();
    return edit && edit->aiWriting.has_value();
}

// --- starting a draft ----------------------------------------------------------------------

std::string PopupWritingPane::openAIWritingDraft(AIWritingDraftState ai,
                                                        std::optional<PopupInlineEdit::SnippetSource> source) {
    PopupInlineEdit edit;
    edit.itemID = PopupInlineEditor::makeNewSnippetDraftID();
    edit.target = PopupInlineEdit::Target::newSnippet;
    edit.isSnippet = true;
    edit.snippetSource = std::move(source);
    edit.openedDetailPane = !ports_.detailPane.isDetailPaneOpen();
    edit.aiWriting = std::move(ai);
    const std::string draftID = edit.itemID;
    ports_.editor.open(std::move(edit));
    ports_.detailPane.showDetailPane();
    return draftID;
}

void PopupWritingPane::refuseAIWritingStart(Mode mode, Simple failure) {
    AIWritingDraftState ai;
    ai.mode = mode;
    ai.phase = AIWritingDraftState::Failed{OnDeviceAIWritingFailure::simple(failure)};
    openAIWritingDraft(std::move(ai), std::nullopt);
    recordDraftEvent("ai_writing_failed");
}

void PopupWritingPane::beginSingleClipAIWriting(Mode mode, const VelmoraItem& item) {
    if (!passesAIWritingGate()) return;
    if (ports_.editor.openEdit.get()) {
        ports_.editSession.returnToOpenInlineEdit();
        return;
    }
    std::optional<Simple> refusal;
    if (isItemDisallowedAsSecretForAI(item)) {
        refusal = Simple::secretDetected;
    } else if (!writingTakesClip(item.contentTypes)) {
        refusal = Simple::nonTextContent;
    }
    clearOverlaysForDraft();
    ports_.editSession.selectInlineEditedClip(item.id);
    if (refusal) {
        refuseAIWritingStart(mode, *refusal);
        return;
    }

    PopupInlineEdit::SnippetSource source;
    source.title = PopupClipRules::trimmedOrNone(item.title);
    if (item.metadata) source.category = item.metadata->category;
    AIWritingDraftState ai;
    ai.mode = mode;
    ai.phase = AIWritingDraftState::Streaming{};
    const bool textInMemory = !writingTextIsBlank(item.content);
    if (textInMemory) {
        ai.sourceSnapshots.push_back(AIWritingSourceSnapshot{item.id, item.content, item.checksum});
        ai.fallbackOriginalText = item.content;
    }
    const std::string draftID = openAIWritingDraft(std::move(ai), std::move(source));
    if (textInMemory) {
        startAIWritingGeneration(draftID);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ports_.task.launch([this, item, draftID, mode, alive](CancellationToken token) {
        return resolveSingleClipAndGenerate(item, draftID, mode, std::move(token), alive);
    });
}

// --- the one writing task --------------------------------------------------------------------

void PopupWritingPane::cancelAIWritingTask() { ports_.task.cancel(); }

bool PopupWritingPane::hasAIWritingTask() const { return ports_.task.isRunning(); }

bool PopupWritingPane::isCurrentAIDraft(const std::string& draftID) const {
    const auto edit = ports_.editor.openEdit.get();
    return edit && edit->itemID == draftID && edit->aiWriting.has_value();
}

void PopupWritingPane::startAIWritingGeneration(const std::string& draftID) {
    if (!isCurrentAIDraft(draftID)) return;
    const AIWritingDraftState ai = *ports_.editor.openEdit.get()->aiWriting;
    std::vector<std::string> inputs;
    inputs.reserve(ai.sourceSnapshots.size());
    for (const AIWritingSourceSnapshot& snapshot : ai.sourceSnapshots) inputs.push_back(snapshot.content);
    std::weak_ptr<bool> alive = alive_;
    const Mode mode = ai.mode;
    ports_.task.launch([this, draftID, mode, inputs = std::move(inputs), alive](CancellationToken token) {
        return executeAIWritingGeneration(draftID, mode, inputs, false, std::move(token), alive);
    });
}

Task<void> PopupWritingPane::executeAIWritingGeneration(std::string draftID, Mode mode,
                                                               std::vector<std::string> inputs, bool hasSecretFlag,
                                                               CancellationToken token, std::weak_ptr<bool> alive) {
    if (!writingModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    if (!ports_.editor.openEdit.get()->aiWriting->isStreaming()) co_return;
    std::shared_ptr<OnDeviceAIWritingService> service = aiWritingService_;
    if (!service) {
        finishAIWritingWithFailure(OnDeviceAIWritingFailure::simple(Simple::ineligibleDevice), draftID, std::nullopt);
        co_return;
    }
    recordDraftEvent("ai_writing_started");
    ports_.seams.announce(writingStartAnnouncement(mode));

    OnDeviceAIStreamOutcome outcome = OnDeviceAIWritingFailure::failed(generationFailedMessage);
    try {
        auto validating = service->validatePreconditions(writingAction(mode), std::move(inputs), hasSecretFlag);
        OnDeviceAIValidationResult validation = co_await std::move(validating);
        if (!writingModelAlive(alive)) co_return;
        if (const auto* refused = std::get_if<OnDeviceAIWritingFailure>(&validation)) {
            outcome = *refused;
        } else {
            const auto& request = std::get<OnDeviceAIWritingRequest>(validation);
            streamScreen_ = StreamedDraftScreen{};
            OnDeviceAIWritingEnvironment::ChunkHandler onChunk = [this, alive, token,
                                                                  draftID](const std::string& text) {
                if (token.isCancelled() || !writingModelAlive(alive)) return;
                applyAIWritingStreamChunk(text, draftID);
            };
            auto streaming = service->environment().stream(writingAction(mode), request.instructions, request.prompt,
                                                           request.prefix, std::move(onChunk), token);
            outcome = co_await std::move(streaming);
        }
    } catch (const CancelledError&) {
        outcome = OnDeviceAIWritingFailure::simple(Simple::cancelled);
    } catch (const std::exception&) {
        logger_.error("The writing model failed ({}); the draft shows the failure",
                      {pub(currentExceptionTypeName())});
        outcome = OnDeviceAIWritingFailure::failed(generationFailedMessage);
    }
    if (!writingModelAlive(alive) || token.isCancelled() || !isCurrentAIDraft(draftID)) co_return;
    if (!ports_.editor.openEdit.get()->aiWriting->isStreaming()) co_return;
    // This is the running task: it ends here.
    ports_.task.ended();
    applyAIWritingOutcome(std::move(outcome), draftID);
}

void PopupWritingPane::applyAIWritingOutcome(OnDeviceAIStreamOutcome outcome, const std::string& draftID) {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || edit->itemID != draftID || !edit->aiWriting) return;
    AIWritingDraftState& ai = *edit->aiWriting;
    if (auto* text = std::get_if<std::string>(&outcome)) {
        edit->draft = std::move(*text);
        ai.phase = AIWritingDraftState::Ready{};
        const Mode mode = ai.mode;
        ports_.editor.revise(std::move(*edit));
        ports_.editSession.reassessInlineEditSecrecy();
        recordDraftEvent("ai_writing_finished");
        ports_.seams.announce(writingReadyAnnouncement(mode));
        return;
    }
    const OnDeviceAIWritingFailure failure = std::get<OnDeviceAIWritingFailure>(outcome);
    if (failure.is(Simple::cancelled)) {
        ai.phase = AIWritingDraftState::Stopped{};
        ports_.editor.revise(std::move(*edit));
        ports_.editSession.reassessInlineEditSecrecy();
        recordDraftEvent("ai_writing_stopped");
        return;
    }
    if (failure.is(Simple::secretDetected)) {
        edit->draft.clear();
        ai.sourceSnapshots.clear();
        ai.fallbackOriginalText.reset();
    }
    ai.phase = AIWritingDraftState::Failed{failure};
    const bool hasText = !edit->draft.empty();
    ports_.editor.revise(std::move(*edit));
    if (hasText) ports_.editSession.reassessInlineEditSecrecy();
    recordDraftEvent("ai_writing_failed");
}

void PopupWritingPane::finishAIWritingWithFailure(OnDeviceAIWritingFailure failure, const std::string& draftID,
                                                         std::optional<std::string> fallbackOriginalText) {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || edit->itemID != draftID || !edit->aiWriting) return;
    ports_.task.ended();
    AIWritingDraftState& ai = *edit->aiWriting;
    if (failure.is(Simple::secretDetected)) {
        edit->draft.clear();
        ai.sourceSnapshots.clear();
    }
    ai.phase = AIWritingDraftState::Failed{std::move(failure)};
    ai.fallbackOriginalText = std::move(fallbackOriginalText);
    const bool hasText = !edit->draft.empty();
    ports_.editor.revise(std::move(*edit));
    if (hasText) ports_.editSession.reassessInlineEditSecrecy();
    recordDraftEvent("ai_writing_failed");
}

// --- streamed text ---------------------------------------------------------------------------

std::size_t PopupWritingPane::StreamedDraftScreen::windowStart(std::string_view previous,
                                                                      std::string_view next) const {
    // What was screened and is still the start of the new text.
    const std::size_t limit = std::min({screenedBytes, previous.size(), next.size()});
    const auto differ =
        std::mismatch(previous.begin(), previous.begin() + static_cast<std::ptrdiff_t>(limit), next.begin());
    const auto kept = static_cast<std::size_t>(differ.first - previous.begin());
    if (kept == 0) return 0;
    // Back to the start of the line the screened part ended in, within the overlap.
    const std::size_t floor = kept > overlapBytes ? kept - overlapBytes : 0;
    if (const auto line = writingScreenFindBack(next, kept, floor, [](char c) { return c == '\n'; })) return *line;
    if (floor == 0) return 0;
    // A longer line: from the word that starts before the overlap, looking at most another overlap back.
    const std::size_t wordLimit = floor > overlapBytes ? floor - overlapBytes : 0;
    if (const auto word = writingScreenFindBack(next, floor, wordLimit, writingScreenBreak)) return *word;
    if (wordLimit == 0) return 0;
    // One unbroken run of text: start at a whole character.
    std::size_t start = floor;
    while (start > 0 && (static_cast<unsigned char>(next[start]) & 0xC0U) == 0x80U) --start;
    return start;
}

void PopupWritingPane::applyAIWritingStreamChunk(const std::string& text, const std::string& draftID) {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || edit->itemID != draftID || !edit->aiWriting || !edit->aiWriting->isStreaming()) return;
    const std::string previous = std::move(edit->draft);
    edit->draft = text;
    if (!edit->mayHoldSecret) {
        // Only the text not screened yet (with its overlap) goes to the scanner; the
        // whole draft is screened once more when the generation settles.
        const std::string_view window = std::string_view(text).substr(streamScreen_.windowStart(previous, text));
        workCounters_.streamScreenedBytes += static_cast<std::int64_t>(window.size());
        bool found = SecretScanner::firstContentFinding(window).has_value();
        if (!found && text.size() <= StreamedDraftScreen::overlapBytes) {
            found = SecretScanner::registryFinding(text).has_value();
        }
        if (found) edit->mayHoldSecret = true;
    }
    streamScreen_.screenedBytes = text.size();
    ports_.editor.revise(std::move(*edit));
}

// --- the draft's controls --------------------------------------------------------------------

void PopupWritingPane::pushCurrentDraftToAIUndoStack(const PopupInlineEdit& edit, AIWritingDraftState& ai) {
    if (writingTextIsBlank(edit.draft)) return;
    if (!ai.draftUndoStack.empty() && ai.draftUndoStack.back() == edit.draft) return;
    ai.draftUndoStack.push_back(edit.draft);
}

void PopupWritingPane::switchAIWritingTone(OnDeviceAIPromptCatalog::Tone tone) {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || !edit->aiWriting) return;
    AIWritingDraftState& ai = *edit->aiWriting;
    if (!std::holds_alternative<AIWritingDraftState::Rewrite>(ai.mode) || ai.isStreaming() ||
        ai.sourceSnapshots.empty() || ai.fellBackToManualDraft) {
        return;
    }
    if (!hasAIWritingModel()) return;
    pushCurrentDraftToAIUndoStack(*edit, ai);
    ai.mode = AIWritingDraftState::Rewrite{tone};
    ai.phase = AIWritingDraftState::Streaming{};
    edit->problem.reset();
    const std::string draftID = edit->itemID;
    ports_.editor.revise(std::move(*edit));
    startAIWritingGeneration(draftID);
}

void PopupWritingPane::retryAIWriting() {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || !edit->aiWriting) return;
    AIWritingDraftState& ai = *edit->aiWriting;
    if (ai.isStreaming() || ai.sourceSnapshots.empty() || ai.fellBackToManualDraft) return;
    if (!hasAIWritingModel()) return;
    pushCurrentDraftToAIUndoStack(*edit, ai);
    ai.phase = AIWritingDraftState::Streaming{};
    edit->problem.reset();
    const std::string draftID = edit->itemID;
    ports_.editor.revise(std::move(*edit));
    startAIWritingGeneration(draftID);
}

bool PopupWritingPane::stopAIWritingIfStreaming() {
    if (!ports_.task.stopStreamingDraft()) return false;
    ports_.editSession.reassessInlineEditSecrecy();
    recordDraftEvent("ai_writing_stopped");
    return true;
}

bool PopupWritingPane::undoAIWritingDraft() {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || !edit->aiWriting) return false;
    AIWritingDraftState& ai = *edit->aiWriting;
    if (ai.isStreaming() || ai.draftUndoStack.empty()) return false;
    edit->draft = std::move(ai.draftUndoStack.back());
    ai.draftUndoStack.pop_back();
    ai.phase = AIWritingDraftState::Ready{};
    ports_.editor.revise(std::move(*edit));
    ports_.editSession.reassessInlineEditSecrecy();
    return true;
}

void PopupWritingPane::useOriginalTextWithoutAI() {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || !edit->aiWriting) return;
    const auto& fallback = edit->aiWriting->fallbackOriginalText;
    if (!fallback || writingTextIsBlank(*fallback)) return;
    cancelAIWritingTask();
    edit->draft = *fallback;
    edit->aiWriting->phase = AIWritingDraftState::Ready{};
    edit->aiWriting->fellBackToManualDraft = true;
    ports_.editor.revise(std::move(*edit));
    ports_.editSession.reassessInlineEditSecrecy();
}

void PopupWritingPane::pasteAIWritingResultWithoutSaving() {
    const auto edit = ports_.editor.openEdit.get();
    if (!edit || !edit->aiWriting) return;
    const AIWritingDraftState& ai = *edit->aiWriting;
    if (std::holds_alternative<AIWritingDraftState::Rewrite>(ai.mode)) return;
    const bool settled = std::holds_alternative<AIWritingDraftState::Ready>(ai.phase) ||
                         std::holds_alternative<AIWritingDraftState::Stopped>(ai.phase) || ai.fellBackToManualDraft;
    if (!settled || writingTextIsBlank(edit->draft)) return;
    const bool conceal = edit->mayHoldSecret || writingSecretFoundIn(edit->draft);
    ports_.history.clipboard().copyToClipboard(edit->draft, conceal);
    if (const auto still = ports_.editor.openEdit.get(); still && still->target == PopupInlineEdit::Target::newSnippet) {
        ports_.editSession.endInlineEditReveal();
    }
    ports_.editSession.finishInlineEditSession();
    recordDraftEvent("ai_writing_pasted");
    ports_.clipActions.requestPopupPaste();
}

// --- keeping the draft honest about its sources ------------------------------------------------

void PopupWritingPane::reconcileAIWritingSources() {
    auto edit = ports_.editor.openEdit.get();
    if (!edit || !edit->aiWriting || edit->aiWriting->sourceSnapshots.empty()) return;
    enum class Verdict { unchanged, changed, becameSecret };
    Verdict verdict = Verdict::unchanged;
    for (const AIWritingSourceSnapshot& snapshot : edit->aiWriting->sourceSnapshots) {
        const auto& items = ports_.history.clips().clipboardItems();
        const auto loaded = std::find_if(items.begin(), items.end(),
                                         [&snapshot](const VelmoraItem& item) { return item.id == snapshot.itemID; });
        if (loaded != items.end()) {
            if (isItemDisallowedAsSecretForAI(*loaded)) {
                verdict = Verdict::becameSecret;
            } else if (loaded->content != snapshot.content || loaded->checksum != snapshot.checksum) {
                verdict = Verdict::changed;
            }
        } else {
            const auto row = ports_.history.clips().historyHeaderTable().row(snapshot.itemID);
            if (!row || row->checksum != snapshot.checksum) verdict = Verdict::changed;
        }
        if (verdict != Verdict::unchanged) break;
    }
    if (verdict == Verdict::unchanged) return;
    AIWritingDraftState& ai = *edit->aiWriting;
    ai.sourceSnapshots.clear();
    if (verdict == Verdict::changed) {
        ai.sourceChangedReason = sourcesChangedReason;
        ports_.editor.revise(std::move(*edit));
        return;
    }
    ai.fallbackOriginalText.reset();
    ai.draftUndoStack.clear();
    ai.sourceChangedReason = sourcesBecameSecretReason;
    edit->mayHoldSecret = true;
    if (ai.isStreaming()) {
        cancelAIWritingTask();
        ai.phase = AIWritingDraftState::Failed{OnDeviceAIWritingFailure::simple(Simple::secretDetected)};
        edit->draft.clear();
    }
    ports_.editor.revise(std::move(*edit));
}

void PopupWritingPane::recordDraftEvent(std::string_view event) { ports_.seams.recordDraftEvent(event); }

std::function<void(std::string_view event)>& PopupWritingPane::recordDraftUsage() { return ports_.seams.recordDraftUsage; }

void PopupWritingPane::clearOverlaysForDraft() {
    ports_.actionPanel.closeActionPanel(true);
    if (ports_.editSession.isRenaming()) ports_.editSession.endRename();
}

} // namespace velmora
