#pragma once

#include <optional>
#include <string>

namespace velmora {

struct PopupItemAction;
struct VelmoraItem;

// What a pane asks to be done to a clip: an action run on it; a link opened; what was just put on the clipboard pasted
// into the previous window; where a clip the user chose stands in the list shown now. The item actions answer it.
class PopupClipActions {
public:
    virtual ~PopupClipActions() = default;

    virtual void perform(const PopupItemAction& action, const VelmoraItem& item) = 0;
    virtual void openWebURL(const std::string& url) = 0;
    virtual void requestPopupPaste() = 0;
    // Where the clip stands in the list shown now; none when the list no longer shows it, and the
    // banner says whether it left the history or only the list.
    virtual std::optional<int> shownIndexOfPointedClip(const std::string& itemID) = 0;
};

} // namespace velmora
