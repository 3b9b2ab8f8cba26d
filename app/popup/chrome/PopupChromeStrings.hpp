#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The popup's string table: the texts behind the keys that notices name instead of a sentence.
// A key without an entry is shown as the key itself, so a missing text is visible, never blank.
namespace PopupChromeStrings {
inline constexpr const char* stallCauseKey = "popup.capture.stall_cause";
inline constexpr const char* historyIsSafeKey = "popup.capture.history_is_safe";
// "{count} of your earlier clips were pushed out of the history by those copies." (the one-clip form ends in "_one").
inline constexpr const char* clipsPushedOutKey = "popup.capture.clips_pushed_out";
inline constexpr const char* clipPushedOutKey = "popup.capture.clips_pushed_out_one";
inline constexpr const char* pasteboardDeniedTitleKey = "popup.empty.pasteboard_denied.title";
inline constexpr const char* pasteboardDeniedMessageKey = "popup.empty.pasteboard_denied.message";
inline constexpr const char* pasteboardDeniedActionKey = "popup.empty.pasteboard_denied.action";

std::string localized(std::string_view key);
} // namespace PopupChromeStrings

} // namespace velmora
