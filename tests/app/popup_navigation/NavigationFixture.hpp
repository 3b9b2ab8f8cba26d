#pragma once

#include "app/popup/AIWritingDraftState.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyboardHandler.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "tests/app/popup_panel/PanelFixture.hpp"

#include <string>
#include <vector>

namespace velmora::testing {

// Writing drafts that only note what the popup asked of them.
class RecordingAIWriting : public PopupAIWriting {
public:
    void stopStreamingDraft() override { calls.push_back("stop"); }
    void reconcileAIWritingSources() override { calls.push_back("reconcile"); }
    bool switchTone(OnDeviceAIPromptCatalog::Tone) override { return false; }
    bool retry() override { return false; }
    std::vector<std::string> calls;
};

// A popup over text clips r0…r(n-1) (newest first) on the manual executor
// with the real clipboard manager, recording panel services, item actions
// and writing drafts.
class NavigationFixture : public PanelFixture {
protected:
    void rows(int count, std::optional<int> maxVisible = std::nullopt) {
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) items.push_back(clip("r" + std::to_string(i), 100 - i));
        start(std::move(items), maxVisible);
    }

    void start(std::vector<VelmoraItem> items, std::optional<int> maxVisible = std::nullopt) {
        // Writes still queued must land before their manager goes.
        model.reset();
        runAll();
        useHistory(nullptr);
        runAll();
        pasteRequests = 0;
        ran.clear();
        adopt(std::move(items));
        makeModel(maxVisible);
        model->actionsPane().installActionPanelServices(services);
        model->installAIWriting(writing);
        model->itemActions().recordItemAction = [this](const PopupItemAction& action) {
            ran.push_back(PopupItemActionCatalogue::id(action));
        };
    }

    void show(PopupShowing showing = {}) {
        popupVisibility.popupWillShow(showing);
        runAll();
    }
    void hideRequested() {
        center.post(ClipboardPopupViewModel::hideClipboardPopup);
        runAll();
    }
    void didHide() {
        popupVisibility.popupDidHide();
        runAll();
    }

    // Types the text and lets the search pause and the search itself run.
    void search(const std::string& text) {
        model->listPane().search().setSearchText(text);
        clock.advance(std::chrono::seconds(1));
        runAll();
    }

    static PopupKeyEvent key(PopupKey named, PopupKeyModifiers modifiers = {}) {
        return PopupKeyEvent::named(named, modifiers);
    }

    std::shared_ptr<RecordingAIWriting> writing = std::make_shared<RecordingAIWriting>();
};

} // namespace velmora::testing
