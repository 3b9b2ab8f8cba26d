#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

class ListRelativeTimes;

// Everything the clip list hands one row, as plain values. The row holds no
// reference to the view model: the list fills these from it each time the row
// is drawn.
struct PopupItemRowInputs {
    // The clip, as the view model's display list holds it. Valid until the
    // display list is replaced; never null for a row that is drawn.
    const VelmoraItem* item = nullptr;
    // 0-based place in the display list, pinned clips included.
    int index = 0;
    bool isSelected = false;
    // The current search's result for the clip: its id and score (0…1).
    std::optional<Uuid> searchResultID;
    std::optional<double> searchScore;
    // The clip's content must not be shown.
    bool isRedacted = false;
    // The secret verdict is positive.
    bool isSecret = false;
    // The screen is being shared or recorded.
    bool isScreenObscured = false;
    // The secret verdict has not been computed yet.
    bool isAwaitingScan = false;
    std::optional<std::string> secretMaskedPreview;
    // The shape the view model's cache worked out; absent while redacted.
    std::optional<PopupRowShape> classifiedContent;
    // Pinned clips: the quick-paste slot. Unpinned clips 1 to 9: the position.
    std::optional<int> slot;
    std::optional<int> quickSelectPosition;
    // The view model's latest pin toggle, the same for every row.
    std::optional<PopupPinToggleEvent> pinToggleTrigger;
    bool isMultiSelected = false;
    // 1-based place in the paste stack.
    std::optional<int> pasteStackOrdinal;
    // The clip's name is being edited in place.
    bool isRenaming = false;
    // The list's reference time for relative times.
    Date now;
    // The list's relative times for `now`, shared by its rows; none: each row works
    // its own out. Valid while the list that filled these lives.
    const ListRelativeTimes* relativeTimes = nullptr;
    // Activating the row pastes (true) or copies (false).
    bool pressPastes = true;
    // The view model's display-list generation.
    std::int64_t itemsGeneration = 0;
};

// The values that decide whether a drawn row is out of date; nothing else
// (not the clip's other fields, not the shape) makes a row draw again.
struct PopupItemRowEqualityKey {
    std::string itemID;
    std::int64_t itemsGeneration = 0;
    int index = 0;
    bool isSelected = false;
    std::optional<Uuid> searchResultID;
    bool isRedacted = false;
    bool isSecret = false;
    bool isScreenObscured = false;
    bool isAwaitingScan = false;
    std::optional<std::string> secretMaskedPreview;
    std::optional<int> slot;
    std::optional<int> quickSelectPosition;
    std::optional<PopupPinToggleEvent> pinToggleTrigger;
    bool isMultiSelected = false;
    std::optional<int> pasteStackOrdinal;
    bool isRenaming = false;
    Date now;
    bool pressPastes = true;

    bool operator==(const PopupItemRowEqualityKey&) const = default;

    static PopupItemRowEqualityKey of(const PopupItemRowInputs& inputs) {
        return PopupItemRowEqualityKey{inputs.item != nullptr ? inputs.item->id : std::string(),
                                       inputs.itemsGeneration,
                                       inputs.index,
                                       inputs.isSelected,
                                       inputs.searchResultID,
                                       inputs.isRedacted,
                                       inputs.isSecret,
                                       inputs.isScreenObscured,
                                       inputs.isAwaitingScan,
                                       inputs.secretMaskedPreview,
                                       inputs.slot,
                                       inputs.quickSelectPosition,
                                       inputs.pinToggleTrigger,
                                       inputs.isMultiSelected,
                                       inputs.pasteStackOrdinal,
                                       inputs.isRenaming,
                                       inputs.now,
                                       inputs.pressPastes};
    }
};

// A row's own state, kept by the list per clip id while the clip stays in the
// list, and started afresh when it comes back.
struct PopupItemRowState {
    bool isHovering = false;
    // The pin confirmation is running (the pin mark turns once).
    bool isPinAnimating = false;
    // The copy checkmark is shown.
    bool showCopyFeedback = false;
    // The image thumbnail is loaded (the picture itself is in the row image cache).
    bool hasThumbnail = false;
    bool isLoadingThumbnail = false;
    // The message of the last failed payload read of an image clip.
    std::optional<std::string> thumbnailLoadError;
    // The file name found while loading an image clip's payload.
    std::optional<std::string> resolvedFileName;
    // A file clip's thumbnail is loaded.
    bool hasFileThumbnail = false;

    bool operator==(const PopupItemRowState&) const = default;
};

} // namespace velmora
