#pragma once

#include "app/desktop/AppNotifications.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "app/search/SearchResult.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"
#include "tests/support/RecordingShellRequests.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

class RecordingInlineEditing : public PopupInlineEditing {
public:
    bool isEditingInline() const override { return editing; }
    std::optional<std::string> inlineEditItemID() const override { return editingID; }
    bool inlineEditIsNewSnippet() const override { return false; }
    bool keepEditingNewSnippetDraft() override {
        if (!askingToDiscard) return false;
        askingToDiscard = false;
        calls.push_back("keepEditing");
        return true;
    }
    bool editSelectedItem() override {
        calls.push_back(onRow("edit"));
        return true;
    }
    bool renameSelectedItem() override {
        calls.push_back(onRow("rename"));
        return true;
    }
    void cancelInlineEdit() override { calls.push_back("cancelEdit"); }
    void reassessInlineEditSecrecy() override {}
    void popupWillShow() override {}

    // The call, with the clip it was made on when the test names it.
    std::string onRow(const std::string& call) const { return highlighted ? call + " " + highlighted() : call; }

    bool editing = false;
    bool askingToDiscard = false;
    std::optional<std::string> editingID;
    std::vector<std::string> calls;
    // The clip a call acts on; none: the calls are recorded alone.
    std::function<std::string()> highlighted;
};

class RecordingPasteStacking : public PopupPasteStacking {
public:
    void submitShiftReturn() override { calls.push_back(onRow("shiftReturn")); }
    bool handlePasteStackChord() override {
        calls.push_back(onRow("pasteStackChord"));
        return true;
    }
    void confirmPasteStackAppend(std::optional<long long> depth, std::optional<std::string> preview) override {
        calls.push_back("append " + (depth ? std::to_string(*depth) : "-") + " " + preview.value_or("-"));
    }
    void confirmPasteStackEmpty() override { calls.push_back("empty"); }
    void confirmPasteStackRefusedSecret(bool atDispense) override {
        calls.push_back(atDispense ? "refusedSecret dispense" : "refusedSecret");
    }
    void confirmPasteStackEntryMissing() override { calls.push_back("missing"); }
    // The call, with the clip it was made on when the test names it.
    std::string onRow(const std::string& call) const { return highlighted ? call + " " + highlighted() : call; }

    std::vector<std::string> calls;
    // The clip a call acts on; none: the calls are recorded alone.
    std::function<std::string()> highlighted;
};

// A semantic search that answers after `delay` of virtual time.
inline Task<std::vector<SearchResult>> popupDelayedResults(Executor& executor, std::vector<SearchResult> results,
                                                           std::chrono::milliseconds delay) {
    co_await sleepFor(executor, delay);
    co_return results;
}

// A view model over a manager built from the history loading fixture, with
// recording collaborators and a scripted semantic search.
class PopupFixture : public LoadingFixture {
protected:
    PopupFixture() = default;
    ~PopupFixture() override {
        model.reset();
        runAll();
        // The history holds the fixture's paste road: it goes first.
        useHistory(nullptr);
        runAll();
    }

    // The history's operations over the fixture's paste road.
    HistoryComponents::OperationServices pastingServices() {
        HistoryComponents::OperationServices services;
        services.pasteRequester = &pasteRoad;
        services.pasteFeedback = &pasteRoad;
        return services;
    }

    // A manager whose copy-backs go to an in-memory clipboard, as the app's go to the desktop's:
    // without one a paste is refused, since nothing could be put on the clipboard.
    std::unique_ptr<HistoryComponents> makeWithClipboard() {
        HistoryComponents::OperationServices services = pastingServices();
        services.clipboard = &popupClipboard;
        return make(false, {.operations = std::move(services)});
    }

    // Loaded clips held in memory only (no store).
    void adopt(std::vector<VelmoraItem> items) {
        if (!manager) useHistory(makeWithClipboard());
        manager->adoptLoadedItems(std::move(items));
    }

    // Whether the model warms its rows on the background executor; `pending`
    // leaves the first pass unrun, so every loaded clip still awaits its scan.
    enum class RowWarmup { onMain, pending };

    void makeModel(std::optional<int> maxVisible = std::nullopt, RowWarmup warmup = RowWarmup::onMain) {
        if (!manager) useHistory(makeWithClipboard());
        std::shared_ptr<PopupHistory> history = PopupHistoryAdapter::make(*parts);
        if (wrapHistory) history = wrapHistory(std::move(history));
        ClipboardPopupViewModel::Dependencies dependencies(main, clock, std::move(history));
        if (warmup == RowWarmup::pending) {
            dependencies.warmsCachesOffMain = true;
            dependencies.background = &background;
        }
        dependencies.userDefaults = defaults.get();
        if (withPopupVisibility) dependencies.popupVisibility = &popupVisibility;
        dependencies.securityLockdown = &securityLockdown;
        dependencies.shellRequests = &shellRequests;
        dependencies.maxVisibleItems = maxVisible;
        dependencies.semanticSearch = [this](std::string freeText, std::int64_t limit) {
            semanticQueries.push_back(freeText);
            semanticLimits.push_back(limit);
            std::vector<SearchResult> results;
            for (const std::string& id : semanticAnswers[freeText]) {
                SearchResult result;
                for (const VelmoraItem& item : manager->clipboardItems()) {
                    if (item.id == id) result.item = item;
                }
                if (result.item.id.empty()) result.item = clip(id, 1);
                results.push_back(result);
            }
            return popupDelayedResults(main, std::move(results), semanticDelay);
        };
        dependencies.categoryRules = [this] { return rules; };
        dependencies.screenObserved = &screenObserved;
        dependencies.syncItemIssueIDs = &syncIssues;
        dependencies.recordSearchUsed = [this] { ++searchUsedEvents; };
        dependencies.inlineEditing = editing;
        dependencies.pasteStacking = stacking;
        if (givesPasteStack) dependencies.pasteStack = &pasteStack;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(dependencies));
        model->announce() = [this](const std::string& message) { announcements.push_back(message); };
        if (warmup == RowWarmup::onMain) runAll();
    }

    std::vector<std::string> shownIDs() const { return idsOf(model->displayList().displayItems()); }

    void type(const std::string& text) {
        model->listPane().search().setSearchText(text);
        runAll();
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // The paste stack the model is given when `givesPasteStack` is set (none otherwise).
    PasteStackManager pasteStack{*defaults};
    bool givesPasteStack = false;
    Published<bool> screenObserved{false};
    Published<std::vector<std::string>> syncIssues;
    PopupCategoryRules rules;
    std::map<std::string, std::vector<std::string>> semanticAnswers;
    std::chrono::milliseconds semanticDelay{50};
    std::vector<std::string> semanticQueries;
    // Stands in front of the history the model is given, when set.
    std::function<std::shared_ptr<PopupHistory>(std::shared_ptr<PopupHistory>)> wrapHistory;
    std::vector<std::int64_t> semanticLimits;
    int searchUsedEvents = 0;
    std::vector<std::string> announcements;
    // Where the popup's pastes go, as the shell's do.
    PasteRoad pasteRoad;
    // How often the model asked for its clip to be pasted into the previous window.
    int pasteRequests = 0;
    struct PasteRequestCounter final : PasteReceiver {
        explicit PasteRequestCounter(int& count) : count(count) {}
        void receivePasteRequest(PasteRoute) override { ++count; }
        void receivePasteOutcome(const PasteOutcome&) override {}
        int& count;
    } pasteRequestCounter{pasteRequests};
    ObservationToken pasteRequestToken = pasteRoad.connect(pasteRequestCounter);
    MemoryPasteboard popupPasteboard;
    ClipboardWriteRelay popupClipboard{popupPasteboard, [](std::int64_t) {}};
    std::shared_ptr<RecordingInlineEditing> editing = std::make_shared<RecordingInlineEditing>();
    std::shared_ptr<RecordingPasteStacking> stacking = std::make_shared<RecordingPasteStacking>();
    // Where the popup's showing and hiding reach the model, as the shell announces them.
    PopupVisibilityRoad popupVisibility;
    // Whether the model (and a root over it) is given that road.
    bool withPopupVisibility = true;
    // Where a security lockdown reaches the model.
    SecurityLockdownRoad securityLockdown;
    // Where the model and a root over it ask the shell for the settings, the category composer
    // and saved searches; `shellRequestsHeard` keeps what the shell would hear.
    PopupShellRequestRoad shellRequests;
    RecordingShellRequests shellRequestsHeard;
    ObservationToken shellRequestsToken = shellRequests.connect(shellRequestsHeard);
    std::unique_ptr<ClipboardPopupViewModel> model;
};

} // namespace velmora::testing
