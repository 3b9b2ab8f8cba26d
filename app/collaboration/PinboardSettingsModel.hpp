#pragma once

#include "app/collaboration/PinboardBinding.hpp"
#include "app/design/DesignColor.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace velmora {

class Clock;

// The sheet that renames a pinboard, changes its description, shows its dates, whether it is
// shared and how much room its clips take here, and can empty it. It writes only through the
// binding; the edits stay in the sheet until Save. Main executor only.
class PinboardSettingsModel {
public:
    // How much of the pinboard's clips this computer holds.
    struct Storage {
        std::int64_t bytes = 0;
        std::int64_t measuredItems = 0;
        std::int64_t totalItems = 0;
        bool operator==(const Storage&) const = default;
    };

    struct Sources {
        PinboardBinding pinboard{};           // required, both ends
        Storage storage{};                    // measured by the opener as the sheet is built
        const Clock* clock = nullptr;         // required: the time Save and Remove All stamp
        std::function<void()> dismiss{};      // required: closes the sheet
        // For the dates shown; empty: the process defaults.
        std::string locale{};
        std::string timeZone{};
    };

    // A row of the "Basic Settings" block below the text fields.
    struct InfoRow {
        std::string symbol;
        DynamicColor symbolColor;
        std::string label;
        std::string value;
        DynamicColor valueColor;
        bool operator==(const InfoRow&) const = default;
    };
    struct StorageSection {
        std::string itemsText;
        std::string bytesText;
        // Only when some of the pinboard's clips are not on this computer.
        std::optional<std::string> caption;
        bool operator==(const StorageSection&) const = default;
    };

    static constexpr const char* title = "Pinboard Settings";
    static constexpr const char* namePlaceholder = "Pinboard name";
    static constexpr const char* clearTitle = "Remove All Items";
    static constexpr const char* clearConfirmTitle = "Remove All";
    static constexpr const char* clearMessage = "This empties the pinboard. The clips themselves stay in your history.";

    // Sizes of the distinct clips among `itemIDs` that either list knows, a loaded clip's size
    // replacing its header row's and a later entry of one list replacing an earlier one; how
    // many such clips; how many ids.
    static Storage measureStorage(const std::set<std::string>& itemIDs, const std::deque<VelmoraItem>& residentItems,
                                  const HistoryRowList& unloadedRows);

    // Throws std::invalid_argument naming a missing source.
    explicit PinboardSettingsModel(Sources sources);

    const Storage& storage() const { return sources_.storage; }
    const std::string& editedName() const { return editedName_; }
    const std::string& editedDescription() const { return editedDescription_; }
    bool showClearConfirmation() const { return showClearConfirmation_; }
    void setEditedName(std::string name);
    void setEditedDescription(std::string description);

    // Called before each change of the sheet's state.
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    // Save: the trimmed name when it is not empty, the trimmed description or none, and now as
    // the modification time, written in one assignment; then the sheet closes.
    void save();
    // Closes the sheet; the pinboard is left as it was.
    void cancel();
    // "Remove All Items" asks first; "Remove All" empties the pinboard's clip ids (the clips
    // stay in the history) and stamps now, and the sheet stays open with its fields as typed.
    void requestRemoveAll();
    void confirmRemoveAll();
    void cancelRemoveAll();

    std::vector<InfoRow> infoRows() const;
    StorageSection storageSection() const;

private:
    void setClearConfirmation(bool shown);

    Sources sources_;
    ChangeAnnouncer changes_;
    std::string editedName_;
    std::string editedDescription_;
    bool showClearConfirmation_ = false;
};

} // namespace velmora
