#pragma once

#include "app/model/VelmoraItem.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ClipboardContentTypeSet;

// The history's rules the popup applies to a clip before it offers or runs an
// action: whether it holds a secret, may be pasted in a slot, may be edited and
// fits the save limit. Pure functions of their arguments, safe on any thread;
// they are the history manager's own rules, not copies of them.
struct PopupClipRules {
    // The largest encoded payload an edit or a new snippet may have.
    static constexpr std::int64_t authoringSaveLimit = 1'048'576;

    static bool textHoldsSecret(std::string_view text);
    // Why the clip counts as holding a secret (flagged, or a secret found in its text); none when it does not.
    static std::optional<std::string> detectedSecretReason(const VelmoraItem& item);
    // Why the clip may not be pasted by its slot; none when it may.
    static std::optional<std::string> slotPasteRefusalReason(const VelmoraItem& item);
    static bool isEditable(const ClipboardContentTypeSet& types);
    // Whether the edited text, with the clip's title and note, stays within authoringSaveLimit.
    static bool editFitsSaveLimit(const std::string& text, const VelmoraItem& item);
    // A title or note trimmed of white space and line breaks; none when blank or not given.
    static std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text);
};

} // namespace velmora
