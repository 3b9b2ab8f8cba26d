#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The names of the notifications the popup's model observes besides the history's own.
struct PopupNotificationNames {
    static constexpr const char* hideClipboardPopup = "hideClipboardPopup";
    static constexpr const char* aiCategoriesDidChange = "aiCategoriesDidChange";
};

// Which hover card is on screen: the clip's id, or for an image card the
// image object itself, so two images of one clip are two cards.
struct PopupHoverIdentity {
    std::string itemID;
    const void* image = nullptr;
    bool operator==(const PopupHoverIdentity&) const = default;
};

// The detail pane's own actions: which of its buttons exist for a clip.
struct PopupDetailActionPresence {
    bool reveal = false;
    bool openURL = false;
    bool fileActions = false;
    bool operator==(const PopupDetailActionPresence&) const = default;
};

// Where a clip was copied, as the hover card and the pane may name it.
struct PopupOriginDeviceResolution {
    enum class Kind { notShown, thisDevice, otherDevice };
    Kind kind = Kind::notShown;
    // The other computer's name; empty otherwise.
    std::string deviceName;
    bool operator==(const PopupOriginDeviceResolution&) const = default;
};

// How much work the writing draft's secret screen did, for the tests that check
// work is not repeated (the list counts its caches' work).
struct PopupDraftWorkCounters {
    // Bytes the streamed-draft screen handed to the scanner.
    std::int64_t streamScreenedBytes = 0;
};

} // namespace velmora
