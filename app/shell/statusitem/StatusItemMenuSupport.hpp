#pragma once

#include <functional>

namespace velmora {

// The hooks the tray icon's handlers use instead of reaching for the popup
// directly. The popup host fills the three popup hooks when it builds the
// popup; the presenters stay unset in normal operation and let tests drive
// the handlers without a desktop. Main thread only.
struct StatusItemMenuSupport {
    // Replaces showing the popup from a click or from New Snippet.
    std::function<void()> popupPresenter;
    // Whether the popup holds an unfinished snippet draft ("Continue Snippet…").
    std::function<bool()> hasSnippetDraft = [] { return false; };
    // Starts a new snippet draft in the popup.
    std::function<void()> beginSnippetDraft = [] {};
    // Asks the popup to focus (true) or not yet focus (false) its search field.
    std::function<void(bool)> requestPopupSearchFocus = [](bool) {};
};

} // namespace velmora
