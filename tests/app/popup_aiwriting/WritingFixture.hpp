#pragma once

#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/app/popup_editing/EditingFixture.hpp"

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmora::testing {

// One generation the scripted model was asked for; the test releases its
// chunks and its ending one at a time.
struct ScriptedGeneration {
    OnDeviceAIPromptCatalog::ActionKind action = OnDeviceAIPromptCatalog::ActionKind::merge();
    std::string prompt;
    // A chunk (the whole text so far) or the generation's ending.
    std::deque<std::variant<std::string, OnDeviceAIStreamOutcome>> steps;
    bool ended = false;
    bool endedCancelled = false;
    // Like a model that misses the cancellation: released chunks and the released
    // ending are still handed over after the token was cancelled.
    bool deliversAfterCancel = false;
};

// The writing model as a test scripts it: availability, and every generation kept.
class ScriptedWritingModel {
public:
    explicit ScriptedWritingModel(Executor& main) : main_(main) {}

    OnDeviceAIWritingEnvironment environment() {
        OnDeviceAIWritingEnvironment environment;
        environment.hardwareAvailability = [this] { return availability; };
        environment.contextSize = [] { return 4096; };
        environment.supportsLocale = [](const std::string&) { return true; };
        environment.tokenCount = [](std::string, std::string) -> Task<OnDeviceAITokenCounts> {
            co_return OnDeviceAITokenCounts{100, 100};
        };
        environment.stream = [this](OnDeviceAIPromptCatalog::ActionKind action, std::string, std::string prompt,
                                    std::string, OnDeviceAIWritingEnvironment::ChunkHandler onChunk,
                                    CancellationToken token) {
            auto generation = std::make_shared<ScriptedGeneration>();
            generation->action = action;
            generation->prompt = std::move(prompt);
            generation->deliversAfterCancel = nextDeliversAfterCancel;
            generations.push_back(generation);
            return run(generation, std::move(onChunk), std::move(token), main_);
        };
        return environment;
    }

    ScriptedGeneration& last() { return *generations.back(); }

    OnDeviceAIHardwareAvailability availability = OnDeviceAIHardwareAvailability::available;
    bool nextDeliversAfterCancel = false;
    std::vector<std::shared_ptr<ScriptedGeneration>> generations;

private:
    static Task<OnDeviceAIStreamOutcome> run(std::shared_ptr<ScriptedGeneration> generation,
                                             OnDeviceAIWritingEnvironment::ChunkHandler onChunk,
                                             CancellationToken token, Executor& main) {
        for (;;) {
            if (token.isCancelled() && !generation->deliversAfterCancel) {
                generation->ended = true;
                generation->endedCancelled = true;
                co_return OnDeviceAIWritingFailure::simple(OnDeviceAIWritingFailure::Simple::cancelled);
            }
            if (!generation->steps.empty()) {
                auto step = std::move(generation->steps.front());
                generation->steps.pop_front();
                if (auto* chunk = std::get_if<std::string>(&step)) {
                    onChunk(*chunk);
                    continue;
                }
                generation->ended = true;
                co_return std::get<OnDeviceAIStreamOutcome>(std::move(step));
            }
            // A cancelled token ends a sleep at once: a model that misses it just waits.
            const CancellationToken wakesOnCancel = token.isCancelled() ? CancellationToken() : token;
            try {
                co_await sleepFor(main, std::chrono::milliseconds(1), wakesOnCancel);
            } catch (const CancelledError&) {
            }
        }
    }

    Executor& main_;
};

// The view model with its own inline editing and writing drafts, over a
// manager that writes clips, with the scripted writing model behind the real
// writing service.
class WritingFixture : public EditingFixture {
protected:
    void SetUp() override {
        install();
        editing = nullptr;
    }

    void start(std::vector<VelmoraItem> items, bool withModel = true) {
        adopt(std::move(items));
        ClipboardPopupViewModel::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
        dependencies.userDefaults = defaults.get();
        dependencies.categoryRules = [this] { return rules; };
        dependencies.screenObserved = &screenObserved;
        dependencies.pasteStacking = stacking;
        if (withModel) {
            dependencies.aiWritingService = std::make_shared<OnDeviceAIWritingService>(writer.environment(), *defaults);
        }
        model = std::make_unique<ClipboardPopupViewModel>(std::move(dependencies));
        model->announce() = [this](const std::string& message) { announcements.push_back(message); };
        model->writingPane().recordDraftUsage() = [this](std::string_view event) {
            // The recorder drops a name the usage catalogue does not know.
            EXPECT_TRUE(TelemetryEvent::fromRawValue(event)) << event << " is not a usage event's wire name";
            events.emplace_back(event);
        };
        runAll();
        showRequests = model->detailPane().showInfoRequests().observe([this] { ++shown; });
    }

    // Lets the writing task and the scripted model run until nothing is due.
    void pump() {
        for (int round = 0; round < 4; ++round) {
            main.advance(std::chrono::milliseconds(1));
            runAll();
        }
    }

    // Releases one chunk (the whole text so far) of the newest generation.
    void release(const std::string& textSoFar) {
        writer.last().steps.emplace_back(textSoFar);
        pump();
    }
    void finish(OnDeviceAIStreamOutcome outcome) {
        writer.last().steps.emplace_back(std::move(outcome));
        pump();
    }

    const VelmoraItem& shownClip(const std::string& id) const {
        for (const VelmoraItem& item : model->displayList().displayItems()) {
            if (item.id == id) return item;
        }
        throw std::runtime_error("no clip " + id);
    }

    void act(PopupItemAction::Kind kind, const std::string& id) {
        model->itemActions().perform(PopupItemAction::plain(kind), shownClip(id));
        pump();
    }

    PopupInlineEdit edit() const { return *model->inlineEditor().openEdit.get(); }
    AIWritingDraftState ai() const { return *model->inlineEditor().openEdit.get()->aiWriting; }
    std::string draft() const { return model->inlineEditor().openEdit.get()->draft; }

    template <typename P>
    bool phaseIs() const {
        return std::holds_alternative<P>(ai().phase);
    }
    std::optional<OnDeviceAIWritingFailure> failure() const {
        const AIWritingDraftState state = ai();
        const auto* failed = std::get_if<AIWritingDraftState::Failed>(&state.phase);
        return failed != nullptr ? std::optional(failed->failure) : std::nullopt;
    }

    // A clip's metadata with a category and the sensitive flag.
    static ClipboardMetadata metadataOf(const VelmoraItem& item, std::optional<std::string> category,
                                        std::optional<bool> sensitive) {
        return ClipboardMetadata(item.id, "text", item.timestamp, item.size, item.checksum, 0, std::nullopt,
                                 std::nullopt, std::nullopt, std::move(category), std::nullopt, sensitive,
                                 std::nullopt);
    }
    static VelmoraItem sensitiveClip(std::string id, double timestamp) {
        VelmoraItem item = clip(std::move(id), timestamp);
        item.metadata = metadataOf(item, std::nullopt, true);
        return item;
    }

    ScriptedWritingModel writer{main};
    std::vector<std::string> events;
    int shown = 0;
    ObservationToken showRequests;
};

} // namespace velmora::testing
