#pragma once

#include "app/desktop/AppNotifications.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/security/privacy/PasteboardPrivacy.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/paste/RecordingPasteReceiver.hpp"
#include "tests/app/popup/PopupFixture.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::testing {

inline constexpr const char* multiClipSecretText = "token: ghp_1234567890abcdefghijklmnopqrstuvwxYZ";

// A popup model with its own paste-stack operations over the real history
// manager (sealed payloads in a temporary folder, an in-memory clipboard), a
// paste stack of its own, and what reaches the paste road recorded. The
// history's header table is reachable, so clips can be header rows only.
class MultiClipFixture : public PopupFixture {
protected:
    using Model = ClipboardPopupViewModel;

    MultiClipFixture() {
        auto index = std::make_unique<HeaderTableIndex>();
        headers = index.get();
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               payloadReads,
                                               opener,
                                               std::move(index),
                                               search,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               false};
        dependencies.operations = pastingServices();
        dependencies.operations.clipboard = &clipboard;
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        runAll();
    }

    ~MultiClipFixture() override {
        model.reset();
        runAll();
        useHistory(nullptr);
        runAll();
    }

    // Runs the history's payload reads too.
    void runAll() {
        for (;;) {
            LoadingFixture::runAll();
            if (payloadQueue.runUntilIdle() == 0) return;
        }
    }

    // The model with the real paste-stack operations (none given) and, unless
    // `withStack` is false, this fixture's paste stack; `scans`: where the model
    // runs its secret checks (none: on main, as they come).
    void makeMultiClipModel(bool withStack = true, Executor* scans = nullptr) {
        Model::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
        dependencies.background = scans;
        dependencies.userDefaults = defaults.get();
        dependencies.screenObserved = &screenObserved;
        dependencies.inlineEditing = editing;
        if (withStack) {
            dependencies.pasteStack = &stack;
            dependencies.multiClipTip = &tip;
        }
        model = std::make_unique<Model>(std::move(dependencies));
        model->announce() = [this](const std::string& message) { announcements.push_back(message); };
        model->listPane().pasteFromStackShortcutText() = [this] { return shortcut; };
        runAll();
    }

    void show(std::vector<VelmoraItem> items) {
        adopt(std::move(items));
        makeMultiClipModel();
        model->selection().setSelectedIndex(0);
        runAll();
    }

    void select(const std::vector<std::string>& ids) {
        model->selection().setMultiSelection(std::set<std::string>(ids.begin(), ids.end()));
    }

    // Seals a payload under the clip's id.
    void seal(const std::string& id, const ClipboardData& data) {
        const std::string json = data.encode();
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        await(storage.performDirectWrite(sealed, id));
    }

    static ClipboardData textPayload(std::optional<std::string> text, std::optional<std::string> url = std::nullopt,
                                     std::optional<bool> sensitive = std::nullopt) {
        ClipboardData data;
        data.text = std::move(text);
        data.url = std::move(url);
        data.contentTypes = {ClipboardContentType::text};
        data.hasSensitiveData = sensitive;
        return data;
    }

    static VelmoraItem textClip(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = clip(id, timestamp);
        item.content = text;
        item.preview.text = text;
        return item;
    }

    static VelmoraItem imageClip(const std::string& id, double timestamp) {
        VelmoraItem item = clip(id, timestamp);
        item.contentTypes = {ClipboardContentType::image};
        item.content.clear();
        item.preview.text = "Image";
        return item;
    }

    static VelmoraItem flaggedClip(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = textClip(id, timestamp, text);
        item.metadata = ClipboardMetadata(id, "text", Date(timestamp), 10, item.checksum, 0, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, true, std::nullopt);
        return item;
    }

    // A clip held only as a row of the history's header table (not loaded).
    void addHeaderRow(const VelmoraItem& item) {
        headers->upsert(HeaderTableIndex::Entry(++headerRid, ClipboardHistoryMetadata::fromItem(item), 0, false));
    }

    std::optional<std::string> clipboardText() const { return pasteboard.string(PasteboardTypes::plainTextUTF8); }

    std::optional<std::string> bannerMessage() const {
        const auto banner = model->itemActions().actionConfirmationBanner.get();
        return banner ? std::optional<std::string>(banner->message) : std::nullopt;
    }

    std::vector<std::string> stackIDs() const {
        std::vector<std::string> ids;
        for (const auto& entry : stack.entries.get()) ids.push_back(entry.id);
        return ids;
    }

    std::int64_t accessCountOf(const std::string& id) const {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == id) return item.accessCount;
        }
        return -1;
    }

    template <typename T>
    T finish(std::optional<JoinHandle<T>> handle) {
        runAll();
        if (!handle) throw std::runtime_error("no task was started");
        return handle->result();
    }

public:
    // What reaches the paste road, as the recorder writes it.
    static std::string pasteRequest() { return RecordingPasteReceiver::request(PasteRoute::popupAction); }
    static std::string pasteFailure() { return RecordingPasteReceiver::outcome(PasteOutcome{}); }

protected:
    // The history reads payloads on a queue of its own, so that a read suspends
    // the task that waits for it; payloads are sealed through the fixture's storage.
    ManualExecutor payloadQueue{clock};
    SecureStorageManager payloadReads{folder / "EncryptedData", payloadQueue, background};
    HeaderTableIndex* headers = nullptr;
    std::int64_t headerRid = 0;
    MemoryPasteboard pasteboard;
    ClipboardWriteRelay clipboard{pasteboard};
    PasteStackManager stack{*defaults};
    MultiClipPasteTip tip{*defaults, main, clock, true};
    std::optional<std::string> shortcut = std::string("Ctrl+Alt+V");
    std::vector<std::string> posts;
    std::vector<ObservationToken> tokens;
    RecordingPasteReceiver pastes{pasteRoad, posts};
};

} // namespace velmora::testing
