#pragma once

#include <string>

namespace velmora {

struct PopupItemAction;
struct VelmoraItem;

// What a pane asks to be done to a clip: an action run on it; a link opened; what was just put on the clipboard pasted into the previous
// window. The item actions answer it.
class PopupClipActions {
public:
    virtual ~PopupClipActions() = default;

    virtual void perform(const PopupItemAction& action, const VelmoraItem& item) = 0;
    virtual void openWebURL(const std::string& url) = 0;
    virtual void requestPopupPaste() = 0;
};

} // namespace velmora
