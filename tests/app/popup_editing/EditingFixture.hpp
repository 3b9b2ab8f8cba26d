#pragma once

#include "app/history/ClipMetadataTable.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/popup/PopupFixture.hpp"

#include <map>
#include <string>

namespace velmora::testing {

// Keeps the metadata of new and edited clips in memory instead of the keychain.
class EditingMetadataTable : public ClipMetadataTable {
public:
    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) override {
        stored.insert_or_assign(id, metadata);
    }
    std::map<std::string, ClipboardMetadata> stored;
};

// A popup view model over a manager that can write clips: the payload store,
// an in-memory pasteboard and metadata table, and (for the warm-up) the
// background executor with warm-up passes switched on.
class EditingFixture : public PopupFixture {
protected:
    void install() {
        HistoryComponents::OperationServices services = pastingServices();
        services.clipboard = &clipboard;
        services.clipMetadata = &metadataTable;
        services.editDeviceID = [] { return std::string("DEVICE-1"); };
        services.userName = [] { return std::string("tester"); };
        useHistory(make(false, {.operations = std::move(services)}));
    }

    // A text clip whose sealed payload holds `text` (and the fixture's title and note).
    VelmoraItem storedText(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = clip(id, timestamp);
        item.content = text;
        item.preview.text = text;
        item.note = "note of " + id;
        storePayload(id, text);
        return item;
    }

    // The model with warm-up passes on the fixture's background executor.
    void makeWarmingModel(ClipboardPopupViewModel::RowClassifier classify = nullptr) {
        if (!manager) useHistory(make(false));
        ClipboardPopupViewModel::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
        dependencies.userDefaults = defaults.get();
        dependencies.popupVisibility = &popupVisibility;
        dependencies.warmsCachesOffMain = true;
        dependencies.background = &background;
        dependencies.classifyRowContent = std::move(classify);
        dependencies.inlineEditing = editing;
        dependencies.pasteStacking = stacking;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(dependencies));
        model->announce() = [this](const std::string& message) { announcements.push_back(message); };
    }

    const VelmoraItem* loaded(const std::string& id) const {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return &item;
        }
        return nullptr;
    }

    std::optional<std::string> pasteboardText() const { return pasteboard.string(PasteboardTypes::plainTextUTF8); }

    MemoryPasteboard pasteboard;
    ClipboardWriteRelay clipboard{pasteboard};
    EditingMetadataTable metadataTable;
};

} // namespace velmora::testing
