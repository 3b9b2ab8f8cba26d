#pragma once

#include "app/desktop/AppNotifications.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/security/privacy/PasteboardPrivacy.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/history/RecordingCopyOutcomes.hpp"
#include "tests/app/paste/RecordingPasteReceiver.hpp"
#include "tests/app/popup/PopupFixture.hpp"

#include <string>
#include <vector>

namespace velmora::testing {

inline constexpr const char* actionsSecretText = "token: ghp_1234567890abcdefghijklmnopqrstuvwxYZ";

// A popup model over a manager that writes to an in-memory clipboard, with
// what reaches the paste road recorded.
class ActionsFixture : public PopupFixture {
protected:
    ActionsFixture() {
        HistoryComponents::OperationServices services = pastingServices();
        services.clipboard = &clipboard;
        // Where a payload is read and a text scanned, as the application's history has it.
        services.background = &background;
        services.copyOutcomeListener = &copyOutcomeRoad;
        tokens.push_back(copyOutcomeRoad.connect(copyOutcomes));
        tokens.push_back(copyOutcomeRoad.connect(unreadRestores));
        useHistory(make(false, {.operations = std::move(services)}));
        tokens.push_back(manager->historyChanges().connect(changes));
    }

    ~ActionsFixture() override {
        model.reset();
        // The history's queued writes run while it still exists.
        runAll();
        useHistory(nullptr);
        runAll();
    }

    // What the model does to one clip, where these tests act.
    PopupItemActions& actions() const { return model->itemActions(); }

    // A clip held in the history with its sealed payload holding its content.
    VelmoraItem storedText(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = clip(id, timestamp);
        item.content = text;
        item.preview.text = text;
        storePayload(id, text);
        return item;
    }

    void adoptAndShow(std::vector<VelmoraItem> items) {
        adopt(std::move(items));
        makeModel();
        model->selection().setSelectedIndex(0);
        runAll();
    }

    const VelmoraItem& loaded(const std::string& id) const {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        throw std::runtime_error("no loaded clip " + id);
    }

    std::optional<std::string> clipboardText() const { return pasteboard.string(PasteboardTypes::plainTextUTF8); }
    bool clipboardConcealed() const {
        return pasteboard.data(PasteboardTypes::concealed).has_value();
    }

public:
    // What reaches the paste road, as the recorder writes it.
    static std::string pasteRequest() { return RecordingPasteReceiver::request(PasteRoute::popupAction); }
    static std::string pasteFailure() { return RecordingPasteReceiver::outcome(PasteOutcome{}); }
    static std::string pasteFailure(const std::string& title, const std::string& reason) {
        return RecordingPasteReceiver::outcome(PasteOutcome{false, title, reason});
    }
    // A change of the history told on its road, as the fixture records it.
    static std::string historyChanged(HistoryChangeReason reason = HistoryChangeReason::unstated) {
        return "history changed (" + std::string(historyChangeReasonName(reason)) + ")";
    }

protected:

    MemoryPasteboard pasteboard;
    std::vector<std::int64_t> adopted;
    ClipboardWriteRelay clipboard{pasteboard, [this](std::int64_t count) { adopted.push_back(count); }};
    std::vector<std::string> posts;
    // What the history told of the copies; a picture's restore whose payload did not open is
    // recorded among the posts too, in the order it came.
    RecordingCopyOutcomes copyOutcomes;
    struct UnreadRestores final : CopyOutcomeListener {
        explicit UnreadRestores(std::vector<std::string>& told) : posts(told) {}
        void copyOutcomeRecorded(const CopyOutcomeRecord&) override {}
        void copyFailureAcknowledged() override {}
        void copiesHeldBack(double) override {}
        void copiesNotSaved(CopyFailure) override {}
        void clipboardWriteRefused(const std::string&) override {}
        void clipRestoreUnread(const std::string& reason) override { posts.push_back("clipRestoreUnread " + reason); }
        std::vector<std::string>& posts;
    } unreadRestores{posts};
    CopyOutcomeRoad copyOutcomeRoad;
    HistoryChangeCallback changes{[this](const HistoryChange& change) { posts.push_back(historyChanged(change.reason)); }};
    std::vector<ObservationToken> tokens;
    RecordingPasteReceiver pastes{pasteRoad, posts};
};

} // namespace velmora::testing
